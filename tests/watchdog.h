#pragma once

// A program of tests that stops making progress fails with a message instead of waiting for the
// CTest time limit in silence: a thread of its own (it must run while the GUI thread is stuck)
// watches the start, each test case and the end of the program, and when one of them overruns
// its limit it names the case and what the test was waiting for, and aborts the program.
#include <chrono>
#include <string>

namespace velmora::testing {

// The limits, each well under CTest's three minutes for a case of a web program.
inline constexpr std::chrono::seconds kStartLimit{60}; // until the first case starts
// One test case with its set-up and tear-down (VELMORA_WATCHDOG_CASE_S sets another, for the
// watchdog's own test).
inline constexpr std::chrono::seconds kCaseLimit{150};
inline constexpr std::chrono::seconds kEndLimit{30}; // from the last case to the exit

// Starts the watch; call it first in main, and watch_test_cases after InitGoogleTest.
void start_watchdog();
// Lets the watch follow GoogleTest's cases and the end of the program.
void watch_test_cases();

// Names what the test waits for while it lives (innermost last); the watchdog reports the steps
// under way, or the last one finished when none is.
class WaitingFor {
  public:
    explicit WaitingFor(std::string what);
    ~WaitingFor();
    WaitingFor(const WaitingFor&) = delete;
    WaitingFor& operator=(const WaitingFor&) = delete;
};

} // namespace velmora::testing
