// Find: the keys that make matching case- and accent-blind, and the suggestions of the index
// over tracts, ZIP codes, counties and states.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/table_fixture.h"

#include "find/find_index.h"

namespace velmora {
namespace {

using testing::text;
using testing::text_list;

TEST(FindKey, FoldsCaseSpacesAndAccents) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Autauga County", "autauga county"},
        {"  R\xC3\x8DO   Grande\xC2\xA0Municipio ", "rio grande municipio"}, // Í, no-break space
        {"Mayag\xC3\xBC"
         "ez",
         "mayaguez"},           // ü
        {"Ri\xCC\x81o", "rio"}, // i + combining acute
        {"Stra\xC3\x9F"
         "e",
         "strasse"}, // ß folds to ss
        {"DO\xC3\x91"
         "A ANA",
         "dona ana"}, // Ñ
        {"01001020100", "01001020100"},
        {"", ""},
    };
    for (const auto& [label, key] : cases)
        EXPECT_EQ(find_key(label), key) << label;
}

// Tracts of three states: a county name that two states share, a ZIP in one county, one in two
// counties of a state, one in two states, and place names with accents.
CommunityTable places() {
    return testing::fixture_table({
        {"TRACTFIPS",
         {text("01001020100"), text("01001020200"), text("01003010100"), text("06037101110"),
          text("06037101122"), text("13121000100"), text("72113070100"), text("72119090100")}},
        {"STATE",
         {text("Alabama"), text("Alabama"), text("Alabama"), text("California"), text("California"),
          text("Georgia"), text("Puerto Rico"), text("Puerto Rico")}},
        {"COUNTY",
         {text("Autauga County"), text("Autauga County"), text("Baldwin County"),
          text("Los Angeles County"), text("Los Angeles County"), text("Fulton County"),
          text("Ponce Municipio"), text("R\xC3\xADo Grande Municipio")}},
        {"ZCTA5CE20",
         {text_list({"36003"}), text_list({"36003", "36067"}), text_list({"36067", "30001"}),
          text_list({"90001"}), text_list({"90001", "90002"}), text_list({"30001"}),
          text_list({"00716"}), text_list({"00745"})}},
    });
}

std::vector<std::string> labels(const std::vector<FindSuggestion>& suggestions) {
    std::vector<std::string> out;
    for (const FindSuggestion& suggestion : suggestions)
        out.push_back(suggestion.label);
    return out;
}

TEST(FindIndex, SuggestsPlacesByTheStartOfTheirNameOrOfAWord) {
    const FindIndex index(places());
    EXPECT_EQ(index.size(), 4u + 6u + 7u + 8u); // states, counties, ZIP codes, tracts
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"autauga", {"County: Autauga County, Alabama"}},
        {"alabama",
         {"State: Alabama", "County: Autauga County, Alabama", "County: Baldwin County, Alabama"}},
        {"AL",
         {"State: Alabama", "County: Autauga County, Alabama", "County: Baldwin County, Alabama"}},
        {"angeles", {"County: Los Angeles County, California"}},
        {"  los   ANGELES co", {"County: Los Angeles County, California"}},
        {"rio grande", {"County: R\xC3\xADo Grande Municipio, Puerto Rico"}},
        {"R\xC3\x8DO", {"County: R\xC3\xADo Grande Municipio, Puerto Rico"}},
        {"3600", {"ZIP: 36003 (Autauga County, Alabama)"}},
        {"36067", {"ZIP: 36067 (Alabama)"}},
        {"30001", {"ZIP: 30001 (several states)"}},
        {"9000",
         {"ZIP: 90001 (Los Angeles County, California)",
          "ZIP: 90002 (Los Angeles County, California)"}},
        {"0100102",
         {"Tract: 01001020100 (Autauga County, Alabama)",
          "Tract: 01001020200 (Autauga County, Alabama)"}},
        {"020100", {}}, // tracts match from their first digit only
        {"   ", {}},
        {"xyz", {}},
    };
    for (const auto& [typed, expected] : cases) {
        EXPECT_EQ(labels(index.suggest(typed)), expected) << typed;
    }
}

TEST(FindIndex, EachSuggestionCarriesWhatItSelects) {
    const FindIndex index(places());
    // Typed text → the first suggestion's kind, state, county, ZIP and tract.
    const std::vector<std::pair<std::string, FindSuggestion>> cases = {
        {"georgia", {FindKind::State, {"Georgia", "", "", ""}, ""}},
        {"fulton", {FindKind::County, {"Georgia", "Fulton County", "", ""}, ""}},
        {"36003", {FindKind::Zip, {"Alabama", "Autauga County", "36003", ""}, ""}},
        // A ZIP in two counties sets no county, one in two states no state either.
        {"36067", {FindKind::Zip, {"Alabama", "", "36067", ""}, ""}},
        {"30001", {FindKind::Zip, {"", "", "30001", ""}, ""}},
        {"72119090100",
         {FindKind::Tract, {"Puerto Rico", "R\xC3\xADo Grande Municipio", "", "72119090100"}, ""}},
    };
    for (const auto& [typed, expected] : cases) {
        FindSuggestion found = index.suggest(typed).at(0);
        found.label.clear();
        EXPECT_EQ(found, expected) << typed;
    }
}

TEST(FindIndex, AtMostTheLimitStatesFirstThenCountiesZipsAndTracts) {
    std::vector<Value> fips, states, counties, zip_cells;
    for (int i = 0; i < 120; ++i) {
        fips.push_back(text("0100" + std::to_string(1000000 + i)));
        states.push_back(text("Alabama"));
        counties.push_back(text("Alabama County " + std::to_string(i)));
        zip_cells.push_back(text_list({"01000"}));
    }
    const FindIndex index(testing::fixture_table(
        {{"TRACTFIPS", fips}, {"STATE", states}, {"COUNTY", counties}, {"ZCTA5CE20", zip_cells}}));
    const std::vector<FindSuggestion> alabama = index.suggest("alabama");
    ASSERT_EQ(alabama.size(), kMaxFindSuggestions);
    EXPECT_EQ(alabama[0].label, "State: Alabama");
    EXPECT_EQ(alabama[1].label, "County: Alabama County 0, Alabama");
    EXPECT_EQ(alabama[2].label, "County: Alabama County 1, Alabama");
    const std::vector<FindSuggestion> digits = index.suggest("010");
    ASSERT_EQ(digits.size(), kMaxFindSuggestions);
    EXPECT_EQ(digits[0].label, "ZIP: 01000 (Alabama)");
    EXPECT_EQ(digits[1].kind, FindKind::Tract);
    EXPECT_EQ(index.suggest("0", 3).size(), 3u);
}

// A place whose name and a later word both match the typed text is suggested once.
TEST(FindIndex, SuggestsEachPlaceOnceWhereverItMatches) {
    const FindIndex index(testing::fixture_table({
        {"TRACTFIPS", {text("40109100100"), text("40143000100"), text("53071920100")}},
        {"STATE", {text("Oklahoma"), text("Oklahoma"), text("Washington")}},
        {"COUNTY", {text("Oklahoma County"), text("Tulsa County"), text("Walla Walla County")}},
    }));
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"oklahoma",
         {"State: Oklahoma", "County: Oklahoma County, Oklahoma",
          "County: Tulsa County, Oklahoma"}},
        {"walla", {"County: Walla Walla County, Washington"}},
        {"county",
         {"County: Oklahoma County, Oklahoma", "County: Tulsa County, Oklahoma",
          "County: Walla Walla County, Washington"}},
    };
    for (const auto& [typed, expected] : cases)
        EXPECT_EQ(labels(index.suggest(typed)), expected) << typed;
}

// A name far longer than anyone types: found by its start, however much of it is typed, and by
// its early words; the suggestion carries the whole name.
TEST(FindIndex, NamesOfAnyLengthAreFoundByWhatIsTyped) {
    std::string long_county;
    while (long_county.size() < 200000)
        long_county += "R\xC3\xADo Grande a b c de ";
    // A character of two bytes across the place where matching stops.
    std::string accents = "x";
    for (int i = 0; i < 400; ++i)
        accents += "\xC3\xA9";
    const FindIndex index(testing::fixture_table({
        {"TRACTFIPS", {text("72119090100"), text("72119090200")}},
        {"STATE", {text("Puerto Rico"), text("Puerto Rico")}},
        {"COUNTY", {text(long_county), text(accents)}},
    }));
    const std::string whole = "County: " + long_county + ", Puerto Rico";
    for (const std::string& typed :
         {std::string("rio grande a"), std::string("GRANDE A B C DE RIO"),
          find_key(long_county.substr(0, 1000)), find_key(long_county.substr(0, 300)) + " "}) {
        const std::vector<FindSuggestion> found = index.suggest(typed);
        ASSERT_EQ(found.size(), 1u) << typed.substr(0, 40);
        EXPECT_EQ(found[0].label, whole);
        EXPECT_EQ(found[0].place.county, long_county);
    }
    for (std::size_t typed_characters : {100, 127, 128, 129, 300}) {
        const std::string typed = "x" + accents.substr(1, 2 * typed_characters);
        EXPECT_EQ(labels(index.suggest(typed)),
                  std::vector<std::string>{"County: " + accents + ", Puerto Rico"})
            << typed_characters;
    }
    EXPECT_TRUE(index.suggest("rio grande b").empty());
}

} // namespace
} // namespace velmora
