/*
 * Reports a run's progress through a replaceable writer, and builds the tract join key. Progress
 * keeps the last per-cent it showed. advance updates it, while step prints a finished step's line
 * and clears it. That way a terminal line left open by advance is ended before the next line
 * starts.
 */
#include "tools/import/import_types.h"

#include "community/number_text.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace velmora::importer {

Progress::Progress()
    : Progress(
          [](const std::string& text, bool overwrite) {
              std::cout << (overwrite ? "\r" : "") << text << (overwrite ? "" : "\n") << std::flush;
          },
          isatty(STDOUT_FILENO)) {}

Progress::Progress(Write write, bool terminal) : write_(std::move(write)), terminal_(terminal) {}

double Progress::elapsed_seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void Progress::step(const std::string& name, const std::string& counts) {
    // A per-cent line on a terminal is overwritten by the step's own line.
    const std::string line = name + ": " + counts + " (" + fixed_text(elapsed_seconds(), 1) + " s)";
    // A shown per-cent line is overwritten in place and padded with 20 spaces to blank any longer
    // tail. An empty non-overwriting write then ends the line.
    if (terminal_ && shown_percent_ >= 0)
        write_(line + std::string(20, ' '), true), write_("", false);
    else
        write_(line, false);
    shown_percent_ = -1;
}

void Progress::advance(const std::string& name, double fraction) {
    const int percent = int(std::clamp(fraction, 0.0, 1.0) * 100);
    if (terminal_) {
        if (percent == shown_percent_) return;
        write_(name + ": " + std::to_string(percent) + " %", true);
        shown_percent_ = percent;
        return;
    }
    // Without a terminal each quarter is one line, so a log stays short.
    const int quarter = percent / 25 * 25;
    if (quarter == 0 || quarter == 100 || quarter <= shown_percent_) return;
    write_(name + ": " + std::to_string(quarter) + " %", false);
    shown_percent_ = quarter;
}

std::string join_key(std::string_view tractfips) {
    // An 11-digit Connecticut code drops its county digits, so 09001010100 becomes 09010100.
    if (tractfips.substr(0, 2) == "09" && tractfips.size() == 11)
        return "09" + std::string(tractfips.substr(5));
    return std::string(tractfips);
}

bool all_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace velmora::importer
