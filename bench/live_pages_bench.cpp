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
#include "map/bridge.h"
#include "map/map_page.h"
#include "map/map_pane.h"
#include "radar/radar_pane.h"
#include "web/json_writer.h"

namespace {

namespace fs = std::filesystem;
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

// A fresh load of the current map in the window, until painted.
double map_reload(velmora::MainWindow& app, const velmora::CommunityTable& table) {
    const double since = wall_ms();
    const velmora::AppData& data = app.data();
    app.map().show_map(
        velmora::build_map_page(table, data.outlines ? &*data.outlines : nullptr).html, {},
        table.row_count());
    return painted_after(app.map().view(), "drawn", since,
                         "document.querySelectorAll('.scatterlayer path.point').length > 0");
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
    MainWindow app(QString::fromStdString(resource_dir.string()));
    inject(app.map().view(), "draw-stamps", kDrawStamps);
    inject(app.radar().view(), "draw-stamps", kDrawStamps);
    inject(app.radar().view(), "radar-frames", kRadarFrames);
    app.resize(1300, 900);
    app.show();
    const CommunityTable all = *app.controller().current_table();
    // The first pages loaded before the stamps were in place: load both again.
    map_reload(app, all);
    app.bridge().unhoverFips();
    if (!wait_until(app.radar().view(),
                    "window.__drawStamps && " + kGraph + " && " + kGraph + "._fullLayout")) {
        std::fprintf(stderr, "the radar page did not draw\n");
        return false;
    }

    // The map drawn by a fresh load in the window: what every ratio below is taken against.
    std::vector<double> reloads;
    for (int run = 0; run < 3; ++run)
        reloads.push_back(map_reload(app, all));
    const double map_drawn = median_of(reloads);
    std::printf("engine_window_map_drawn_time: %.0f ms\n", map_drawn);
    if (map_drawn <= 0) return false;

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
    std::printf("engine_hover_to_radar_drawn_time: %.0f ms (to the frame painted two frames "
                "after plotly.js drew it; drawn after %.0f ms)\n",
                median_of(hovers), median_of(plotted));
    std::printf("engine_radar_reloaded: %s\n",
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
    std::printf("engine_radar_blank_frames: %d (of %d painted during the sweep)\n",
                frames.value("blank").toInt(-1), frames.value("painted").toInt());
    std::printf("engine_radar_blank_screenshots: %d of %d\n", blank_pictures, pictures);

    // The overlay of an eleventh tract on the live map.
    app.bridge().unhoverFips();
    page_value(app.map().view(), kWatchHiddenPoints);
    process_events_for(300);
    const double clicked_at = wall_ms();
    app.bridge().clickFips(QString::fromStdString(selection.back()));
    const double click_drawn = painted_after(
        app.map().view(), "drawn", clicked_at,
        "Array.from(" + kGraph +
            ".querySelectorAll('g.trace.scattergeo')).find(function(g) { return "
            "g.__data__[0].trace.index === 1; }).querySelectorAll('path.point').length === 11");
    process_events_for(300);
    const QVariantList hidden =
        page_value(app.map().view(), "[window.__hiddenPoints.total, window.__hiddenPoints.longest]")
            .toList();
    std::printf("engine_click_to_overlay_drawn_time: %.0f ms\n", click_drawn);
    std::printf("engine_click_points_hidden_time: %.0f ms (longest stretch %.0f ms)\n",
                hidden.value(0).toDouble(), hidden.value(1).toDouble());
    std::printf("click_overlay_vs_map_drawn: %.2f\n", click_drawn / map_drawn);
    if (screenshot_dir)
        app.map().view()->grab().save(
            QString::fromStdString((*screenshot_dir / "window_map_selection.png").string()));

    // The mode bar's zoom in, zoom out and reset, each a real click.
    double slowest_zoom = 0;
    for (const auto& [name, selector] :
         {std::pair<const char*, QString>{"in", "[data-attr=\"zoom\"][data-val=\"in\"]"},
          {"out", "[data-attr=\"zoom\"][data-val=\"out\"]"},
          {"reset", "[data-attr=\"reset\"]"}}) {
        const QPoint button = button_centre(app.map().view(), selector);
        process_events_for(300);
        const double since = wall_ms();
        real_click(app.map().view(), button);
        const double drawn = painted_after(app.map().view(), "drawn", since);
        slowest_zoom = std::max(slowest_zoom, drawn);
        std::printf("engine_modebar_zoom_%s_drawn_time: %.0f ms\n", name, drawn);
    }
    std::printf("engine_modebar_zoom_drawn_time: %.0f ms (slowest of the three)\n", slowest_zoom);
    std::printf("zoom_vs_map_drawn: %.2f\n", slowest_zoom / map_drawn);

    // A box selection around two selected tracts: the zoom, then the points' style restored.
    {
        const LatLon a = *app.data().positions.find(selection[0]);
        const LatLon b = *app.data().positions.find(selection[1]);
        const int before = page_value(app.map().view(), "window.__drawStamps.drawnCount").toInt();
        const double since = wall_ms();
        page_value(app.map().view(),
                   QString("%1.emit('plotly_selected', {points: [{lat: %2, lon: %3}, {lat: %4, "
                           "lon: %5}]}); 1")
                       .arg(kGraph)
                       .arg(a.lat)
                       .arg(a.lon)
                       .arg(b.lat)
                       .arg(b.lon));
        const double drawn =
            painted_after(app.map().view(), "drawn", since,
                          "window.__drawStamps.drawnCount >= " + QString::number(before + 2));
        std::printf("engine_box_zoom_drawn_time: %.0f ms\n", drawn);
        if (screenshot_dir)
            app.map().view()->grab().save(
                QString::fromStdString((*screenshot_dir / "window_map_box_zoom.png").string()));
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
        std::printf("engine_wheel_zoom_drawn_time: %.0f ms\n",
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
        std::printf("engine_resize_settled_time: %.0f ms (%d redraw%s)\n", settled, redraws,
                    redraws == 1 ? "" : "s");
        std::printf("resize_vs_map_drawn: %.2f\n", settled / map_drawn);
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
            map_reload(app, all);
            process_events_for(1000);
            double since = wall_ms();
            app.map().view()->page()->runJavaScript(react);
            in_place.push_back(painted_after(app.map().view(), "drawn", since));
            in_place_drawing = page_value(app.map().view(), kDrawingSample).toString();
            map_reload(app, all);
            process_events_for(1000);
            reload.push_back(map_reload(app, changed));
            reload_drawing = page_value(app.map().view(), kDrawingSample).toString();
        }
        const double in_place_ms = median_of(in_place), reload_ms = median_of(reload);
        std::printf("engine_map_refresh_in_place_time: %.0f ms\n", in_place_ms);
        std::printf("engine_map_refresh_reload_time: %.0f ms\n", reload_ms);
        std::printf("refresh_in_place_vs_reload: %.2f\n", in_place_ms / reload_ms);
        std::printf("refresh_in_place_same_drawing: %s\n",
                    in_place_drawing == reload_drawing && !reload_drawing.isEmpty() ? "yes" : "no");
    }
    return true;
}
