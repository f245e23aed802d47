// Time from load() of a page to the chart drawn, in the web engine.
//
// A script injected at document creation stamps the moments in the page: document created,
// plotly.js bundle run (when it sets window.Plotly), newPlot called, plotly_afterplot, and two
// animation frames later (painted). The page's own clock is compared with the application's
// through performance.timeOrigin.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrl>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include "bench/bench_common.h"
#include "bench/engine_common.h"
#include "community/community_loader.h"
#include "map/map_page.h"
#include "map/map_sample.h"
#include "map/selection_overlay.h"
#include "map/territory_outlines.h"
#include "radar/radar_page.h"

namespace {

namespace fs = std::filesystem;

const char* kStamps = R"(
(function () {
    var stamps = window.__pageStamps = {created: performance.now()};
    var plotly;
    Object.defineProperty(window, 'Plotly', {
        configurable: true,
        get: function () { return plotly; },
        set: function (value) {
            stamps.bundleRun = performance.now();
            plotly = value;
            var newPlot = value.newPlot;
            value.newPlot = function (gd) {
                stamps.newPlotCalled = performance.now();
                var result = newPlot.apply(this, arguments);
                stamps.newPlotReturned = performance.now();
                gd.on('plotly_afterplot', function () {
                    if (stamps.afterplot) return;
                    stamps.afterplot = performance.now();
                    requestAnimationFrame(function () {
                        requestAnimationFrame(function () { stamps.painted = performance.now(); });
                    });
                });
                return result;
            };
        }
    });
})();
)";

struct LoadTimes {
    double to_navigation = 0; // load() -> navigation start
    double to_document = 0;   // navigation start -> document created
    double bundle = 0;        // document created -> bundle run (HTML up to it, parse and run)
    double figure_script = 0; // bundle run -> newPlot called (the figure's script parsed)
    double new_plot = 0;      // newPlot called -> plotly_afterplot
    double paint = 0;         // plotly_afterplot -> two frames later
    double drawn = 0;         // load() -> plotly_afterplot
};

enum class MapDrawing { webgl, without_webgl };

class EngineTimer {
  public:
    explicit EngineTimer(MapDrawing drawing = MapDrawing::without_webgl) {
        if (drawing == MapDrawing::without_webgl) {
            // The map page then draws as in an engine without WebGL: the geographic sample.
            QWebEngineScript flag;
            flag.setName("without-webgl");
            flag.setSourceCode("window.velmoraMapWithoutWebGL = true;");
            flag.setInjectionPoint(QWebEngineScript::DocumentCreation);
            flag.setWorldId(QWebEngineScript::MainWorld);
            view_.page()->scripts().insert(flag);
        }
        QWebEngineScript stamps;
        stamps.setName("page-stamps");
        stamps.setSourceCode(kStamps);
        stamps.setInjectionPoint(QWebEngineScript::DocumentCreation);
        stamps.setWorldId(QWebEngineScript::MainWorld);
        view_.page()->scripts().insert(stamps);
        // As in the application, the pages bind their handlers once a web channel is there.
        view_.page()->setWebChannel(&channel_);
        view_.resize(1400, 900);
        view_.show();
    }

    QWebEngineView& view() { return view_; }

    // The script's result; a result arriving after the wait gives up is dropped safely.
    QVariant js(const QString& script, int timeout_ms = 120000) {
        auto result = std::make_shared<std::optional<QVariant>>();
        view_.page()->runJavaScript(script, [result](const QVariant& v) { *result = v; });
        QElapsedTimer waited;
        waited.start();
        while (!*result && waited.elapsed() < timeout_ms) {
            QEventLoop loop;
            QTimer::singleShot(5, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return result->value_or(QVariant());
    }

    std::optional<LoadTimes> load(const QString& path) {
        js("window.__pageStamps = undefined");
        const double loaded_at = double(QDateTime::currentMSecsSinceEpoch());
        view_.load(QUrl::fromLocalFile(path));
        QElapsedTimer waited;
        waited.start();
        QJsonObject stamps;
        while (waited.elapsed() < 120000) {
            QEventLoop loop;
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
            loop.exec();
            const QString text =
                js("window.__pageStamps && window.__pageStamps.painted ? "
                   "JSON.stringify(Object.assign({origin: performance.timeOrigin}, "
                   "window.__pageStamps)) : ''")
                    .toString();
            if (text.isEmpty()) continue;
            stamps = QJsonDocument::fromJson(text.toUtf8()).object();
            break;
        }
        if (stamps.isEmpty()) return std::nullopt;
        auto at = [&](const char* name) { return stamps.value(name).toDouble(); };
        LoadTimes t;
        t.to_navigation = at("origin") - loaded_at;
        t.to_document = at("created");
        t.bundle = at("bundleRun") - at("created");
        t.figure_script = at("newPlotCalled") - at("bundleRun");
        t.new_plot = at("afterplot") - at("newPlotCalled");
        t.paint = at("painted") - at("afterplot");
        t.drawn = at("origin") + at("afterplot") - loaded_at;
        return t;
    }

  private:
    QWebChannel channel_;
    QWebEngineView view_;
};

using velmora::bench::median;

// Loads a page several times and prints the median of each part.
bool report(EngineTimer& timer, const QString& path, const std::string& name, int runs) {
    std::map<std::string, std::vector<double>> parts;
    for (int i = 0; i < runs; ++i) {
        const std::optional<LoadTimes> t = timer.load(path);
        if (!t) {
            std::fprintf(stderr, "%s did not draw\n", name.c_str());
            return false;
        }
        // The first load also starts the renderer; it is reported on its own.
        if (i == 0) {
            std::printf("engine_%s_first_drawn_time: %.0f ms\n", name.c_str(), t->drawn);
            continue;
        }
        parts["drawn"].push_back(t->drawn);
        parts["navigation"].push_back(t->to_navigation + t->to_document);
        parts["bundle"].push_back(t->bundle);
        parts["figure_script"].push_back(t->figure_script);
        parts["newplot"].push_back(t->new_plot);
        parts["paint"].push_back(t->paint);
    }
    std::printf("engine_%s_drawn_time: %.0f ms\n", name.c_str(), median(parts["drawn"]));
    for (const char* part : {"navigation", "bundle", "figure_script", "newplot", "paint"})
        std::printf("engine_%s_%s_time: %.0f ms\n", name.c_str(), part, median(parts[part]));
    return true;
}

velmora::TractRow first_row_in(const velmora::CommunityTable& table, const std::string& state) {
    for (std::size_t i = 0; i < table.row_count(); ++i)
        if (table.row(i).text("STATE") == state) return table.row(i);
    return table.row(0);
}

// Saves the view once the page had time to draw what it was last asked to.
void screenshot(EngineTimer& timer, const fs::path& dir, const char* file, int wait_ms = 12000) {
    QEventLoop loop;
    QTimer::singleShot(wait_ms, &loop, &QEventLoop::quit);
    loop.exec();
    timer.view().grab().save(QString::fromStdString((dir / file).string()));
}

} // namespace

bool velmora::bench::run_engine_figures(const SamplePageData& sample,
                                        const std::optional<fs::path>& screenshot_dir) {
    const velmora::LoadedCommunityData& data = sample.data;
    const fs::path out_dir = velmora::bench::output_folder("velmora_engine_bench");

    const velmora::MapPage map = velmora::build_map_page(data.geo_data, &sample.outlines);
    const fs::path map_path = out_dir / velmora::kMapPageFile;
    velmora::bench::write_file(map_path, map.html.joined());

    // Two tracts some way apart, in palette colours 0 and 1.
    const velmora::CommunityTable& table = data.geo_data;
    const velmora::TractRow first = first_row_in(table, "Illinois");
    const velmora::TractRow second = first_row_in(table, "North Carolina");
    velmora::RadarTraces traces;
    traces.selected = {velmora::radar_trace_for_row("Selected", first, "#636EFA"),
                       velmora::radar_trace_for_row("Selected", second, "#EF553B")};
    const fs::path radar_path = out_dir / velmora::kRadarPageFile;
    velmora::bench::write_file(radar_path, velmora::build_radar_html(traces));

    // The map as an engine without WebGL draws it (the geographic sample), then with WebGL (every
    // tract), in the same run.
    EngineTimer timer;
    std::printf("map_page_points: %zu points\n",
                std::min(map.map_table.row_count(), velmora::kMapMaxPoints));
    if (!report(timer, QString::fromStdString(map_path.string()), "map", 6)) return false;
    EngineTimer webgl(MapDrawing::webgl);
    if (!report(webgl, QString::fromStdString(map_path.string()), "map_webgl", 6)) return false;
    std::printf("map_webgl_page_points: %s points\n",
                webgl
                    .js("String(document.querySelector('.plotly-graph-div')._fullData[0].x ? "
                        "document.querySelector('.plotly-graph-div')._fullData[0].x.length : "
                        "'none (no WebGL)')")
                    .toString()
                    .toUtf8()
                    .constData());
    std::printf("engine_webgl_renderer: %s\n",
                webgl
                    .js("(function () { var gl = document.createElement('canvas')"
                        ".getContext('webgl'); if (!gl) return 'none'; var info = "
                        "gl.getExtension('WEBGL_debug_renderer_info'); return info ? "
                        "gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : "
                        "gl.getParameter(gl.RENDERER); })()")
                    .toString()
                    .toUtf8()
                    .constData());
    if (screenshot_dir) {
        fs::create_directories(*screenshot_dir);
        screenshot(webgl, *screenshot_dir, "map_page.png");
    }

    // The selection overlay of the two tracts and their twins, on the drawn map.
    const std::vector<std::string> selected = {first.text("TRACTFIPS"), second.text("TRACTFIPS")};
    const std::map<std::string, int> colours = {{selected[0], 0}, {selected[1], 1}};
    std::map<std::string, std::vector<std::string>> twins;
    for (const velmora::TractRow& row : {first, second})
        for (const velmora::Value& twin : row.get("twins_topN").items())
            if (twins[row.text("TRACTFIPS")].size() < velmora::kMaxTwinsDrawn)
                twins[row.text("TRACTFIPS")].push_back(velmora::to_text(twin));
    const QString overlay_script = QString::fromStdString(
        velmora::overlay_script({selected, colours, twins, *map.positions, data.positions}));
    for (auto [drawn, name] :
         {std::pair<EngineTimer*, const char*>{&timer, "map"}, {&webgl, "map_webgl"}}) {
        QElapsedTimer overlay;
        overlay.start();
        drawn->js(overlay_script + "; 'ran'");
        std::printf("engine_%s_overlay_script_time: %lld ms\n", name, overlay.elapsed());
    }
    if (screenshot_dir) {
        screenshot(webgl, *screenshot_dir, "map_selection.png");
        // A box selection around the two tracts zooms the map to them.
        webgl.js(velmora::bench::selection_event(*map.positions->find(selected[0]),
                                                 *map.positions->find(selected[1])));
        screenshot(webgl, *screenshot_dir, "map_zoom.png", 5000);
    }

    if (!report(timer, QString::fromStdString(radar_path.string()), "radar", 8)) return false;
    if (screenshot_dir) {
        timer.js("document.getElementById('radar-version-btn').click()");
        screenshot(timer, *screenshot_dir, "radar_page.png");
    }
    return true;
}
