#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "community/log_line.h"

namespace velmora::testing {

// Keeps the lines a loader logs, joined as the debug log joins them.
struct LogRecorder {
    std::vector<std::string> lines;

    LogFn fn() {
        return [this](LogParts parts) { lines.push_back(join_log_parts(parts)); };
    }
    bool has(const std::string& line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

} // namespace velmora::testing
