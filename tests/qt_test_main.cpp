// The entry of the tests that need an application object: the toolkit settings the program makes
// before its own (the web engine without its sandbox, so the tests run as any user), then the
// tests.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/page_server.h"
#include "app/startup.h"

int main(int argc, char* argv[]) {
    velmora::set_startup_environment(velmora::resource_folder());
    velmora::register_page_scheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
