/*
 * Writes the plotly.js figure of the map as JSON through a JsonWriter: the tract-point trace, the
 * empty overlay traces, the trace of a map without points, the layout and the config. The trace
 * writers append objects to an array the caller has already opened, so the order of calls fixes
 * each trace's index in the figure's data. Trace 0 has two forms: the texts joined from prepared
 * pieces, or the storage rows as runs. Small helpers share the marker, empty-array and axis-range
 * shapes.
 */
#include "map/map_figure.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include "community/reference_tables.h"
#include "web/plotly_page.h"

namespace velmora {

namespace {

// The one grey used for paper, plot, land, ocean and geo background, so the map shows no edges
// between them.
constexpr std::string_view kMapGrey = "rgb(240,240,240)";

void write_marker_line(JsonWriter& w, double width) {
    w.key("line");
    w.start_object();
    w.member("width", width);
    w.member("color", "black");
    w.end_object();
}

// A marker of one colour with a black edge.
void write_marker(JsonWriter& w, int size, double opacity, std::string_view colour, double edge) {
    w.key("marker");
    w.start_object();
    w.member("size", size);
    w.member("opacity", opacity);
    w.member("color", colour);
    write_marker_line(w, edge);
    w.end_object();
}

// Each key gets an empty array, which a later script fills in place.
void write_empty_arrays(JsonWriter& w, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) {
        w.key(key);
        w.start_array();
        w.end_array();
    }
}

// Writes `{"range": [from, to]}` under the axis key.
void write_axis_range(JsonWriter& w, std::string_view axis, int from, int to) {
    w.key(axis);
    w.start_object();
    w.key("range");
    w.start_array();
    w.integer(from);
    w.integer(to);
    w.end_array();
    w.end_object();
}

} // namespace

namespace {

// Trace 0 around its positions, codes and texts, which `write_points` writes.
template <class WritePoints> void write_points_trace(JsonWriter& w, WritePoints write_points) {
    // `write_points` runs inside the trace's object, before the marker, so its keys land in this
    // trace.
    w.start_object();
    w.member("type", "scattergeo");
    w.member("name", "Filtered communities");
    w.member("mode", "markers");
    write_points();
    write_marker(w, 8, 0.7, "lightgray", 0.5);
    w.member("hoverinfo", "text");
    w.member("showlegend", false);
    w.end_object();
}

} // namespace

void write_tract_points(JsonWriter& w, const MapPointTexts& texts,
                        const std::vector<std::uint32_t>& pieces) {
    // The same `pieces` order is used for all four arrays, so the i-th lat, lon, code and hover
    // text belong to one tract.
    write_points_trace(w, [&] {
        w.key("lat");
        w.joined_array(texts.lat(), pieces);
        w.key("lon");
        w.joined_array(texts.lon(), pieces);
        w.key("customdata");
        w.joined_array(texts.fips(), pieces);
        w.key("text");
        w.joined_array(texts.hover(), pieces);
    });
}

void write_tract_point_rows(JsonWriter& w, const std::vector<std::uint32_t>& storage_rows) {
    write_points_trace(w, [&] {
        w.key("rows");
        write_row_runs(w, storage_rows);
    });
}

// Each run is written as two integers, its first row and its length. For example, rows {4, 5, 6,
// 9} become [4, 3, 9, 1]. An empty vector gives [].
void write_row_runs(JsonWriter& w, const std::vector<std::uint32_t>& rows) {
    w.start_array();
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t end = i + 1;
        // A run goes on only while each row is one more than the one before it. A repeated or
        // falling row starts a new run.
        while (end < rows.size() && rows[end] == rows[end - 1] + 1)
            ++end;
        w.integer(rows[i]);
        w.integer(std::int64_t(end - i));
        i = end;
    }
    w.end_array();
}

// Traces 1 to 12: the selection overlays, empty until the overlay script fills them.
void write_overlay_traces(JsonWriter& w) {
    // Written first, so it sits right after trace 0.
    w.start_object();
    w.member("type", "scattergeo");
    w.member("name", "Selected overlay");
    w.member("mode", "markers");
    write_empty_arrays(w, {"lat", "lon"});
    write_marker(w, 12, 0.98, "red", 1.5);
    w.member("hoverinfo", "skip");
    w.member("showlegend", false);
    w.end_object();

    w.start_object();
    w.member("type", "scattergeo");
    w.member("name", "Twins overlay");
    w.member("mode", "markers");
    write_empty_arrays(w, {"lat", "lon", "text", "customdata"});
    w.key("marker");
    w.start_object();
    w.member("size", 11);
    w.member("opacity", 0.95);
    w.member("symbol", "square");
    // The colour array starts empty so that each filled point can carry its own colour.
    write_empty_arrays(w, {"color"});
    write_marker_line(w, 1);
    w.end_object();
    w.member("hoverinfo", "text");
    w.member("showlegend", false);
    w.end_object();

    // One line trace per entry of `_palette`, each in that entry's colour.
    for (std::size_t i = 0; i < _palette.size(); ++i) {
        w.start_object();
        w.member("type", "scattergeo");
        w.member("name", "Links " + std::to_string(i));
        w.member("mode", "lines");
        write_empty_arrays(w, {"lat", "lon"});
        w.key("line");
        w.start_object();
        w.member("width", 1.2);
        w.member("color", _palette[i]);
        w.end_object();
        w.member("opacity", 0.7);
        w.member("hoverinfo", "skip");
        w.member("showlegend", false);
        w.end_object();
    }
}

// Unlike the other traces it has no name and no hover.
void write_empty_points(JsonWriter& w) {
    w.start_object();
    w.member("type", "scattergeo");
    write_empty_arrays(w, {"lat", "lon"});
    w.member("mode", "markers");
    w.key("marker");
    w.start_object();
    w.member("size", 8);
    w.member("opacity", 0.8);
    w.end_object();
    w.member("hoverinfo", "none");
    w.end_object();
}

// One grey for land, ocean and background, and no base geography of plotly's own: the outline
// traces are the only shapes on the map.
ScriptJson map_layout() {
    JsonWriter w;
    w.start_object();
    w.key("template");
    w.raw(plotly_white_template());
    // Box selection is the default drag, and map_config removes the lasso.
    w.member("dragmode", "select");
    w.member("paper_bgcolor", kMapGrey);
    w.member("plot_bgcolor", kMapGrey);
    w.key("geo");
    w.start_object();
    w.member("scope", "world");
    w.key("projection");
    w.start_object();
    w.member("type", "mercator");
    w.end_object();
    w.member("showcountries", false);
    w.member("showcoastlines", false);
    w.member("showframe", false);
    w.member("showland", true);
    w.member("landcolor", kMapGrey);
    w.member("showocean", true);
    w.member("oceancolor", kMapGrey);
    w.member("showlakes", false);
    w.member("showrivers", false);
    w.member("showsubunits", false);
    w.member("bgcolor", kMapGrey);
    // The starting view: latitudes 5 to 75 and longitudes -170 to -40.
    write_axis_range(w, "lataxis", 5, 75);
    write_axis_range(w, "lonaxis", -170, -40);
    w.end_object();
    w.key("margin");
    w.start_object();
    // All four margins are zero, so the map fills the whole plot area.
    for (const char* side : {"l", "r", "t", "b"})
        w.member(side, 0);
    w.end_object();
    w.end_object();
    return w.finish();
}

ScriptJson map_config(bool scroll_zoom) {
    JsonWriter w;
    w.start_object();
    w.member("displaylogo", false);
    w.member("displayModeBar", true);
    // The key is left out when false, so plotly.js keeps its own default.
    if (scroll_zoom) w.member("scrollZoom", true);
    w.key("modeBarButtonsToRemove");
    w.start_array();
    w.string("lasso2d");
    w.end_array();
    // The camera button's file name, without the ".png" plotly.js adds.
    w.key("toImageButtonOptions");
    w.start_object();
    w.member("filename", "velmora-map");
    w.end_object();
    // No "responsive": plotly.js would lay the whole map out again on every resize event. The page
    // script redraws it once the view's size settles.
    w.end_object();
    return w.finish();
}

} // namespace velmora
