#include "map/map_page.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string_view>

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

// Marks the first occurrence of each key. An open-addressing table of indices into `keys`: a
// map draws some 40,000 rows, and this runs on every render.
std::vector<bool> first_occurrences(const std::vector<std::string_view>& keys) {
    constexpr std::uint32_t kEmpty = UINT32_MAX;
    std::size_t capacity = 16;
    while (capacity < keys.size() * 2)
        capacity *= 2;
    std::vector<std::uint32_t> slots(capacity, kEmpty);
    std::vector<bool> first(keys.size());
    const std::hash<std::string_view> hash;
    for (std::uint32_t i = 0; i < keys.size(); ++i) {
        std::size_t slot = hash(keys[i]) & (capacity - 1);
        while (slots[slot] != kEmpty && keys[slots[slot]] != keys[i])
            slot = (slot + 1) & (capacity - 1);
        if (slots[slot] == kEmpty) slots[slot] = i, first[i] = true;
    }
    return first;
}

// Drops every row whose tract code occurred in an earlier row; the first stays. Without a code
// column, a row repeated by position is dropped.
void drop_repeated_tracts(const CommunityTable& table, std::vector<std::uint32_t>& positions) {
    const Column* fips = table.column("TRACTFIPS");
    std::vector<std::string> owned; // text forms of a column that is not a text column
    std::vector<std::string_view> keys;
    keys.reserve(positions.size());
    if (fips && fips->type() == Column::Type::Text) {
        // Views into the column's own storage.
        for (std::uint32_t p : positions)
            keys.push_back(fips->text(table.storage_row(p)));
    } else {
        owned.reserve(positions.size());
        for (std::uint32_t p : positions)
            owned.push_back(fips ? fips->text_form(table.storage_row(p)) : std::to_string(p));
        keys.assign(owned.begin(), owned.end());
    }
    const std::vector<bool> first = first_occurrences(keys);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < positions.size(); ++i)
        if (first[i]) positions[kept++] = positions[i];
    positions.resize(kept);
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
    // No "responsive": plotly.js would lay the whole map out again on every resize event. The page
    // script redraws it once the view's size settles.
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
    // The first `count` steps of a Fisher-Yates shuffle choose the positions; they are then
    // listed in table order.
    std::mt19937_64 generator(seed);
    for (std::size_t i = 0; i < count; ++i)
        std::swap(pool[i], pool[i + uniform_below(generator, n - i)]);
    std::vector<bool> chosen(n);
    for (std::size_t i = 0; i < count; ++i)
        chosen[pool[i]] = true;
    pool.clear();
    for (std::size_t p = 0; p < n; ++p)
        if (chosen[p]) pool.push_back(std::uint32_t(p));
    return pool;
}

CommunityTable keep_allowed_states(const CommunityTable& table) {
    const Column* state_column = table.column("STATE");
    if (!state_column) return table;
    CellTexts state(state_column);
    std::vector<std::uint32_t> kept;
    kept.reserve(table.row_count());
    // Rows of one state usually follow each other: the last answer is kept for the next row.
    std::string last_state;
    bool last_allowed = false;
    for (std::size_t i = 0; i < table.row_count(); ++i) {
        const std::string_view name = state(table.storage_row(i));
        if (i == 0 || name != last_state)
            last_state = name, last_allowed = is_allowed_app_state(name);
        if (last_allowed) kept.push_back(std::uint32_t(i));
    }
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

    // Room for each point's coordinates, code and hover text.
    PlotlyPageWriter writer({geo_assets_script(), map_page_markup()}, drawn.size() * 120 + 65536);
    JsonWriter& traces = writer.data();
    traces.start_array();
    if (draws_points) {
        std::vector<std::uint32_t> points; // storage rows with both coordinates
        points.reserve(drawn.size());
        for (std::uint32_t position : drawn) {
            const std::uint32_t row = map_table.storage_row(position);
            if (!std::isnan(coordinate(lat, row)) && !std::isnan(coordinate(lon, row)))
                points.push_back(row);
        }
        page.positions = MapPositions(map_table);
        write_tract_points(traces, map_table, points);
        write_overlay_traces(traces);
    } else {
        write_empty_points(traces);
    }
    write_outline_traces(traces, outlines);
    traces.end_array();

    static const ScriptJson layout = map_layout();
    page.html = writer.finish(layout, map_config(draws_points));
    return page;
}

} // namespace velmora
