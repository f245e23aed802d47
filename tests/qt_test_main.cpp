// The entry of the tests that need an application object: the toolkit settings the program makes
// before its own (the web engine without its sandbox, so the tests run as any user), then the
// tests.
#include <memory>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include "app/page_server.h"
#include "app/startup.h"
#include "tests/watchdog.h"

namespace {

// A modal dialog that no test answers would wait for a user until the test's time limit ends
// the program: after a minute it fails the running test, naming the dialog, and is closed.
void close_unanswered_dialogs(QApplication& app) {
    constexpr int kUnansweredMs = 60000;
    struct Open {
        QPointer<QWidget> dialog;
        QElapsedTimer since;
    };
    auto open = std::make_shared<Open>();
    auto* timer = new QTimer(&app);
    QObject::connect(timer, &QTimer::timeout, [open] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != open->dialog) {
            open->dialog = modal;
            open->since.start();
            return;
        }
        if (!modal || open->since.elapsed() < kUnansweredMs) return;
        ADD_FAILURE() << "a dialog was left unanswered for " << kUnansweredMs / 1000
                      << " s: " << modal->metaObject()->className() << " \""
                      << modal->windowTitle().toStdString() << "\"";
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        open->dialog = nullptr;
    });
    timer->start(1000);
}

} // namespace

int main(int argc, char* argv[]) {
    velmora::testing::start_watchdog();
    velmora::set_startup_environment(velmora::resource_folder());
    velmora::register_page_scheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    velmora::testing::watch_test_cases();
    close_unanswered_dialogs(app);
    return RUN_ALL_TESTS();
}
