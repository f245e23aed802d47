// Figures of the running window over the sample data: filtering, a whole refresh, and with ten
// tracts selected, a hover and a click up to the page written or the script handed over, and
// then drawn in the web engine (what the user waits for).
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalBlocker>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "app/explorer_controller.h"
#include "app/main_window.h"
#include "bench/bench_common.h"
#include "detail/community_data_tab.h"
#include "detail/detail_pane.h"
#include "filter/filter_panel.h"
#include "filter/place_selector.h"
#include "map/bridge.h"
#include "map/map_pane.h"
#include "radar/radar_pane.h"

namespace {

using velmora::bench::median_ms;

const QString kGraph = "document.querySelector('.plotly-graph-div')";

void process_events_for(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Whether a script gives true in the view; an answer that comes late is dropped safely.
bool page_is_true(QWebEngineView* view, const QString& condition) {
    auto answer = std::make_shared<std::optional<bool>>();
    view->page()->runJavaScript("(function() { try { return !!(" + condition +
                                    "); } catch (e) { return false; } })()",
                                [answer](const QVariant& value) { *answer = value.toBool(); });
    QElapsedTimer waited;
    waited.start();
    while (!*answer && waited.elapsed() < 10000)
        process_events_for(5);
    return answer->value_or(false);
}

// Milliseconds from `since` until the condition holds in the view; negative when it never did.
double ms_until(QWebEngineView* view, const QString& condition, const QElapsedTimer& since) {
    while (since.elapsed() < 180000) {
        if (page_is_true(view, condition)) return double(since.nsecsElapsed()) / 1e6;
        process_events_for(10);
    }
    return -1;
}

bool wait_until(QWebEngineView* view, const QString& condition) {
    QElapsedTimer since;
    since.start();
    return ms_until(view, condition, since) >= 0;
}

void set_filters(velmora::MainWindow& app, const QString& state,
                 const std::vector<std::string>& hazard_boxes) {
    const QSignalBlocker block_state(app.filters().state());
    app.filters().state()->setCurrentText(state);
    for (std::size_t h = 0; h < velmora::HAZARDS.size(); ++h) {
        QCheckBox* box = app.filters().hazard_box(h);
        const QSignalBlocker block(box);
        box->setChecked(std::find(hazard_boxes.begin(), hazard_boxes.end(),
                                  box->objectName().toStdString()) != hazard_boxes.end());
    }
}

// Tracts spread over the table whose rows have at least `top` hazards at or above the limit.
std::vector<std::string> tracts_with_top_hazards(const velmora::MainWindow& app, std::size_t count,
                                                 std::size_t top) {
    std::vector<std::string> found;
    const velmora::CommunityTable& table = app.data().geo_data;
    for (std::size_t i = 0; i < table.row_count() && found.size() < count; i += 97) {
        const velmora::TractRow row = table.row(i);
        if (velmora::top_hazards(row, velmora::hazard_limit).size() >= top)
            found.push_back(row.text("TRACTFIPS"));
    }
    return found;
}

} // namespace

bool velmora::bench::run_window_figures(const std::filesystem::path& resource_dir) {
    MainWindow app(QString::fromStdString(resource_dir.string()));
    app.resize(1300, 900);
    app.show();

    set_filters(app, "California", {"Wildfire", "Earthquake"});
    std::size_t kept = 0;
    const double two_hazards_ms =
        median_ms(21, [&] { kept = app.controller().apply_filters().row_count(); });
    set_filters(app, "All", {});
    const double nothing_ms = median_ms(21, [&] { app.controller().apply_filters(); });
    std::printf("filter_state_two_hazards_time: %.2f ms (%zu tracts kept)\n", two_hazards_ms, kept);
    std::printf("filter_nothing_checked_time: %.2f ms\n", nothing_ms);
    std::printf("refresh_time: %.1f ms\n",
                median_ms(7, [&] { app.controller().filter_and_refresh(); }));

    // Ten tracts selected, the last with five top hazards; the radar then draws ten shapes.
    // The eleven tracts are distinct, so each click adds one point to the overlay.
    const std::vector<std::string> five_hazards = tracts_with_top_hazards(app, 2, 5);
    std::vector<std::string> selection;
    for (const std::string& fips : tracts_with_top_hazards(app, 12, 1))
        if (selection.size() < 9 &&
            std::find(five_hazards.begin(), five_hazards.end(), fips) == five_hazards.end())
            selection.push_back(fips);
    if (five_hazards.size() < 2 || selection.size() < 9) {
        std::fprintf(stderr, "the sample data has too few tracts with high scores\n");
        return false;
    }
    selection.push_back(five_hazards[0]);
    for (const std::string& fips : selection)
        app.bridge().clickFips(QString::fromStdString(fips));
    const QString hovered = QString::fromStdString(selection[3]);
    const QString clicked = QString::fromStdString(selection.back());
    std::printf("hover_to_radar_written_time: %.1f ms\n",
                median_ms(21, [&] { app.bridge().hoverFips(hovered); }));
    std::printf("click_to_overlay_time: %.1f ms\n",
                median_ms(11, [&] { app.bridge().clickFips(clicked); }));
    const std::optional<TractRow> row =
        app.controller().row_for_fips(Value::text(selection.back()));
    std::printf("click_to_tabs_built_time: %.1f ms (%d tabs)\n",
                median_ms(11, [&] { app.controller().update_info_and_table_from_row(*row); }),
                app.detail().tabs()->count());

    // In the engine: the radar redrawn with the hover shape, and the overlay of an eleventh tract
    // drawn on the live map.
    std::vector<double> hover_drawn;
    for (int run = 0; run < 3; ++run) {
        app.bridge().unhoverFips();
        process_events_for(1500);
        QElapsedTimer since;
        since.start();
        app.bridge().hoverFips(hovered);
        hover_drawn.push_back(
            ms_until(app.radar().view(),
                     kGraph + " && " + kGraph + "._fullLayout && " + kGraph +
                         ".querySelectorAll('.scatterlayer .trace').length === 11",
                     since));
    }
    std::printf("engine_hover_to_radar_drawn_time: %.0f ms\n", median(hover_drawn));

    // Each overlay redraws the whole map, so the ten clicks before the timed one are made on a
    // fresh page (the old one is marked, to tell it from the new) and waited for once.
    page_is_true(app.map().view(), "window.__replaced = true");
    app.controller().clear_selected_tracts();
    if (!wait_until(app.map().view(), "!window.__replaced && " + kGraph + "._fullLayout && " +
                                          kGraph + ".data.length > 12")) {
        std::fprintf(stderr, "the map page did not draw\n");
        return false;
    }
    // A user waits for each click to show before the next; clicks in a burst queue ten whole-map
    // redraws behind each other in the page.
    for (std::size_t i = 0; i < selection.size(); ++i) {
        app.bridge().clickFips(QString::fromStdString(selection[i]));
        if (!wait_until(app.map().view(),
                        kGraph + ".data[1].lat.length === " + QString::number(i + 1))) {
            std::fprintf(stderr, "the map did not draw the selection (click %zu)\n", i + 1);
            return false;
        }
    }
    QElapsedTimer since;
    since.start();
    app.bridge().clickFips(QString::fromStdString(five_hazards[1]));
    const double click_drawn = ms_until(
        app.map().view(),
        "Array.from(" + kGraph +
            ".querySelectorAll('g.trace.scattergeo')).find(function(g) { return "
            "g.__data__[0].trace.index === 1; }).querySelectorAll('path.point').length === 11",
        since);
    std::printf("engine_click_to_overlay_drawn_time: %.0f ms\n", click_drawn);
    return true;
}
