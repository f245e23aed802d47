#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "community/value.h"

namespace velmora {

// One part of a debug-log line, already in its text form: texts as they are, numbers and truth
// values by the text form of a value, a failure as its description.
struct LogPart {
    std::string text;
    LogPart(const char* s) : text(s) {}
    LogPart(std::string s) : text(std::move(s)) {}
    LogPart(std::string_view s) : text(s) {}
    LogPart(const Value& v) : text(to_text(v)) {}
    LogPart(int i) : text(std::to_string(i)) {}
    LogPart(long i) : text(std::to_string(i)) {}
    LogPart(long long i) : text(std::to_string(i)) {}
    LogPart(unsigned long i) : text(std::to_string(i)) {}
    LogPart(double d) : text(double_text(d)) {}
    LogPart(bool b) : text(b ? "True" : "False") {}
    LogPart(const std::exception& e) : text(e.what()) {}
};

using LogParts = std::initializer_list<LogPart>;
// Receives one line's parts; the debug log joins them with single spaces.
using LogFn = std::function<void(LogParts)>;

inline std::string join_log_parts(LogParts parts) {
    std::string line;
    for (const auto& part : parts) {
        if (!line.empty() || &part != parts.begin()) line += ' ';
        line += part.text;
    }
    return line;
}

} // namespace velmora
