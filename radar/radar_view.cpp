// The radar view: the page of the selected tracts and the tract under the pointer.
#include <QWebEngineView>

#include "app/my_app.h"
#include "radar/radar_page.h"

namespace velmora {

std::string MyApp::_build_radar_html(const std::optional<TractRow>& hover_row) const {
    return build_radar_html(radar_traces(
        selected_fips, [this](const std::string& fips) { return _row_for_fips(Value::text(fips)); },
        [this](const std::string& fips) { return _color_for_fips(fips); }, hover_row,
        _draw_baseline_when_empty));
}

void MyApp::_render_radar(const std::optional<TractRow>& hover_row) {
    _render_html_to_view(radar_view, kRadarPageFile, _build_radar_html(hover_row));
}

} // namespace velmora
