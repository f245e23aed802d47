// What the user of the running window waits for in the engine, over the sample data: the map
// drawn by a fresh load, the radar after a hover and during a sweep, the overlay after a click,
// the map after a resize, a mode-bar zoom, a box zoom and a wheel zoom, and a filter change's new
// map drawn in place against a fresh load. The ratios are taken within this run.
//
// A script injected into every document of both views stamps, in the page's wall-clock time,
// each plotly_afterplot and plotly_relayout and the frame painted two frames after it; the
// application's time of each action is compared with those stamps.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWheelEvent>

#include "app/explorer_controller.h"
#include "bench/bench_common.h"
#include "bench/engine_common.h"
#include "filter/filter_panel.h"
#include "map/bridge.h"
#include "map/map_colour.h"
#include "map/map_page.h"
#include "map/map_pane.h"
#include "map/map_update_script.h"
#include "radar/radar_pane.h"
#include "web/json_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace velmora;
using namespace velmora::bench;

const char* kDrawStamps = R"(
(function () {
    var stamps = window.__drawStamps = {drawnCount: 0, relayoutCount: 0};
    function wall() { return performance.timeOrigin + performance.now(); }
    function note(name) {
        var at = wall();
        stamps[name] = at;
        stamps[name + 'Count']++;
        requestAnimationFrame(function () {
            requestAnimationFrame(function () {
                if (stamps[name] === at) stamps[name + 'Painted'] = wall();
            });
        });
    }
    var plotly;
    Object.defineProperty(window, 'Plotly', {
        configurable: true,
        get: function () { return plotly; },
        set: function (value) {
            plotly = value;
            var newPlot = value.newPlot;
            value.newPlot = function (gd) {
                var result = newPlot.apply(this, arguments);
                gd.on('plotly_afterplot', function () { note('drawn'); });
                gd.on('plotly_relayout', function () { note('relayout'); });
                return result;
            };
        }
    });
})();
)";

// Counts, from document creation on, the painted frames of the radar view whose chart is not a
// drawn radar with twenty axes, while counting is on. The counts live in the session's storage,
// so a page loaded afresh adds to them.
const char* kRadarFrames = R"(
(function () {
    function count() {
        var state = JSON.parse(sessionStorage.getItem('radarFrames') || 'null');
        if (state && state.on) {
            var el = document.querySelector('.plotly-graph-div');
            var axes = el ? Array.from(el.querySelectorAll('.angularaxistick')).filter(
                function (t) { return t.textContent; }).length : 0;
            var drawn = el && el.querySelectorAll('.scatterlayer .trace').length > 0 && axes === 20;
            state.painted++;
            if (!drawn) state.blank++;
            sessionStorage.setItem('radarFrames', JSON.stringify(state));
        }
        requestAnimationFrame(count);
    }
    requestAnimationFrame(count);
})();
)";

// How long the map showed no tract points: each painted frame without them stays on the screen
// until the next frame is painted. The total and the longest stretch in milliseconds.
const QString kWatchHiddenPoints = R"((function () {
    var watch = window.__hiddenPoints = {total: 0, longest: 0, stretch: 0, last: null,
                                         lastHidden: false};
    function tick() {
        var now = performance.now();
        var group = Array.from(document.querySelectorAll('.scatterlayer g.trace.scattergeo'))
            .filter(function (g) { return g.__data__[0].trace.index === 0; })[0];
        var hidden = !(group && group.firstElementChild);
        if (watch.lastHidden) {
            watch.total += now - watch.last;
            watch.stretch += now - watch.last;
            watch.longest = Math.max(watch.longest, watch.stretch);
        }
        if (!hidden) watch.stretch = 0;
        watch.lastHidden = hidden;
        watch.last = now;
        requestAnimationFrame(tick);
    }
    requestAnimationFrame(tick);
    return 1;
})())";

void inject(QWebEngineView* view, const char* name, const char* source) {
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    view->page()->scripts().insert(script);
}

double wall_ms() {
    return double(QDateTime::currentMSecsSinceEpoch());
}

// Milliseconds from `since` (wall clock) until the stamp `name` was painted after it, once
// `condition` holds too; negative when that never came.
double painted_after(QWebEngineView* view, const QString& name, double since,
                     const QString& condition = "true") {
    const QString painted = "window.__drawStamps." + name + "Painted";
    const QString stamped = "window.__drawStamps." + name;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 180000) {
        const QVariant at =
            page_value(view, "(function() { try { var s = window.__drawStamps; return s && " +
                                 stamped + " > " + QString::number(since, 'f', 0) + " && " +
                                 painted + " > " + stamped + " && (" + condition + ") ? " +
                                 painted + " : 0; } catch (e) { return 0; } })()");
        if (at.toDouble() > 0) return at.toDouble() - since;
        process_events_for(10);
    }
    return -1;
}

// The chart element's centre of a mode-bar button, in view coordinates.
QPoint button_centre(QWebEngineView* view, const QString& selector) {
    const QVariantList xy =
        page_value(view, "(function() { var b = document.querySelector('.modebar-btn" + selector +
                             "'); if (!b) return [-1, -1]; var r = b.getBoundingClientRect();"
                             " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
            .toList();
    if (xy.size() != 2) return {-1, -1};
    return {qRound(xy[0].toDouble()), qRound(xy[1].toDouble())};
}

QWidget* input_target(QWebEngineView* view) {
    return view->focusProxy() ? view->focusProxy() : view;
}

void real_click(QWebEngineView* view, QPoint pos) {
    QWidget* target = input_target(view);
    QMouseEvent move(QEvent::MouseMove, pos, target->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    const QPoint global = target->mapToGlobal(pos);
    QMouseEvent press(QEvent::MouseButtonPress, pos, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    process_events_for(30);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

// Whether a picture of the radar view shows no chart: almost every pixel white.
bool looks_blank(const QImage& image) {
    const QImage picture = image.convertToFormat(QImage::Format_RGB32);
    std::size_t marked = 0, all = 0;
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2, ++all)
            if (qGray(picture.pixel(x, y)) < 200) ++marked;
    return marked * 1000 < all * 5;
}

// Every hundredth tract point's position and the number of points of each trace, for telling
// whether two ways of drawing a map drew the same.
const QString kDrawingSample =
    "JSON.stringify(Array.from(document.querySelectorAll('.scatterlayer g.trace.scattergeo'))"
    ".map(function(g) { var points = g.querySelectorAll('path.point'); var sample = [];"
    " for (var i = 0; i < points.length; i += 100) sample.push(points[i].getAttribute("
    "'transform')); return [g.__data__[0].trace.index, points.length, sample]; }))";

double median_of(std::vector<double> values) {
    if (values.empty()) return -1;
    return median(std::move(values));
}

// The drawing of the WebGL map: the number of points of each trace and every hundredth tract
// point's position.
const QString kWebGlDrawingSample =
    "JSON.stringify(" + kGraph +
    "._fullData.map(function(t) { var x = t.x || [], sample = [];"
    " for (var i = 0; i < x.length; i += 100) sample.push([x[i], t.y[i]]);"
    " return [t.index, x.length, sample]; }))";

// How the window's map draws in one run: with WebGL, or as an engine without it draws it (the
// geographic sample, the lines of which are named engine_svg_... and svg_...).
struct WindowMap {
    bool webgl;

    std::string named(const std::string& name) const {
        if (webgl) return name;
        constexpr std::string_view engine = "engine_";
        if (name.compare(0, engine.size(), engine) == 0)
            return std::string(engine) + "svg_" + name.substr(engine.size());
        return "svg_" + name;
    }
    QString points_drawn() const {
        return webgl ? kGraph + "._fullData && " + kGraph + "._fullData[0].x && " + kGraph +
                           "._fullData[0].x.length > 0"
                     : "document.querySelectorAll('.scatterlayer path.point').length > 0";
    }
    QString selected_drawn(int count) const {
        const QString n = QString::number(count);
        return webgl ? kGraph + "._fullData[1].x.length === " + n
                     : "Array.from(" + kGraph +
                           ".querySelectorAll('g.trace.scattergeo')).find(function(g) { return "
                           "g.__data__[0].trace.index === 1; }).querySelectorAll('path.point')"
                           ".length === " +
                           n;
    }
    const QString& drawing() const { return webgl ? kWebGlDrawingSample : kDrawingSample; }
    // The mode bar's reset: of the axes, or of the geographic map.
    QString reset_button() const {
        return webgl ? "[data-title=\"Reset axes\"]" : "[data-attr=\"reset\"]";
    }
};

// The figures later runs are measured against.
struct MapFigures {
    double map_drawn = 0;  // a fresh load of the whole map in the window
    double map_reload = 0; // a fresh load of a filter change's map
    double png = 0;        // the camera's picture of the whole map
};

// A fresh load of the current map in the window, until painted.
double map_reload(velmora::MainWindow& app, const velmora::CommunityTable& table,
                  const WindowMap& map) {
    const double since = wall_ms();
    const velmora::AppData& data = app.data();
    app.map().show_map(
        velmora::build_map_page(table, data.outlines ? &*data.outlines : nullptr).html, {},
        table.row_count());
    return painted_after(app.map().view(), "drawn", since, map.points_drawn());
}

// Milliseconds until plotly.js made the PNG the camera button saves, of the map as shown.
double png_time(QWebEngineView* view) {
    page_value(view, "window.__png = null; (function() { var t = performance.now();"
                     " Plotly.toImage(" +
                         kGraph +
                         ", {format: 'png'}).then(function() { window.__png ="
                         " performance.now() - t; }); })(); 1");
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 120000) {
        const QVariant ms = page_value(view, "window.__png");
        if (!ms.isNull() && ms.isValid()) return ms.toDouble();
        process_events_for(20);
    }
    return -1;
}

// Milliseconds from a click on the map's camera button until the save dialog is shown: plotly.js
// makes the picture first, so this is what the user waits for. The dialog is then cancelled.
double camera_dialog_time(QWebEngineView* view) {
    QElapsedTimer since;
    double shown = -1;
    // The dialog runs its own event loop, which serves this timer too.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        shown = double(since.nsecsElapsed()) / 1e6;
        poll.stop();
        dialog->reject();
    });
    poll.start(5);
    since.start();
    page_value(view, kGraph + ".querySelector('.modebar-btn[data-title^=\"Download plot\"]')"
                              ".click(); 1");
    while (shown < 0 && since.elapsed() < 120000)
        process_events_for(20);
    poll.stop();
    return shown;
}

// The window's live pages with the map drawn one way; `svg` holds the figures of the run without
// WebGL when this one has it.
bool window_map_figures(const fs::path& resource_dir, const std::optional<fs::path>& screenshot_dir,
                        const WindowMap& map, MapFigures& figures, const MapFigures* svg) {
    const auto named = [&](const std::string& name) { return map.named(name); };
    MainWindow app(QString::fromStdString(resource_dir.string()));
    if (!map.webgl)
        inject(app.map().view(), "without-webgl", "window.velmoraMapWithoutWebGL = true;");
    inject(app.map().view(), "draw-stamps", kDrawStamps);
    inject(app.radar().view(), "draw-stamps", kDrawStamps);
    inject(app.radar().view(), "radar-frames", kRadarFrames);
    app.resize(1300, 900);
    app.show();
    const CommunityTable all = *app.controller().current_table();
    // The first pages loaded before the stamps were in place: load both again.
    map_reload(app, all, map);
    app.bridge().unhoverFips();
    if (!wait_until(app.radar().view(),
                    "window.__drawStamps && " + kGraph + " && " + kGraph + "._fullLayout")) {
        std::fprintf(stderr, "the radar page did not draw\n");
        return false;
    }

    // The map drawn by a fresh load in the window: what every ratio below is taken against.
    std::vector<double> reloads;
    for (int run = 0; run < 3; ++run)
        reloads.push_back(map_reload(app, all, map));
    const double map_drawn = figures.map_drawn = median_of(reloads);
    std::printf("%s: %.0f ms\n", named("engine_window_map_drawn_time").c_str(), map_drawn);
    if (map_drawn <= 0) return false;
    if (svg) std::printf("window_map_drawn_vs_svg: %.2f\n", map_drawn / svg->map_drawn);
    figures.png = png_time(app.map().view());
    std::printf("%s: %.0f ms\n", named("engine_map_png_time").c_str(), figures.png);
    if (svg) std::printf("map_png_vs_svg: %.2f\n", figures.png / svg->png);
    if (map.webgl) {
        const double dialog = camera_dialog_time(app.map().view());
        std::printf("%s: %.0f ms\n", named("engine_map_camera_dialog_time").c_str(), dialog);
        if (dialog > 0 && figures.png > 0)
            std::printf("map_camera_dialog_vs_png: %.2f\n", dialog / figures.png);
    }

    // The radar after a hover, with ten tracts selected.
    const std::vector<std::string> selection = selection_of_eleven(app);
    if (selection.empty()) {
        std::fprintf(stderr, "the sample data has too few tracts with high scores\n");
        return false;
    }
    for (std::size_t i = 0; i + 1 < selection.size(); ++i)
        app.bridge().clickFips(QString::fromStdString(selection[i]));
    page_value(app.radar().view(), "window.sameDocument = true");
    std::vector<double> hovers, plotted;
    for (int run = 0; run < 9; ++run) {
        app.bridge().unhoverFips();
        process_events_for(400);
        const double since = wall_ms();
        app.bridge().hoverFips(QString::fromStdString(selection[std::size_t(run)]));
        hovers.push_back(
            painted_after(app.radar().view(), "drawn", since, kGraph + ".data.length === 11"));
        plotted.push_back(page_value(app.radar().view(), "window.__drawStamps.drawn").toDouble() -
                          since);
    }
    std::printf("%s: %.0f ms (to the frame painted two frames after plotly.js drew it; drawn "
                "after %.0f ms)\n",
                named("engine_hover_to_radar_drawn_time").c_str(), median_of(hovers),
                median_of(plotted));
    std::printf("%s: %s\n", named("engine_radar_reloaded").c_str(),
                page_is_true(app.radar().view(), "window.sameDocument") ? "no" : "yes");

    // A sweep of twenty hovers over different tracts, faster than the radar draws.
    std::vector<std::string> swept = tracts_with_top_hazards(app, 20, 1);
    page_value(app.radar().view(),
               "sessionStorage.setItem('radarFrames', JSON.stringify({on: true, painted: 0, "
               "blank: 0})); 1");
    int pictures = 0, blank_pictures = 0;
    for (std::size_t i = 0; i < swept.size(); ++i) {
        app.bridge().hoverFips(QString::fromStdString(swept[i]));
        process_events_for(30);
        const QImage picture = app.radar().view()->grab().toImage();
        ++pictures;
        if (looks_blank(picture)) ++blank_pictures;
        if (screenshot_dir && i % 5 == 4)
            picture.save(QString::fromStdString(
                (*screenshot_dir / ("radar_sweep_" + std::to_string(i) + ".png")).string()));
    }
    const std::optional<TractRow> last = app.controller().row_for_fips(Value::text(swept.back()));
    const QString last_name =
        QString::fromStdString("Hover: " + last->text("COUNTY") + ", " + last->text("STATE"));
    wait_until(app.radar().view(),
               kGraph + ".data[" + kGraph + ".data.length - 1].name === " +
                   QString::fromStdString(velmora::script_json_string(last_name.toStdString())));
    process_events_for(300);
    const QJsonObject frames =
        QJsonDocument::fromJson(
            page_value(app.radar().view(), "sessionStorage.getItem('radarFrames')")
                .toString()
                .toUtf8())
            .object();
    page_value(app.radar().view(), "sessionStorage.removeItem('radarFrames'); 1");
    std::printf("%s: %d (of %d painted during the sweep)\n",
                named("engine_radar_blank_frames").c_str(), frames.value("blank").toInt(-1),
                frames.value("painted").toInt());
    std::printf("%s: %d of %d\n", named("engine_radar_blank_screenshots").c_str(), blank_pictures,
                pictures);

    // The overlay of an eleventh tract on the live map.
    app.bridge().unhoverFips();
    // The WebGL map draws all its points on one canvas; the geographic one could lose them.
    if (!map.webgl) page_value(app.map().view(), kWatchHiddenPoints);
    process_events_for(300);
    const double clicked_at = wall_ms();
    app.bridge().clickFips(QString::fromStdString(selection.back()));
    const double click_drawn =
        painted_after(app.map().view(), "drawn", clicked_at, map.selected_drawn(11));
    process_events_for(300);
    const QVariantList hidden =
        map.webgl ? QVariantList()
                  : page_value(app.map().view(),
                               "[window.__hiddenPoints.total, window.__hiddenPoints.longest]")
                        .toList();
    std::printf("%s: %.0f ms\n", named("engine_click_to_overlay_drawn_time").c_str(), click_drawn);
    if (!map.webgl)
        std::printf("%s: %.0f ms (longest stretch %.0f ms)\n",
                    named("engine_click_points_hidden_time").c_str(), hidden.value(0).toDouble(),
                    hidden.value(1).toDouble());
    std::printf("%s: %.2f\n", named("click_overlay_vs_map_drawn").c_str(), click_drawn / map_drawn);
    if (screenshot_dir)
        app.map().view()->grab().save(
            QString::fromStdString((*screenshot_dir / named("window_map_selection.png")).string()));

    // The mode bar's zoom in, zoom out and reset, each a real click.
    double slowest_zoom = 0;
    for (const auto& [name, selector] :
         {std::pair<const char*, QString>{"in", "[data-attr=\"zoom\"][data-val=\"in\"]"},
          {"out", "[data-attr=\"zoom\"][data-val=\"out\"]"},
          {"reset", map.reset_button()}}) {
        const QPoint button = button_centre(app.map().view(), selector);
        process_events_for(300);
        const double since = wall_ms();
        real_click(app.map().view(), button);
        const double drawn = painted_after(app.map().view(), "drawn", since);
        slowest_zoom = std::max(slowest_zoom, drawn);
        std::printf("%s: %.0f ms\n",
                    named(std::string("engine_modebar_zoom_") + name + "_drawn_time").c_str(),
                    drawn);
    }
    std::printf("%s: %.0f ms (slowest of the three)\n",
                named("engine_modebar_zoom_drawn_time").c_str(), slowest_zoom);
    std::printf("%s: %.2f\n", named("zoom_vs_map_drawn").c_str(), slowest_zoom / map_drawn);

    // A box selection around two selected tracts: the zoom, then the points' style restored.
    {
        const LatLon a = *app.data().positions.find(selection[0]);
        const LatLon b = *app.data().positions.find(selection[1]);
        const int before = page_value(app.map().view(), "window.__drawStamps.drawnCount").toInt();
        const double since = wall_ms();
        page_value(app.map().view(), selection_event(a, b));
        const double drawn =
            painted_after(app.map().view(), "drawn", since,
                          "window.__drawStamps.drawnCount >= " + QString::number(before + 2));
        std::printf("%s: %.0f ms\n", named("engine_box_zoom_drawn_time").c_str(), drawn);
        if (screenshot_dir)
            app.map().view()->grab().save(QString::fromStdString(
                (*screenshot_dir / named("window_map_box_zoom.png")).string()));
    }

    // The wheel, in the mode bar's pan mode.
    {
        real_click(app.map().view(), button_centre(app.map().view(), "[data-val=\"pan\"]"));
        wait_until(app.map().view(), kGraph + "._fullLayout.dragmode === 'pan'");
        process_events_for(2000);
        const QPoint centre(app.map().view()->width() / 2, app.map().view()->height() / 2);
        QWidget* target = input_target(app.map().view());
        const double since = wall_ms();
        QWheelEvent wheel(centre, target->mapToGlobal(centre), QPoint(), QPoint(0, 240),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(target, &wheel);
        std::printf("%s: %.0f ms\n", named("engine_wheel_zoom_drawn_time").c_str(),
                    painted_after(app.map().view(), "relayout", since));
        real_click(app.map().view(), button_centre(app.map().view(), "[data-val=\"select\"]"));
        wait_until(app.map().view(), kGraph + "._fullLayout.dragmode === 'select'");
        process_events_for(2000);
    }

    // A resize of the window in four steps.
    {
        const int before = page_value(app.map().view(), "window.__drawStamps.drawnCount").toInt();
        double since = 0;
        for (int step = 1; step <= 4; ++step) {
            app.resize(1300 - 40 * step, 900 - 25 * step);
            since = wall_ms();
            process_events_for(120);
        }
        const QString width = QString::number(app.map().view()->width());
        const double settled = painted_after(app.map().view(), "drawn", since,
                                             kGraph + "._fullLayout.width === " + width);
        process_events_for(1500);
        const int redraws =
            page_value(app.map().view(), "window.__drawStamps.drawnCount").toInt() - before;
        std::printf("%s: %.0f ms (%d redraw%s)\n", named("engine_resize_settled_time").c_str(),
                    settled, redraws, redraws == 1 ? "" : "s");
        std::printf("%s: %.2f\n", named("resize_vs_map_drawn").c_str(), settled / map_drawn);
        app.resize(1300, 900);
        process_events_for(3000);
    }

    // A filter change's map: the new figure put into the live page against a fresh load of it.
    {
        const CommunityTable changed = all.keep_rows([&](std::uint32_t row) {
            return all.column("STATE")->text(row) != std::string_view("California");
        });
        const MapPage page =
            build_map_page(changed, app.data().outlines ? &*app.data().outlines : nullptr);
        const QString react = QString::fromStdString(map_update_script(page, false));
        std::vector<double> in_place, reload;
        QString in_place_drawing, reload_drawing;
        for (int run = 0; run < 3; ++run) {
            // The map without WebGL declines a figure in place and loads afresh.
            if (map.webgl) {
                map_reload(app, all, map);
                process_events_for(1000);
                double since = wall_ms();
                app.map().view()->page()->runJavaScript(react);
                in_place.push_back(painted_after(app.map().view(), "drawn", since));
                in_place_drawing = page_value(app.map().view(), map.drawing()).toString();
            }
            map_reload(app, all, map);
            process_events_for(1000);
            reload.push_back(map_reload(app, changed, map));
            reload_drawing = page_value(app.map().view(), map.drawing()).toString();
        }
        const double in_place_ms = median_of(in_place), reload_ms = median_of(reload);
        figures.map_reload = reload_ms;
        std::printf("%s: %.0f ms\n", named("engine_map_refresh_reload_time").c_str(), reload_ms);
        if (!map.webgl) {
            std::printf("%s: declined (the page loads afresh)\n",
                        named("engine_map_refresh_in_place_time").c_str());
        } else {
            std::printf("%s: %.0f ms\n", named("engine_map_refresh_in_place_time").c_str(),
                        in_place_ms);
            std::printf("%s: %.2f\n", named("refresh_in_place_vs_reload").c_str(),
                        in_place_ms / reload_ms);
            std::printf("%s: %s\n", named("refresh_in_place_same_drawing").c_str(),
                        in_place_drawing == reload_drawing && !reload_drawing.isEmpty() ? "yes"
                                                                                        : "no");
        }
    }

    if (!map.webgl) return true;

    // Filter changes through the window, as the user makes them: every tract, one state, every
    // tract again; each until the new points are painted.
    {
        map_reload(app, all, map);
        process_events_for(1000);
        page_value(app.map().view(), "window.sameDocument = true");
        const std::string state = "Louisiana";
        std::size_t state_rows = 0;
        for (std::size_t i = 0; i < all.row_count(); ++i)
            state_rows += all.row(i).text("STATE") == state;
        double slowest = 0;
        int shot = 0;
        for (const auto& [choice, rows] : {std::pair<std::string, std::size_t>{state, state_rows},
                                           {std::string(kAllStates), all.row_count()}}) {
            const double since = wall_ms();
            app.filters().choose(PlaceField::State, choice);
            app.controller().on_state_changed();
            // Frames grabbed while the change is drawn: the old points stay until the new come.
            if (screenshot_dir)
                for (int frame = 0; frame < 3; ++frame, process_events_for(60))
                    app.map().view()->grab().save(
                        QString::fromStdString((*screenshot_dir / (named("filter_change_frame_") +
                                                                   std::to_string(shot++) + ".png"))
                                                   .string()));
            const double drawn = painted_after(
                app.map().view(), "drawn", since,
                kGraph + "._fullData[0].customdata.length === " + QString::number(rows));
            slowest = std::max(slowest, drawn);
            std::printf("%s: %.0f ms (to %s)\n", named("engine_filter_change_drawn_time").c_str(),
                        drawn, choice.c_str());
        }
        if (svg)
            std::printf("filter_change_vs_svg_reload: %.2f (slowest change against the fresh load "
                        "of the map without WebGL)\n",
                        slowest / svg->map_reload);
        std::printf("%s: %s\n", named("engine_filter_change_reloaded").c_str(),
                    page_is_true(app.map().view(), "window.sameDocument") ? "no" : "yes");
    }

    // Colouring by composite risk, in place.
    {
        process_events_for(1000);
        const double since = wall_ms();
        app.controller().on_colour_chosen(colour_measures()[1]);
        std::printf(
            "%s: %.0f ms\n", named("engine_recolour_drawn_time").c_str(),
            painted_after(app.map().view(), "drawn", since, kGraph + "._fullData.length === 16"));
        if (screenshot_dir)
            app.map().view()->grab().save(QString::fromStdString(
                (*screenshot_dir / named("window_map_composite_risk.png")).string()));
        app.controller().on_colour_chosen(kNoColour);
        process_events_for(1000);
    }

    // The floors of this engine, which no script of ours goes below: plotly.js calculates every
    // trace anew (all the tract points with them) when the data of any trace changes, as an
    // overlay does; and it draws every point again on any change of the view.
    {
        QWebEngineView* view = app.map().view();
        double since = wall_ms();
        page_value(view, "Plotly.restyle(" + kGraph + ", {x: [[]], y: [[]]}, [1]); 1");
        std::printf("%s: %.0f ms (an empty overlay trace restyled)\n",
                    named("engine_recalc_floor_time").c_str(), painted_after(view, "drawn", since));
        process_events_for(1000);
        since = wall_ms();
        page_value(view, "(function() { var r = " + kGraph +
                             "._fullLayout.xaxis.range; Plotly.relayout(" + kGraph +
                             ", {'xaxis.range': [r[0] + 1e-3, r[1] + 1e-3]}); return 1; })()");
        std::printf("%s: %.0f ms (the view moved by a thousandth of a degree)\n",
                    named("engine_redraw_floor_time").c_str(),
                    painted_after(view, "relayout", since));
    }
    return true;
}

} // namespace

bool velmora::bench::run_live_page_figures(const fs::path& resource_dir,
                                           const std::optional<fs::path>& screenshot_folder) {
    // Pictures taken while things happen, kept apart from the page pictures of the README.
    std::optional<fs::path> screenshot_dir;
    if (screenshot_folder) {
        screenshot_dir = *screenshot_folder / "live";
        fs::create_directories(*screenshot_dir);
    }
    MapFigures svg, webgl;
    return window_map_figures(resource_dir, screenshot_dir, WindowMap{false}, svg, nullptr) &&
           window_map_figures(resource_dir, screenshot_dir, WindowMap{true}, webgl, &svg);
}
