// The map page without a web engine: JSON for pages, the page writer, the map figure read back
// out of the written page, the reproducible sample, the outlines and the overlay script.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <QTemporaryDir>

#include "community/reference_tables.h"
#include "community/tract_colour.h"
#include "map/map_extent.h"
#include "map/map_figure.h"
#include "map/map_page.h"
#include "map/map_sample.h"
#include "map/map_update_script.h"
#include "map/selection_overlay.h"
#include "map/territory_outlines.h"
#include "tests/page_figure.h"
#include "tests/table_fixture.h"
#include "web/json_writer.h"
#include "web/plotly_page.h"
#include "web/web_resources.h"

namespace velmora {
namespace {

using namespace velmora::testing;

// Each code is 6001000000 plus i, zero-padded to eleven digits, so i = 7 gives "06001000007" and i
// = 25 gives "06001000025". Distinct i give distinct codes, which the sampling tests use to tell
// drawn rows apart.
std::string fips_of(std::size_t i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%011zu", 6001000000 + i);
    return buf;
}

// n tracts with distinct codes; `state_of` names each row's state.
CommunityTable tract_table(std::size_t n, const std::function<std::string(std::size_t)>& state_of) {
    // Latitude repeats every 1000 rows (20 to 49.97) and longitude every 997 rows (-120 to -70.2).
    // Because 1000 and 997 share no factor, a position pair repeats only after 997000 rows. For
    // example, i = 1000 gives latitude 20 again but longitude -119.85. County names cycle through
    // 50 values.
    std::vector<Value> fips, state, county, lat, lon;
    for (std::size_t i = 0; i < n; ++i) {
        fips.push_back(text(fips_of(i)));
        state.push_back(text(state_of(i)));
        county.push_back(text("County " + std::to_string(i % 50)));
        lat.push_back(num(20 + double(i % 1000) * 0.03));
        lon.push_back(num(-120 + double(i % 997) * 0.05));
    }
    // Column order here becomes the table's column order. The map code looks columns up by these
    // names: TRACTFIPS, STATE, COUNTY, _lat and _lon.
    return fixture_table(
        {{"TRACTFIPS", fips}, {"STATE", state}, {"COUNTY", county}, {"_lat", lat}, {"_lon", lon}});
}

// Turns each item of a list Value into its text, so arrays read back from a page can be compared
// with plain string vectors.
std::vector<std::string> texts_of(const Value& list) {
    std::vector<std::string> out;
    for (const Value& item : list.items())
        out.push_back(to_text(item));
    return out;
}

// Collects the "name" of every trace in order. The full map figure's last two traces are expected
// to compare as empty names.
std::vector<std::string> trace_names(const Value& data) {
    std::vector<std::string> names;
    for (const Value& trace : data.items())
        names.push_back(to_text(at(trace, "name")));
    return names;
}

// A one-feature collection built in memory, so map tests need no boundary file. Its id "PR" and
// key "properties.STUSPS" match what load_territory_outlines returns for a STUSPS file. Trace 14
// is compared with this geojson as a whole.
TerritoryOutlines puerto_rico_outline() {
    TerritoryOutlines outlines;
    outlines.geojson = Value::map(
        {{text("type"), text("FeatureCollection")},
         {text("features"),
          Value::list({Value::map({{text("type"), text("Feature")},
                                   {text("properties"), Value::map({{text("STUSPS"), text("PR")}})},
                                   {text("id"), text("PR")}})})}});
    outlines.ids = {"PR"};
    outlines.featureidkey = "properties.STUSPS";
    return outlines;
}

// ---------------------------------------------------------------------------------------------
// JSON for pages

TEST(JsonWriter, EscapesWhatCouldEndAScriptAndKeepsTheText) {
    // The text closes a script element, opens another, opens an HTML comment and ends with U+2028
    // and U+2029. Those two separators are legal inside JSON strings but can end a line in
    // JavaScript source.
    const std::string hostile = "</script><script>alert(1)</script><!-- \xE2\x80\xA8 \xE2\x80\xA9";
    const std::string json = script_json_string(hostile);
    EXPECT_EQ(json.find('<'), std::string::npos) << json;
    EXPECT_EQ(json.find("\xE2\x80\xA8"), std::string::npos);
    EXPECT_EQ(json.find("\xE2\x80\xA9"), std::string::npos);
    EXPECT_NE(json.find("\\u003c/script>"), std::string::npos) << json;
    EXPECT_NE(json.find("\\u2028 \\u2029"), std::string::npos) << json;
    // Reading the escaped JSON back must give the exact original bytes, so the escaping changes
    // only the encoding and never the text.
    const JsonResult back = read_json(json);
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(back.value.as_text(), hostile);
}

// JSON has no NaN or infinity, so every non-finite value is written as null. Whole numbers lose
// their ".0" (40 gives "40"), and very small or large magnitudes switch to exponent form with a
// two-digit exponent.
TEST(JsonWriter, WritesShortestRoundTripNumbersAndNullForNonFinite) {
    struct Case {
        double value;
        const char* json;
    } cases[] = {
        {40.0, "40"},       {-73.95, "-73.95"}, {0.1, "0.1"},  {1.0 / 3, "0.3333333333333333"},
        {1e-7, "1e-07"},    {1e21, "1e+21"},    {NAN, "null"}, {INFINITY, "null"},
        {-INFINITY, "null"}};
    // A fresh writer for each case, so one case's output cannot carry into the next.
    for (const Case& c : cases) {
        JsonWriter w;
        w.number(c.value);
        EXPECT_EQ(w.finish().text(), c.json) << c.value;
    }
    // js_number differs from the writer on whole numbers: it keeps "40.0" where the writer writes
    // "40". Non-finite values still become null.
    EXPECT_EQ(js_number(40.0), "40.0");
    EXPECT_EQ(js_number(-73.95), "-73.95");
    EXPECT_EQ(js_number(NAN), "null");
}

// A key that is not text (the integer 7) is written as the string "7". A tuple is written as an
// array and a missing value as null. The '<' inside a string value is escaped like any other.
TEST(JsonWriter, WritesValuesOfTheValueModel) {
    const Value v = Value::map(
        {{text("a"), Value::list({Value::integer(1), num(2.5), missing(), Value::boolean(true)})},
         {Value::integer(7), Value::tuple({text("x<y")})},
         {text("m"), Value::map({})}});
    JsonWriter w;
    w.value(v);
    EXPECT_EQ(w.finish().text(), R"({"a":[1,2.5,null,true],"7":["x\u003cy"],"m":{}})");
}

TEST(JsonWriter, RewritesJsonFromTextAndRejectsWhatIsNotJson) {
    EXPECT_EQ(script_json_from_text(" { \"k\" : [ 1.50, \"<b>\", -2e3 ] } ").text(),
              R"({"k":[1.5,"\u003cb>",-2000]})");
    // Each bad text must throw: an empty text, an unclosed object, a trailing comma, single-quoted
    // keys, and the bare word NaN.
    for (const char* bad : {"", "{", "[1,]", "{'a': 1}", "NaN"})
        EXPECT_THROW(script_json_from_text(bad), std::runtime_error) << bad;
}

// Each text is encoded once into a piece, so a piece can be reused wherever an array needs that
// value. The last two pieces are the number -73.95 (index 5) and NaN (index 6).
TEST(JsonWriter, PiecesJoinIntoTheArraysTheWriterWrites) {
    const std::vector<std::string> texts = {"", "plain", "</script><!--", "\xE2\x80\xA8\"\\",
                                            "\xC3\xA9t\xC3\xA9"};
    ScriptJsonPieces::Builder builder;
    for (const std::string& t : texts)
        builder.string(t);
    builder.number(-73.95);
    builder.number(NAN);
    const ScriptJsonPieces pieces = builder.finish();
    // Every string and number added gives exactly one piece, here five texts plus two numbers.
    ASSERT_EQ(pieces.size(), texts.size() + 2);
    // Piece 2 is the quoted, escaped form of "</script><!--", showing each piece is finished JSON
    // ready to splice.
    EXPECT_EQ(pieces[2], "\"\\u003c/script>\\u003c!--\"");

    // Any selection, in any order and with repeats, reads as the writer's own array.
    const std::vector<std::uint32_t> order = {6, 3, 0, 3, 5, 2, 4, 1};
    JsonWriter joined, direct;
    joined.start_array();
    joined.joined_array(pieces, order);
    // An empty selection must still write an empty array, so the expected result is [[...], []].
    joined.joined_array(pieces, {});
    joined.end_array();
    direct.start_array();
    direct.start_array();
    // Builds the same nested arrays value by value, mapping index 5 to -73.95 and index 6 to NaN
    // just as the pieces were built.
    for (std::uint32_t i : order) {
        if (i < texts.size())
            direct.string(texts[i]);
        else
            direct.number(i == texts.size() ? -73.95 : NAN);
    }
    direct.end_array();
    direct.start_array();
    direct.end_array();
    direct.end_array();
    EXPECT_EQ(joined.finish().text(), direct.finish().text());
}

// ---------------------------------------------------------------------------------------------
// Page writer

PlotlyFigure tiny_figure(std::string_view label) {
    // The smallest figure the page writer accepts: one scatter trace carrying the given name, an
    // empty layout, and a config with displaylogo set to false. Tests pass hostile text as the
    // name to see how the page encodes it.
    JsonWriter data, layout, config;
    data.start_array();
    data.start_object();
    data.member("type", "scatter");
    data.member("name", label);
    data.end_object();
    data.end_array();
    layout.start_object();
    layout.end_object();
    config.start_object();
    config.member("displaylogo", false);
    config.end_object();
    return {data.finish(), layout.finish(), config.finish()};
}

TEST(PlotlyPage, HoldsTheBundleOneGraphElementAndTheAdditionsInPlace) {
    // The script addition must come before the plotly bundle, and the markup addition must sit
    // right before the closing body tag.
    const std::string page =
        write_plotly_page(tiny_figure("t"), {"window.before = 1;", "<p id=\"end\"></p>\n"});
    // Exactly one graph element and one body end, so the page holds a single chart.
    EXPECT_EQ(count_of(page, "class=\"plotly-graph-div\""), 1u);
    EXPECT_EQ(count_of(page, "</body>"), 1u);
    EXPECT_NE(page.find(plotly_bundle()), std::string::npos);
    EXPECT_NE(page.find("width: 100%; height: 100%;"), std::string::npos);
    EXPECT_NE(page.find("<p id=\"end\"></p>\n</body>"), std::string::npos);
    EXPECT_LT(page.find("window.before = 1;"), page.find(plotly_bundle()));
    EXPECT_LT(page.find(plotly_bundle()), page.find("class=\"plotly-graph-div\""));
    // rfind finds the last Plotly.newPlot call, which must come after the graph element it draws
    // into.
    EXPECT_LT(page.find("class=\"plotly-graph-div\""), page.rfind("Plotly.newPlot("));

    // figure_of reads data, layout and config back out of the written page, so the figure can be
    // checked as values rather than as text.
    const PageFigure figure = figure_of(page);
    EXPECT_EQ(to_text(at(figure.data.items().at(0), "name")), "t");
    EXPECT_EQ(at(figure.config, "displaylogo"), Value::boolean(false));
}

TEST(PlotlyPage, PiecesReferToTheBundleAndTheAdditionsWithoutCopyingThem) {
    const std::string_view before = "window.before = 1;", after = "<p id=\"end\"></p>\n";
    // The writer gets its additions as views. The test then checks that the page's pieces point at
    // the very same bytes.
    PlotlyPageWriter writer({before, after}, 100);
    writer.data().raw(tiny_figure("t").data);
    const PlotlyFigure figure = tiny_figure("t");
    const PageText page = writer.finish(figure.layout, figure.config);
    // Comparing the data pointer and size, not the contents, proves a piece is the constant
    // itself. An equal copy would not pass.
    auto refers_to = [&](std::string_view constant) {
        return std::any_of(page.pieces().begin(), page.pieces().end(), [&](std::string_view p) {
            return p.data() == constant.data() && p.size() == constant.size();
        });
    };
    EXPECT_TRUE(refers_to(plotly_bundle()));
    EXPECT_TRUE(refers_to(before));
    EXPECT_TRUE(refers_to(after));
    // The piecewise page must join to exactly what write_plotly_page writes for the same figure
    // and additions.
    EXPECT_EQ(page.joined(), write_plotly_page(figure, {before, after}));
    // The size the page reports is the sum of its pieces, equal to the joined text's length.
    EXPECT_EQ(page.size(), page.joined().size());
}

TEST(PlotlyPage, DataTextNeverRunsAsScript) {
    const std::string hostile =
        "</script><script>window.__pwned=1</script><img src=x onerror=alert(1)>";
    // The hostile text goes in as a trace name, which ends up inside the figure's JSON in a script
    // element.
    const std::string page = write_plotly_page(tiny_figure(hostile));
    EXPECT_EQ(page.find("</script><script>window.__pwned"), std::string::npos);
    EXPECT_EQ(page.find("<img src=x"), std::string::npos);
    // Every script element opened is closed by the page's own tags only.
    EXPECT_EQ(count_of(page, "<script"), count_of(page, "</script>"));
    // The escaped name still reads back unchanged, so escaping costs no text.
    EXPECT_EQ(to_text(at(figure_of(page).data.items().at(0), "name")), hostile);
}

TEST(PlotlyPage, GeoAssetsCarryPlotlysWorldAndUsTopojson) {
    const std::string& script = geo_assets_script();
    // rfind with position 0 succeeds only when the script starts with the assignment.
    ASSERT_EQ(script.rfind("window.PlotlyGeoAssets = {topojson: {", 0), 0u);
    // Cuts from the brace that opens the topology map. Dropping the last two characters leaves
    // that map's JSON without the outer closing brace and semicolon.
    const std::string object = script.substr(script.find("{\"world_110m\""));
    const JsonResult assets = read_json(object.substr(0, object.size() - 2)); // without "};"
    ASSERT_TRUE(assets.ok()) << assets.error;
    // Both topologies must be real TopoJSON with subunits and land layers, the layers the map
    // draws.
    for (const char* name : {"world_110m", "usa_110m"}) {
        const Value topology = at(assets.value, name);
        EXPECT_EQ(to_text(at(topology, "type")), "Topology") << name;
        // "USA-states" locations are matched against the subunits layer.
        EXPECT_TRUE(at(topology, "objects.subunits").is_map()) << name;
        EXPECT_TRUE(at(topology, "objects.land").is_map()) << name;
    }
    // No '<' anywhere, so the assets script can be put inline in a page without ending its script
    // element.
    EXPECT_EQ(script.find('<'), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Map figure

TEST(MapPage, FullFigureHasItsTracesAtTheirIndicesWithTheirAttributes) {
    // Three Texas tracts with the outline given give the full figure: trace 0 holds the points,
    // traces 1 and 2 the selection and twin markers, 3 to 12 one link trace per palette colour, 13
    // the states and 14 the territory outline.
    const CommunityTable table = tract_table(3, [](std::size_t) { return "Texas"; });
    const TerritoryOutlines outlines = puerto_rico_outline();
    const MapPage page = build_map_page(table, &outlines);
    const PageFigure figure = figure_of(page.html.joined());
    const auto& traces = figure.data.items();
    ASSERT_EQ(traces.size(), 15u);

    std::vector<std::string> expected_names = {"Filtered communities", "Selected overlay",
                                               "Twins overlay"};
    for (int i = 0; i < 10; ++i)
        expected_names.push_back("Links " + std::to_string(i));
    // The states and territory traces carry no name, so their names compare as empty texts.
    expected_names.insert(expected_names.end(), {"", ""});
    EXPECT_EQ(trace_names(figure.data), expected_names);

    struct Expect {
        std::size_t trace;
        const char* path;
        Value value;
    } expectations[] = {
        {0, "type", text("scattergeo")},
        {0, "mode", text("markers")},
        {0, "marker.size", Value::integer(8)},
        {0, "marker.opacity", num(0.7)},
        {0, "marker.color", text("lightgray")},
        {0, "marker.line.width", num(0.5)},
        {0, "marker.line.color", text("black")},
        {0, "hoverinfo", text("text")},
        {0, "showlegend", Value::boolean(false)},
        {1, "mode", text("markers")},
        {1, "marker.size", Value::integer(12)},
        {1, "marker.opacity", num(0.98)},
        {1, "marker.color", text("red")},
        {1, "marker.line.width", num(1.5)},
        {1, "marker.line.color", text("black")},
        {1, "hoverinfo", text("skip")},
        {1, "showlegend", Value::boolean(false)},
        {1, "lat", Value::list({})},
        {1, "lon", Value::list({})},
        {2, "mode", text("markers")},
        {2, "marker.size", Value::integer(11)},
        {2, "marker.opacity", num(0.95)},
        {2, "marker.symbol", text("square")},
        {2, "marker.color", Value::list({})},
        {2, "marker.line.width", Value::integer(1)},
        {2, "marker.line.color", text("black")},
        {2, "hoverinfo", text("text")},
        {2, "text", Value::list({})},
        {2, "customdata", Value::list({})},
        {2, "showlegend", Value::boolean(false)},
        {13, "type", text("choropleth")},
        {13, "locationmode", text("USA-states")},
        {13, "showscale", Value::boolean(false)},
        {13, "marker.line.color", text("rgb(60,60,60)")},
        {13, "marker.line.width", num(1.2)},
        {13, "hoverinfo", text("skip")},
        {14, "type", text("choropleth")},
        {14, "featureidkey", text("properties.STUSPS")},
        {14, "locations", Value::list({text("PR")})},
        {14, "z", Value::list({Value::integer(0)})},
        {14, "showscale", Value::boolean(false)},
        {14, "hoverinfo", text("skip")},
        {14, "marker.line.width", num(1.2)},
    };
    // at() follows a dotted path into nested maps, so "marker.line.width" reaches the width inside
    // the marker's line.
    for (const Expect& e : expectations)
        EXPECT_EQ(at(traces[e.trace], e.path), e.value) << "trace " << e.trace << " " << e.path;

    // Link trace i takes palette colour i, matching the selection colour index, and starts empty
    // until a selection fills it.
    for (std::size_t i = 0; i < 10; ++i) {
        const Value& link = traces[3 + i];
        EXPECT_EQ(to_text(at(link, "mode")), "lines");
        EXPECT_EQ(to_text(at(link, "line.color")), std::string(_palette[i]));
        EXPECT_EQ(at(link, "line.width"), num(1.2));
        EXPECT_EQ(at(link, "opacity"), num(0.7));
        EXPECT_EQ(to_text(at(link, "hoverinfo")), "skip");
        EXPECT_TRUE(at(link, "lat").items().empty());
    }
    // The states trace names every state in US_STATES with one z value each. Its colour scale is
    // transparent at both ends, so only the outlines show.
    const Value states = traces[13];
    EXPECT_EQ(texts_of(at(states, "locations")),
              std::vector<std::string>(US_STATES.begin(), US_STATES.end()));
    EXPECT_EQ(at(states, "z").items().size(), US_STATES.size());
    EXPECT_EQ(to_literal(at(states, "colorscale")), "[[0, 'rgba(0,0,0,0)'], [1, 'rgba(0,0,0,0)']]");
    // The territory trace places its shapes by geojson and featureidkey, so it must have no
    // locationmode.
    EXPECT_TRUE(at(traces[14], "locationmode").is_missing());
    EXPECT_EQ(at(traces[14], "geojson"), outlines.geojson);

    // Not "responsive": plotly.js would lay the map out again on every resize event.
    EXPECT_EQ(to_literal(figure.config),
              "{'displaylogo': False, 'displayModeBar': True, 'scrollZoom': True, "
              "'modeBarButtonsToRemove': ['lasso2d'], "
              "'toImageButtonOptions': {'filename': 'velmora-map'}}");
}

TEST(MapPage, LayoutPaintsOneGreyAndShowsOnlyTheOutlines) {
    // Without outlines, to see that the layout does not depend on them.
    const MapPage page =
        build_map_page(tract_table(2, [](std::size_t) { return "Ohio"; }), nullptr);
    // Paper, plot, land, ocean and geo background all use rgb(240,240,240), so the map shows one
    // grey with only the drawn outlines on it.
    const Value layout = figure_of(page.html.joined()).layout;
    struct Expect {
        const char* path;
        Value value;
    } expectations[] = {
        {"dragmode", text("select")},
        {"paper_bgcolor", text("rgb(240,240,240)")},
        {"plot_bgcolor", text("rgb(240,240,240)")},
        {"geo.scope", text("world")},
        {"geo.projection.type", text("mercator")},
        {"geo.showcountries", Value::boolean(false)},
        {"geo.showcoastlines", Value::boolean(false)},
        {"geo.showframe", Value::boolean(false)},
        {"geo.showland", Value::boolean(true)},
        {"geo.landcolor", text("rgb(240,240,240)")},
        {"geo.showocean", Value::boolean(true)},
        {"geo.oceancolor", text("rgb(240,240,240)")},
        {"geo.showlakes", Value::boolean(false)},
        {"geo.showrivers", Value::boolean(false)},
        {"geo.showsubunits", Value::boolean(false)},
        {"geo.bgcolor", text("rgb(240,240,240)")},
        {"geo.lataxis.range", Value::list({Value::integer(5), Value::integer(75)})},
        {"geo.lonaxis.range", Value::list({Value::integer(-170), Value::integer(-40)})},
        {"margin", Value::map({{text("l"), Value::integer(0)},
                               {text("r"), Value::integer(0)},
                               {text("t"), Value::integer(0)},
                               {text("b"), Value::integer(0)}})},
        {"template.layout.paper_bgcolor", text("white")},
        {"template.layout.plot_bgcolor", text("white")},
        {"template.layout.xaxis.gridcolor", text("#EBF0F8")},
    };
    for (const Expect& e : expectations)
        EXPECT_EQ(at(layout, e.path), e.value) << e.path;
    // The template's colorway must be the same palette the link traces and selection colours use.
    EXPECT_EQ(texts_of(at(layout, "template.layout.colorway")),
              std::vector<std::string>(_palette.begin(), _palette.end()));
}

TEST(MapPage, PointsCarryCodesHoverTextsAndOnlyRowsWithBothCoordinates) {
    // Five rows: row 3 is in Guam, row 2 lacks longitude, and row 4 lacks latitude. Only rows 0
    // and 1 can become points.
    const CommunityTable table = fixture_table({
        {"TRACTFIPS",
         {text("01001000100"), text("01001000200"), text("01001000300"), text("01001000400"),
          text("01001000500")}},
        {"STATE",
         {text("Alabama"), text("Alabama"), text("Alabama"), text("Guam"), text("Alabama")}},
        {"COUNTY", {text("Autauga"), missing(), text("Baldwin"), text("Agana"), text("Cullman")}},
        {"_lat", {num(32.5), num(32.6), num(32.7), num(13.4), missing()}},
        {"_lon", {num(-86.6), num(-86.7), missing(), num(144.7), num(-86.8)}},
    });
    const MapPage page = build_map_page(table, nullptr);
    // The map table drops only the Guam row (5 to 4). Rows with missing coordinates stay in it but
    // are not drawn.
    EXPECT_EQ(page.map_table.row_count(), 4u); // Guam is not shown
    const Value points = figure_of(page.html.joined()).data.items().at(0);
    EXPECT_EQ(texts_of(at(points, "customdata")),
              (std::vector<std::string>{"01001000100", "01001000200"}));
    // A missing county gives an empty place before the comma, not the word missing or a dropped
    // row.
    EXPECT_EQ(texts_of(at(points, "text")),
              (std::vector<std::string>{"Autauga, Alabama<br>Tract: 01001000100",
                                        ", Alabama<br>Tract: 01001000200"}));
    EXPECT_EQ(to_literal(at(points, "lat")), "[32.5, 32.6]");
    EXPECT_EQ(to_literal(at(points, "lon")), "[-86.6, -86.7]");

    // Positions hold every row of the map table with both coordinates, drawn or not.
    ASSERT_TRUE(page.positions);
    // Two entries: rows 0 and 1 are the only rows of the map table with both coordinates.
    EXPECT_EQ(page.positions->size(), 2u);
    EXPECT_TRUE(page.positions->find("01001000100"));
    EXPECT_FALSE(page.positions->find("01001000300")); // latitude without longitude
    EXPECT_FALSE(page.positions->find("01001000400")); // Guam left the map table
}

// The composite risk score follows the place and the code, with one decimal, "no data" where
// it is missing, and a number too long for fixed notation in scientific form.
TEST(MapPage, HoverTextsEndWithTheCompositeRiskScore) {
    // EAL_SCORE covers the four cases: 98.96 rounds to one decimal as "99.0", a missing cell reads
    // "no data", 0 gives "0.0", and 1e300 gives "1.0e+300".
    const CommunityTable table = fixture_table({
        {"TRACTFIPS",
         {text("01001000100"), text("01001000200"), text("01001000300"), text("01001000400")}},
        {"STATE", {text("Alabama"), text("Alabama"), text("Alabama"), text("Alabama")}},
        {"COUNTY", {text("Autauga"), text("Baldwin"), text("Barbour"), text("Bibb")}},
        {"_lat", {num(32.5), num(32.6), num(32.7), num(32.8)}},
        {"_lon", {num(-86.6), num(-86.7), num(-86.8), num(-86.9)}},
        {"EAL_SCORE", {num(98.96), missing(), num(0), num(1e300)}},
    });
    const Value points = figure_of(build_map_page(table, nullptr).html.joined()).data.items().at(0);
    EXPECT_EQ(texts_of(at(points, "text")),
              (std::vector<std::string>{
                  "Autauga, Alabama<br>Tract: 01001000100<br>Composite Risk: 99.0",
                  "Baldwin, Alabama<br>Tract: 01001000200<br>Composite Risk: no data",
                  "Barbour, Alabama<br>Tract: 01001000300<br>Composite Risk: 0.0",
                  "Bibb, Alabama<br>Tract: 01001000400<br>Composite Risk: 1.0e+300"}));
    // Texts made once for the whole data say the same.
    const MapPointTexts texts(table);
    const Value shared =
        figure_of(build_map_page(table, nullptr, &texts).html.joined()).data.items().at(0);
    EXPECT_EQ(texts_of(at(shared, "text")), texts_of(at(points, "text")));
}

TEST(MapPage, HostileCountyNameStaysText) {
    // A county name that would close the page's script element and run code if written raw.
    const std::string county = "</script><script>window.__pwned=1</script><img src=x onerror=x()>";
    const CommunityTable table = fixture_table({{"TRACTFIPS", {text("72001000100")}},
                                                {"STATE", {text("Puerto Rico")}},
                                                {"COUNTY", {text(county)}},
                                                {"_lat", {num(18.2)}},
                                                {"_lon", {num(-66.5)}}});
    const MapPage page = build_map_page(table, nullptr);
    // Neither the script break nor the image tag may appear raw anywhere in the joined page.
    EXPECT_EQ(page.html.joined().find("<script>window.__pwned"), std::string::npos);
    EXPECT_EQ(page.html.joined().find("<img src=x"), std::string::npos);
    const Value points = figure_of(page.html.joined()).data.items().at(0);
    // plotly.js reads the hover text as markup: the name goes in with entities, which it draws
    // as the characters (the engine test shows the label).
    EXPECT_EQ(texts_of(at(points, "text")).at(0),
              "&lt;/script&gt;&lt;script&gt;window.__pwned=1&lt;/script&gt;&lt;img src=x "
              "onerror=x()&gt;, Puerto Rico<br>Tract: 72001000100");
}

// chart_text turns <, > and & into entities and leaves quotes alone. A text holding U+202E is
// wrapped in U+2068 and closed with U+202C and U+2069, so the reversed direction cannot reach the
// text that follows.
TEST(ChartText, MarkupCharactersBecomeEntitiesAndBidiControlsEndWithTheText) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Autauga", "Autauga"},
        {"<b>Bold</b>", "&lt;b&gt;Bold&lt;/b&gt;"},
        {"<br>", "&lt;br&gt;"},
        {"<a href=\"https://example.com\">x</a>",
         "&lt;a href=\"https://example.com\"&gt;x&lt;/a&gt;"},
        // Entities in the data stay as written, not as what they stand for.
        {"&lt; &amp; &#60; &mu;", "&amp;lt; &amp;amp; &amp;#60; &amp;mu;"},
        {"\u202E<i>", "\u2068\u202E&lt;i&gt;\u202C\u2069"},
    };
    // Each case pairs a raw text with its expected written form. Entities already in the data get
    // their & escaped, so they show as written.
    for (const auto& [text, written] : cases)
        EXPECT_EQ(chart_text(text), written) << text;
}

TEST(MapPage, HoverTextsEscapeEveryDataValueAndKeepTheirOwnBreak) {
    // The tract code itself carries a <br> and a direction override. The county carries a span
    // with a huge font and an ampersand.
    const CommunityTable table =
        fixture_table({{"TRACTFIPS", {text("4820100<br>0100\u202E")}},
                       {"STATE", {text("Texas")}},
                       {"COUNTY", {text("<span style=\"font-size:90px\">Harris</span> & Co")}},
                       {"_lat", {num(29.76)}},
                       {"_lon", {num(-95.37)}}});
    const Value points = figure_of(build_map_page(table, nullptr).html.joined()).data.items().at(0);
    // The county, the state and the code are all escaped. Only the <br> the page adds between
    // place and code stays markup, and the override is closed inside the code.
    EXPECT_EQ(texts_of(at(points, "text")),
              std::vector<std::string>{
                  "&lt;span style=\"font-size:90px\"&gt;Harris&lt;/span&gt; &amp; Co, "
                  "Texas<br>Tract: \u20684820100&lt;br&gt;0100\u202E\u202C\u2069"});
    // The code the page reports back stays the code itself.
    EXPECT_EQ(texts_of(at(points, "customdata")),
              std::vector<std::string>{"4820100<br>0100\u202E"});
}

TEST(MapPage, LaterRowOfARepeatedCodeWinsThePosition) {
    // Two rows with one code at different places: the positions are keyed by code.
    const CommunityTable table =
        fixture_table({{"TRACTFIPS", {text("06001000100"), text("06001000100")}},
                       {"STATE", {text("California"), text("California")}},
                       {"_lat", {num(37.0), num(38.0)}},
                       {"_lon", {num(-122.0), num(-121.0)}}});
    const MapPage page = build_map_page(table, nullptr);
    ASSERT_TRUE(page.positions);
    ASSERT_EQ(page.positions->size(), 1u);
    // The second row's latitude 38 replaced the first row's 37.
    EXPECT_EQ(page.positions->find("06001000100")->lat, 38.0);
}

TEST(MapPage, NothingToDrawGivesTheEmptyFigureAndKeepsPositions) {
    // Four ways to have no point: no rows, no latitude column, latitudes missing or not numbers,
    // and only places the map leaves out.
    const std::vector<std::pair<const char*, CommunityTable>> cases = {
        {"no rows", tract_table(0, [](std::size_t) { return "Ohio"; })},
        {"no _lat column",
         fixture_table({{"TRACTFIPS", {text("39001000100")}}, {"STATE", {text("Ohio")}}})},
        {"every _lat missing",
         fixture_table({{"TRACTFIPS", {text("39001000100"), text("39001000200")}},
                        {"STATE", {text("Ohio"), text("Ohio")}},
                        {"_lat", {missing(), text("north")}},
                        {"_lon", {num(-83.0), num(-83.1)}}})},
        {"only places not shown", tract_table(4, [](std::size_t) { return "Guam"; })},
    };
    const TerritoryOutlines outlines = puerto_rico_outline();
    for (const auto& [name, table] : cases) {
        SCOPED_TRACE(name);
        const MapPage page = build_map_page(table, &outlines);
        // With nothing drawn, no positions are kept at all, not even an empty map.
        EXPECT_FALSE(page.positions);
        const PageFigure figure = figure_of(page.html.joined());
        const auto& traces = figure.data.items();
        // The empty figure is one empty scatter trace, the states outlines and the territory
        // outlines.
        ASSERT_EQ(traces.size(), 3u);
        EXPECT_EQ(to_literal(traces[0]),
                  "{'type': 'scattergeo', 'lat': [], 'lon': [], 'mode': 'markers', "
                  "'marker': {'size': 8, 'opacity': 0.8}, 'hoverinfo': 'none'}");
        EXPECT_EQ(to_text(at(traces[1], "locationmode")), "USA-states");
        EXPECT_EQ(to_text(at(traces[2], "featureidkey")), "properties.STUSPS");
        // The empty figure's config has no scrollZoom, unlike the full figure's config.
        EXPECT_TRUE(at(figure.config, "scrollZoom").is_missing());
        EXPECT_EQ(at(figure.config, "displayModeBar"), Value::boolean(true));
        EXPECT_EQ(to_text(at(figure.layout, "dragmode")), "select");
    }
    // Without outlines loaded the empty figure has the state outlines only.
    EXPECT_EQ(figure_of(build_map_page(cases[0].second, nullptr).html.joined()).data.items().size(),
              2u);
}

TEST(MapPage, PointTextsMadeOnceGiveThePageMadeWithoutThem) {
    // Texts, numbers and missing cells of every kind a data file may bring, over a table whose
    // filtered views the texts cover.
    std::vector<Value> fips, state, county, lat, lon, code_numbers;
    // Counties include markup, a line separator with a non-ASCII letter and a quote, a missing
    // cell and a 300-character name, to cover every path of text encoding.
    const std::vector<Value> counties = {text("Cook"), text("</script><b>x</b>"),
                                         text("\xE2\x80\xA8Ni\xC3\xB1o\""), missing(),
                                         text(std::string(300, 'k'))};
    // Over 60 rows, codes are missing where i % 17 == 3 (rows 3, 20, 37 and 54). Multiples of 5
    // are Puerto Rico, other multiples of 7 are Guam, and latitudes are missing where i % 11 == 4
    // (rows 4, 15, 26, 37, 48 and 59).
    for (std::size_t i = 0; i < 60; ++i) {
        fips.push_back(i % 17 == 3 ? missing() : text(fips_of(i)));
        state.push_back(text(i % 5 == 0 ? "Puerto Rico" : i % 7 == 0 ? "Guam" : "Ohio"));
        county.push_back(counties[i % counties.size()]);
        lat.push_back(i % 11 == 4 ? missing() : num(18.0 + double(i) * 0.37));
        lon.push_back(num(-66.0 - double(i) / 3.0));
        // Integer codes, i * 1000003, so the TRACTFIPS column holds numbers rather than texts.
        code_numbers.push_back(Value::integer(std::int64_t(i) * 1000003));
    }
    const CommunityTable full = fixture_table(
        {{"TRACTFIPS", fips}, {"STATE", state}, {"COUNTY", county}, {"_lat", lat}, {"_lon", lon}});
    const CommunityTable numeric_codes =
        full.with_column("TRACTFIPS", fixture_column(code_numbers));
    std::vector<Value> mixed_states = state;
    // One state cell becomes the integer 7, so the STATE column mixes values with texts.
    mixed_states[1] = Value::integer(7);
    const CommunityTable state_values = full.with_column("STATE", fixture_column(mixed_states));
    const TerritoryOutlines outlines = puerto_rico_outline();
    const MapPointTexts texts(full);
    const MapPointTexts numeric_texts(numeric_codes);
    struct Case {
        const char* name;
        CommunityTable table;
        const MapPointTexts* texts;
    } cases[] = {
        {"the whole table", full, &texts},
        {"a filtered view", full.keep_rows([](std::uint32_t row) { return row % 3 != 1; }), &texts},
        {"codes that are numbers", numeric_codes, &numeric_texts},
        {"texts of other columns are not used", numeric_codes, &texts},
        {"states stored as values", state_values, &texts},
        {"nothing left", full.keep_rows([](std::uint32_t) { return false; }), &texts},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case's page with the shared texts must equal, byte for byte, the page built without
        // them.
        EXPECT_EQ(build_map_page(c.table, &outlines, c.texts).html.joined(),
                  build_map_page(c.table, &outlines).html.joined());
    }
    // The texts cover a filtered view of their own table but not a table whose code column was
    // replaced.
    EXPECT_TRUE(texts.covers(cases[1].table));
    EXPECT_FALSE(texts.covers(numeric_codes));

    // The tract points as the writer writes them point by point, byte for byte.
    const CommunityTable map_table = keep_allowed_states(cases[1].table);
    JsonWriter expected;
    expected.start_object();
    expected.member("type", "scattergeo");
    expected.member("name", "Filtered communities");
    expected.member("mode", "markers");
    // Every row to draw with both coordinates, none left out by a sample (a map without WebGL
    // draws one of them).
    std::vector<TractRow> drawn;
    // Passing the row count as the limit draws every row, so no sample thins the expected points.
    for (std::uint32_t position : rows_to_draw(map_table, map_table.row_count())) {
        const TractRow row = map_table.row(position);
        if (std::isfinite(row.number("_lat")) && std::isfinite(row.number("_lon")))
            drawn.push_back(row);
    }
    for (const char* coordinate : {"_lat", "_lon"}) {
        // Adding 1 to the pointer skips the underscore, so "_lat" writes the key "lat" and "_lon"
        // the key "lon".
        expected.key(coordinate + 1);
        expected.start_array();
        for (const TractRow& row : drawn)
            expected.number(row.number(coordinate));
        expected.end_array();
    }
    // A missing text is the empty text here.
    auto cell = [&](const TractRow& row, const char* column) {
        // Reads the cell by storage row, as the page does, so filtered views pick the right cells.
        return std::string(map_table.column(column)->text(row.storage_row()));
    };
    expected.key("customdata");
    expected.start_array();
    for (const TractRow& row : drawn)
        expected.string(cell(row, "TRACTFIPS"));
    expected.end_array();
    expected.key("text");
    expected.start_array();
    for (const TractRow& row : drawn)
        expected.string(chart_text(cell(row, "COUNTY")) + ", " + chart_text(cell(row, "STATE")) +
                        "<br>Tract: " + chart_text(cell(row, "TRACTFIPS")));
    expected.end_array();
    expected.end_object();
    const std::string points = expected.finish().text();
    const std::string page = build_map_page(cases[1].table, &outlines, &texts).html.joined();
    // The object's closing brace is cut off and ","marker": follows. This shows the points trace
    // continues with its marker right after the texts.
    EXPECT_NE(page.find("velmoraMap.draw(document.getElementById(\"plotly-graph\"), [" +
                        points.substr(0, points.size() - 1) + ",\"marker\":"),
              std::string::npos);
}

// Every tract with a position is a point; the extra argument names the sample a map without
// WebGL draws, the number of points and the colouring.
TEST(MapPage, PointsAreEveryTractAndTheExtraNamesTheSampleAndTheColouring) {
    // Just over the point limit, so the table must be sampled for a map without WebGL. Row 7 of
    // every thousand is in Puerto Rico.
    const std::size_t rows = kMapMaxPoints + 25;
    CommunityTable table =
        tract_table(rows, [](std::size_t i) { return i % 1000 == 7 ? "Puerto Rico" : "Texas"; });
    std::vector<Value> lat, scores;
    for (std::size_t i = 0; i < rows; ++i) {
        // A latitude is blanked once every 4000 rows starting at row 3. A score is missing where i
        // % 9 == 2, otherwise it is i % 101.
        lat.push_back(i % 4000 == 3 ? missing() : num(20 + double(i % 1000) * 0.03));
        scores.push_back(i % 9 == 2 ? missing() : num(double(i % 101)));
    }
    table = table.with_column("_lat", fixture_column(lat))
                .with_column("EAL_SCORE", fixture_column(scores));
    // Rows less the rows whose latitude was blanked. For example, with 60000 rows, rows 3, 4003 up
    // to 56003 are blanked, 15 in all, and (60000 + 3999) / 4000 is also 15.
    const std::size_t positioned = rows - (rows + 3999) / 4000;

    const PageFigure grey = figure_of(build_map_page(table, nullptr).html.joined());
    // Every positioned row is a point, even above the limit, since the sample is sent separately.
    ASSERT_EQ(grey.data.items()[0].find("lat")->items().size(), positioned);
    EXPECT_EQ(to_text(at(grey.extra, "total")), std::to_string(positioned));
    EXPECT_TRUE(at(grey.extra, "colour").is_missing());
    // The sample: positions in the points trace, ascending, then the Puerto Rico tracts it missed.
    const auto& sample = at(grey.extra, "sample").items();
    std::vector<std::uint32_t> expected;
    std::vector<std::uint32_t> point_of(rows);
    // point_of maps a storage row to its index among the points, with UINT32_MAX for rows without
    // latitude. For example, the rows after row 3 shift down by one.
    for (std::uint32_t p = 0, n = 0; p < rows; ++p)
        point_of[p] = lat[p].is_missing() ? UINT32_MAX : n++;
    // The expected sample is the rows chosen to draw, mapped to point indices, leaving out chosen
    // rows that have no point.
    for (std::uint32_t p : rows_to_draw(table))
        if (point_of[p] != UINT32_MAX) expected.push_back(point_of[p]);
    ASSERT_EQ(sample.size(), expected.size());
    // Some chosen rows may lack a latitude and drop out, so the sample is only required to come
    // close to the limit.
    EXPECT_GT(sample.size(), kMapMaxPoints - 20);
    for (std::size_t i = 0; i < sample.size(); ++i)
        ASSERT_EQ(sample[i].as_number(), double(expected[i])) << i;

    // Index 1 is the composite risk, coloured from EAL_SCORE.
    const ColourMeasure& composite = colour_measures()[1];
    const PageFigure coloured =
        figure_of(build_map_page(table, nullptr, nullptr, composite).html.joined());
    EXPECT_EQ(to_text(at(coloured.extra, "colour.name")), "Composite Risk");
    const auto& values = at(coloured.extra, "colour.values").items();
    // One colour value per point, in point order, with a missing score kept missing.
    ASSERT_EQ(values.size(), positioned);
    for (std::uint32_t p = 0; p < rows; ++p) {
        if (point_of[p] == UINT32_MAX) continue;
        const Value& v = values[point_of[p]];
        if (scores[p].is_missing())
            ASSERT_TRUE(v.is_missing()) << p;
        else
            ASSERT_EQ(v.as_number(), scores[p].as_number()) << p;
    }
    // Every hover text has the composite risk already; another measure's value joins it.
    EXPECT_EQ(to_literal(at(coloured.extra, "colour.in_hover")), "False");
    const ColourMeasure& hazard = colour_measures()[2];
    // The hazard's score column is filled with the same scores, so the table has the column the
    // measure names.
    const PageFigure by_hazard = figure_of(
        build_map_page(table.with_column(std::string(hazard.column), fixture_column(scores)),
                       nullptr, nullptr, hazard)
            .html.joined());
    EXPECT_EQ(to_literal(at(by_hazard.extra, "colour.in_hover")), "True");
    // A measure the table lacks leaves the points grey.
    const PageFigure lacking =
        figure_of(build_map_page(table, nullptr, nullptr, colour_measures()[3]).html.joined());
    EXPECT_TRUE(at(lacking.extra, "colour").is_missing());
}

TEST(MapPage, UpdateScriptShowsTheSameFigureInPlace) {
    const MapPage page =
        build_map_page(tract_table(5, [](std::size_t) { return "Ohio"; }), nullptr);
    // keep = true asks for a recolour of the drawn points, and false asks for a full update.
    for (const bool keep : {false, true}) {
        const std::string script = map_update_script(page, keep);
        EXPECT_NE(script.find(keep ? "velmoraMap.recolour(" + page.recolour_arguments + ");"
                                   : "velmoraMap.update(" + page.update_arguments + ");"),
                  std::string::npos);
        // Both scripts report a failure as text starting with "failed: ", for the caller to read
        // back.
        EXPECT_NE(script.find("return 'failed: ' + err;"), std::string::npos);
    }
    // A recolour sends no point of the figure.
    EXPECT_EQ(map_update_script(page, true).find("customdata"), std::string::npos);
    // The page file draws with the page's own figure arguments, once.
    EXPECT_NE(
        page.html.joined().find("velmoraMap.draw(document.getElementById(\"plotly-graph\"), " +
                                page.figure_arguments + ");"),
        std::string::npos);
}

// Storage rows go as runs of consecutive rows (first row, length), in the points' order.
TEST(MapPage, RowRunsKeepTheOrderAndBreakWhereRowsAreNotConsecutive) {
    // For example, {2, 3, 4, 7, 9, 10} gives (2,3), (7,1) and (9,2). In {5, 4, 5, 6, 1}, the 5
    // stands alone because 4 does not follow it, then 4 to 6 is a run of 3. The last case runs up
    // to the largest 32-bit value without wrapping.
    const std::vector<std::pair<std::vector<std::uint32_t>, std::string>> cases = {
        {{}, "[]"},
        {{7}, "[7,1]"},
        {{2, 3, 4, 7, 9, 10}, "[2,3,7,1,9,2]"},
        {{5, 4, 5, 6, 1}, "[5,1,4,3,1,1]"},
        {{4294967294u, 4294967295u}, "[4294967294,2]"},
    };
    for (const auto& [rows, runs] : cases) {
        JsonWriter w;
        write_row_runs(w, rows);
        EXPECT_EQ(w.finish().text(), runs);
    }
}

// A filter change sends its tracts as storage rows into what the page file holds: the file's
// figure names each drawn point's storage row, in order, and the update's trace 0 carries no
// position, code or text, only rows (of the same columns) and everything else the file has.
TEST(MapPage, UpdateNamesItsTractsByStorageRowsTheFileHolds) {
    // Odd rows are Ohio, so the Ohio view keeps storage rows 1, 3 and 5.
    const CommunityTable table =
        tract_table(6, [](std::size_t i) { return i % 2 ? "Ohio" : "Iowa"; });
    const CommunityTable ohio = table.keep_rows([&](std::uint32_t row) {
        return table.column("STATE")->text(row) == std::string_view("Ohio");
    });
    const MapPage whole = build_map_page(table, nullptr);
    const MapPage part = build_map_page(ohio, nullptr);
    const PageFigure file = figure_of(whole.html.joined());
    // The update arguments are a list of call arguments. Wrapped in brackets they read as one JSON
    // array, with the traces first and the extra at index 3.
    const JsonResult update = read_json("[" + part.update_arguments + "]");
    ASSERT_TRUE(update.ok()) << update.error;
    const Value& traces = update.value.items().at(0);
    const Value& extra = update.value.items().at(3);
    // Runs of consecutive rows: first row, length.
    EXPECT_EQ(to_literal(at(file.extra, "rows")), "[0, 6]");
    const Value points = traces.items().at(0);
    // Rows 1, 3 and 5 are not consecutive, so each is a run of length 1.
    EXPECT_EQ(to_literal(at(points, "rows")), "[1, 1, 3, 1, 5, 1]");
    for (const char* key : {"lat", "lon", "customdata", "text"})
        EXPECT_TRUE(at(points, key).is_missing()) << key;
    // Same data, same columns: the page can look up the rows' codes and positions in what the file
    // already holds.
    EXPECT_EQ(to_text(at(extra, "columns")), to_text(at(file.extra, "columns")));
    // The point set differs from the file's, so its name differs too.
    EXPECT_NE(to_text(at(extra, "points")), to_text(at(file.extra, "points")));
    EXPECT_TRUE(at(extra, "sample").is_missing());
    EXPECT_TRUE(at(extra, "rows").is_missing());
    // The other traces as the file of the same table has them.
    const PageFigure part_file = figure_of(part.html.joined());
    // Every trace after the points must equal the trace a fresh page of the Ohio view would draw.
    ASSERT_EQ(traces.items().size(), part_file.data.items().size());
    for (std::size_t i = 1; i < traces.items().size(); ++i)
        EXPECT_EQ(to_literal(traces.items()[i]), to_literal(part_file.data.items()[i])) << i;
    EXPECT_EQ(to_literal(at(at(file.data.items().at(0), "marker"), "size")),
              to_literal(at(points, "marker.size")));
    // Other data's storage rows name other tracts.
    const MapPage other =
        build_map_page(tract_table(3, [](std::size_t) { return "Ohio"; }), nullptr);
    // A table built separately names other columns, so its rows cannot be read against this file.
    EXPECT_NE(to_text(at(figure_of(other.html.joined()).extra, "columns")),
              to_text(at(file.extra, "columns")));
}

// A recolour names the points it was made for, as the figure does: the same points of any table
// over the same data share the name, other points or other data get another.
TEST(MapPage, RecolourNamesThePointsItWasMadeFor) {
    const CommunityTable table =
        tract_table(6, [](std::size_t i) { return i < 3 ? "Ohio" : "Iowa"; });
    const CommunityTable ohio = table.keep_rows([&](std::uint32_t row) {
        return table.column("STATE")->text(row) == std::string_view("Ohio");
    });
    const CommunityTable iowa = table.keep_rows([&](std::uint32_t row) {
        return table.column("STATE")->text(row) == std::string_view("Iowa");
    });
    // Keeping every row builds a new table object over the same rows. Its points must get the same
    // name as the Ohio view.
    const CommunityTable ohio_again = ohio.keep_rows([](std::uint32_t) { return true; });
    const CommunityTable other_data = tract_table(3, [](std::size_t) { return "Ohio"; });
    const auto revision = [](const CommunityTable& t, const ColourMeasure& colour) {
        const MapPage page = build_map_page(t, nullptr, nullptr, colour);
        // Reads the points' name from the figure's extra.
        const std::string named = to_text(at(figure_of(page.html.joined()).extra, "points"));
        // The recolour arguments must start with that name as a JSON string, so a recolour states
        // which points it was made for.
        EXPECT_EQ(page.recolour_arguments.rfind(script_json_string(named) + ", ", 0), 0u)
            << page.recolour_arguments.substr(0, 40);
        return named;
    };
    const std::string whole = revision(table, kNoColour);
    // Colouring does not change the name: the points are the same.
    EXPECT_EQ(revision(table, colour_measures()[1]), whole);
    EXPECT_NE(revision(ohio, kNoColour), whole);
    EXPECT_EQ(revision(ohio_again, kNoColour), revision(ohio, kNoColour));
    EXPECT_NE(revision(iowa, kNoColour), revision(ohio, kNoColour)); // as many, other rows
    EXPECT_NE(revision(other_data, kNoColour), revision(ohio, kNoColour));
}

TEST(ColourMeasures, NoneThenCompositeTheHazardsAndReliability) {
    const auto& measures = colour_measures();
    // None, the composite, the hazards from index 2 in HAZARDS order, and reliability last at
    // index 20.
    ASSERT_EQ(measures.size(), 21u);
    EXPECT_EQ(measures[0].name, "None");
    // "None" has an empty column, which means no colouring.
    EXPECT_TRUE(measures[0].column.empty());
    EXPECT_EQ(measures[1].name, "Composite Risk");
    EXPECT_EQ(measures[1].column, "EAL_SCORE");
    for (std::size_t i = 0; i < HAZARDS.size(); ++i) {
        EXPECT_EQ(measures[2 + i].name, HAZARDS[i].label);
        EXPECT_EQ(measures[2 + i].column, HAZARDS[i].score_column);
    }
    EXPECT_EQ(measures[20].name, "Electrical Reliability");
    EXPECT_EQ(measures[20].column, "RELB_INDEX");
}

TEST(MapPage, PageCarriesGeographyAndThePageScriptBeforeTheBundleAndTheChannelClientLast) {
    const std::string html =
        build_map_page(tract_table(1, [](std::size_t) { return "Ohio"; }), nullptr).html.joined();
    // The web channel client must be the last script before the body ends.
    const std::string ending =
        "<script src=\"qrc:///qtwebchannel/qwebchannel.js\"></script>\n</body>";
    EXPECT_NE(html.find(ending), std::string::npos);
    // Geography comes first, then the page script, then the plotly bundle.
    EXPECT_LT(html.find(geo_assets_script()), html.find(map_page_script()));
    EXPECT_LT(html.find(map_page_script()), html.find(plotly_bundle()));
    // The page script's draw function stands in for plotly.js's own, once.
    EXPECT_EQ(count_of(html, "Plotly.newPlot(document"), 0u);
    EXPECT_EQ(count_of(html, "velmoraMap.draw(document.getElementById(\"plotly-graph\"), "), 1u);
    // rfind finds the last draw call, which must still come before the channel client.
    EXPECT_LT(html.rfind("velmoraMap.draw("), html.find("qrc:///qtwebchannel/qwebchannel.js"));
}

// ---------------------------------------------------------------------------------------------
// Sampling

TEST(MapSample, AtMostTheLimitIsDrawnWithoutSampling) {
    // Exactly at the limit, nothing is sampled.
    const CommunityTable table = tract_table(kMapMaxPoints, [](std::size_t) { return "Texas"; });
    const std::vector<std::uint32_t> rows = rows_to_draw(table);
    ASSERT_EQ(rows.size(), kMapMaxPoints);
    // All rows are drawn in storage order, 0 to n - 1.
    for (std::size_t i = 0; i < rows.size(); ++i)
        ASSERT_EQ(rows[i], i);
}

TEST(MapSample, AboveTheLimitSamplesAndAddsTheMissedPuertoRicoTracts) {
    // The sample depends on the row count alone, so a case can place Puerto Rico rows where the
    // sample is known to miss them.
    const std::size_t just_over = kMapMaxPoints + 1;
    // With one row over, the sample holds all but one position, in ascending order.
    const std::vector<std::uint32_t> sample = sample_positions(just_over, kMapMaxPoints, 0);
    std::uint32_t left_out = 0;
    // The first index where the sample differs from its position is the row left out. For example,
    // {0, 1, 3, 4} of 5 gives 2. If none differs, the missing row is the last one, at
    // sample.size().
    while (left_out < sample.size() && sample[left_out] == left_out)
        ++left_out;
    struct Case {
        const char* name;
        std::size_t rows;
        std::function<bool(std::size_t)> is_puerto_rico;
    } cases[] = {
        {"one row over, the row left out is in Puerto Rico", just_over,
         [&](std::size_t i) { return i == left_out || i % 1000 == 7; }},
        {"a third over", 60000, [](std::size_t i) { return i >= 57000; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommunityTable table = tract_table(
            c.rows, [&](std::size_t i) { return c.is_puerto_rico(i) ? "Puerto Rico" : "Texas"; });
        const MapPage page = build_map_page(table, nullptr);
        // What a map without WebGL draws: the points at the positions of the sample.
        const PageFigure figure = figure_of(page.html.joined());
        // customdata holds every row's code, so sample positions index into it.
        const std::vector<std::string> every =
            texts_of(at(figure.data.items().at(0), "customdata"));
        EXPECT_EQ(every.size(), c.rows);
        std::vector<std::string> drawn;
        for (const Value& position : at(figure.extra, "sample").items())
            drawn.push_back(every.at(std::size_t(position.as_number())));

        const std::vector<std::uint32_t> sampled = sample_positions(c.rows, kMapMaxPoints, 0);
        const std::set<std::uint32_t> in_sample(sampled.begin(), sampled.end());
        std::size_t missed_puerto_rico = 0;
        for (std::size_t i = 0; i < c.rows; ++i)
            missed_puerto_rico += c.is_puerto_rico(i) && !in_sample.count(std::uint32_t(i));
        EXPECT_GT(missed_puerto_rico, 0u);
        // The drawn set is the full sample plus exactly the missed Puerto Rico tracts, with no
        // duplicates.
        EXPECT_EQ(drawn.size(), kMapMaxPoints + missed_puerto_rico);
        const std::set<std::string> distinct(drawn.begin(), drawn.end());
        EXPECT_EQ(distinct.size(), drawn.size());
        for (std::size_t i = 0; i < c.rows; ++i)
            if (c.is_puerto_rico(i)) {
                ASSERT_TRUE(distinct.count(fips_of(i))) << i;
            }
        // Every row, sampled or not, has its position.
        EXPECT_EQ(page.positions->size(), c.rows);
    }
}

TEST(MapSample, SameTableGivesTheSameRowsEveryTime) {
    const CommunityTable table = tract_table(60000, [](std::size_t) { return "Iowa"; });
    // Two builds of one table must give byte-identical pages, sample included.
    const std::string first = build_map_page(table, nullptr).html.joined();
    EXPECT_EQ(build_map_page(table, nullptr).html.joined(), first);
    // Fixed by the standard generator and our own reduction: the same positions on every run
    // and platform.
    EXPECT_EQ(sample_positions(10, 4, 0), (std::vector<std::uint32_t>{3, 4, 6, 9}));
}

TEST(MapSample, EveryPositionIsEquallyLikely) {
    // 20,000 samples of 3 out of 10: each position is chosen 6,000 times on average.
    std::vector<int> chosen(10);
    // Each seed gives one sample, and the seeds run in order, so the test itself is repeatable.
    // The count of one position follows a binomial with mean 6000 and standard deviation about 65,
    // so 300 leaves a wide margin.
    for (std::uint64_t seed = 0; seed < 20000; ++seed)
        for (std::uint32_t p : sample_positions(10, 3, seed))
            ++chosen[p];
    for (int count : chosen)
        EXPECT_NEAR(count, 6000, 300);
}

TEST(MapSample, PuertoRicoTractIsDrawnOnceEvenWhenRepeatedInTheTable) {
    // Rows 0 and 2 share one Puerto Rico code at slightly different places.
    const CommunityTable table = fixture_table({
        {"TRACTFIPS", {text("72001000100"), text("36001000100"), text("72001000100")}},
        {"STATE", {text("Puerto Rico"), text("New York"), text("Puerto Rico")}},
        {"_lat", {num(18.2), num(42.6), num(18.3)}},
        {"_lon", {num(-66.5), num(-73.8), num(-66.6)}},
    });
    const Value points = figure_of(build_map_page(table, nullptr).html.joined()).data.items().at(0);
    // The later repeat is not drawn a second time, so two points remain, in first-seen order.
    EXPECT_EQ(texts_of(at(points, "customdata")),
              (std::vector<std::string>{"72001000100", "36001000100"}));
}

// ---------------------------------------------------------------------------------------------
// Outlines

class Outlines : public ::testing::Test {
  protected:
    std::string write(const std::string& name, const std::string& content) {
        const std::string path = dir_.filePath(QString::fromStdString(name)).toStdString();
        // The temporary stream is flushed and closed at the end of the statement, before the path
        // is used.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::string fifo(const std::string& name) {
        const std::string path = dir_.filePath(QString::fromStdString(name)).toStdString();
        // A named pipe with owner-only access, to see that loading refuses a file that is not
        // regular.
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        return path;
    }
    static std::string feature(const std::string& properties, const std::string& extra = "") {
        // `extra` is appended right after the properties, so ", \"id\": 72" adds an id member to
        // the feature.
        return "{\"type\": \"Feature\", \"properties\": " + properties + extra +
               ", \"geometry\": {\"type\": \"Point\", \"coordinates\": [-66.5, 18.2]}}";
    }
    // Joins features with ", " into a FeatureCollection.
    static std::string collection(const std::vector<std::string>& features) {
        std::string out = "{\"type\": \"FeatureCollection\", \"features\": [";
        for (std::size_t i = 0; i < features.size(); ++i)
            out += (i ? ", " : "") + features[i];
        return out + "]}";
    }
    QTemporaryDir dir_;
};

TEST_F(Outlines, KeyIsChosenFromTheFirstFeatureAndCodesAreTrimmed) {
    // Each case gives the expected ids of the Puerto Rico features kept, in order, and the key
    // chosen.
    struct Case {
        const char* name;
        std::vector<std::string> features;
        std::vector<std::string> ids;
        const char* key;
    } cases[] = {
        {"both keys: STUSPS wins",
         {feature(R"({"STUSPS": "AL", "STATEFP": "01"})"),
          feature(R"({"STUSPS": "PR", "STATEFP": "99"})")},
         {"PR"},
         "properties.STUSPS"},
        {"first feature decides: PR with STATEFP only is not found",
         {feature(R"({"STUSPS": "AL"})"), feature(R"({"STATEFP": "72"})")},
         {},
         "properties.STUSPS"},
        {"STATEFP as the number 72",
         {feature(R"({"STATEFP": 1})"), feature(R"({"STATEFP": 72})")},
         {"72"},
         "properties.STATEFP"},
        {"blanks around the code", {feature(R"({"STUSPS": " PR "})")}, {"PR"}, "properties.STUSPS"},
        {"several Puerto Rico features",
         {feature(R"({"STUSPS": "PR", "NAME": "main"})"), feature(R"({"STUSPS": "TX"})"),
          feature(R"({"STUSPS": "PR", "NAME": "Vieques"})")},
         {"PR", "PR"},
         "properties.STUSPS"},
        {"a feature without properties is skipped",
         {feature(R"({"STUSPS": "PR"})"), "{\"type\": \"Feature\", \"properties\": null}"},
         {"PR"},
         "properties.STUSPS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TerritoryOutlines outlines =
            load_territory_outlines(write("case.geojson", collection(c.features)));
        EXPECT_EQ(outlines.ids, c.ids);
        EXPECT_EQ(outlines.featureidkey, c.key);
        EXPECT_EQ(to_text(at(outlines.geojson, "type")), "FeatureCollection");
        const Value features = at(outlines.geojson, "features");
        // Only the Puerto Rico features are kept, one per id. Each gets its code as id and keeps
        // its geometry.
        ASSERT_EQ(features.items().size(), c.ids.size());
        for (std::size_t i = 0; i < c.ids.size(); ++i) {
            EXPECT_EQ(to_text(at(features.items()[i], "id")), c.ids[i]);
            EXPECT_EQ(to_text(at(features.items()[i], "geometry.type")), "Point");
        }
    }
}

TEST_F(Outlines, FeatureKeepsItsOwnId) {
    // The feature already has the integer id 72.
    const TerritoryOutlines outlines = load_territory_outlines(
        write("id.geojson", collection({feature(R"({"STUSPS": "PR"})", ", \"id\": 72")})));
    // An existing id is left as it was, not replaced by the code "PR".
    EXPECT_EQ(at(at(outlines.geojson, "features").items().at(0), "id"), Value::integer(72));
    EXPECT_EQ(outlines.ids, std::vector<std::string>{"PR"});
}

TEST_F(Outlines, FailuresThrowWithADescription) {
    struct Case {
        const char* name;
        std::string path;
        const char* message_part;
    } cases[] = {
        {"missing file", dir_.filePath("absent.geojson").toStdString(), "absent.geojson"},
        {"not JSON", write("bad.geojson", "{\"type\": "), ""},
        {"no features", write("empty.geojson", collection({})), "no features"},
        {"no features member", write("nomember.geojson", "{\"type\": \"FeatureCollection\"}"),
         "GeoJSON missing STUSPS/STATEFP in properties."},
        {"neither key", write("nokey.geojson", collection({feature(R"({"NAME": "Ohio"})")})),
         "GeoJSON missing STUSPS/STATEFP in properties."},
        {"not an object", write("array.geojson", "[1, 2]"), ""},
        // An ordinary open of a FIFO would wait for a writer for ever.
        {"a FIFO", fifo("fifo.geojson"), "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            load_territory_outlines(c.path);
            // Reaching this line means the load did not throw, which fails the case.
            ADD_FAILURE() << "no failure";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
            EXPECT_FALSE(std::string(e.what()).empty());
        }
    }
}

TEST_F(Outlines, BoundaryFileOfTheSampleDataHoldsPuertoRico) {
    const std::string path = std::string(VELMORA_SAMPLE_DATA) + "/us_states_territories.geojson";
    // The sample data may not be present on every machine, so the test is skipped there rather
    // than failed.
    if (!QFile::exists(QString::fromStdString(path))) GTEST_SKIP() << "no sample data";
    const TerritoryOutlines outlines = load_territory_outlines(path);
    EXPECT_EQ(outlines.ids, std::vector<std::string>{"PR"});
    EXPECT_EQ(outlines.featureidkey, "properties.STUSPS");
}

// ---------------------------------------------------------------------------------------------
// Selection overlay

struct OverlayFixture {
    std::vector<std::string> selected;
    // Colour index per selected code, as the overlay receives it.
    std::map<std::string, int> colours;
    std::map<std::string, std::vector<std::string>> twins;
    // The map table holds only the three columns the overlay's map positions read.
    std::vector<FixtureColumn> map_table = {{"TRACTFIPS", {}}, {"_lat", {}}, {"_lon", {}}};
    // Positions of every tract. These are used for twins, and for selected tracts that are not on
    // the map.
    TractPositions all_positions;

    // A tract of the map's table.
    void on_map(const std::string& fips, double lat, double lon) {
        map_table[0].second.push_back(text(fips));
        map_table[1].second.push_back(num(lat));
        map_table[2].second.push_back(num(lon));
    }
    void select(const std::string& fips) {
        selected.push_back(fips);
        // The next colour index modulo 10. emplace keeps the first index if a code is selected
        // again.
        colours.emplace(fips, int(colours.size()) % 10);
    }
    std::string script() const {
        // Map positions are built again on each call, so tracts added after an earlier script are
        // seen.
        const MapPositions map_positions(fixture_table(map_table));
        return overlay_script({selected, colours, twins, map_positions, all_positions});
    }
};

// The values of one attribute of the overlay update as written, one per trace 1 to 12.
std::vector<std::string> values_of(const std::string& script, const std::string& attribute) {
    // Finds "'attribute': [" and splits the list after it into its top-level items.
    const std::string key = "'" + attribute + "': [";
    std::size_t at = script.find(key);
    // An attribute absent from the script gives no values.
    if (at == std::string::npos) return {};
    std::vector<std::string> values;
    std::string current;
    int depth = 0;
    char quote = 0;
    for (std::size_t i = at + key.size(); i < script.size(); ++i) {
        const char c = script[i];
        current += c;
        // Inside a quoted string, a backslash copies the next character too, so an escaped quote
        // does not end the string.
        if (quote) {
            if (c == '\\')
                current += script[++i];
            else if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']' && depth-- == 0) {
            // Drops the bracket or comma just appended, so the item holds only its own text.
            current.pop_back();
            values.push_back(current);
            break;
        } else if (c == ',' && depth == 0) {
            current.pop_back();
            values.push_back(current);
            current.clear();
            // Items are separated by a comma and one blank. Commas inside nested arrays, such as
            // in "[40.0,41.5]", do not split.
            ++i; // the blank after the comma
        }
    }
    return values;
}

std::vector<std::string> unchanged(std::size_t n) {
    // "undefined" marks a trace whose attribute the restyle leaves as it is.
    return std::vector<std::string>(n, "undefined");
}

// Values of an attribute for traces 1 and 2, the others left unchanged.
std::vector<std::string> for_markers(const std::string& selected, const std::string& twins) {
    std::vector<std::string> values = unchanged(12);
    // Index 0 is trace 1 (selected markers) and index 1 is trace 2 (twin markers).
    values[0] = selected, values[1] = twins;
    return values;
}

TEST(SelectionOverlay, WritesEveryTraceInItsExactForm) {
    OverlayFixture f;
    f.on_map("A", 40.0, -73.95);
    // A second position for A that must lose to its map position.
    f.all_positions.set("A", {99.0, 99.0}); // the map's own position comes first
    f.all_positions.set("T1", {41.5, -74.0});
    f.all_positions.set("T2", {42.25, -75.5});
    f.select("A");
    f.twins["A"] = {"T1", "T2"};
    const std::string script = f.script();

    // Trace 1 has A, trace 2 the twins, and trace 3 (colour 0) the links A to T1 and A to T2, each
    // ended by null so the lines do not join. The other nine traces are empty.
    std::vector<std::string> lat = {"[40.0]", "[41.5,42.25]", "[40.0,41.5,null,40.0,42.25,null]"};
    std::vector<std::string> lon = {"[-73.95]", "[-74.0,-75.5]",
                                    "[-73.95,-74.0,null,-73.95,-75.5,null]"};
    lat.resize(12, "[]"), lon.resize(12, "[]");
    EXPECT_EQ(values_of(script, "lat"), lat);
    EXPECT_EQ(values_of(script, "lon"), lon);
    // Twins take the colour of the tract they belong to.
    EXPECT_EQ(values_of(script, "marker.color"),
              for_markers("['#636EFA']", "['#636EFA', '#636EFA']"));
    // Only the twins carry codes to click. The selected trace leaves customdata alone.
    EXPECT_EQ(values_of(script, "customdata"), for_markers("undefined", "[\"T1\", \"T2\"]"));
    EXPECT_EQ(values_of(script, "text"),
              for_markers("undefined",
                          "[\"Risk Twin\\u003cbr>Tract: T1\", \"Risk Twin\\u003cbr>Tract: T2\"]"));
    EXPECT_EQ(values_of(script, "hoverinfo"), for_markers("undefined", "'text'"));

    // A twin code with markup is escaped in its hover text only.
    f.all_positions.set("<b>T3</b>", {43.0, -76.0});
    // Extending the twins changes the next script, since script() rebuilds from the fields.
    f.twins["A"].push_back("<b>T3</b>");
    EXPECT_EQ(values_of(f.script(), "customdata"),
              for_markers("undefined", "[\"T1\", \"T2\", \"\\u003cb>T3\\u003c/b>\"]"));
    EXPECT_EQ(values_of(f.script(), "text")[1],
              "[\"Risk Twin\\u003cbr>Tract: T1\", \"Risk Twin\\u003cbr>Tract: T2\", "
              "\"Risk Twin\\u003cbr>Tract: &lt;b&gt;T3&lt;/b&gt;\"]");

    // The script is one function expression from its first character.
    EXPECT_EQ(script.rfind("(function() {\n", 0), 0u);
    EXPECT_NE(script.find("document.getElementsByClassName('plotly-graph-div')[0]"),
              std::string::npos);
    EXPECT_NE(script.find("if (!window.Plotly || !window.velmoraMap) { return 'no chart'; }"),
              std::string::npos);
    EXPECT_NE(script.find("return 'drawn';"), std::string::npos);
    // One restyle for the twelve overlay traces, each redrawing the whole map.
    EXPECT_EQ(count_of(script, "velmoraMap.restyle("), 1u);
    EXPECT_NE(
        script.find("velmoraMap.restyle(el, update, [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]);"),
        std::string::npos);
}

TEST(SelectionOverlay, EleventhTractTakesColourZeroAndSharesTheFirstLinkTrace) {
    OverlayFixture f;
    // Each of the 11 tracts sits one degree further north, with one twin half a degree beyond it.
    for (int i = 0; i < 11; ++i) {
        const std::string fips = "S" + std::to_string(i);
        f.on_map(fips, 30.0 + i, -90.0);
        f.all_positions.set("T" + std::to_string(i), {30.5 + i, -91.0});
        f.twins[fips] = {"T" + std::to_string(i)};
        f.select(fips);
    }
    const std::string script = f.script();
    // The eleventh tract wraps to colour 0, the same as the first.
    EXPECT_EQ(values_of(script, "marker.color").at(0),
              "['#636EFA', '#EF553B', '#00CC96', '#AB63FA', '#FFA15A', '#19D3F3', '#FF6692', "
              "'#B6E880', '#FF97FF', '#FECB52', '#636EFA']");
    // S0 and S10 both have colour 0, so both links share trace 3: 30.0 to 30.5, then 40.0 to 40.5.
    EXPECT_EQ(values_of(script, "lat").at(2), "[30.0,30.5,null,40.0,40.5,null]");
    EXPECT_EQ(values_of(script, "lon").at(2), "[-90.0,-91.0,null,-90.0,-91.0,null]");
}

TEST(SelectionOverlay, PositionsTwinsAndLimits) {
    OverlayFixture f;
    f.all_positions.set("OUT", {35.0, -100.0}); // outside the map's table
    f.on_map("B", 36.0, -101.0);
    f.all_positions.set("SHARED", {37.0, -102.0});
    for (int i = 0; i < 7; ++i)
        f.all_positions.set("M" + std::to_string(i), {38.0 + i, -103.0});
    // Selected first, NOWHERE takes colour 0.
    f.select("NOWHERE"); // no position at all: no marker, no twins, no links
    f.twins["NOWHERE"] = {"SHARED"};
    // OUT takes colour 1 and B takes colour 2.
    f.select("OUT");
    f.twins["OUT"] = {"SHARED", "UNKNOWN", "B"};
    f.select("B");
    f.twins["B"] = {"SHARED", "M0", "M1", "M2", "M3", "M4", "M5"};
    const std::string script = f.script();
    const auto lat = values_of(script, "lat"), lon = values_of(script, "lon");
    ASSERT_EQ(lat.size(), 12u);

    // Circles for OUT (from all positions) and B, in their colours (indices 1 and 2).
    EXPECT_EQ(lat[0], "[35.0, 36.0]");
    EXPECT_EQ(lon[0], "[-100.0, -101.0]");
    // Indices 1 and 2 give the second and third palette colours.
    EXPECT_EQ(values_of(script, "marker.color")[0], "['#EF553B', '#00CC96']");
    // OUT: SHARED (UNKNOWN has no position, and B has none among all positions here); B: SHARED
    // and M0..M3, five at most. SHARED is drawn once for each.
    EXPECT_EQ(values_of(script, "customdata")[1],
              "[\"SHARED\", \"SHARED\", \"M0\", \"M1\", \"M2\", \"M3\"]");
    // Each twin keeps the colour of its own selected tract.
    EXPECT_EQ(values_of(script, "marker.color")[1],
              "['#EF553B', '#00CC96', '#00CC96', '#00CC96', '#00CC96', '#00CC96']");
    EXPECT_EQ(lat[1], "[37.0,37.0,38.0,39.0,40.0,41.0]");
    EXPECT_EQ(lat[2], "[]"); // colour 0 went to NOWHERE, which is not drawn
    // Trace 4 is colour 1: OUT's single link to SHARED.
    EXPECT_EQ(lat[3], "[35.0,37.0,null]");
    EXPECT_EQ(lon[3], "[-100.0,-102.0,null]");
    // Trace 5 is colour 2: B's five links, SHARED and M0 to M3.
    EXPECT_EQ(lat[4],
              "[36.0,37.0,null,36.0,38.0,null,36.0,39.0,null,36.0,40.0,null,36.0,41.0,null]");
}

TEST(SelectionOverlay, NothingDrawableEmptiesEveryTrace) {
    OverlayFixture f;
    // A selected tract with no position on the map or among all positions.
    f.select("GONE");
    const std::string script = f.script();
    EXPECT_EQ(values_of(script, "lat"), std::vector<std::string>(12, "[]"));
    EXPECT_EQ(values_of(script, "lon"), std::vector<std::string>(12, "[]"));
    // The marker colours of traces 1 and 2 become empty lists, not left unchanged.
    EXPECT_EQ(values_of(script, "marker.color"), for_markers("[]", "[]"));
    EXPECT_EQ(values_of(script, "customdata"), for_markers("undefined", "[]"));
    EXPECT_EQ(values_of(script, "text"), for_markers("undefined", "[]"));
}

TEST(SelectionOverlay, HostileTwinCodeStaysAString) {
    OverlayFixture f;
    f.on_map("A", 40.0, -74.0);
    // A code that would end the array and the call and then run code if written raw.
    f.all_positions.set("\"]]});alert(1);//</script>", {41.0, -75.0});
    f.select("A");
    f.twins["A"] = {"\"]]});alert(1);//</script>"};
    EXPECT_EQ(values_of(f.script(), "customdata").at(1), R"(["\"]]});alert(1);//\u003c/script>"])");
}

TEST(ColourRule, SelectedTractsUseTheirIndexOthersAStableHash) {
    // B's index 11 is above the palette size, so it wraps to 1.
    const std::map<std::string, int> colours = {{"A", 0}, {"B", 11}};
    EXPECT_EQ(color_for_fips("A", colours), "#636EFA");
    EXPECT_EQ(color_for_fips("B", colours), "#EF553B"); // index modulo 10
    const std::string_view unselected = color_for_fips("06001400100", colours);
    // A code that is not selected gets a colour from its own text alone, the same on each call.
    EXPECT_EQ(color_for_fips("06001400100", colours), unselected);
    // Looking up a colour must not add the code to the map.
    EXPECT_EQ(colours.size(), 2u);
    // The hash spreads codes over the palette.
    std::set<int> indices;
    // 200 consecutive codes must reach all ten palette indices.
    for (int i = 0; i < 200; ++i)
        indices.insert(color_index_for_fips(fips_of(std::size_t(i)), {}));
    EXPECT_EQ(indices.size(), 10u);
}

TEST(FilteredExtent, TheTractsWithPositionsPaddedAsTheBoxZoomPads) {
    // Builds a table of only the coordinate columns and asks for its padded extent.
    const auto extent = [](std::vector<Value> lat, std::vector<Value> lon) {
        return filtered_extent(fixture_table({{"_lat", lat}, {"_lon", lon}}));
    };
    // One tract: a quarter degree on each side.
    const auto single = extent({num(18.2)}, {num(-66.5)});
    ASSERT_TRUE(single);
    EXPECT_DOUBLE_EQ(single->lat_min, 18.2 - 0.25);
    EXPECT_DOUBLE_EQ(single->lat_max, 18.2 + 0.25);
    EXPECT_DOUBLE_EQ(single->lon_min, -66.5 - 0.25);
    EXPECT_DOUBLE_EQ(single->lon_max, -66.5 + 0.25);
    // Ten degrees of latitude get one degree on each side; two degrees of longitude the minimum.
    // Rows without a whole position do not count.
    const auto spread = extent({num(30), num(40), num(35), num(80), missing()},
                               {num(-90), num(-88), num(-89), missing(), num(100)});
    ASSERT_TRUE(spread);
    EXPECT_DOUBLE_EQ(spread->lat_min, 29);
    EXPECT_DOUBLE_EQ(spread->lat_max, 41);
    EXPECT_DOUBLE_EQ(spread->lon_min, -90.25);
    EXPECT_DOUBLE_EQ(spread->lon_max, -87.75);
    // The filtered rows of a table, not its storage.
    const CommunityTable table =
        fixture_table({{"_lat", {num(10), num(20), num(30)}}, {"_lon", {num(1), num(2), num(3)}}});
    // Only row 1 is kept, so the extent is 20 and 2 each padded by 0.25, though storage holds rows
    // at 10 and 30.
    const auto kept = filtered_extent(table.select_rows({1}));
    ASSERT_TRUE(kept);
    EXPECT_DOUBLE_EQ(kept->lat_min, 19.75);
    EXPECT_DOUBLE_EQ(kept->lon_max, 2.25);

    // No extent when no row has both coordinates, when no row is selected, or when the longitude
    // column is absent.
    EXPECT_FALSE(extent({missing()}, {num(1)}));
    EXPECT_FALSE(filtered_extent(table.select_rows({})));
    EXPECT_FALSE(filtered_extent(fixture_table({{"_lat", {num(1)}}})));
}

} // namespace
} // namespace velmora
