// Filter evaluation over the community table and the selector lists of a place.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/table_fixture.h"

#include "filter/filter_description.h"
#include "filter/filters.h"
#include "filter/place_list_cache.h"

namespace velmora {
namespace {

using testing::number_column;
using testing::text_column;
using testing::value_column;

// NaN marks a missing score in a number column; a comparison with NaN is false, so such a row can
// never rank above a limit.
constexpr double kNaN = NAN;
// The first value is the hazard score limit and the second the reliability index limit, as the
// description test prints them as "above 90" and "above 42.22".
const FilterThresholds kThresholds{90, 42.22};

// Builds a list-of-text column: each row's end offset is the previous end plus that row's item
// count, so rows of 2, 1 and 0 items end at 2, 3 and 3 past the starting offset.
ColumnPtr text_lists(const std::vector<std::vector<const char*>>& rows) {
    Column::ListData lists;
    TextColumnBuilder child;
    for (const auto& row : rows) {
        for (const char* text : row)
            child.add(text);
        // back() needs the offsets to already hold a starting entry, which the first row builds
        // on.
        lists.offsets.push_back(lists.offsets.back() + std::uint32_t(row.size()));
        // An empty row is still marked valid, so it becomes an empty list rather than a missing
        // one.
        lists.valid.push_back(true);
    }
    lists.child = child.finish();
    return std::make_shared<const Column>(std::move(lists));
}

// Seven tracts: two counties named Washington in two states, a tribal tract, scores around the
// limits, ZIP lists of several shapes.
CommunityTable sample_table() {
    // The last tract has a null county, so county lists and county filters must skip it; the row
    // count 7 must match every column's length.
    return CommunityTable::from_columns(
        {
            {"TRACTFIPS", text_column({"01001000100", "01001000200", "01129000100", "48477000100",
                                       "06001400100", "06001400200", "72001956300"})},
            {"STATE", text_column({"Alabama", "Alabama", "Alabama", "Texas", "California",
                                   "California", "Puerto Rico"})},
            {"COUNTY", text_column({"Autauga", "Autauga", "Washington", "Washington", "Alameda",
                                    "Alameda", nullptr})},
            {"ZCTA5CE20",
             text_lists(
                 {{"36003", "36006"}, {"36006"}, {"36518"}, {"77833"}, {"94501"}, {}, {"00601"}})},
            {"Tribal", value_column({Value::boolean(false), Value::missing(), Value::boolean(true),
                                     Value::integer(1), Value::text("True"), Value::number(1.0),
                                     Value::boolean(false)})},
            {"HRCN_EALS", number_column({95, 90.01, 90, kNaN, 10, 99, 91})},
            {"WFIR_EALS", number_column({90, 99, 42.22, 91, 99, kNaN, 95})},
            {"RELB_INDEX", number_column({42.22, 42.23, kNaN, 50, 10, 99, 43})},
        },
        7);
}

// Returns codes in table order, so an equality check verifies both which rows survive and that
// their order is kept.
std::vector<std::string> fips_of(const CommunityTable& table) {
    std::vector<std::string> codes;
    for (std::size_t i = 0; i < table.row_count(); ++i)
        codes.push_back(table.row(i).text("TRACTFIPS"));
    return codes;
}

// Throws on an unknown label, so a misspelt hazard fails the test instead of quietly selecting
// nothing.
std::size_t hazard_index(std::string_view label) {
    for (std::size_t h = 0; h < HAZARDS.size(); ++h)
        if (HAZARDS[h].label == label) return h;
    throw std::runtime_error("no hazard " + std::string(label));
}

FilterState with_hazards(std::initializer_list<std::string_view> labels) {
    FilterState state;
    for (auto label : labels)
        state.hazards[hazard_index(label)] = true;
    return state;
}

// Each case pairs a filter state with the exact tracts expected, so every filter is checked alone
// and in combination.
TEST(ApplyFilters, EachFilterAndTheirConjunction) {
    const CommunityTable table = sample_table();
    auto place = [](const char* state, const char* county, const char* zip, const char* tract) {
        FilterState s;
        s.state = state;
        s.county = county;
        s.zip = zip;
        s.tract = tract;
        return s;
    };
    FilterState tribal;
    tribal.tribal = true;
    FilterState reliability;
    reliability.reliability = true;
    // Hurricane passes rows 1, 2, 6 and 7 and tribal passes rows 3, 4 and 6, so only row 6
    // (06001400200) survives both.
    FilterState tribal_hurricane = with_hazards({"Hurricane"});
    tribal_hurricane.tribal = true;

    // Wildfire above 90 passes rows 2, 4, 5 and 7; intersected with Hurricane's 1, 2, 6 and 7 that
    // leaves 2 and 7, showing that hazards combine by AND.
    const std::vector<std::pair<FilterState, std::vector<std::string>>> cases = {
        // Sentinels everywhere and no box: every row in table order.
        {FilterState{},
         {"01001000100", "01001000200", "01129000100", "48477000100", "06001400100", "06001400200",
          "72001956300"}},
        {place("Alabama", "None", "None", "None"), {"01001000100", "01001000200", "01129000100"}},
        // A county name shared by two states keeps both without a state.
        {place("All", "Washington", "None", "None"), {"01129000100", "48477000100"}},
        {place("Texas", "Washington", "None", "None"), {"48477000100"}},
        // A ZIP among others in a list passes; an empty list never does.
        {place("All", "None", "36006", "None"), {"01001000100", "01001000200"}},
        {place("All", "None", "None", "06001400200"), {"06001400200"}},
        // The empty text of a selector without items is a value, not a sentinel.
        {place("All", "", "None", "None"), {}},
        {place("alabama", "None", "None", "None"), {}},
        // True, whole 1 and double 1 count as tribal; missing, false and text do not.
        {tribal, {"01129000100", "48477000100", "06001400200"}},
        // Strictly above 90: 90 is out, 90.01 in, missing never.
        {with_hazards({"Hurricane"}), {"01001000100", "01001000200", "06001400200", "72001956300"}},
        {with_hazards({"Hurricane", "Wildfire"}), {"01001000200", "72001956300"}},
        {tribal_hurricane, {"06001400200"}},
        // Strictly above 42.22.
        {reliability, {"01001000200", "48477000100", "06001400200", "72001956300"}},
    };
    // The streamed place fields identify which case failed, since a FilterState has no printer
    // here.
    for (const auto& [state, expected] : cases) {
        EXPECT_EQ(fips_of(apply_filters(table, state, kThresholds)), expected)
            << state.state << "/" << state.county << "/" << state.zip << "/" << state.tract;
    }
}

// With the trailing true only the state filter runs; county "Nowhere" alone would otherwise empty
// the result, so getting both California rows proves the rest were ignored.
TEST(ApplyFilters, BaseOnlyAppliesTheStateAlone) {
    FilterState state = with_hazards({"Hurricane"});
    state.state = "California";
    state.county = "Nowhere";
    state.zip = "00000";
    state.tract = "x";
    state.tribal = state.reliability = true;
    EXPECT_EQ(fips_of(apply_filters(sample_table(), state, kThresholds, true)),
              (std::vector<std::string>{"06001400100", "06001400200"}));
}

// Only TRACTFIPS exists, so every place filter except tract, plus tribal and reliability, has
// nothing to read.
TEST(ApplyFilters, AbsentColumns) {
    const CommunityTable table = CommunityTable::from_columns(
        {{"TRACTFIPS", text_column({"01001000100", "01001000200"})}}, 2);
    FilterState state;
    state.state = "Alabama";
    state.county = "Autauga";
    state.zip = "36003";
    state.tribal = state.reliability = true;
    // Place, Tribal and Electrical Reliability filters without their columns are skipped.
    EXPECT_EQ(apply_filters(table, state, kThresholds).row_count(), 2u);
    // A hazard without its score column cannot show any tract above the limit.
    EXPECT_EQ(apply_filters(table, with_hazards({"Tornado"}), kThresholds).row_count(), 0u);
}

// An integer code is listed as its decimal text, with no leading zero restored, and the missing
// code adds nothing past the sentinel.
TEST(ApplyFilters, CodesStoredAsNumbersMatchTheirListedText) {
    const CommunityTable table = CommunityTable::from_columns(
        {{"TRACTFIPS", value_column({Value::integer(1001000100), Value::missing()})}}, 2);
    const std::vector<std::string> listed = tract_list(table);
    ASSERT_EQ(listed, (std::vector<std::string>{"None", "1001000100"}));
    FilterState state;
    state.tract = listed[1];
    // Feeding the listed text back as the tract filter must match the integer row, so listing and
    // filtering render codes the same way.
    EXPECT_EQ(apply_filters(table, state, kThresholds).row_count(), 1u);
}

// Each list starts with its sentinel ("All" for states, "None" for the others), then the distinct
// non-null values sorted.
TEST(SelectorLists, SentinelFirstThenDistinctValuesByCodePoint) {
    const CommunityTable table = sample_table();
    EXPECT_EQ(state_list(table),
              (std::vector<std::string>{"All", "Alabama", "California", "Puerto Rico", "Texas"}));
    EXPECT_EQ(county_list(table),
              (std::vector<std::string>{"None", "Alameda", "Autauga", "Washington"}));
    EXPECT_EQ(zip_list(table), (std::vector<std::string>{"None", "00601", "36003", "36006", "36518",
                                                         "77833", "94501"}));
    // 8 is the "None" sentinel plus the seven distinct tract codes.
    EXPECT_EQ(tract_list(table).size(), 8u);

    // Code point order: digits, capitals, small letters, then what lies beyond ASCII.
    const CommunityTable mixed = CommunityTable::from_columns(
        {{"COUNTY", text_column({"b", "\u00c9cija", "B", "2", "b", "a"})}}, 6);
    EXPECT_EQ(county_list(mixed),
              (std::vector<std::string>{"None", "2", "B", "a", "b", "\u00c9cija"}));

    // Without the column, or without rows, the sentinel stands alone.
    EXPECT_EQ(state_list(mixed), std::vector<std::string>{"All"});
    // select_rows with no indices yields a table with the column but zero rows.
    EXPECT_EQ(zip_list(sample_table().select_rows({})), std::vector<std::string>{"None"});
}

// The integer 36003 and the text "36003" must merge into a single entry.
TEST(SelectorLists, ZipElementsOfOtherKinds) {
    // Lists that arrive as values: whole numbers become text, the not-a-number placeholder and
    // missing elements are skipped, a missing list contributes nothing.
    const CommunityTable table = CommunityTable::from_columns(
        {{"ZCTA5CE20",
          value_column({Value::list({Value::integer(36003), Value::number(kNaN), Value::missing()}),
                        Value::missing(),
                        Value::list({Value::text("36003"), Value::text("01234")})})}},
        3);
    EXPECT_EQ(zip_list(table), (std::vector<std::string>{"None", "01234", "36003"}));
    FilterState state;
    state.zip = "36003";
    // Rows 1 and 3 both hold 36003, one as a number and one as text, so both pass, while the
    // missing list in row 2 does not.
    EXPECT_EQ(apply_filters(table, state, kThresholds).row_count(), 2u);
}

// Each query restricts to rows matching the given state and county (and ZIP for tracts), then
// lists distinct values of the next level.
TEST(PlaceListCache, ListsFollowThePlace) {
    const CommunityTable table = sample_table();
    PlaceListCache cache;
    EXPECT_EQ(cache.zips(table, "Alabama", "Autauga"),
              (std::vector<std::string>{"None", "36003", "36006"}));
    EXPECT_EQ(cache.tracts(table, "Alabama", "Autauga", "36003"),
              (std::vector<std::string>{"None", "01001000100"}));
    // "All" leaves the state open, so both Washington counties, in Alabama and Texas, add their
    // ZIPs.
    EXPECT_EQ(cache.zips(table, "All", "Washington"),
              (std::vector<std::string>{"None", "36518", "77833"}));
    // With no place chosen, the cached tract list must equal the uncached full list.
    EXPECT_EQ(cache.tracts(table, "All", "None", "None"), tract_list(table));
    // Repeating the first tracts query after other keys checks that later lookups did not change
    // the answer for an earlier place.
    EXPECT_EQ(cache.tracts(table, "Alabama", "Autauga", "36003"),
              (std::vector<std::string>{"None", "01001000100"}));
}

TEST(FilterDescription, OneLinePerFilterInForce) {
    FilterState state;
    // A default state holds only sentinels and no flags, so no filter is in force and nothing is
    // described.
    EXPECT_EQ(filter_description(state, kThresholds), std::vector<std::string>{});
    state.state = "Alabama";
    state.county = "Autauga County";
    state.zip = "36003";
    state.tract = "01001020100";
    state.tribal = true;
    state.hazards[7] = true;  // Hurricane
    state.hazards[12] = true; // Strong Winds
    state.reliability = true;
    // Lines follow a fixed order of state, county, ZIP, tract, tribal, hazards, reliability;
    // chosen hazards share one line, and both limits come from the thresholds passed in.
    EXPECT_EQ(filter_description(state, kThresholds),
              (std::vector<std::string>{"State: Alabama", "County: Autauga County", "ZIP: 36003",
                                        "Census Tract: 01001020100", "Tribal Communities",
                                        "High risk (score above 90): Hurricane, Strong Winds",
                                        "Electrical Reliability (index above 42.22)"}));
    FilterState empty_county;
    empty_county.county = ""; // a selector without items filters on the empty text
    // The empty county is not a sentinel, so it still yields a line, with nothing after the label.
    EXPECT_EQ(filter_description(empty_county, kThresholds), std::vector<std::string>{"County: "});
}

} // namespace
} // namespace velmora
