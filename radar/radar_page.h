#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "community/community_table.h"
#include "community/provenance.h"
#include "web/plotly_page.h"

namespace velmora {

inline constexpr const char* kRadarPageFile = "radar.html";

// The texts of the Tool Info panel.
inline constexpr std::string_view TOOL_VERSION = "Velmora V0.29";
inline constexpr std::string_view TOOL_UPDATE_DATE = "06-2-2026";
inline constexpr std::string_view Report_version = "Dunmarrow V0.1";
inline constexpr std::string_view DB_SOURCES_HTML =
    "<div style=\"font-family: Arial, sans-serif; line-height: 1.25;\">\n"
    "    <div style=\"margin-bottom: 8px;\">\n"
    "        FEMA National Risk Index (NRI) 2023<br>\n"
    "        <span style=\"color:#888; font-size: 11px;\">(Downloaded July 2025)</span>\n"
    "    </div>\n"
    "    <div style=\"margin-bottom: 8px;\">\n"
    "        Electric reliability indices 2022<br>\n"
    "        <span style=\"color:#888; font-size: 11px;\">(Downloaded July 2025)</span>\n"
    "    </div>\n"
    "    <div style=\"margin-bottom: 8px;\">\n"
    "        U.S. Census Bureau Cartographic Boundary Files 2023<br>\n"
    "        <span style=\"color:#888; font-size: 11px;\">(Downloaded February 2026)</span>\n"
    "    </div>\n"
    "</div>";

// The Tool Info HTML: tool version, update date, report version and the data sources.
std::string version_html(std::string_view sources_html = DB_SOURCES_HTML);

// The data-source block for the data file's provenance, in the form of DB_SOURCES_HTML: for the
// sample data its plain note, for a file built from public tables each source with its version,
// data year, file, size and SHA-256, then the rules chosen; DB_SOURCES_HTML itself for a file
// that says nothing. The texts from the file are HTML-escaped.
std::string data_sources_html(const std::optional<Provenance>& provenance);

// The style rules, the web channel client and the page script with the Tool Info text, as the
// radar page carries them after its chart; without sources, those of DB_SOURCES_HTML (built
// once).
std::string radar_page_markup(std::string_view sources_html);
const std::string& radar_page_markup();

using RadarValues = std::array<double, 20>;

// The radial axis spans 0 to this on every chart of the radar.
inline constexpr double kRadarRadialMax = 100;
// The faint reference shape shown when nothing else is: this radius on every axis.
inline constexpr double kBaselineRadius = 1;
inline constexpr double kBaselineOpacity = 0.15;
// Opacity of a selected tract's shape.
inline constexpr double kSelectedOpacity = 0.55;

// The twenty axis values of a tract in axis order (composite risk, the
// eighteen hazards, electrical reliability). An absent column, a missing or non-numeric value
// and a negative value give 0.
RadarValues radar_values_from_row(const TractRow& row);

// Per axis, whether a tract has no score there (the cases radar_values_from_row draws at 0).
using RadarUnscored = std::array<bool, 20>;

// One closed shape of the radar chart.
struct RadarTrace {
    std::string name; // the legend text as plotly.js reads it: data texts escaped (chart_text)
    RadarValues r{};
    std::string color;
    std::string hover_name{}; // the whole name, for the hover; empty when `name` is whole
    RadarUnscored unscored{}; // axes the hover shows as "—" instead of a number
};

// What the hover shows for a trace's point on an axis: the axis and its value with one decimal
// ("Hurricane: 98.9"), or the axis and "—" where the tract has no score.
std::string radar_hover_value(const RadarTrace& trace, std::size_t axis);

// A county or state name longer than this is shortened in the legend with "…", so the legend
// stays inside the chart; the hover shows it whole. The longest county names are shorter.
inline constexpr std::size_t kLegendPlaceCharacters = 40;

// "{prefix}: {county}, {state}" with the row's values, in the given colour; county and state
// as chart texts, so the legend shows them as written, each shortened to
// kLegendPlaceCharacters characters.
RadarTrace radar_trace_for_row(std::string_view prefix, const TractRow& row, std::string color);

// What the radar chart shows, in drawing order.
struct RadarTraces {
    bool baseline = false;            // the faint reference shape, when nothing else is shown
    std::vector<RadarTrace> selected; // one per selected tract that has a row
    std::optional<RadarTrace> hover;  // the tract under the pointer on the map
};

// The traces for a selection: a "Selected" trace for each code whose row is found, a "Hover"
// trace for the hover row, each in the colour `color_for_fips` gives the code, and the baseline
// when the selection is empty, nothing is hovered and `draw_baseline_when_empty` is on. Selected
// tracts whose legend names would read the same (tracts of one county) have their code added,
// "Selected: Anchorage, Alaska (02020000500)", so each legend entry names one tract.
RadarTraces
radar_traces(const std::vector<std::string>& selected_fips,
             const std::function<std::optional<TractRow>(const std::string& fips)>& row_for_fips,
             const std::function<std::string(const std::string& fips)>& color_for_fips,
             const std::optional<TractRow>& hover_row, bool draw_baseline_when_empty);

// The radar chart's traces, layout and config.
PlotlyFigure radar_figure(const RadarTraces& traces);

// The complete radar page: the chart, the Clear Selected Tracts and Tool Info buttons and the
// Tool Info panel.
std::string build_radar_html(const RadarTraces& traces);
// The same page of the figure radar_figure(traces) made, as pieces, for writing it without
// copying the plotly.js bundle. The page refers to `markup`, which must outlive it.
PageText radar_page_text(const PlotlyFigure& figure, std::string_view markup = radar_page_markup());

// The script that turns a live radar page into the chart of that figure in place; its buttons and
// Tool Info panel stay as they are.
std::string radar_update_script(const PlotlyFigure& figure);

} // namespace velmora
