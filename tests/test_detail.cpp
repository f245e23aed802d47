// The texts of the detail block: top hazards, twin lines, the Community Data text, the twins
// drawn for a selected tract, the selection's colours and the comparison of the selected tracts.
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/table_fixture.h"

#include "community/reference_tables.h"
#include "community/text.h"
#include "community/tract_lookup.h"
#include "detail/community_data_tab.h"
#include "detail/comparison_table.h"
#include "detail/hazard_table_layout.h"
#include "detail/selection_model.h"
#include "detail/shown_twins.h"

namespace velmora {
namespace {

using testing::number_column;
using testing::text_column;
using testing::text_list;
using testing::value_column;

// NaN marks a number that is not there; since NaN never equals itself, the comparison checks test
// for it with std::isnan rather than with ==.
constexpr double kNaN = NAN;

// Wraps each double as a number Value, in the given order, inside one list Value; a NaN item stays
// in the list as a number rather than becoming missing.
Value number_list(std::initializer_list<double> items) {
    std::vector<Value> out;
    for (double item : items)
        out.push_back(Value::number(item));
    return Value::list(std::move(out));
}

// A row whose hazard scores are given by label; every other score column is absent.
TractRow scores_row(const std::vector<std::pair<std::string_view, Value>>& scores) {
    // For each given label, every HAZARDS entry with that label adds a one-cell column named by
    // its score column; a label that matches no hazard adds nothing, so that score is simply
    // absent from the row.
    std::vector<std::pair<std::string, ColumnPtr>> columns;
    for (const auto& [label, score] : scores) {
        for (const Hazard& hazard : HAZARDS)
            if (hazard.label == label)
                columns.emplace_back(std::string(hazard.score_column), value_column({score}));
    }
    // The table has exactly one row, so row 0 is the only row and holds every given score.
    return CommunityTable::from_columns(std::move(columns), 1).row(0);
}

// Keeps the order that top_hazards returned, so the comparison checks both which hazards were
// chosen and how they were ranked.
std::vector<std::string> labels(const std::vector<TopHazard>& hazards) {
    std::vector<std::string> out;
    for (const auto& hazard : hazards)
        out.push_back(hazard.label);
    return out;
}

TEST(TopHazards, AtLeastTheLimitHighestFirstCatalogueOrderOnTies) {
    struct Case {
        std::vector<std::pair<std::string_view, Value>> scores;
        std::vector<std::string> expected;
    };
    // Limit 90 throughout. 89.99 misses it and a missing score counts for nothing, giving an empty
    // list. In the third case, 99 comes first, then the three 95s in catalogue order (Avalanche,
    // Drought, Tornado, whatever their order here), then 92. The five-item cap drops Hail at 91
    // and Volcano at 90.
    const std::vector<Case> cases = {
        {{{"Hail", Value::number(89.99)}, {"Tornado", Value::missing()}}, {}},
        // 90 counts here although the check box needs more than 90.
        {{{"Hail", Value::number(90)}}, {"Hail"}},
        // Seven at or above the limit: the five highest, ties in catalogue order.
        {{{"Winter Weather", Value::number(99)},
          {"Avalanche", Value::number(95)},
          {"Tornado", Value::number(95)},
          {"Drought", Value::number(95)},
          {"Hail", Value::number(91)},
          {"Heatwave", Value::number(92)},
          {"Volcano", Value::number(90)}},
         {"Winter Weather", "Avalanche", "Drought", "Tornado", "Heatwave"}},
        // Scores that cannot be read, are not finite or are negative count as 0; a text that
        // reads as a number counts as that number.
        {{{"Hail", Value::text("abc")},
          {"Tornado", Value::number(INFINITY)},
          {"Drought", Value::number(-95)},
          {"Wildfire", Value::text(" 93.5 ")},
          {"Earthquake", Value::boolean(true)}},
         {"Wildfire"}},
    };
    // Each case builds a fresh one-row table, so scores from one case never leak into the next.
    for (const auto& c : cases)
        EXPECT_EQ(labels(top_hazards(scores_row(c.scores), 90)), c.expected);
}

TEST(HazardLines, NumberedWithOneDecimalOrThePlaceholder) {
    // With no hazards, the placeholder names the limit it was given. 99.96 rounds to 100.0 at one
    // decimal, and 1e300 is written in scientific form rather than as hundreds of digits.
    EXPECT_EQ(hazard_lines({}, 90), "  (No hazards above 90)");
    EXPECT_EQ(hazard_lines({{"Strong Winds", 99.96}, {"Hail", 90.0}}, 90),
              "  1: Strong Winds (100.0)\n  2: Hail (90.0)");
    EXPECT_EQ(hazard_lines({{"Hail", 1e300}}, 90), "  1: Hail (1.0e+300)");
}

// Tracts for the twin tests: one in Guam, one coded GU without a state name, one coded "vi" in
// small letters, and ordinary ones.
class TwinTexts : public ::testing::Test {
  protected:
    // Eleven rows. Index 1 is Guam by name and code, index 8 has code " gu ", index 9 has code
    // "vi" and an empty state name, and index 10 has the name "  Guam ". Index 7 (" Alabama ") has
    // padding in an allowed state, so it stays usable.
    TwinTexts()
        : table_(CommunityTable::from_columns(
              {
                  {"TRACTFIPS",
                   text_column({"01001000100", "66010950100", "01001000300", "01001000400",
                                "01001000500", "01001000600", "01001000700", "01001000800",
                                "01001000900", "78010950100", "01001001000"})},
                  {"STATE",
                   text_column({"Alabama", "Guam", "Alabama", "Alabama", "Alabama", "Alabama",
                                "Alabama", " Alabama ", "Alabama", "", "  Guam "})},
                  {"STATEABBRV", text_column({"AL", "GU", "AL", "AL", "AL", "AL", "AL", "AL",
                                              " gu ", "vi", "AL"})},
                  {"COUNTY",
                   text_column({"Autauga", "Guam", "Autauga", "Autauga", "Autauga", "Autauga",
                                "Autauga", "Autauga", "Autauga", "St. Croix", "Autauga"})},
              },
              11)),
          lookup_(table_) {}

    // The lambda captures this, so it may only be used while the fixture is alive, which holds
    // within one TEST_F body.
    RowLookup lookup() const {
        return [this](const Value& code) { return lookup_.row_for_fips(code); };
    }
    // Labels go through format_twin_label with the same lookup, so a code that has no row gets
    // whatever that function gives for an unknown code.
    std::function<std::string(const Value&)> label() const {
        return [this](const Value& code) { return format_twin_label(code, lookup_); };
    }
    // Builds one row that holds only the three twin columns, each holding a single cell, so the
    // lists and the scalar cases can be passed in as they are.
    static TractRow twins_row(const Value& twins, const Value& corr, const Value& distances) {
        return CommunityTable::from_columns({{"twins_topN", value_column({twins})},
                                             {"corr_scores", value_column({corr})},
                                             {"distances_km", value_column({distances})}},
                                            1)
            .row(0);
    }

    // table_ is declared before lookup_ and so is built first; lookup_ is constructed from it.
    // Swapping the two would build the lookup from a table that does not yet exist.
    CommunityTable table_;
    TractLookup lookup_;
};

// A code is allowed only if its row is found and neither its trimmed, upper-cased state code is GU
// or VI nor its trimmed state name is Guam. A ten-digit text or an integer is found through its
// zero-padded eleven-digit form.
TEST_F(TwinTexts, AllowedTwins) {
    const std::vector<std::pair<Value, bool>> cases = {
        {Value::text("01001000100"), true},
        {Value::text("1001000100"), true}, // found through its 11-digit form
        {Value::integer(1001000100), true},
        {Value::text("66010950100"), false}, // Guam
        {Value::text("01001000900"), false}, // code " gu " trimmed and in capitals
        {Value::text("78010950100"), false}, // code "vi"
        {Value::text("01001001000"), false}, // name "  Guam " trimmed
        {Value::text("99999999999"), false}, // no row
        {Value::missing(), false},
    };
    // to_text prints the entry in the failure message, so a failing case can be told apart from
    // the others.
    for (const auto& [entry, allowed] : cases)
        EXPECT_EQ(allowed_twin_fips(entry, lookup()), allowed) << to_text(entry);
}

TEST_F(TwinTexts, LinesKeepThePositionsOfSkippedTwins) {
    const TractRow row =
        twins_row(text_list({"66010950100", "01001000300", "1001000400", "01001000500",
                             "01001000600", "01001000700", "01001000800", "01001000100"}),
                  number_list({0.99, 0.8749, kNaN}),
                  Value::list({Value::number(1.5), Value::number(12.5), Value::number(12.4),
                               Value::text("7.5"), Value::missing()}));
    // Trace: entry 0 (Guam) is skipped, but its correlation 0.99 and distance 1.5 stay at position
    // 0. Entry 1 shows corr 0.8749 as 0.87 and 12.5 km as ~12. Entry 2 has a NaN corr, so no corr
    // is shown, and the unpadded text is shown as written without a place. Entry 3 reads the text
    // "7.5" as ~8 km. Entries 4 and 5 have no distance. The sixth allowed entry onwards is cut by
    // the limit of five.
    EXPECT_EQ(twin_lines(row, lookup(), label()),
              "  1: 01001000300, Autauga, AL (corr 0.87, ~12 km)\n"
              "  2: 1001000400 (~12 km)\n"
              "  3: 01001000500, Autauga, AL (~8 km)\n"
              "  4: 01001000600, Autauga, AL\n"
              "  5: 01001000700, Autauga, AL");
}

TEST_F(TwinTexts, NoUsableTwins) {
    // A missing value, a text that only looks like a list, a list of only disallowed or unknown
    // codes, and an empty list all end in the same placeholder.
    for (const Value& twins : {Value::missing(), Value::text("['01001000100']"),
                               text_list({"66010950100", "nope"}), Value::list({})}) {
        EXPECT_EQ(
            twin_lines(twins_row(twins, Value::missing(), Value::missing()), lookup(), label()),
            "  (No data)")
            << to_text(twins);
    }
}

TEST_F(TwinTexts, ShownTwinsAreTheFirstFiveInShownStates) {
    // Entries are looked up as they are written (no padding), and outside the shown states
    // they do not count towards the five.
    const auto shown =
        shown_twins(text_list({"66010950100", "1001000300", "01001000300", "01001000400", "nope",
                               "01001000500", "01001000800", "01001000600", "01001000700"}),
                    lookup());
    // Trace: Guam is skipped, and "1001000300" is not found as written, so neither uses up a slot.
    // "nope" is skipped too. The first five found are 300, 400, 500, 800 and 600, so 700 is left
    // out even though it is allowed.
    ASSERT_TRUE(shown);
    EXPECT_EQ(*shown, (std::vector<std::string>{"01001000300", "01001000400", "01001000500",
                                                "01001000800", "01001000600"}));
    // A missing value and an empty list both give an empty vector, while a single text that is not
    // a list gives nullopt. Callers can therefore tell "no twins" apart from "not a twin list".
    EXPECT_EQ(shown_twins(Value::missing(), lookup()), std::vector<std::string>{});
    EXPECT_EQ(shown_twins(Value::list({}), lookup()), std::vector<std::string>{});
    EXPECT_EQ(shown_twins(Value::text("01001000300"), lookup()), std::nullopt);
}

TEST(CommunityDataHtml, FilledTextWithEscapedValues) {
    const TractRow row =
        CommunityTable::from_columns({{"TRACTFIPS", text_column({"01001000100"})},
                                      {"COUNTY", text_column({"<b>Autauga</b> & Co"})},
                                      {"STATE", text_column({"Alabama"})}},
                                     1)
            .row(0);
    CommunityDataTexts texts;
    texts.zips = "36003, 36006";
    texts.saidi = "123.45";
    texts.saifi = "1.20";
    texts.caidi = "";
    texts.hazard_lines = "  1: Hail (95.0)\n  2: Tornado (91.0)";
    texts.twin_lines = "  (No data)";
    // The county's <, > and & are escaped; the empty CAIDI leaves its label followed directly by
    // the break; the line feed inside hazard_lines becomes <br>. The heading text " High Risk"
    // begins with a space, which is part of the expected output.
    EXPECT_EQ(community_data_html(row, texts),
              "<b>Community Data</b><br>&nbsp;&nbsp;Census Tract: 01001000100<br>&nbsp;&nbsp;"
              "County: &lt;b&gt;Autauga&lt;/b&gt; &amp; Co<br>&nbsp;&nbsp;State: Alabama<br>"
              "&nbsp;&nbsp;ZIP(s): 36003, 36006<br><br><b>County Reliability Index</b><br>"
              "&nbsp;&nbsp;SAIDI: 123.45<br>&nbsp;&nbsp;SAIFI: 1.20<br>&nbsp;&nbsp;CAIDI: <br><br>"
              "<b> High Risk Community Hazards</b> (Normalized Risk Index)<br>  1: Hail (95.0)"
              "<br>  2: Tornado (91.0)<br><br><b>Top 5 Community Risk Twins</b><br>  (No data)"
              "<br>");

    // A table without those columns shows empty texts.
    const TractRow bare = CommunityTable::from_columns({{"x", number_column({1})}}, 1).row(0);
    // Only a fragment is matched, to show that absent TRACTFIPS and COUNTY columns give empty
    // values rather than failing.
    EXPECT_NE(community_data_html(bare, texts).find("Census Tract: <br>&nbsp;&nbsp;County: <br>"),
              std::string::npos);
}

TEST(CommunityDataHtml, TwinLinesAreEscapedBeforeTheirBreaksAreInserted) {
    const CommunityTable table = CommunityTable::from_columns(
        {{"TRACTFIPS", text_column({"01001000100", "01001000200", "01001000300"})},
         {"STATE", text_column({"Alabama", "Alabama", "Alabama"})},
         {"STATEABBRV", text_column({"AL", "AL", "AL"})},
         {"COUNTY", text_column({"Autauga", "<b>x</b>", "a<br>b & c"})}},
        3);
    const TractLookup lookup(table);
    const TractRow row =
        CommunityTable::from_columns(
            {{"twins_topN", value_column({text_list({"01001000200", "01001000300"})})},
             {"corr_scores", value_column({number_list({0.5, 0.25})})}},
            1)
            .row(0);
    CommunityDataTexts texts;
    // twin_lines yields plain text with line feeds; community_data_html must escape it before
    // turning those line feeds into <br>. Otherwise a county holding "<br>" would add a false line
    // break.
    texts.twin_lines = twin_lines(
        row, [&](const Value& code) { return lookup.row_for_fips(code); },
        [&](const Value& code) { return format_twin_label(code, lookup); });
    texts.hazard_lines = "  (No hazards above 90)";
    const std::string html = community_data_html(table.row(0), texts);
    // The county names show as written; the line feeds between the lines become breaks.
    const std::string twins = "<b>Top 5 Community Risk Twins</b><br>"
                              "  1: 01001000200, &lt;b&gt;x&lt;/b&gt;, AL (corr 0.50)<br>"
                              "  2: 01001000300, a&lt;br&gt;b &amp; c, AL (corr 0.25)<br>";
    // Guards the subtraction below: if html were shorter, size() - twins.size() would wrap around
    // as an unsigned value and substr would throw instead of failing cleanly.
    ASSERT_GE(html.size(), twins.size());
    EXPECT_EQ(html.substr(html.size() - twins.size()), twins);
}

GroupedMitigations
grouped(const std::vector<std::pair<const char*, std::vector<std::string>>>& subsystems) {
    // Every subsystem is registered even when its list is empty, so the layout sees subsystems
    // with no mitigations and must leave them out itself.
    GroupedMitigations out;
    for (const auto& [name, mitigations] : subsystems) {
        out.add_subsystem(name);
        for (const std::string& mitigation : mitigations)
            out.add(name, mitigation);
    }
    return out;
}

std::vector<std::string> cells_text(const HazardTableLayout& layout) {
    // Cells are printed as "row,column+row_span text" in emission order, so one vector comparison
    // checks both the placement and the order the layout produced them in.
    std::vector<std::string> out;
    for (const HazardTableCell& c : layout.cells)
        out.push_back(std::to_string(c.row) + "," + std::to_string(c.column) + "+" +
                      std::to_string(c.row_span) + " " + c.text);
    return out;
}

TEST(HazardTableLayout, SystemsSpanTheirSubsystemsInOrderOfFirstAppearance) {
    const GroupedMitigations mitigations =
        grouped({{"Meters", {"Raise control houses"}},
                 {"Transformers", {"t1", "t2"}},
                 {"Breakers", {}}, // no mitigation: no row, name shown nowhere
                 {"Switchgear", {"s1", "s2", "s3"}},
                 {"Vehicles", {"f1"}},
                 {"General", {" g1 "}},
                 {"Sensors", {}}}); // a system with no row at all is not shown
    // Empty filter sets leave every subsystem in the table.
    const HazardTableLayout layout = hazard_table_layout(mitigations, {}, {});
    // Eight rows: one each for Meters, Vehicles and General (three under Other), then two for
    // Transformers and three for Switchgear (five under Power Delivery). Each subsystem's
    // mitigation cells come before its own cell, and each system's cell follows all of its
    // subsystems; " g1 " shows trimmed.
    EXPECT_EQ(layout.row_count, 8);
    EXPECT_EQ(cells_text(layout), (std::vector<std::string>{
                                      "0,2+1 Raise control houses",
                                      "0,1+1 Meters",
                                      "1,2+1 f1",
                                      "1,1+1 Vehicles",
                                      "2,2+1 g1",
                                      "2,1+1 General",
                                      "0,0+3 Other",
                                      "3,2+1 t1",
                                      "4,2+1 t2",
                                      "3,1+2 Transformers",
                                      "5,2+1 s1",
                                      "6,2+1 s2",
                                      "7,2+1 s3",
                                      "5,1+3 Switchgear",
                                      "3,0+5 Power Delivery",
                                  }));
}

TEST(HazardTableLayout, HeaderFiltersCompareNormalizedLabels) {
    const GroupedMitigations mitigations =
        grouped({{"Transformers", {"t1"}}, {"SOLAR  PV Systems", {"p1"}}, {"Meters", {"s1"}}});
    // Labels are matched in lower case with runs of spaces collapsed, so "SOLAR  PV Systems"
    // matches "solar pv systems". A filter keeps only the matching entries, an empty set keeps
    // everything, and when both filters are set a row must pass both.
    const std::vector<std::tuple<NormLabelSet, NormLabelSet, int>> cases = {
        {{"power delivery"}, {}, 1},
        {{"other", "energy generation and storage assets"}, {}, 2},
        {{}, {"solar pv systems"}, 1},
        {{"power delivery"}, {"solar pv systems"}, 0}, // both apply: nothing is left
        {{"nothing"}, {}, 0},
    };
    for (const auto& [systems, subsystems, rows] : cases) {
        const HazardTableLayout layout = hazard_table_layout(mitigations, systems, subsystems);
        EXPECT_EQ(layout.row_count, rows);
        if (rows == 0) {
            // When no row is left, the layout also emits no cells at all, not even system or
            // subsystem headers.
            EXPECT_TRUE(layout.cells.empty());
        }
    }
}

TEST(ChecklistCandidates, BlanksDroppedRepeatsDroppedCodePointOrder) {
    // Empty and all-space entries go, and only exact repeats are merged, so case and spacing
    // variants stay. Sorting is by code point: " Other" (a leading space) comes before "Other",
    // "Power  Delivery" comes before "Power Delivery" because a space sorts before 'D', capitals
    // come before small letters, and É comes after all ASCII.
    EXPECT_EQ(checklist_candidates({"power delivery", "Power Delivery", " Other", "", "  ",
                                    "Power  Delivery", "Power Delivery", "\u00c9nergie", "Other"}),
              (std::vector<std::string>{" Other", "Other", "Power  Delivery", "Power Delivery",
                                        "power delivery", "\u00c9nergie"}));
    EXPECT_TRUE(checklist_candidates({}).empty());
}

// ---------------------------------------------------------------------------------------------
// The selection and the comparison

std::vector<int> palette_indices(const SelectionModel& selection) {
    // at() throws if a selected code has no colour, so a gap between fips() and color_map() fails
    // the test loudly.
    std::vector<int> out;
    for (const std::string& fips : selection.fips())
        out.push_back(selection.color_map().at(fips));
    return out;
}

// A removed tract's colour is the first free one a new tract takes; the others keep theirs.
TEST(SelectionModel, RemovalFreesItsColourForTheNextTractAndKeepsTheOthers) {
    SelectionModel selection;
    for (const char* fips : {"a", "b", "c", "d"})
        selection.select(fips);
    // Registers twins under b, so that the removal below can be shown to drop b's entry in
    // twins_by_parent as well.
    selection.show_twins_of("b", text_list({}), [](const Value&) { return std::nullopt; });
    // remove reports true only when something was actually removed: the second removal of b and a
    // code never selected both give false.
    EXPECT_TRUE(selection.remove("b"));
    EXPECT_FALSE(selection.remove("b"));
    EXPECT_FALSE(selection.remove("never selected"));
    EXPECT_EQ(selection.fips(), (std::vector<std::string>{"a", "c", "d"}));
    // a, b, c and d took indices 0 to 3; removing b frees index 1 while a, c and d keep 0, 2 and
    // 3.
    EXPECT_EQ(palette_indices(selection), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(selection.twins_by_parent().count("b"), 0u);

    selection.select("e"); // takes b's colour
    selection.select("f"); // the next free one
    // e fills the freed index 1; with 0 to 3 taken, f gets 4.
    EXPECT_EQ(palette_indices(selection), (std::vector<int>{0, 2, 3, 1, 4}));
    selection.remove("a");
    selection.select("b"); // selected again: a colour anew, the first free
    // Removing a frees 0, and b, selected anew, takes that lowest free index rather than its old
    // 1.
    EXPECT_EQ(selection.color_map().at("b"), 0);
    // color_of gives the palette string at the tract's index, here e's index 1.
    EXPECT_EQ(selection.color_of("e"), std::string(_palette[1]));
}

// Without removals the colours go round the palette: the eleventh tract has the first's.
TEST(SelectionModel, WithEveryColourTakenTheColoursGoRound) {
    SelectionModel selection;
    for (int i = 0; i < 12; ++i)
        selection.select("t" + std::to_string(i));
    // As expected here, the eleventh and twelfth tracts wrap around to indices 0 and 1 once each
    // index has been given out.
    EXPECT_EQ(palette_indices(selection), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1}));
    selection.remove("t4");
    selection.select("new");
    // After t4 is removed, the next tract gets the freed 4 rather than continuing the wrap-around.
    EXPECT_EQ(selection.color_map().at("new"), 4);
}

// Three tracts with scores at, just above and just below each threshold, texts that read as
// numbers, missing and unreadable cells; and a code without a row among the selected.
struct ComparisonFixture {
    // In row order, the tracts are Alabama, Alaska and Puerto Rico; Puerto Rico has no state code,
    // so its code must come from its name. The scores sit on either side of the thresholds, and
    // SAIFI holds texts, one of which does not read as a number.
    CommunityTable table = testing::fixture_table({
        {"TRACTFIPS",
         {testing::text("01001000100"), testing::text("02020000500"),
          testing::text("72001000100")}},
        {"STATE",
         {testing::text("Alabama"), testing::text("Alaska"), testing::text("Puerto Rico")}},
        {"STATEABBRV", {testing::text("AL"), testing::text("AK"), testing::missing()}},
        {"COUNTY",
         {testing::text("Autauga"), testing::text(" Anchorage "), testing::text("Adjuntas")}},
        {"EAL_SCORE", {testing::num(90), testing::num(89.96), testing::missing()}},
        {"RELB_INDEX", {testing::num(42.22), testing::num(42.23), testing::num(1e300)}},
        {"SAIDI", {testing::num(120.456), testing::missing(), testing::num(-0.04)}},
        {"SAIFI", {testing::text("1.26"), testing::text("n/a"), testing::num(3)}},
        {"HRCN_EALS", {testing::num(90.04), testing::num(89.99), testing::num(100)}},
        {"SWND_EALS", {testing::num(90.9), testing::num(12), testing::missing()}},
    });
    // Declared after table, so table exists when the lookup is built from it.
    TractLookup lookup{table};
    SelectionModel selection;

    ComparisonFixture() {
        // The selection order differs from the table order and includes a code with no row, which
        // gets palette index 1 before it is dropped from the comparison.
        for (const char* fips : {"02020000500", "99999999999", "01001000100", "72001000100"})
            selection.select(fips);
    }
    // The lambda captures this; the comparison is built and used while the fixture lives, which
    // holds in each test below.
    ComparisonTable comparison() const {
        return comparison_table(selection,
                                [this](const Value& code) { return lookup.row_for_fips(code); });
    }
};

// Throws on an unknown column so a missing measure fails the test instead of handing back an
// invalid reference.
const ComparisonMeasure& measure_of(const ComparisonTable& table, std::string_view column) {
    for (const ComparisonMeasure& measure : table.measures)
        if (measure.column == column) return measure;
    throw std::runtime_error("no measure " + std::string(column));
}

TEST(ComparisonTable, TractsInSelectionOrderWithPlaceAndColour) {
    const ComparisonFixture fixture;
    const ComparisonTable table = fixture.comparison();
    // The code without a row is left out, as on the radar chart; the others keep their colours.
    ASSERT_EQ(table.tracts.size(), 3u);
    struct Expected {
        const char* fips;
        std::string place, raw;
        int index;
    };
    // The county is isolated where people read it, trimmed; no postal code in the row gives
    // the one of its state's name.
    const Expected expected[] = {
        {"02020000500", bidi_isolated("Anchorage") + ", AK", "AnchorageAK", 0},
        {"01001000100", bidi_isolated("Autauga") + ", AL", "AutaugaAL", 2},
        {"72001000100", bidi_isolated("Adjuntas") + ", PR", "AdjuntasPR", 3}};
    // Palette indices come out as 0, 2 and 3 because the dropped code still holds index 1 in the
    // selection.
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table.tracts[i].fips, expected[i].fips);
        EXPECT_EQ(compared_place(table.tracts[i]), expected[i].place);
        // The raw fields are trimmed but not isolated: " Anchorage " becomes "Anchorage", and
        // Puerto Rico's empty code becomes "PR".
        EXPECT_EQ(table.tracts[i].county + table.tracts[i].state_code, expected[i].raw);
        EXPECT_EQ(table.tracts[i].palette_index, expected[i].index);
        EXPECT_EQ(table.tracts[i].color, std::string(_palette[std::size_t(expected[i].index)]));
    }

    // The rows: composite risk, reliability, the three indices, then the catalogue.
    std::vector<std::string> columns;
    for (const ComparisonMeasure& measure : table.measures)
        columns.push_back(measure.column);
    std::vector<std::string> expected_columns = {"EAL_SCORE", "RELB_INDEX", "SAIDI", "SAIFI",
                                                 "CAIDI"};
    for (const Hazard& hazard : HAZARDS)
        expected_columns.emplace_back(hazard.score_column);
    EXPECT_EQ(columns, expected_columns);
    EXPECT_EQ(table.measures[0].label, "Composite Risk");
    EXPECT_EQ(table.measures[1].label, "Electrical Reliability");
    // Index 5 is the first catalogue hazard, following the five fixed measures.
    EXPECT_EQ(table.measures[5].label, "Avalanche");
    // Every measure has one cell per compared tract, three rather than the four selected, because
    // the code without a row is left out.
    for (const ComparisonMeasure& measure : table.measures)
        EXPECT_EQ(measure.cells.size(), 3u) << measure.column;
}

// One decimal through the shared formatter, marks exactly at the thresholds, "—" for what is
// missing, unreadable or absent.
TEST(ComparisonTable, OneDecimalMarksAtTheThresholdsAndDashesForMissing) {
    const ComparisonFixture fixture;
    const ComparisonTable table = fixture.comparison();
    struct Case {
        const char* column;
        std::vector<std::string> texts; // in selection order
        std::vector<bool> marked;
    };
    const std::string dash(kMissingComparisonText);
    // Selection order is Alaska, Alabama, Puerto Rico. For example, for HRCN_EALS, 89.99 and 90.04
    // both show as "90.0", but only 90.04 meets 90 and is marked. For SAIFI, "n/a" becomes a dash,
    // "1.26" becomes 1.3, and 3 becomes 3.0.
    const std::vector<Case> cases = {
        // A score of 90 is high risk, as the Community Data tab counts it; 89.96 shows as 90.0
        // but is below.
        {"EAL_SCORE", {"90.0", "90.0", dash}, {false, true, false}},
        // The reliability index must be above 42.22; a huge one is written in scientific form.
        {"RELB_INDEX", {"42.2", "42.2", "1.0e+300"}, {true, false, true}},
        {"SAIDI", {dash, "120.5", "-0.0"}, {false, false, false}},
        {"SAIFI", {dash, "1.3", "3.0"}, {false, false, false}},
        {"CAIDI", {dash, dash, dash}, {false, false, false}}, // no such column
        {"HRCN_EALS", {"90.0", "90.0", "100.0"}, {false, true, true}},
        {"SWND_EALS", {"12.0", "90.9", dash}, {false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        const ComparisonMeasure& measure = measure_of(table, c.column);
        std::vector<std::string> texts;
        std::vector<bool> marked;
        for (const ComparisonCell& cell : measure.cells) {
            texts.push_back(cell.text);
            marked.push_back(cell.marked);
            // A dash appears exactly when the stored value is NaN, so sorting and the marks agree
            // with what is shown.
            EXPECT_EQ(cell.text == dash, std::isnan(cell.value)) << cell.text;
        }
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(marked, c.marked);
    }
    // Texts that read as numbers keep their value.
    EXPECT_EQ(measure_of(table, "SAIFI").cells[1].value, 1.26);
}

TEST(ComparisonTable, OrderedByAMeasureHighestFirstMissingLastStableOnTies) {
    ComparisonMeasure measure{"Hurricane", "HRCN_EALS", {}};
    // The cells are given in the order 50, missing, 70, 50, 99 and missing, so indices 0 and 3 are
    // a tie.
    for (double value : {50.0, kNaN, 70.0, 50.0, 99.0, kNaN})
        measure.cells.push_back({value, "", false});
    // Highest first gives 4 (99), 2 (70), then the tied 0 and 3 in their original order. Lowest
    // first gives 0, 3, 2, 4. Both the NaNs, 1 and 5, come last either way.
    EXPECT_EQ(tracts_ordered_by(measure, true), (std::vector<std::size_t>{4, 2, 0, 3, 1, 5}));
    EXPECT_EQ(tracts_ordered_by(measure, false), (std::vector<std::size_t>{0, 3, 2, 4, 1, 5}));
}

TEST(ComparisonTable, TabSeparatedKeepsTheGridWhateverTheCellsHold) {
    // Cells are joined by tabs and each row ends in a line feed; a tab or line feed inside a cell
    // becomes a space, so the grid keeps its shape. An empty cell leaves a leading tab, and no
    // rows give an empty string.
    EXPECT_EQ(tab_separated({{"90.9", "\u2014"}, {"", "a\tb\nc"}}), "90.9\t\u2014\n\ta b c\n");
    EXPECT_EQ(tab_separated({}), "");
}

} // namespace
} // namespace velmora
