// The watch over a program of tests: a case that stops making progress ends the program with a
// message naming the case and what it waited for, long before CTest's limit.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include "tests/watchdog.h"

namespace velmora {
namespace {

using testing::WaitingFor;

// Cases that hang on purpose, run only by the test below in a program of their own.
TEST(WatchdogProbe, DISABLED_StuckInAWait) {
    const WaitingFor load("the load of page.html");
    const WaitingFor answer("the answer of the script !!(window.Plotly)");
    std::this_thread::sleep_for(std::chrono::minutes(2)); // a call that never returns
}

TEST(WatchdogProbe, DISABLED_StuckOutsideAWait) {
    { const WaitingFor shown("the test's web view to be made and shown"); }
    std::this_thread::sleep_for(std::chrono::minutes(2));
}

struct Stuck {
    const char* probe;
    const char* report; // what the message says after the case's name
};

TEST(Watchdog, EndsAStuckCaseNamingItAndWhatItWaitedFor) {
    const Stuck cases[] = {
        {"StuckInAWait", "waiting for the load of page.html ("},
        {"StuckInAWait", "within that for the answer of the script !!(window.Plotly) ("},
        {"StuckOutsideAWait", "no wait of the tests is under way (stuck outside them, after the "
                              "test's web view to be made and shown)"},
    };
    for (const Stuck& stuck : cases) {
        SCOPED_TRACE(stuck.probe);
        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VELMORA_WATCHDOG_CASE_S", "2");
        probe.setProcessEnvironment(environment);
        probe.start(QCoreApplication::applicationFilePath(),
                    {QString("--gtest_filter=WatchdogProbe.DISABLED_") + stuck.probe,
                     "--gtest_also_run_disabled_tests"});
        ASSERT_TRUE(probe.waitForFinished(60000)) << "the probe program did not end in 60 s";
        const std::string errors = probe.readAllStandardError().toStdString();
        EXPECT_EQ(probe.exitStatus(), QProcess::CrashExit) << errors;
        EXPECT_NE(errors.find(std::string("[ WATCHDOG ] the test case WatchdogProbe.DISABLED_") +
                              stuck.probe + " has lasted "),
                  std::string::npos)
            << errors;
        EXPECT_NE(errors.find(stuck.report), std::string::npos) << errors;
        EXPECT_NE(errors.find("ending the program after 2 s"), std::string::npos) << errors;
    }
}

} // namespace
} // namespace velmora
