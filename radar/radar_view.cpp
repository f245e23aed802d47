// The radar view: the page of the selected tracts and the tract under the pointer.
#include <QWebEngineView>

#include "app/my_app.h"
#include "radar/radar_page.h"

namespace velmora {

namespace {

RadarTraces traces_of(const MyApp& app, const std::optional<TractRow>& hover_row) {
    return radar_traces(
        app.selected_fips,
        [&app](const std::string& fips) { return app._row_for_fips(Value::text(fips)); },
        [&app](const std::string& fips) { return app._color_for_fips(fips); }, hover_row,
        app._draw_baseline_when_empty);
}

} // namespace

std::string MyApp::_build_radar_html(const std::optional<TractRow>& hover_row) const {
    return build_radar_html(traces_of(*this, hover_row));
}

void MyApp::_render_radar(const std::optional<TractRow>& hover_row) {
    const RadarTraces traces = traces_of(*this, hover_row);
    _render_html_to_view(radar_view, kRadarPageFile, radar_page_text(traces).pieces(),
                         radar_update_script(traces));
}

} // namespace velmora
