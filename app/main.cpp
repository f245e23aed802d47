/*
 * Prepares the start-up environment and page scheme before QApplication exists, then runs the main
 * window; an escaping exception is printed as one line and the program returns 1.
 */
#include <cstdio>
#include <exception>

#include <QApplication>

#include "app/main_window.h"
#include "app/page_server.h"
#include "app/startup.h"

int main(int argc, char* argv[]) {
    const velmora::StartupEnvironment found =
        velmora::set_startup_environment(velmora::resource_folder());
    velmora::silence_library_warnings();
    velmora::register_page_scheme();
    // Qt reads this attribute only when it is set before the QApplication is built.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    velmora::allow_webgl_on_software_gl(found);
    try {
        velmora::MainWindow window;
        window.show();
        return app.exec();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", velmora::one_line(e.what()).c_str());
        return 1;
    }
}
