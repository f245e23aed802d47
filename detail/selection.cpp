// The selection: clicks, hovers and the end of a hover reported by the map page, and the radar
// page's Clear Selected Tracts button.
#include <QLabel>

#include "app/my_app.h"
#include "detail/selected_tracts.h"
#include "detail/shown_twins.h"

namespace velmora {

void MyApp::_on_click_fips(const QString& fips_text) {
    const std::string fips = fips_text.toStdString();
    // The tract joins the selection before its row is looked up, so a code without a row is still
    // kept and coloured but changes nothing else.
    add_selected_tract(fips, selected_fips, _selected_color_map, _palette.size());

    const std::optional<TractRow> row = _row_for_fips(Value::text(fips));
    if (!row) return;
    haz_table_title->setText(QString::fromStdString(_format_selected_community_title(*row)));

    // The twins are checked through the same row lookup as the click itself.
    record_shown_twins(
        fips, row->get("twins_topN"), [this](const Value& code) { return _row_for_fips(code); },
        _current_twins_by_parent);

    // The views are redrawn only after the selection and its twins are recorded.
    _update_info_and_table_from_row(*row);
    _render_radar();
    _update_map_selected_overlay_js();
}

// A hovered code with no row leaves the radar as it is.
void MyApp::_on_hover_fips(const QString& fips) {
    if (const std::optional<TractRow> row = _row_for_fips(Value::text(fips.toStdString())))
        _render_radar(row);
}

// Redraws the radar without the hovered row.
void MyApp::_on_unhover_fips() {
    _render_radar();
}

// The map is redrawn from the current filtered frame when there is one, else from all the geo
// data. The hazard filters are emptied but no hazard table is rebuilt here.
void MyApp::_clear_selected_tracts() {
    selected_fips.clear();
    _selected_color_map.clear();
    _current_twins_by_parent.clear();
    _show_community_text(CLEARED_COMMUNITY_DATA_HTML);
    _render_radar();
    _render_map(_current_df ? *_current_df : geo_data);
    _sel_systems.clear();
    _sel_subsystems.clear();
}

} // namespace velmora
