#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "community/text.h"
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

// A logged value keeps at most this many characters: a name from the data file may be
// megabytes long, and a handler logs it on every click.
inline constexpr std::size_t kMaxLoggedCharacters = 500;

// Appends a part cut after kMaxLoggedCharacters characters (code points, at a character
// boundary), followed by " … ({n} more characters)" when anything was cut.
inline void append_capped_log_part(std::string& line, std::string_view text) {
    std::size_t end = 0;
    for (std::size_t kept = 0; end < text.size() && kept < kMaxLoggedCharacters; ++kept)
        text_detail::next_character(text, end);
    line += text.substr(0, end);
    if (end == text.size()) return;
    const std::size_t cut = character_count(text.substr(end));
    line +=
        " \u2026 (" + std::to_string(cut) + (cut == 1 ? " more character)" : " more characters)");
}

inline std::string join_log_parts(LogParts parts) {
    std::string line;
    for (const auto& part : parts) {
        if (!line.empty() || &part != parts.begin()) line += ' ';
        append_capped_log_part(line, part.text);
    }
    return line;
}

// Runs a step of a user action so that nothing it throws goes further: a failure is logged as the
// one line "{what} failed: {reason}", and the caller goes on as if the step had returned.
template <class Step>
void run_guarded(std::string_view what, const LogFn& log, Step&& step) noexcept {
    try {
        step();
    } catch (const std::exception& e) {
        log({std::string(what) + " failed:", e});
    } catch (...) {
        log({std::string(what) + " failed:", "unknown error"});
    }
}

} // namespace velmora
