// The radar page without a web engine: axis values of a row, the traces of each situation, and
// the figure, style, scripts and Tool Info text read back out of the written page.
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "community/reference_tables.h"
#include "radar/radar_page.h"
#include "tests/page_figure.h"
#include "tests/table_fixture.h"
#include "web/web_resources.h"

namespace velmora {
namespace {

using namespace velmora::testing;

// Three tracts: two in the same county and state, one with scores only for some axes.
CommunityTable radar_table() {
    // Every radar column gets three values: axis + 0.5 for row 0, 90.25 for row 1, and 10 × (axis
    // mod 10) for row 2. For example, axis 13 gives 13.5, 90.25 and 30. Rows 0 and 1 share county
    // and state, so their plain names collide.
    std::vector<FixtureColumn> columns = {
        {"TRACTFIPS", {text("06001000100"), text("06001000200"), text("48001000100")}},
        {"COUNTY", {text("Alameda"), text("Alameda"), text("Anderson")}},
        {"STATE", {text("California"), text("California"), text("Texas")}},
    };
    for (std::size_t axis = 0; axis < RADAR_COLUMNS.size(); ++axis)
        columns.push_back({std::string(RADAR_COLUMNS[axis]),
                           {num(double(axis) + 0.5), num(90.25), num(10.0 * double(axis % 10))}});
    return fixture_table(columns);
}

// The radar's axes as the product defines them, written out here rather than taken from the
// program: each axis label with the column it plots, in axis order.
const std::pair<const char*, const char*> kRadarAxes[] = {
    {"Composite Risk", "EAL_SCORE"},
    {"Avalanche", "AVLN_EALS"},
    {"Coastal Flooding", "CFLD_EALS"},
    {"Cold Wave", "CWAV_EALS"},
    {"Drought", "DRGT_EALS"},
    {"Earthquake", "ERQK_EALS"},
    {"Hail", "HAIL_EALS"},
    {"Heatwave", "HWAV_EALS"},
    {"Hurricane", "HRCN_EALS"},
    {"Ice Storm", "ISTM_EALS"},
    {"Landslide", "LNDS_EALS"},
    {"Lightning", "LTNG_EALS"},
    {"River Flooding", "RFLD_EALS"},
    {"Strong Winds", "SWND_EALS"},
    {"Tornado", "TRND_EALS"},
    {"Tsunami", "TSUN_EALS"},
    {"Volcano", "VLCN_EALS"},
    {"Wildfire", "WFIR_EALS"},
    {"Winter Weather", "WNTW_EALS"},
    {"Electrical Reliability", "RELB_INDEX"},
};

TEST(RadarAxes, EachAxisPlotsItsWrittenColumn) {
    // Column i of the written pairs holds i + 1.5; the page's theta lists the labels in order and
    // r gives each label its own column's value.
    std::vector<FixtureColumn> columns;
    // One column per written pair, in the written order, each with a single row. Column i holds i
    // + 1.5; for example, "Hail" at index 6 holds 7.5. A label paired with the wrong column would
    // therefore show a value off by a whole step.
    for (std::size_t i = 0; i < std::size(kRadarAxes); ++i)
        columns.push_back({kRadarAxes[i].second, {num(double(i) + 1.5)}});
    const CommunityTable table = fixture_table(columns);
    RadarTraces traces;
    traces.selected.push_back(radar_trace_for_row("Selected", table.row(0), "#636EFA"));
    // figure_of reads the figure back out of the written page, so the check covers what the page
    // actually plots, not just the in-memory trace.
    const Value trace = figure_of(build_radar_html(traces)).data.items().at(0);
    const auto& theta = at(trace, "theta").items();
    const auto& r = at(trace, "r").items();
    // Sizes are asserted first so the indexed loop below stays within both lists.
    ASSERT_EQ(theta.size(), std::size(kRadarAxes));
    ASSERT_EQ(r.size(), std::size(kRadarAxes));
    for (std::size_t i = 0; i < std::size(kRadarAxes); ++i) {
        EXPECT_EQ(to_text(theta[i]), kRadarAxes[i].first) << i;
        EXPECT_EQ(r[i].as_number(), double(i) + 1.5) << kRadarAxes[i].first;
    }
}

// Only finite, non-negative numbers count. A missing value, NaN, -3.0 and a list all become 0. The
// integer 7 becomes 7.0, and 0.0 stays 0. Axes whose columns are absent also become 0. Indices 0,
// 6 and 19 are the axes of EAL_SCORE, HAIL_EALS and RELB_INDEX.
TEST(RadarValues, AbsentMissingNotANumberAndNegativeGiveZero) {
    const CommunityTable table = fixture_table({
        {"EAL_SCORE", {num(55.75)}},
        {"AVLN_EALS", {missing()}},
        {"CFLD_EALS", {num(NAN)}},
        {"CWAV_EALS", {num(-3.0)}},
        {"DRGT_EALS", {Value::list({num(1.0)})}},
        {"ERQK_EALS", {num(0.0)}},
        {"HAIL_EALS", {Value::integer(7)}},
        {"RELB_INDEX", {num(42.22)}},
    });
    const RadarValues values = radar_values_from_row(table.row(0));
    // Value-initialised, so every axis not set below is 0.0.
    RadarValues expected{};
    expected[0] = 55.75;
    expected[6] = 7.0;
    expected[19] = 42.22;
    EXPECT_EQ(values, expected);
}

// One row of the table-driven test below. hover_row is an index into radar_table's rows, not a
// tract code.
struct Situation {
    const char* name;
    std::vector<std::string> selected;
    std::optional<std::size_t> hover_row;
    bool draw_baseline;
    std::vector<std::string> names; // trace names in order, "Baseline" for the baseline
};

TEST(RadarTraces, EachSituationShowsItsTraces) {
    const CommunityTable table = radar_table();
    // Looks a code up by scanning the rows. An unknown code gives nullopt, and radar_traces must
    // then leave that code out.
    const auto row_for_fips = [&](const std::string& fips) -> std::optional<TractRow> {
        for (std::size_t i = 0; i < table.row_count(); ++i)
            if (table.row(i).text("TRACTFIPS") == fips) return table.row(i);
        return std::nullopt;
    };
    const std::map<std::string, std::string> colours = {
        {"06001000100", "#636EFA"}, {"06001000200", "#EF553B"}, {"48001000100", "#00CC96"}};
    // colours.at throws for a code that is not in the map. The cases with 99999999999 therefore
    // pass only if radar_traces asks for a colour just for codes that found a row.
    const auto color_for_fips = [&](const std::string& fips) { return colours.at(fips); };

    // The expected names show the rules. The baseline appears only when nothing is selected and
    // nothing is hovered, even if the selected codes all lack rows. Selected traces keep their
    // selection order, and the hover trace comes last. A code is appended only to selected names
    // that repeat among the selection, never to the hover.
    const Situation situations[] = {
        {"nothing selected, no hover", {}, std::nullopt, true, {"Baseline"}},
        {"baseline switched off", {}, std::nullopt, false, {}},
        {"nothing selected, hover", {}, 2, true, {"Hover: Anderson, Texas"}},
        {"two tracts of one county are told apart by their codes",
         {"06001000100", "06001000200"},
         std::nullopt,
         true,
         {"Selected: Alameda, California (06001000100)",
          "Selected: Alameda, California (06001000200)"}},
        {"only the names that repeat get a code; the hover keeps its name",
         {"06001000200", "48001000100", "06001000100"},
         0,
         true,
         {"Selected: Alameda, California (06001000200)", "Selected: Anderson, Texas",
          "Selected: Alameda, California (06001000100)", "Hover: Alameda, California"}},
        {"selection and hover of a selected tract",
         {"48001000100", "06001000100"},
         2,
         true,
         {"Selected: Anderson, Texas", "Selected: Alameda, California", "Hover: Anderson, Texas"}},
        {"selected codes without rows", {"99999999999"}, std::nullopt, true, {}},
        {"a code without a row is left out",
         {"99999999999", "06001000200"},
         std::nullopt,
         true,
         {"Selected: Alameda, California"}},
    };
    // SCOPED_TRACE labels any failure inside the loop with the situation's name.
    for (const Situation& s : situations) {
        SCOPED_TRACE(s.name);
        std::optional<TractRow> hover;
        if (s.hover_row) hover = table.row(*s.hover_row);
        const RadarTraces traces =
            radar_traces(s.selected, row_for_fips, color_for_fips, hover, s.draw_baseline);
        const Value data = figure_of(build_radar_html(traces)).data;
        std::vector<std::string> names;
        for (const Value& trace : data.items())
            names.push_back(to_text(at(trace, "name")));
        EXPECT_EQ(names, s.names);
    }

    // A hovered tract that is selected shows in its selection colour, fainter.
    const RadarTraces both =
        radar_traces({"48001000100"}, row_for_fips, color_for_fips, table.row(2), true);
    ASSERT_TRUE(both.hover);
    EXPECT_EQ(both.hover->color, "#00CC96");
    EXPECT_EQ(both.selected.at(0).color, "#00CC96");
    EXPECT_EQ(both.hover->r, both.selected.at(0).r);
}

// Markup characters in the data become entities, so a county cannot inject tags into the legend.
// The state, which opens with a right-to-left embedding mark, is closed with a pop mark and
// wrapped in isolate marks. Its direction change therefore stays inside the name.
TEST(RadarTraces, LegendNamesEscapeTheDataForPlotlyMarkup) {
    const CommunityTable table = fixture_table({
        {"COUNTY", {text("<b>Harris</b> & <a href=\"ex.com\">x</a>")}},
        {"STATE", {text("\u202BTexas")}},
    });
    EXPECT_EQ(radar_trace_for_row("Selected", table.row(0), "#636EFA").name,
              "Selected: &lt;b&gt;Harris&lt;/b&gt; &amp; &lt;a "
              "href=\"ex.com\"&gt;x&lt;/a&gt;, \u2068\u202BTexas\u202C\u2069");
}

// Lengths are counted in characters, not bytes. The 100-character county keeps its first 39
// characters plus an ellipsis. The state's first 40 bytes are 39 characters, because É takes two.
// chart_text escapes after the cut.
TEST(RadarTraces, LongPlaceNamesAreShortenedInTheLegendAndWholeInTheHover) {
    const std::string county = "Long" + std::string(96, 'y');             // 100 characters
    const std::string state = "\u00c9" + std::string(48, 'e') + "\u00e9"; // 50, some of two bytes
    std::string accents;
    for (int i = 0; i < 41; ++i)
        accents += "\u00e9";
    const CommunityTable table = fixture_table({
        {"COUNTY", {text(county), text("Short"), text(accents)}},
        {"STATE", {text(state), text("Texas"), text("Texas")}},
    });
    const RadarTrace long_names = radar_trace_for_row("Selected", table.row(0), "#636EFA");
    EXPECT_EQ(long_names.name, "Selected: " + chart_text(county.substr(0, 39) + "\u2026") + ", " +
                                   chart_text(state.substr(0, 40) + "\u2026"));
    EXPECT_EQ(long_names.hover_name, "Selected: " + chart_text(county) + ", " + chart_text(state));
    // 41 characters of two bytes each: cut after the 39th, never inside one.
    EXPECT_EQ(radar_trace_for_row("Hover", table.row(2), "#636EFA").name,
              "Hover: " + chart_text(accents.substr(0, 78) + "\u2026") + ", Texas");
    const RadarTrace short_names = radar_trace_for_row("Selected", table.row(1), "#636EFA");
    EXPECT_EQ(short_names.name, "Selected: Short, Texas");
    // hover_name stays empty when nothing was shortened, since the legend name is already whole.
    EXPECT_EQ(short_names.hover_name, "");

    RadarTraces traces;
    traces.selected = {long_names, short_names};
    const PageFigure figure = figure_of(build_radar_html(traces));
    const auto& data = figure.data.items();
    ASSERT_EQ(data.size(), 2u);
    // The hover box's extra part shows meta. It takes the full hover_name when the legend name was
    // shortened, and otherwise the name itself.
    EXPECT_EQ(to_text(at(data[0], "meta")), long_names.hover_name);
    EXPECT_EQ(to_text(at(data[1], "meta")), short_names.name);
    for (const Value& trace : data) {
        // namelength -1 lets the hover show the meta text uncut, whatever its length.
        EXPECT_EQ(to_text(at(trace, "hovertemplate")), "%{text}<extra>%{meta}</extra>");
        EXPECT_EQ(at(trace, "hoverlabel.namelength"), Value::integer(-1));
    }

    // Two long names that read the same once shortened get their codes, in the hover too.
    const CommunityTable twins = fixture_table({
        {"TRACTFIPS", {text("48001000100"), text("48001000200")}},
        {"COUNTY", {text(county + "a"), text(county + "b")}},
        {"STATE", {text("Texas"), text("Texas")}},
    });
    // Any code other than the first maps to row 1, which is enough for the two codes used below.
    const auto row_for_fips = [&](const std::string& fips) -> std::optional<TractRow> {
        return twins.row(fips == "48001000100" ? 0 : 1);
    };
    const RadarTraces named = radar_traces(
        {"48001000100", "48001000200"}, row_for_fips, [](const std::string&) { return "#636EFA"; },
        std::nullopt, true);
    ASSERT_EQ(named.selected.size(), 2u);
    // Both counties are 101 characters and differ only in the last one, so both shorten to the
    // same 39 characters plus an ellipsis. That collision is what adds the codes, even though the
    // full names differ. The hover_name keeps the full county together with the code.
    EXPECT_EQ(named.selected[1].name,
              "Selected: " + chart_text(county.substr(0, 39) + "\u2026") + ", Texas (48001000200)");
    EXPECT_EQ(named.selected[1].hover_name,
              "Selected: " + chart_text(county + "b") + ", Texas (48001000200)");
}

// The hover on a point reads its axis and the tract's value there with one decimal; an axis the
// tract has no score for says so instead of showing the 0 it is drawn at.
TEST(RadarTraces, HoverOnAPointShowsTheAxisAndTheValue) {
    // One row that mixes usable scores with a missing value, NaN, a negative number, a text and
    // absent columns. RELB_INDEX is 1e300, so the hover must show a huge value in exponent form
    // rather than as a long digit string.
    const CommunityTable table = fixture_table({
        {"TRACTFIPS", {text("22071005302")}},
        {"COUNTY", {text("Orleans")}},
        {"STATE", {text("Louisiana")}},
        {"EAL_SCORE", {num(55.76)}},
        {"AVLN_EALS", {missing()}},
        {"CFLD_EALS", {num(NAN)}},
        {"CWAV_EALS", {num(-3.0)}},
        {"DRGT_EALS", {text("high")}},
        {"ERQK_EALS", {num(0.0)}},
        {"HAIL_EALS", {Value::integer(7)}},
        {"HRCN_EALS", {num(98.94)}},
        {"RELB_INDEX", {num(1e300)}},
    });
    RadarTraces traces;
    traces.selected = {radar_trace_for_row("Selected", table.row(0), "#636EFA")};
    const PageFigure figure = figure_of(build_radar_html(traces));
    const Value& trace = figure.data.items().at(0);
    EXPECT_EQ(to_text(at(trace, "hoveron")), "points+fills");
    std::map<std::string, std::string> shown;
    for (const Value& line : at(trace, "text").items())
        shown[to_text(line).substr(0, to_text(line).find(':'))] = to_text(line);
    ASSERT_EQ(shown.size(), 20u);
    EXPECT_EQ(shown["Composite Risk"], "Composite Risk: 55.8");
    EXPECT_EQ(shown["Avalanche"], "Avalanche: \u2014");               // missing
    EXPECT_EQ(shown["Coastal Flooding"], "Coastal Flooding: \u2014"); // not a number
    EXPECT_EQ(shown["Cold Wave"], "Cold Wave: \u2014");               // negative, drawn at 0
    EXPECT_EQ(shown["Drought"], "Drought: \u2014");                   // a text
    EXPECT_EQ(shown["Earthquake"], "Earthquake: 0.0");
    EXPECT_EQ(shown["Hail"], "Hail: 7.0");
    EXPECT_EQ(shown["Hurricane"], "Hurricane: 98.9");
    EXPECT_EQ(shown["Tsunami"], "Tsunami: \u2014"); // absent column
    EXPECT_EQ(shown["Electrical Reliability"], "Electrical Reliability: 1.0e+300");
    // The hover of the shape's inside keeps the tract's name.
    EXPECT_EQ(to_text(at(trace, "meta")), "Selected: Orleans, Louisiana");
}

// One selected and one hover trace from radar_table rows 0 and 1. The selected trace draws at
// opacity 0.55 and the hover at 0.3. Both list the labels as NRI_names does and use one colour for
// line and fill.
TEST(RadarPage, TracesLayoutAndConfigCarryTheirAttributes) {
    const CommunityTable table = radar_table();
    RadarTraces traces;
    traces.selected.push_back(radar_trace_for_row("Selected", table.row(0), "#636EFA"));
    traces.hover = radar_trace_for_row("Hover", table.row(1), "#EF553B");
    const PageFigure figure = figure_of(build_radar_html(traces));
    const auto& data = figure.data.items();
    ASSERT_EQ(data.size(), 2u);

    std::vector<Value> labels;
    for (std::string_view label : NRI_names)
        labels.push_back(text(std::string(label)));
    for (const Value& trace : data) {
        EXPECT_EQ(to_text(at(trace, "type")), "scatterpolar");
        EXPECT_EQ(to_text(at(trace, "fill")), "toself");
        EXPECT_EQ(at(trace, "theta"), Value::list(labels));
        EXPECT_EQ(at(trace, "showlegend"), Value::boolean(true));
        EXPECT_EQ(at(trace, "line.color"), at(trace, "fillcolor"));
    }
    EXPECT_EQ(at(data[0], "opacity"), num(0.55));
    EXPECT_EQ(to_text(at(data[0], "fillcolor")), "#636EFA");
    // Row 0's axes hold axis + 0.5, so r[0] is 0.5 and r[19] is 19.5, and no rounding to whole
    // numbers is allowed.
    EXPECT_EQ(at(data[0], "r").items().at(0), num(0.5)); // scores keep their fractions
    EXPECT_EQ(at(data[0], "r").items().at(19), num(19.5));
    EXPECT_EQ(at(data[1], "opacity"), num(0.3));
    EXPECT_EQ(to_text(at(data[1], "line.color")), "#EF553B");

    // Layout and config are compared as literal text, so key order and every value must match
    // exactly.
    EXPECT_EQ(to_literal(figure.layout),
              "{'margin': {'l': 20, 'r': 20, 't': 20, 'b': 20}, "
              "'polar': {'radialaxis': {'range': [0, 100]}}, 'showlegend': True, "
              "'legend': {'orientation': 'h', 'x': 0, 'y': -0.06, 'xanchor': 'left', "
              "'yanchor': 'top', 'font': {'size': 11}, 'bgcolor': 'rgba(255,255,255,0.6)', "
              "'bordercolor': 'rgba(0,0,0,0.2)', 'borderwidth': 1}}");
    EXPECT_EQ(to_literal(figure.config),
              "{'displaylogo': False, 'displayModeBar': True, 'scrollZoom': True, "
              "'modeBarButtonsToRemove': ['lasso2d', 'zoom2d'], "
              "'toImageButtonOptions': {'filename': 'velmora-radar'}, 'responsive': True}");
}

// Only the baseline is requested, so it is the first and only trace. It has r 1 on each of the 20
// axes and sets no line or fill colour.
TEST(RadarPage, BaselineIsAFaintUncolouredShapeWithoutLegend) {
    RadarTraces traces;
    traces.baseline = true;
    const Value baseline = figure_of(build_radar_html(traces)).data.items().at(0);
    for (const Value& r : at(baseline, "r").items())
        EXPECT_EQ(r, Value::integer(1));
    EXPECT_EQ(at(baseline, "r").items().size(), 20u);
    EXPECT_EQ(at(baseline, "opacity"), num(0.15));
    EXPECT_EQ(at(baseline, "showlegend"), Value::boolean(false));
    EXPECT_TRUE(at(baseline, "line").is_missing());
    EXPECT_TRUE(at(baseline, "fillcolor").is_missing());
}

// The page's additions must follow the Plotly.newPlot call in a fixed order: the style, then the
// web channel client script, then the page script. All of them come before the single </body>, and
// the page script's own tag closes right before it.
TEST(RadarPage, AdditionsStandBeforeTheBodyEndsInOrder) {
    const std::string html = build_radar_html({});
    const std::size_t style = html.find("<style>\n#radar-clear-btn {");
    const std::size_t client =
        html.find("<script src=\"qrc:///qtwebchannel/qwebchannel.js\"></script>");
    const std::size_t script = html.find("var VERSION_HTML = '");
    const std::size_t body_end = html.find("</body>");
    ASSERT_NE(style, std::string::npos);
    EXPECT_LT(html.find("Plotly.newPlot("), style);
    EXPECT_LT(style, client);
    EXPECT_LT(client, script);
    EXPECT_LT(script, body_end);
    EXPECT_NE(html.find(radar_page_script() + "</script>\n</body>"), std::string::npos);
    EXPECT_EQ(count_of(html, "</body>"), 1u);
}

// Rebuilds the expected stylesheet with each selector, an opening brace, each declaration on its
// own four-space-indented line, and a closing brace. The whole string is compared, so rule order,
// declaration order and spacing all matter.
TEST(RadarPage, StyleRulesKeepTheirDeclarationsInOrder) {
    const std::string& css = radar_page_style();
    const std::vector<std::pair<std::string, std::vector<std::string>>> rules = {
        {"#radar-clear-btn",
         {"position: absolute;", "bottom: 10px;", "right: 10px;", "font-size: 11px;",
          "padding: 4px 8px;", "z-index: 1000;"}},
        {"#radar-version-btn",
         {"position: absolute;", "top: 10px;", "left: 10px;", "font-size: 11px;",
          "padding: 4px 8px;", "z-index: 1000;"}},
        {"#toolinfo-modal",
         {"position: fixed;", "left: 0;", "top: 0;", "width: 100%;", "height: 100%;",
          "background: rgba(0,0,0,0.35);", "z-index: 2000;", "display: flex;",
          "align-items: center;", "justify-content: center;"}},
        {"#toolinfo-box",
         {"background: #fff;", "padding: 14px 16px;", "border-radius: 10px;", "max-width: 520px;",
          "width: 90%;", "max-height: 80%;", "overflow: auto;",
          "box-shadow: 0 10px 30px rgba(0,0,0,0.25);", "font-family: Arial, sans-serif;",
          "line-height: 1.25;"}},
        {"#toolinfo-close-btn", {"margin-top: 12px;", "font-size: 11px;", "padding: 4px 10px;"}},
    };
    std::string expected;
    for (const auto& [selector, declarations] : rules) {
        expected += selector + " {\n";
        for (const std::string& declaration : declarations)
            expected += "    " + declaration + "\n";
        expected += "}\n";
    }
    EXPECT_EQ(css, expected);
}

TEST(ToolInfo, VersionHtmlAndItsScriptLiteral) {
    const std::string expected_sources =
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
    // The tool and report header precedes the fixed sources block, which is joined without a
    // separator.
    EXPECT_EQ(version_html(), "<b>Version of tool:</b> Velmora V0.29<br><b>Tool updated:</b> "
                              "06-2-2026<br><b>Version of report:</b> Dunmarrow V0.1<br><br>"
                              "<b>Database information:</b><br>" +
                                  expected_sources);

    // Builds the expected script literal by turning each newline into backslash-n and passing
    // every other character through. The page must embed the text in single quotes in exactly this
    // form.
    std::string literal = "'";
    for (char c : version_html())
        literal += c == '\n' ? std::string("\\n") : std::string(1, c);
    literal += "'";
    EXPECT_NE(build_radar_html({}).find("var VERSION_HTML = " + literal + ";\n"),
              std::string::npos);
}

// The source block follows the data file: the fixed sources for a file that says nothing, the
// plain sample note (and no official source) for the sample, the real sources with versions for
// an imported file, its texts escaped; the page's Tool Info text carries the block it is given.
TEST(RadarPage, DataSourcesFollowTheFilesProvenance) {
    // Without a provenance, the fixed sources block is returned as it stands.
    EXPECT_EQ(data_sources_html(std::nullopt), DB_SOURCES_HTML);

    Provenance sample;
    sample.made_by = "velmora-datagen 0.29";
    sample.sample = true;
    const std::string sample_html = data_sources_html(sample);
    EXPECT_NE(sample_html.find(kSampleDataNote), std::string::npos);
    EXPECT_NE(sample_html.find("velmora-datagen 0.29"), std::string::npos);
    // None of the official source names may appear in the sample's block.
    for (const char* official : {"FEMA", "Census", "reliability indices 2022"})
        EXPECT_EQ(sample_html.find(official), std::string::npos) << official;

    Provenance imported;
    imported.made_by = "velmora-import 0.29";
    // Source fields in order: name, file name, size in bytes, hash, version and data year. The
    // block shows name, version and year on one line, and file, size and hash on another. <, >, &
    // and " in the data become entities.
    imported.sources = {{"FEMA National Risk Index <b>tracts</b>", "NRI_Table_CensusTracts.csv",
                         1234, "ab12", "NRI_VER 1.19.0", "2023"}};
    imported.rules = {{"reliability index", "national percentile of SAIDI & \"higher = worse\""}};
    const std::string imported_html = data_sources_html(imported);
    EXPECT_EQ(imported_html.find(kSampleDataNote), std::string::npos);
    EXPECT_EQ(imported_html.find("<b>tracts</b>"), std::string::npos);
    for (const char* shown :
         {"FEMA National Risk Index &lt;b&gt;tracts&lt;/b&gt; NRI_VER 1.19.0, data year 2023",
          "NRI_Table_CensusTracts.csv, 1234 bytes, SHA-256 ab12",
          "national percentile of SAIDI &amp; &quot;higher = worse&quot;", "velmora-import 0.29"})
        EXPECT_NE(imported_html.find(shown), std::string::npos) << shown;

    // Markup built with a given block carries that block, while the default markup carries no
    // sample note.
    const std::string markup = radar_page_markup(sample_html);
    EXPECT_NE(markup.find(kSampleDataNote), std::string::npos);
    EXPECT_EQ(radar_page_markup().find(kSampleDataNote), std::string::npos);
}

} // namespace
} // namespace velmora
