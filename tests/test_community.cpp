// The value model, the JSON reader, loading the tract file, and tract lookup and formatting.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "community/community_loader.h"
#include "community/json_reader.h"
#include "community/tract_lookup.h"
#include "tests/parquet_fixture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

Value txt(const char* s) {
    return Value::text(s);
}

TEST(TextForm, DoublesUseShortestDigitsAndPlainOrScientificForm) {
    const std::vector<std::pair<double, std::string>> cases = {
        {90.0, "90.0"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1e16, "1e+16"},
        {1.5e20, "1.5e+20"},
        {1e15, "1000000000000000.0"},
        {123456789012345.6, "123456789012345.6"},
        {0.1, "0.1"},
        {2.675, "2.675"},
        {-0.0, "-0.0"},
        {-42.5, "-42.5"},
        {1.0 / 3.0, "0.3333333333333333"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {123456789012345680.0, "1.2345678901234568e+17"},
        {std::nan(""), "nan"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& [d, expected] : cases)
        EXPECT_EQ(double_text(d), expected) << expected;
}

TEST(TextForm, OtherKinds) {
    EXPECT_EQ(to_text(Value::integer(-12)), "-12");
    EXPECT_EQ(to_text(Value::boolean(true)), "True");
    EXPECT_EQ(to_text(Value::boolean(false)), "False");
    EXPECT_EQ(to_text(txt(" a ")), " a ");
    EXPECT_EQ(to_text(Value::missing()), "");
    EXPECT_EQ(to_text(Value::list({txt("a"), Value::number(1), Value::missing()})),
              "['a', 1.0, None]");
    EXPECT_EQ(to_text(Value::tuple({Value::integer(1)})), "(1,)");
    EXPECT_EQ(to_text(Value::map({{txt("k"), txt("it's")}})), "{'k': \"it's\"}");
}

TEST(JsonReader, KeepsKeyOrderAndReadsNanAndInfinity) {
    JsonResult r = read_json(R"({"b": [NaN, Infinity, -Infinity, 1, 2.5, null, true], "a": "x"})");
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.value.entries().size(), 2u);
    EXPECT_EQ(to_text(r.value.entries()[0].first), "b");
    const auto& items = r.value.entries()[0].second.items();
    EXPECT_TRUE(std::isnan(items[0].as_double()));
    EXPECT_EQ(items[1].as_double(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(items[2].as_double(), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(items[3].is_int());
    EXPECT_TRUE(items[5].is_missing());
    EXPECT_EQ(to_text(r.value.entries()[1].first), "a");
}

TEST(JsonReader, RejectsInvalidAndTooDeepTextWithoutCrashing) {
    for (const std::string text : {"", "{", "[1,]", "{'a': 1}", "nan", "[1] 2"})
        EXPECT_FALSE(read_json(text).ok()) << text;
    EXPECT_TRUE(read_json(std::string(400, '[') + std::string(400, ']')).ok());
    EXPECT_FALSE(read_json(std::string(200000, '[') + std::string(200000, ']')).ok());
    EXPECT_FALSE(read_json(std::string(200000, '[')).ok());
}

std::string literal_of(const std::vector<Value>& items) {
    return to_literal(Value::list(items));
}

TEST(ListCoercion, CellsBecomeLists) {
    const std::vector<std::pair<Value, std::string>> cases = {
        {txt("1, 2, 3"), "[1, 2, 3]"},
        {txt("[NaN, 1.5]"), "[nan, 1.5]"},
        {txt("['a', 'b']"), "['a', 'b']"},
        {txt("  [\"x\", null]  "), "['x', None]"},
        {txt("5"), "[]"},
        {txt("'abc'"), "[]"},
        {txt("{'a': 1}"), "[]"},
        {txt("{\"a\": 1}"), "[]"},
        {txt("  "), "[]"},
        {txt(""), "[]"},
        {txt("[a, b"), "[]"},
        {Value::list({txt("a"), Value::missing(), Value::integer(3)}), "['a', None, 3]"},
        {Value::missing(), "[]"},
        {Value::number(std::nan("")), "[]"},
        {Value::number(4.0), "[]"},
        {Value::boolean(true), "[]"},
    };
    for (const auto& [cell, expected] : cases)
        EXPECT_EQ(literal_of(coerce_list(cell)), expected) << to_literal(cell);
    const std::vector<Value> set = coerce_list(txt("{'a', 'b'}"));
    ASSERT_EQ(set.size(), 2u);
    EXPECT_NE(set[0], set[1]);
}

TEST(TwinFlattening, TrimsSkipsBlanksAndNanAndDropsRepeats) {
    const std::vector<Value> cells = {
        txt(" 01001020100 "),
        Value::list({txt("02"), txt(" 01001020100"), txt("NaN"), Value::missing(), txt(" ")}),
        Value::missing(),
        txt("nan"),
        Value::number(std::nan("")),
        txt("['03', '04']"), // a text cell is taken whole
    };
    EXPECT_EQ(flatten_twins_row(cells),
              (std::vector<std::string>{"01001020100", "02", "['03', '04']"}));
}

// Loads a fixture written from a SELECT and keeps the log lines and the metadata hand-over.
class LoaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ =
            fs::temp_directory_path() /
            ("velmora-loader-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    LoadedCommunityData load(const std::string& select_sql, bool handler_throws = false) {
        const std::string path = (dir_ / "geo.parquet").string();
        testing::write_parquet(path, select_sql);
        return load_community_data(
            path, [this](LogParts parts) { log_.push_back(join_log_parts(parts)); },
            [this, handler_throws](const std::optional<std::string>& json) {
                handed_.push_back(json.value_or("<none>"));
                if (handler_throws) throw std::runtime_error("not JSON");
            });
    }

    static std::vector<std::string> texts(const CommunityTable& t, const char* column) {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < t.row_count(); ++i)
            out.push_back(t.row(i).text(column));
        return out;
    }

    bool logged(const std::string& line) const {
        return std::find(log_.begin(), log_.end(), line) != log_.end();
    }

    fs::path dir_;
    std::vector<std::string> log_;
    std::vector<std::string> handed_;
};

const char* kFips = "SELECT * FROM (VALUES (' 01001020100 ', 'Alabama', NULL, NULL), "
                    "('1001020100', 'Alabama', NULL, NULL), "
                    "('01001020200', 'Alabama', NULL, NULL), ";

TEST_F(LoaderTest, WithoutMetadataRowTypeColumnsStayAndCodesAreUntouched) {
    auto data = load(std::string(kFips) +
                     "('01001020300', 'Alabama', 'other', '{}')) t(TRACTFIPS, STATE, type, "
                     "mitigation_json)");
    EXPECT_TRUE(data.geo_data.has_column("type"));
    EXPECT_TRUE(data.geo_data.has_column("mitigation_json"));
    EXPECT_EQ(
        texts(data.geo_data, "TRACTFIPS"),
        (std::vector<std::string>{" 01001020100 ", "1001020100", "01001020200", "01001020300"}));
    EXPECT_TRUE(handed_.empty());
    EXPECT_FALSE(data.metadata_json);
}

TEST_F(LoaderTest, MetadataRowsAreRemovedAndCodesTrimmedAndFilteredByLength) {
    const std::vector<std::pair<std::string, std::string>> cells = {
        {"'{\"Hail\": {}}'", "{\"Hail\": {}}"}, {"'   '", "<none>"}, {"NULL", "<none>"}};
    for (const auto& [cell, handed] : cells) {
        handed_.clear();
        auto data = load(std::string(kFips) + "(NULL, NULL, 'mitigation_data', " + cell +
                         "), (NULL, NULL, 'mitigation_data', 'second')) t(TRACTFIPS, STATE, type, "
                         "mitigation_json)");
        EXPECT_EQ(handed_, std::vector<std::string>{handed}) << cell;
        EXPECT_FALSE(data.geo_data.has_column("type"));
        EXPECT_FALSE(data.geo_data.has_column("mitigation_json"));
        EXPECT_EQ(texts(data.geo_data, "TRACTFIPS"),
                  (std::vector<std::string>{"01001020100", "01001020200"}))
            << cell;
    }
}

TEST_F(LoaderTest, MetadataFailureIsLoggedAndLeavesTheTableAsItWas) {
    auto data = load(std::string(kFips) +
                         "(NULL, NULL, 'mitigation_data', '{oops')) t(TRACTFIPS, STATE, type, "
                         "mitigation_json)",
                     /*handler_throws=*/true);
    EXPECT_TRUE(logged("Embedded mitigation parse failed: not JSON"));
    EXPECT_TRUE(data.geo_data.has_column("type"));
    EXPECT_EQ(data.metadata_json, "{oops");
    // The metadata row goes with the state filter only, the untrimmed code stays.
    EXPECT_EQ(texts(data.geo_data, "TRACTFIPS").front(), " 01001020100 ");
}

TEST_F(LoaderTest, CodesAreBuiltFromTheIntegerColumnWhenTheTextOneIsAbsent) {
    auto data = load("SELECT * FROM (VALUES (1001020100::BIGINT, 1), (NULL, 2), "
                     "(12345678901::BIGINT, 3)) t(TRACTFIPS_INT, n)");
    EXPECT_EQ(texts(data.geo_data, "TRACTFIPS"),
              (std::vector<std::string>{"01001020100", "", "12345678901"}));
    EXPECT_EQ(data.geo_data.column_names().back(), "ZCTA5CE20");
}

TEST_F(LoaderTest, StateNamesAreDerivedFromCodesAndOnlyAllowedPlacesStay) {
    auto data = load("SELECT * FROM (VALUES ('01001020100', 'AL', 30.0, -86.0), "
                     "('66010950100', 'GU', 13.4, 144.7), ('99000000000', 'XX', 1.0, 1.0), "
                     "('72001956300', 'PR', 18.2, -66.5)) t(TRACTFIPS, STATEABBRV, _lat, _lon)");
    EXPECT_EQ(texts(data.geo_data, "STATE"), (std::vector<std::string>{"Alabama", "Puerto Rico"}));
    EXPECT_EQ(texts(data.geo_data, "STATEABBRV"), (std::vector<std::string>{"AL", "PR"}));
    ASSERT_NE(data.positions.find("66010950100"), nullptr); // kept although Guam is dropped
    EXPECT_EQ(data.positions.size(), 4u);
}

TEST_F(LoaderTest, StateCodesAreDerivedFromNamesComparedExactly) {
    auto data = load("SELECT * FROM (VALUES ('01001020100', 'Puerto Rico'), "
                     "('01001020101', 'puerto rico'), ('01001020102', 'Puerto Rico '), "
                     "('01001020103', NULL), ('01001020104', 'Guam')) t(TRACTFIPS, STATE)");
    EXPECT_EQ(texts(data.geo_data, "STATEABBRV"), std::vector<std::string>{"PR"});
}

TEST_F(LoaderTest, TwinSourceIsChosenInOrder) {
    struct Case {
        std::string select;
        std::string source;
        std::vector<std::string> first_row_twins;
        long long non_empty;
    };
    const std::vector<Case> cases = {
        {"SELECT * FROM (VALUES ('01001020100', ['a', 'b'], ['z']), ('01001020200', [], ['y'])) "
         "t(TRACTFIPS, twin_tracts, twins_topN)",
         "Twins source: PARQUET twin_tracts",
         {"a", "b"},
         1},
        {"SELECT * FROM (VALUES ('01001020100', []::VARCHAR[], ['z']), ('01001020200', NULL, "
         "['y', 'x'])) t(TRACTFIPS, twin_tracts, twins_topN)",
         "Twins source: PARQUET twins_topN",
         {"z"},
         2},
        {"SELECT * FROM (VALUES ('01001020100', []::VARCHAR[], ' c ', ['d', 'NaN', 'c']), "
         "('01001020200', []::VARCHAR[], NULL, NULL)) t(TRACTFIPS, twin_tracts, twin_a, Twin_b)",
         "Twins source: built from twin* columns",
         {"c", "d"},
         1},
        {"SELECT '01001020100' AS TRACTFIPS, 'x' AS other", "Twins source: none (empty)", {}, 0},
    };
    for (const auto& c : cases) {
        log_.clear();
        auto data = load(c.select);
        EXPECT_TRUE(logged(c.source)) << c.source;
        EXPECT_TRUE(logged("twins_topN non-empty rows: " + std::to_string(c.non_empty)))
            << c.source;
        std::vector<std::string> twins;
        const Value first_row_twins = data.geo_data.row(0).get("twins_topN");
        for (const Value& v : first_row_twins.items())
            twins.push_back(to_text(v));
        EXPECT_EQ(twins, c.first_row_twins) << c.source;
    }
}

TEST_F(LoaderTest, TextListCellsAreReadAndScoresMadeNumeric) {
    auto data = load("SELECT * FROM (VALUES ('01001020100', '[\"a\", \"b\"]', '1, 2, 3', "
                     "'[NaN, 1.5]', '12.5', 7::INTEGER), "
                     "('01001020200', 'junk', NULL, '', 'abc', NULL)) "
                     "t(TRACTFIPS, twin_tracts, corr_scores, distances_km, HAIL_EALS, SAIDI)");
    const TractRow first = data.geo_data.row(0), second = data.geo_data.row(1);
    EXPECT_EQ(to_literal(first.get("twin_tracts")), "['a', 'b']");
    EXPECT_EQ(to_literal(first.get("twins_topN")), "['a', 'b']");
    EXPECT_EQ(to_literal(first.get("corr_scores")), "[1, 2, 3]");
    EXPECT_EQ(to_literal(first.get("distances_km")), "[nan, 1.5]");
    EXPECT_EQ(to_literal(second.get("twin_tracts")), "[]");
    EXPECT_EQ(to_literal(second.get("corr_scores")), "[]");
    EXPECT_EQ(first.number("HAIL_EALS"), 12.5);
    EXPECT_TRUE(std::isnan(second.number("HAIL_EALS")));
    EXPECT_TRUE(first.get("SAIDI").is_double());
    EXPECT_EQ(first.number("SAIDI"), 7.0);
}

TEST_F(LoaderTest, PositionMapNeedsBothCoordinatesAndKeepsTheLastPositionOfACode) {
    auto data =
        load("SELECT * FROM (VALUES ('01001020100', 1.0, 2.0), ('01001020200', NULL, 3.0), "
             "('01001020100', 5.0, 6.0), ('01001020300', 7.0, 8.0)) t(TRACTFIPS, _lat, _lon)");
    ASSERT_EQ(data.positions.size(), 2u);
    EXPECT_EQ(data.positions.entries()[0].first, "01001020100");
    EXPECT_EQ(data.positions.find("01001020100")->lat, 5.0);
    EXPECT_EQ(data.positions.find("01001020300")->lon, 8.0);

    auto lat_only = load("SELECT '01001020100' AS TRACTFIPS, 1.0 AS _lat");
    EXPECT_EQ(lat_only.positions.size(), 0u);
}

TEST_F(LoaderTest, MissingAndUnreadableFilesFail) {
    const std::string missing = (dir_ / "none.parquet").string();
    try {
        load_community_data(
            missing, [](LogParts) {}, [](const std::optional<std::string>&) {});
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Missing " + missing + ". Bundle the slim Parquet alongside the .exe.");
    }
    const std::string garbage = (dir_ / "garbage.parquet").string();
    std::ofstream(garbage) << "not a parquet file";
    EXPECT_THROW(load_community_data(
                     garbage, [](LogParts) {}, [](const std::optional<std::string>&) {}),
                 std::runtime_error);
}

// Lookup and formatting over a small table.
class LookupTest : public LoaderTest {
  protected:
    void SetUp() override {
        LoaderTest::SetUp();
        geo_ = load("SELECT * FROM (VALUES "
                    "('01001020100', 'Autauga', 'Alabama', 'AL', 1), "
                    "('01001020100', 'Second', 'Alabama', 'AL', 2), "
                    "('06001400100', 'Alameda', 'California', '', 3), "
                    "('', 'Baldwin', 'Alabama', 'AL', 4)) t(TRACTFIPS, COUNTY, STATE, "
                    "STATEABBRV, n)")
                   .geo_data;
        lookup_ = TractLookup(geo_);
    }
    CommunityTable geo_;
    TractLookup lookup_;
};

TEST_F(LookupTest, RowsAreFoundInTheCurrentTableFirstThenInTheFullTable) {
    EXPECT_EQ(lookup_.row_for_fips(txt("01001020100"))->number("n"), 1.0);
    for (const char* absent : {" 01001020100", "1001020100", "01001020100 "})
        EXPECT_FALSE(lookup_.row_for_fips(txt(absent))) << absent;
    EXPECT_TRUE(lookup_.row_for_fips(txt(fips11(txt("1001020100")).c_str())));

    // The current table holds the second row of the repeated code, not the California tract.
    lookup_.set_current(geo_.select_rows({1}));
    EXPECT_EQ(lookup_.row_for_fips(txt("01001020100"))->number("n"), 2.0);
    EXPECT_EQ(lookup_.row_for_fips(txt("06001400100"))->number("n"), 3.0);
    lookup_.set_current(std::nullopt);
    EXPECT_EQ(lookup_.row_for_fips(txt("01001020100"))->number("n"), 1.0);
}

TEST_F(LookupTest, TwinLabelsAndTitles) {
    EXPECT_EQ(format_twin_label(txt("01001020100"), lookup_), "01001020100, Autauga, AL");
    EXPECT_EQ(format_twin_label(txt("06001400100"), lookup_), "06001400100, Alameda, California");
    EXPECT_EQ(format_twin_label(txt("99999999999"), lookup_), "99999999999");

    EXPECT_EQ(format_selected_community_title(geo_.row(0)),
              "Hazard and Mitigations Table \u2014 Autauga, Alabama (Tract 01001020100)");
    EXPECT_EQ(format_selected_community_title(geo_.row(3)),
              "Hazard and Mitigations Table \u2014 Baldwin, Alabama");
    auto bare = load("SELECT ' 01001020100 ' AS TRACTFIPS, '' AS COUNTY").geo_data;
    EXPECT_EQ(format_selected_community_title(bare.row(0)),
              "Hazard and Mitigations Table \u2014 Tract 01001020100");
    auto empty = load("SELECT '' AS TRACTFIPS, ' ' AS COUNTY").geo_data;
    EXPECT_EQ(format_selected_community_title(empty.row(0)), "Hazard and Mitigations Table");
}

TEST(Formatters, Fips11) {
    const std::vector<std::pair<Value, std::string>> cases = {
        {txt("1001020100"), "01001020100"},
        {txt("abc"), "00000000000"},
        {txt("06-001-400100"), "06001400100"},
        {txt("123456789012"), "123456789012"},
        {Value::number(1001020100.0), "10010201000"},
        {Value::integer(1001020100), "01001020100"},
        {txt("\xd9\xa1\xd9\xa2"), "000000000\xd9\xa1\xd9\xa2"}, // Arabic-Indic digits are digits
    };
    for (const auto& [v, expected] : cases)
        EXPECT_EQ(fips11(v), expected) << to_text(v);
}

TEST(Formatters, Fmt2RoundsFromTheExactBinaryValue) {
    const std::vector<std::pair<Value, std::string>> cases = {
        {Value::number(3.14159), "3.14"},
        {Value::number(2.675), "2.67"},
        {Value::number(1.005), "1.00"},
        {Value::number(-0.001), "-0.00"},
        {Value::number(1234567.891), "1234567.89"},
        {Value::number(0.125), "0.12"},
        {Value::integer(7), "7.00"},
        {txt(" 2.5 "), "2.50"},
        {Value::missing(), ""},
        {Value::number(std::numeric_limits<double>::infinity()), ""},
        {Value::number(std::nan("")), ""},
        {txt("abc"), ""},
        {Value::list({Value::integer(1)}), ""},
    };
    for (const auto& [v, expected] : cases)
        EXPECT_EQ(fmt2(v), expected) << to_literal(v);
}

TEST(Formatters, ZipLists) {
    const std::vector<std::pair<Value, std::string>> cases = {
        {Value::list({Value::integer(1234), txt("01234"), txt("98765")}), "01234, 98765"},
        {txt("12345, 6789"), "06789, 12345"},
        {txt("01234 56789"), "01234, 56789"},
        {txt("12345"), "12345"},
        {txt("['02134', '2134', None]"), "02134"},
        {Value::list({}), ""},
        {Value::list({txt("123456"), txt("23456")}), "123456, 23456"},
        {Value::list({Value::number(2345.0)}), "23450"},
        {Value::list({Value::missing(), txt("n/a")}), ""},
        {Value::missing(), ""},
        {Value::number(std::nan("")), ""},
        {txt(",, 1 ,2"), "00001, 00002"},
    };
    for (const auto& [v, expected] : cases)
        EXPECT_EQ(format_zip_list(v), expected) << to_literal(v);
}

} // namespace
} // namespace velmora
