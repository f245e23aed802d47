// The map view: the page of a table of tracts, the territory outlines it carries, and the
// selection drawn over the live page.
#include <QWebEnginePage>
#include <QWebEngineView>

#include "app/my_app.h"
#include "map/map_page.h"
#include "map/selection_overlay.h"
#include "web/live_page.h"

namespace velmora {

// Resetting first means a failed load leaves no outlines from an earlier load, and the map then
// draws states without Puerto Rico.
void MyApp::_load_territory_outlines() {
    _territory_outlines.reset();
    try {
        _territory_outlines = load_territory_outlines(
            resource_path({"data", "us_states_territories.geojson"}).toStdString());
    } catch (const std::exception& e) {
        // A failure is only logged, so the app keeps running without territory outlines.
        _log({"Territory outlines load failed:", e});
    }
}

void MyApp::_render_map(const CommunityTable& table) {
    // The point texts are rebuilt only when missing or when they no longer cover the current
    // geo_data.
    if (!_map_point_texts || !_map_point_texts->covers(geo_data))
        _map_point_texts.emplace(geo_data);
    MapPage page = build_map_page(table, _territory_outlines ? &*_territory_outlines : nullptr,
                                  &*_map_point_texts);
    _set_current_df(std::move(page.map_table));
    // When the page gives no positions, those of the previous map stay for the overlay.
    if (page.positions) _map_fips_to_latlon = std::move(*page.positions);
    _render_html_to_view(map_view, kMapPageFile, page.html.pieces());
}

std::string MyApp::_color_for_fips(const std::string& fips) const {
    return std::string(color_for_fips(fips, _selected_color_map));
}

// The overlay looks up each tract in this map's positions first, then in every tract's positions.
void MyApp::_update_map_selected_overlay_js() {
    const std::string script =
        overlay_script({selected_fips, _selected_color_map, _current_twins_by_parent,
                        _map_fips_to_latlon, _map_fips_to_latlon_all});
    _live_page(map_view).run(QString::fromStdString(script));
}

} // namespace velmora
