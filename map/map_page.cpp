#include "map/map_page.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string_view>
#include <unordered_set>

#include "community/reference_tables.h"
#include "web/json_writer.h"
#include "web/plotly_page.h"
#include "web/web_resources.h"

namespace velmora {

namespace {

constexpr std::string_view kPuertoRico = "Puerto Rico";
constexpr std::string_view kMapGrey = "rgb(240,240,240)";

// The text form of a column's cells, without copying the cells of a text column.
class CellTexts {
  public:
    explicit CellTexts(const Column* column) : column_(column) {}
    bool exists() const { return column_ != nullptr; }
    // The cell's text form; the empty text when the column is absent.
    std::string_view operator()(std::uint32_t storage_row) {
        if (!column_) return {};
        if (column_->type() == Column::Type::Text) return column_->text(storage_row);
        scratch_ = column_->text_form(storage_row);
        return scratch_;
    }

  private:
    const Column* column_;
    std::string scratch_;
};

// A cell read as a coordinate: NaN unless it is a finite number.
double coordinate(const Column* column, std::uint32_t storage_row) {
    if (!column) return NAN;
    const double d = column->number(storage_row);
    return std::isfinite(d) ? d : NAN;
}

// A uniform whole number in [0, range), without the bias of a plain modulo: draws below
// 2^64 mod range are rejected so that every residue has the same number of draws behind it.
std::uint64_t uniform_below(std::mt19937_64& generator, std::uint64_t range) {
    const std::uint64_t rejected_below = (0 - range) % range;
    for (;;) {
        const std::uint64_t draw = generator();
        if (draw >= rejected_below) return draw % range;
    }
}

// Drops every row whose tract code occurred in an earlier row; the first stays.
void drop_repeated_tracts(const CommunityTable& table, std::vector<std::uint32_t>& positions) {
    CellTexts fips(table.column("TRACTFIPS"));
    std::unordered_set<std::string> seen_codes;
    std::unordered_set<std::uint32_t> seen_positions;
    seen_codes.reserve(positions.size());
    auto first_time = [&](std::uint32_t position) {
        if (!fips.exists()) return seen_positions.insert(position).second;
        return seen_codes.emplace(fips(table.storage_row(position))).second;
    };
    positions.erase(std::remove_if(positions.begin(), positions.end(),
                                   [&](std::uint32_t p) { return !first_time(p); }),
                    positions.end());
}

PositionMap build_positions(const CommunityTable& map_table) {
    PositionMap positions;
    const Column* lat = map_table.column("_lat");
    const Column* lon = map_table.column("_lon");
    const Column* fips_column = map_table.column("TRACTFIPS");
    if (!lat || !lon || !fips_column) return positions;
    CellTexts fips(fips_column);
    for (std::size_t i = 0; i < map_table.row_count(); ++i) {
        const std::uint32_t row = map_table.storage_row(i);
        const double la = coordinate(lat, row), lo = coordinate(lon, row);
        if (std::isnan(la) || std::isnan(lo)) continue;
        positions.set(std::string(fips(row)), {la, lo});
    }
    return positions;
}

void write_number_array(JsonWriter& w, std::string_view key, const Column* column,
                        const std::vector<std::uint32_t>& rows) {
    w.key(key);
    w.start_array();
    for (std::uint32_t row : rows)
        w.number(column->number(row));
    w.end_array();
}

void write_marker_line(JsonWriter& w, double width) {
    w.key("line");
    w.start_object();
    w.member("width", width);
    w.member("color", "black");
    w.end_object();
}

void write_empty_arrays(JsonWriter& w, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) {
        w.key(key);
        w.start_array();
        w.end_array();
    }
}

// Trace 0: one light-grey point per drawn tract; `rows` are storage rows.
void write_tract_points(JsonWriter& w, const CommunityTable& table,
                        const std::vector<std::uint32_t>& rows) {
    w.start_object();
    w.member("type", "scattergeo");
    w.member("name", "Filtered communities");
    w.member("mode", "markers");
    write_number_array(w, "lat", table.column("_lat"), rows);
    write_number_array(w, "lon", table.column("_lon"), rows);

    CellTexts fips(table.column("TRACTFIPS"));
    w.key("customdata");
    w.start_array();
    for (std::uint32_t row : rows)
        w.string(fips(row));
    w.end_array();

    CellTexts county(table.column("COUNTY")), state(table.column("STATE"));
    std::string hover;
    w.key("text");
    w.start_array();
    for (std::uint32_t row : rows) {
        hover.assign(county(row));
        hover += ", ";
        hover += state(row);
        hover += "<br>Tract: ";
        hover += fips(row);
        w.string(hover);
    }
    w.end_array();

    w.key("marker");
    w.start_object();
    w.member("size", 8);
    w.member("opacity", 0.7);
    w.member("color", "lightgray");
    write_marker_line(w, 0.5);
    w.end_object();
    w.member("hoverinfo", "text");
    w.member("showlegend", false);
    w.end_object();
}

// Traces 1 to 12: the selection overlays, empty until the overlay script fills them.
void write_overlay_traces(JsonWriter& w) {
    w.start_object();
    w.member("type", "scattergeo");
    w.member("name", "Selected overlay");
    w.member("mode", "markers");
    write_empty_arrays(w, {"lat", "lon"});
    w.key("marker");
    w.start_object();
    w.member("size", 12);
    w.member("opacity", 0.98);
    w.member("color", "red");
    write_marker_line(w, 1.5);
    w.end_object();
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
    write_empty_arrays(w, {"color"});
    write_marker_line(w, 1);
    w.end_object();
    w.member("hoverinfo", "text");
    w.member("showlegend", false);
    w.end_object();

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

// One grey for land, ocean and background, and no base geography of plotly's own: the outline
// traces are the only shapes on the map.
ScriptJson map_layout() {
    JsonWriter w;
    w.start_object();
    w.key("template");
    w.raw(plotly_white_template());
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
    write_axis_range(w, "lataxis", 5, 75);
    write_axis_range(w, "lonaxis", -170, -40);
    w.end_object();
    w.key("margin");
    w.start_object();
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
    if (scroll_zoom) w.member("scrollZoom", true);
    w.key("modeBarButtonsToRemove");
    w.start_array();
    w.string("lasso2d");
    w.end_array();
    // The chart follows the size of its view.
    w.member("responsive", true);
    w.end_object();
    return w.finish();
}

// The web channel client, then the page script that reports hover, click and end of hover and
// zooms on a box selection.
const std::string& map_page_markup() {
    static const std::string markup =
        "<script src=\"qrc:///qtwebchannel/qwebchannel.js\"></script>\n"
        "<script type=\"text/javascript\">\n" +
        map_page_script() + "</script>\n";
    return markup;
}

bool any_latitude(const Column* lat, const CommunityTable& table,
                  const std::vector<std::uint32_t>& positions) {
    if (!lat) return false;
    return std::any_of(positions.begin(), positions.end(), [&](std::uint32_t p) {
        return !std::isnan(coordinate(lat, table.storage_row(p)));
    });
}

} // namespace

std::vector<std::uint32_t> sample_positions(std::size_t n, std::size_t count, std::uint64_t seed) {
    std::vector<std::uint32_t> pool(n);
    std::iota(pool.begin(), pool.end(), 0u);
    if (count >= n) return pool;
    // The first `count` steps of a Fisher-Yates shuffle.
    std::mt19937_64 generator(seed);
    for (std::size_t i = 0; i < count; ++i)
        std::swap(pool[i], pool[i + uniform_below(generator, n - i)]);
    pool.resize(count);
    std::sort(pool.begin(), pool.end());
    return pool;
}

CommunityTable keep_allowed_states(const CommunityTable& table) {
    const Column* state_column = table.column("STATE");
    if (!state_column) return table;
    CellTexts state(state_column);
    std::vector<std::uint32_t> kept;
    kept.reserve(table.row_count());
    for (std::size_t i = 0; i < table.row_count(); ++i)
        if (is_allowed_app_state(state(table.storage_row(i)))) kept.push_back(std::uint32_t(i));
    if (kept.size() == table.row_count()) return table;
    return table.select_rows(kept);
}

std::vector<std::uint32_t> rows_to_draw(const CommunityTable& map_table) {
    std::vector<std::uint32_t> rows =
        sample_positions(map_table.row_count(), kMapMaxPoints, kMapSampleSeed);
    const Column* state_column = map_table.column("STATE");
    if (!state_column) return rows;
    // Puerto Rico is small: a sample could leave it nearly empty, so all of its tracts are drawn.
    CellTexts state(state_column);
    std::vector<std::uint32_t> puerto_rico;
    for (std::size_t i = 0; i < map_table.row_count(); ++i)
        if (state(map_table.storage_row(i)) == kPuertoRico) puerto_rico.push_back(std::uint32_t(i));
    if (puerto_rico.empty()) return rows;
    rows.insert(rows.end(), puerto_rico.begin(), puerto_rico.end());
    drop_repeated_tracts(map_table, rows);
    return rows;
}

MapPage build_map_page(const CommunityTable& table, const TerritoryOutlines* outlines) {
    MapPage page;
    page.map_table = keep_allowed_states(table);
    const CommunityTable& map_table = page.map_table;
    const std::vector<std::uint32_t> drawn = rows_to_draw(map_table);
    const Column* lat = map_table.column("_lat");
    const Column* lon = map_table.column("_lon");
    const bool draws_points = any_latitude(lat, map_table, drawn);

    JsonWriter traces;
    traces.start_array();
    if (draws_points) {
        std::vector<std::uint32_t> points; // storage rows with both coordinates
        points.reserve(drawn.size());
        for (std::uint32_t position : drawn) {
            const std::uint32_t row = map_table.storage_row(position);
            if (!std::isnan(coordinate(lat, row)) && !std::isnan(coordinate(lon, row)))
                points.push_back(row);
        }
        page.positions = build_positions(map_table);
        traces.reserve(points.size() * 120 + 4096);
        write_tract_points(traces, map_table, points);
        write_overlay_traces(traces);
    } else {
        write_empty_points(traces);
    }
    write_outline_traces(traces, outlines);
    traces.end_array();

    static const ScriptJson layout = map_layout();
    const PlotlyFigure figure{traces.finish(), layout, map_config(draws_points)};
    page.html = write_plotly_page(figure, {geo_assets_script(), map_page_markup()});
    return page;
}

} // namespace velmora
