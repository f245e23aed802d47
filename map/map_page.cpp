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

// The positions (0..n-1) of the table's rows whose cell of `column` passes the test, in order.
// A text column keeps each distinct text once, so the test runs once per distinct text (a state
// for tens of thousands of rows); for other columns it runs on each cell's text form.
template <class Test>
std::vector<std::uint32_t> positions_whose_text(const CommunityTable& table, const Column* column,
                                                Test test) {
    std::vector<std::uint32_t> positions;
    positions.reserve(table.row_count());
    if (const Column::TextData* texts = column->text_data()) {
        std::vector<bool> passes(texts->offsets.size() - 1);
        for (std::size_t t = 0; t < passes.size(); ++t)
            passes[t] =
                test(std::string_view(texts->chars)
                         .substr(texts->offsets[t], texts->offsets[t + 1] - texts->offsets[t]));
        const bool missing_passes = test(std::string_view());
        for (std::size_t i = 0; i < table.row_count(); ++i) {
            const std::uint32_t row = table.storage_row(i);
            if (texts->valid[row] ? passes[texts->text_of_row[row]] : missing_passes)
                positions.push_back(std::uint32_t(i));
        }
        return positions;
    }
    CellTexts cells(column);
    for (std::size_t i = 0; i < table.row_count(); ++i)
        if (test(cells(table.storage_row(i)))) positions.push_back(std::uint32_t(i));
    return positions;
}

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

// Trace 0: one light-grey point per drawn tract; `pieces` are the drawn rows' point texts.
void write_tract_points(JsonWriter& w, const MapPointTexts& texts,
                        const std::vector<std::uint32_t>& pieces) {
    w.start_object();
    w.member("type", "scattergeo");
    w.member("name", "Filtered communities");
    w.member("mode", "markers");
    w.key("lat");
    w.joined_array(texts.lat(), pieces);
    w.key("lon");
    w.joined_array(texts.lon(), pieces);
    w.key("customdata");
    w.joined_array(texts.fips(), pieces);
    w.key("text");
    w.joined_array(texts.hover(), pieces);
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

namespace {

const char* const kPointColumns[] = {"_lat", "_lon", "TRACTFIPS", "COUNTY", "STATE"};

std::vector<std::uint32_t> every_storage_row(const CommunityTable& table) {
    std::vector<std::uint32_t> rows(table.storage_size());
    std::iota(rows.begin(), rows.end(), 0u);
    return rows;
}

} // namespace

MapPointTexts::MapPointTexts(const CommunityTable& table)
    : MapPointTexts(table, every_storage_row(table)) {}

MapPointTexts::MapPointTexts(const CommunityTable& table,
                             const std::vector<std::uint32_t>& storage_rows)
    : slot_of_row_(table.storage_size(), UINT32_MAX) {
    for (const char* name : kPointColumns)
        columns_.push_back(table.column_ptr(name));
    const Column* lat_column = columns_[0].get();
    const Column* lon_column = columns_[1].get();
    CellTexts fips(columns_[2].get()), county(columns_[3].get()), state(columns_[4].get());
    ScriptJsonPieces::Builder lat, lon, codes, hover;
    lat.reserve(storage_rows.size(), 18);
    lon.reserve(storage_rows.size(), 19);
    codes.reserve(storage_rows.size(), 13);
    hover.reserve(storage_rows.size(), 48);
    std::string hover_text;
    std::uint32_t slot = 0;
    for (std::uint32_t row : storage_rows) {
        slot_of_row_[row] = slot++;
        lat.number(lat_column ? lat_column->number(row) : NAN);
        lon.number(lon_column ? lon_column->number(row) : NAN);
        codes.string(fips(row));
        hover_text.clear();
        append_chart_text(hover_text, county(row));
        hover_text += ", ";
        append_chart_text(hover_text, state(row));
        hover_text += "<br>Tract: ";
        append_chart_text(hover_text, fips(row));
        hover.string(hover_text);
    }
    lat_ = lat.finish(), lon_ = lon.finish(), fips_ = codes.finish(), hover_ = hover.finish();
}

bool MapPointTexts::covers(const CommunityTable& table) const {
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (table.column(kPointColumns[i]) != columns_[i].get()) return false;
    return true;
}

std::vector<std::uint32_t>
MapPointTexts::pieces_of(const std::vector<std::uint32_t>& storage_rows) const {
    std::vector<std::uint32_t> out;
    out.reserve(storage_rows.size());
    for (std::uint32_t row : storage_rows)
        out.push_back(slot_of_row_[row]);
    return out;
}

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
    const std::vector<std::uint32_t> kept =
        positions_whose_text(table, state_column, is_allowed_app_state);
    if (kept.size() == table.row_count()) return table;
    return table.select_rows(kept);
}

std::vector<std::uint32_t> rows_to_draw(const CommunityTable& map_table, std::size_t limit) {
    std::vector<std::uint32_t> rows =
        sample_positions(map_table.row_count(), limit, kMapSampleSeed);
    const Column* state_column = map_table.column("STATE");
    if (!state_column) return rows;
    // Puerto Rico is small: a sample could leave it nearly empty, so all of its tracts are drawn.
    const std::vector<std::uint32_t> puerto_rico = positions_whose_text(
        map_table, state_column, [](std::string_view state) { return state == kPuertoRico; });
    if (puerto_rico.empty()) return rows;
    rows.insert(rows.end(), puerto_rico.begin(), puerto_rico.end());
    drop_repeated_tracts(map_table, rows);
    return rows;
}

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

    JsonWriter traces;
    traces.reserve(points.size() * 110 + 65536);
    traces.start_array();
    if (draws_points) {
        page.positions = MapPositions(map_table);
        std::optional<MapPointTexts> own_texts;
        if (!point_texts || !point_texts->covers(map_table))
            point_texts = &own_texts.emplace(map_table, points);
        write_tract_points(traces, *point_texts, point_texts->pieces_of(points));
        write_overlay_traces(traces);
    } else {
        write_empty_points(traces);
    }
    write_outline_traces(traces, outlines);
    traces.end_array();
    const ScriptJson data = traces.finish();

    JsonWriter extra;
    extra.start_object();
    extra.key("sample");
    extra.start_array();
    if (draws_points)
        for (std::uint32_t position : rows_to_draw(map_table))
            if (point_of[position] != UINT32_MAX) extra.integer(point_of[position]);
    extra.end_array();
    extra.key("total");
    extra.integer(std::int64_t(points.size()));
    extra.key("colour");
    const Column* values = colour.column.empty() ? nullptr : map_table.column(colour.column);
    if (values && draws_points) {
        extra.start_object();
        extra.member("name", colour.name);
        extra.key("values");
        extra.start_array();
        for (std::uint32_t row : points)
            extra.number(values->number(row));
        extra.end_array();
        extra.end_object();
    } else {
        extra.null();
    }
    extra.end_object();
    const ScriptJson extra_json = extra.finish();

    static const ScriptJson layout = map_layout();
    const ScriptJson config = map_config(draws_points);
    page.figure_arguments.reserve(data.text().size() + extra_json.text().size() + 4096);
    for (const std::string* part : {&data.text(), &layout.text(), &config.text()}) {
        page.figure_arguments += *part;
        page.figure_arguments += ", ";
    }
    page.figure_arguments += extra_json.text();

    PageAdditions additions{map_page_script_before(), map_page_markup(), "velmoraMap.draw"};
    PlotlyPageWriter writer(additions, data.text().size() + 16);
    writer.data().raw(data);
    page.html = writer.finish(layout, config, extra_json.text());
    return page;
}

std::string map_update_script(const MapPage& page, bool keep_overlay) {
    std::string script;
    script.reserve(page.figure_arguments.size() + 256);
    script += "(function() {\n"
              "    if (!window.velmoraMap) { return 'no map'; }\n"
              "    try {\n"
              "        return velmoraMap.update(";
    script += page.figure_arguments;
    script += keep_overlay ? ", true" : ", false";
    script += ");\n"
              "    } catch (err) {\n"
              "        return 'failed: ' + err;\n"
              "    }\n"
              "})();\n";
    return script;
}

} // namespace velmora
