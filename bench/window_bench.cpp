// Figures of the running window over the sample data: filtering, a whole refresh, and with ten
// tracts selected, a hover and a click up to the page written or the script handed over, and the
// Compare tab built and painted. What
// the engine then draws is measured in the engine section.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>
#include <QTabWidget>

#include "app/explorer_controller.h"
#include "app/main_window.h"
#include "bench/bench_common.h"
#include "bench/engine_common.h"
#include "detail/compare_tab.h"
#include "detail/detail_block.h"
#include "detail/detail_pane.h"
#include "filter/filter_panel.h"
#include "filter/filters.h"
#include "filter/place_selector.h"
#include "map/bridge.h"

namespace {

using velmora::bench::median_ms;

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

} // namespace

bool velmora::bench::run_window_figures(const std::filesystem::path& resource_dir) {
    MainWindow app(QString::fromStdString(resource_dir.string()));
    app.resize(1300, 900);
    app.show();

    // The filter step as a refresh runs it: the window's tracts under what the controls say.
    const auto filtered = [&app] {
        return apply_filters(app.data().geo_data, app.filters().filter_state(),
                             {double(hazard_limit), RELIABILITY_THRESHOLD});
    };
    set_filters(app, "California", {"Wildfire", "Earthquake"});
    std::size_t kept = 0;
    const double two_hazards_ms = median_ms(21, [&] { kept = filtered().row_count(); });
    set_filters(app, "All", {});
    const double nothing_ms = median_ms(21, [&] { filtered(); });
    std::printf("filter_state_two_hazards_time: %.2f ms (%zu tracts kept)\n", two_hazards_ms, kept);
    std::printf("filter_nothing_checked_time: %.2f ms\n", nothing_ms);
    // A check box's change as the window hands it to the controller.
    std::printf("refresh_time: %.1f ms\n",
                median_ms(7, [&] { emit app.filters().filterChanged(); }));

    // Ten tracts selected, the last with five top hazards; the radar then draws ten shapes.
    std::vector<std::string> selection = selection_of_eleven(app);
    if (selection.empty()) {
        std::fprintf(stderr, "the sample data has too few tracts with high scores\n");
        return false;
    }
    selection.pop_back();
    for (const std::string& fips : selection)
        app.bridge().clickFips(QString::fromStdString(fips));
    const QString hovered = QString::fromStdString(selection[3]);
    const QString clicked = QString::fromStdString(selection.back());
    std::printf("hover_to_radar_written_time: %.1f ms\n",
                median_ms(21, [&] { app.bridge().hoverFips(hovered); }));
    std::printf("click_to_overlay_time: %.1f ms\n",
                median_ms(11, [&] { app.bridge().clickFips(clicked); }));
    // The detail block of the tract clicked last, built and shown as a click builds it.
    const std::optional<TractRow> row =
        app.controller().row_for_fips(Value::text(selection.back()));
    TractLookup tract_lookup(app.data().geo_data);
    tract_lookup.set_current(app.controller().current_table());
    const HeaderFilters no_filters;
    const DetailSources sources{tract_lookup, app.data().hazard_df, app.data().ontology,
                                no_filters,   hazard_limit,         [](LogParts) {}};
    std::printf("click_to_tabs_built_time: %.1f ms (%d tabs)\n",
                median_ms(11,
                          [&] {
                              const DetailBlock block = detail_block(*row, sources);
                              app.detail().show_tract(block.community_html, block.hazards);
                          }),
                app.detail().tabs()->count());

    // The Compare tab in front with the ten tracts: the comparison made, set and painted.
    CompareTab& compare = *app.detail().compare_tab();
    app.detail().tabs()->setCurrentWidget(&compare);
    const SelectionModel& selected = app.controller().selection();
    const RowLookup lookup = [&](const Value& code) { return app.controller().row_for_fips(code); };
    std::printf("compare_tab_ten_tracts_time: %.2f ms (%d tracts)\n",
                median_ms(21,
                          [&] {
                              app.detail().show_comparison(comparison_table(selected, lookup));
                              compare.repaint();
                          }),
                compare.model().columnCount());
    return true;
}
