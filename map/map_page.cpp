#include "map/map_page.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "map/map_figure.h"
#include "map/map_sample.h"
#include "web/json_writer.h"
#include "web/plotly_page.h"
#include "web/web_resources.h"

namespace velmora {

namespace {

// A cell read as a coordinate: NaN unless it is a finite number.
double coordinate(const Column* column, std::uint32_t storage_row) {
    if (!column) return NAN;
    const double d = column->number(storage_row);
    return std::isfinite(d) ? d : NAN;
}

// An FNV-1a hash of 64-bit words, shown as 16 hex digits.
class WordHash {
  public:
    void mix(std::uint64_t word) {
        for (int byte = 0; byte < 8; ++byte, word >>= 8) {
            hash_ ^= word & 0xff;
            hash_ *= 1099511628211ull;
        }
    }
    std::string text() const {
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash_));
        return text;
    }

  private:
    std::uint64_t hash_ = 14695981039346656037ull;
};

// Names the columns the points' positions and codes come from: storage rows name the same
// tracts only over the same columns.
WordHash columns_hash(const CommunityTable& map_table) {
    WordHash hash;
    for (const char* name : {"_lat", "_lon", "TRACTFIPS"})
        hash.mix(std::uint64_t(reinterpret_cast<std::uintptr_t>(map_table.column(name))));
    return hash;
}

// Names the drawn points: their storage rows, in order, and their columns. A recolour made for
// one set of points is declined by a page that shows another.
std::string points_revision(const CommunityTable& map_table,
                            const std::vector<std::uint32_t>& points) {
    WordHash hash = columns_hash(map_table);
    hash.mix(points.size());
    for (std::uint32_t row : points)
        hash.mix(row);
    return hash.text();
}

// The colouring of the points by the measure: its name, whether the hover texts lack it and each
// point's value; null when the points stay grey.
ScriptJson colouring_json(const CommunityTable& map_table, const std::vector<std::uint32_t>& points,
                          const ColourMeasure& colour) {
    JsonWriter w;
    const Column* values = colour.column.empty() ? nullptr : map_table.column(colour.column);
    if (!values || points.empty()) {
        w.null();
        return w.finish();
    }
    w.reserve(points.size() * 6 + 256);
    w.start_object();
    w.member("name", colour.name);
    // Every hover text shows the composite risk score already.
    w.member("in_hover", colour.column != kCompositeRisk.column);
    w.key("values");
    w.start_array();
    for (std::uint32_t row : points)
        w.number(values->number(row));
    w.end_array();
    w.end_object();
    return w.finish();
}

// Before plotly.js: plotly's topojson, then the page script, which draws the figure (with WebGL
// where the page has it), reports hover, click and end of hover and zooms on a box selection.
const std::string& map_page_script_before() {
    static const std::string script = geo_assets_script() + "\n" + map_page_script();
    return script;
}

// The web channel client the page script connects through once the page is parsed.
constexpr std::string_view map_page_markup() {
    return "<script src=\"qrc:///qtwebchannel/qwebchannel.js\"></script>\n";
}

} // namespace

MapPage build_map_page(const CommunityTable& table, const TerritoryOutlines* outlines,
                       const MapPointTexts* point_texts, const ColourMeasure& colour) {
    MapPage page;
    page.map_table = keep_allowed_states(table);
    const CommunityTable& map_table = page.map_table;
    const Column* lat = map_table.column("_lat");
    const Column* lon = map_table.column("_lon");

    // Every row to draw with both coordinates is a point (each tract once, as the sample has
    // it); `point_of` is its index in the points trace.
    std::vector<std::uint32_t> points; // storage rows
    std::vector<std::uint32_t> point_of(map_table.row_count(), UINT32_MAX);
    points.reserve(map_table.row_count());
    for (std::uint32_t position : rows_to_draw(map_table, map_table.row_count())) {
        const std::uint32_t row = map_table.storage_row(position);
        if (std::isnan(coordinate(lat, row)) || std::isnan(coordinate(lon, row))) continue;
        point_of[position] = std::uint32_t(points.size());
        points.push_back(row);
    }
    const bool draws_points = !points.empty();

    // The page file's figure holds every drawn tract's position, code and text, and their
    // storage rows. A live page that holds them already takes a filter change as the storage
    // rows alone, and declines it when it lacks one of them.
    JsonWriter traces, update_traces;
    traces.reserve(points.size() * 110 + 65536);
    traces.start_array();
    update_traces.start_array();
    if (draws_points) {
        page.positions = MapPositions(map_table);
        std::optional<MapPointTexts> own_texts;
        if (!point_texts || !point_texts->covers(map_table))
            point_texts = &own_texts.emplace(map_table, points);
        write_tract_points(traces, *point_texts, point_texts->pieces_of(points));
        write_tract_point_rows(update_traces, points);
        write_overlay_traces(traces);
        write_overlay_traces(update_traces);
    } else {
        write_empty_points(traces);
        write_empty_points(update_traces);
    }
    write_outline_traces(traces, outlines);
    write_outline_traces(update_traces, outlines);
    traces.end_array();
    update_traces.end_array();
    const ScriptJson data = traces.finish();

    const std::string revision = points_revision(map_table, points);
    const std::string columns = columns_hash(map_table).text();
    const ScriptJson colouring = colouring_json(map_table, points, colour);
    // The file's extra object adds the sample a map without WebGL draws and the storage rows.
    const auto extra_json = [&](bool for_file) {
        JsonWriter extra;
        extra.start_object();
        if (for_file) {
            extra.key("sample");
            extra.start_array();
            if (draws_points)
                for (std::uint32_t position : rows_to_draw(map_table))
                    if (point_of[position] != UINT32_MAX) extra.integer(point_of[position]);
            extra.end_array();
            extra.key("rows");
            write_row_runs(extra, points);
        }
        extra.key("total");
        extra.integer(std::int64_t(points.size()));
        extra.member("points", revision);
        extra.member("columns", columns);
        extra.key("colour");
        extra.raw(colouring);
        extra.end_object();
        return extra.finish();
    };
    const ScriptJson file_extra = extra_json(true);

    static const ScriptJson layout = map_layout();
    const ScriptJson config = map_config(draws_points);
    const auto arguments = [&](const ScriptJson& traces_json, const ScriptJson& extra) {
        std::string out;
        out.reserve(traces_json.text().size() + extra.text().size() + 4096);
        for (const std::string* part : {&traces_json.text(), &layout.text(), &config.text()}) {
            out += *part;
            out += ", ";
        }
        return out += extra.text();
    };
    page.figure_arguments = arguments(data, file_extra);
    page.update_arguments = arguments(update_traces.finish(), extra_json(false));
    page.recolour_arguments = script_json_string(revision) + ", " + colouring.text();

    PageAdditions additions{map_page_script_before(), map_page_markup(), "velmoraMap.draw"};
    PlotlyPageWriter writer(additions, data.text().size() + 16);
    writer.data().raw(data);
    page.html = writer.finish(layout, config, file_extra.text());
    return page;
}

} // namespace velmora
