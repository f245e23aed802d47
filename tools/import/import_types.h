#pragma once

#include "tools/geo.h"
#include "tools/hazard_model.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace velmora::importer {

using datagen::kHazardCount;
using datagen::LonLat;

// A row of a source that was not used, with why; nothing is dropped without one.
struct Reject {
    std::size_t line = 0;
    std::string key; // the row's code, as read
    std::string reason;
};

// One source's rejects, written as rejects/<name>.csv.
struct RejectList {
    std::string name;
    std::vector<Reject> rows;
    void add(std::size_t line, std::string_view key, std::string reason) {
        rows.push_back({line, std::string(key), std::move(reason)});
    }
};

// The tract vintage of a source ("2010", "2020"), or empty when it cannot be told.
struct Vintage {
    std::string tracts;
    std::string
        told_by; // e.g. "NRI_VER \"March 2023\"", "the file name 2020_Gaz_tracts_national.txt"
};

// Progress of a run: one line per step with its counts and the elapsed time, and for the long
// steps a per-cent line that a terminal overwrites in place (elsewhere printed at 25/50/75 %).
class Progress {
  public:
    using Write = std::function<void(const std::string& text, bool overwrite)>;
    // Writes to standard output, overwriting in place when it is a terminal.
    Progress();
    Progress(Write write, bool terminal);

    void step(const std::string& name, const std::string& counts);
    // fraction 0..1 of the running step `name`.
    void advance(const std::string& name, double fraction);

  private:
    double elapsed_seconds() const;

    Write write_;
    bool terminal_ = false;
    int shown_percent_ = -1;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// A census tract code of 11 digits as the joins use it: Connecticut's tracts keep their six-digit
// tract code across the county and planning-region code sets, so there the key is state + tract.
std::string join_key(std::string_view tractfips);

bool all_digits(std::string_view text);

} // namespace velmora::importer
