// velmora-bench [DATA_DIR] [--only load,twins,pages,window,engine,export,import]
//               [--screenshots DIR]
// Timing and memory figures, one "name: value unit" line each, over the sample data beside the
// program (or in DATA_DIR). The window and engine sections need a display: run it under xvfb-run
// when there is none.
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include <QApplication>

#include "app/page_server.h"
#include "app/startup.h"
#include "bench/bench_common.h"

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const velmora::StartupEnvironment found =
        velmora::set_startup_environment(velmora::resource_folder());
    velmora::silence_library_warnings();
    velmora::register_page_scheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // As the program starts: WebGL on Mesa's software rasteriser. The pages that stand for an
    // engine without WebGL are told so one by one.
    const QString gl_renderer = velmora::allow_webgl_on_software_gl(found);
    // QApplication took the C library's locale from the environment; the figures below are
    // printed with printf and the peer's read with strtod, which would then write and read "12,3"
    // under a decimal-comma locale. Scripts read these lines: numbers keep ".".
    std::setlocale(LC_NUMERIC, "C");

    namespace fs = std::filesystem;
    fs::path data_dir = fs::canonical("/proc/self/exe").parent_path() / "data";
    std::optional<fs::path> screenshot_dir;
    std::set<std::string> sections = {"load",   "twins",  "pages", "window",
                                      "engine", "export", "import"};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--screenshots" && i + 1 < argc) {
            screenshot_dir = fs::absolute(argv[++i]);
        } else if (arg == "--only" && i + 1 < argc) {
            sections.clear();
            std::istringstream names(argv[++i]);
            for (std::string name; std::getline(names, name, ',');)
                sections.insert(name);
        } else {
            data_dir = fs::absolute(arg);
        }
    }

    bool ok = true;
    if (sections.count("import")) ok = velmora::bench::run_import_figures() && ok;
    if (sections.count("load")) ok = velmora::bench::run_load_figures(data_dir) && ok;
    if (sections.count("twins")) ok = velmora::bench::run_twin_figures(data_dir) && ok;
    if (sections.count("pages") || sections.count("engine") || sections.count("export")) {
        const auto sample = velmora::bench::load_sample_page_data(data_dir);
        if (!sample) return 1;
        if (sections.count("pages")) ok = velmora::bench::run_page_figures(*sample) && ok;
        if (sections.count("engine")) {
            std::printf("engine_gl_renderer: %s\n",
                        found.user_engine_flags ? "not asked (QTWEBENGINE_CHROMIUM_FLAGS set)"
                        : gl_renderer.isEmpty() ? "none"
                                                : gl_renderer.toUtf8().constData());
            ok = velmora::bench::run_engine_figures(*sample, screenshot_dir) && ok;
            ok =
                velmora::bench::run_live_page_figures(data_dir.parent_path(), screenshot_dir) && ok;
        }
        if (sections.count("export"))
            ok = velmora::bench::run_export_figures(*sample, screenshot_dir) && ok;
    }
    // The window reads the data folder under its resource folder.
    if (sections.count("window"))
        ok = velmora::bench::run_window_figures(data_dir.parent_path()) && ok;
    return ok ? 0 : 1;
}
