/*
 * Keeps one shared record, guarded by a mutex, of the program's current phase, when it began, its
 * time limit and the stack of named waits under way. A detached thread checks the record once a
 * second and aborts the program with a report once the phase outlasts its limit. GoogleTest
 * listener calls move the record to a new phase and restart its clock at each case start and end
 * and at the program end. WaitingFor objects push and pop named steps so the report can say what
 * was awaited.
 */
#include "tests/watchdog.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace velmora::testing {

namespace {

using Clock = std::chrono::steady_clock;

struct Watch {
    std::mutex mutex;
    std::string phase = "the start of the program, before its first test case";
    Clock::time_point since = Clock::now();
    std::chrono::seconds limit = kStartLimit;
    // A stack with the innermost wait last; WaitingFor pushes and pops it, so waits must end in
    // reverse order of start, as scoped locals do.
    std::vector<std::pair<std::string, Clock::time_point>> steps;
    // Name of the step popped most recently, reported when no step is under way.
    std::string last_finished;
};

// Made once and never destroyed: the watching thread may still read it while the program ends.
Watch& watch() {
    static Watch* const instance = new Watch;
    return *instance;
}

long seconds_since(Clock::time_point t) {
    return long(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - t).count());
}

void enter_phase(std::string phase, std::chrono::seconds limit) {
    Watch& w = watch();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.phase = std::move(phase);
    w.since = Clock::now();
    w.limit = limit;
}

// A shorter case limit, for the test of the watchdog itself.
std::chrono::seconds case_limit() {
    const char* seconds = std::getenv("VELMORA_WATCHDOG_CASE_S");
    // A value that is not a positive number, such as "0" or "abc" (atoi gives 0), falls back to
    // kCaseLimit.
    return seconds && std::atoi(seconds) > 0 ? std::chrono::seconds(std::atoi(seconds))
                                             : kCaseLimit;
}

std::string report_of(const Watch& w) {
    std::string report = w.phase + " has lasted " + std::to_string(seconds_since(w.since)) + " s; ";
    if (w.steps.empty()) {
        report += "no wait of the tests is under way (stuck outside them";
        report += w.last_finished.empty() ? ")" : ", after " + w.last_finished + ")";
        return report;
    }
    report += "waiting for ";
    // Nested steps read, for example, "waiting for A (12 s), within that for B (3 s)".
    for (std::size_t i = 0; i < w.steps.size(); ++i)
        report += (i ? ", within that for " : "") + w.steps[i].first + " (" +
                  std::to_string(seconds_since(w.steps[i].second)) + " s)";
    return report;
}

class CaseListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& info) override {
        enter_phase(std::string("the test case ") + info.test_suite_name() + "." + info.name(),
                    case_limit());
    }
    // Restarts the clock with the case limit, so a hang between cases is caught too.
    void OnTestEnd(const ::testing::TestInfo& info) override {
        enter_phase(std::string("the time after the test case ") + info.test_suite_name() + "." +
                        info.name(),
                    case_limit());
    }
    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        enter_phase("the end of the program after its last test case (toolkit and web engine "
                    "shutting down)",
                    kEndLimit);
    }
};

} // namespace

void start_watchdog() {
    std::thread([] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            Watch& w = watch();
            std::lock_guard<std::mutex> lock(w.mutex);
            // A 150 s phase that began at 10 s aborts at the first check at or past 160 s, so up
            // to about a second late.
            if (Clock::now() - w.since < w.limit) continue;
            std::fprintf(stderr, "[ WATCHDOG ] %s; ending the program after %ld s\n",
                         report_of(w).c_str(), long(w.limit.count()));
            std::fflush(stderr);
            std::abort();
        }
    }).detach();
}

void watch_test_cases() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CaseListener);
}

WaitingFor::WaitingFor(std::string what) {
    Watch& w = watch();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.steps.emplace_back(std::move(what), Clock::now());
}

WaitingFor::~WaitingFor() {
    Watch& w = watch();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.last_finished = std::move(w.steps.back().first);
    w.steps.pop_back();
}

} // namespace velmora::testing
