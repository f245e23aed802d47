// The value model, Unicode text, the JSON reader, reading and loading the tract file, and tract
// lookup and formatting.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "community/community_loader.h"
#include "community/json_reader.h"
#include "community/log_line.h"
#include "community/number_text.h"
#include "community/parquet_footer.h"
#include "community/parquet_reader.h"
#include "community/reference_tables.h"
#include "community/regular_file.h"
#include "community/text.h"
#include "community/tract_lookup.h"
#include "community/value_ranges.h"
#include "tests/log_recorder.h"
#include "tests/parquet_fixture.h"
#include "tests/table_fixture.h"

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

TEST(ValueModel, SetsAndMapsDropRepeatsOfEqualValues) {
    // A whole number and an equal double are one value, as are 0.0 and -0.0.
    EXPECT_EQ(to_literal(Value::set({Value::integer(1), Value::number(1.0), Value::number(-0.0),
                                     Value::integer(0), txt("1"), Value::tuple({txt("a")}),
                                     Value::tuple({txt("a")})})),
              "{1, -0.0, '1', ('a',)}");
    EXPECT_EQ(to_literal(Value::map({{txt("a"), Value::integer(1)},
                                     {txt("b"), Value::integer(2)},
                                     {Value::number(3.0), txt("x")},
                                     {txt("a"), Value::integer(3)},
                                     {Value::integer(3), txt("y")}})),
              "{'a': 3, 'b': 2, 3.0: 'y'}");
    // Large inputs keep the first of each value, in order.
    std::vector<Value> items;
    for (int i = 0; i < 200000; ++i)
        items.push_back(Value::integer(i % 1000));
    const Value set = Value::set(std::move(items));
    ASSERT_EQ(set.items().size(), 1000u);
    EXPECT_EQ(set.items()[999].as_int(), 999);
}

TEST(UnicodeText, WhiteSpaceIsTheSetPythonStrips) {
    for (const char32_t c :
         {0x09, 0x0A,   0x0B,   0x0C,   0x0D,   0x1C,   0x1D,   0x1E,   0x1F,   0x20,  0x85,
          0xA0, 0x1680, 0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000})
        EXPECT_TRUE(is_white_space(c)) << std::hex << std::uint32_t(c);
    for (const char32_t c : {0x00, 0x08, 0x21, 0x200B, 0x180E, 0xFEFF, 0x2060, 0xFFFD})
        EXPECT_FALSE(is_white_space(c)) << std::hex << std::uint32_t(c);

    const std::vector<std::pair<std::string, std::string>> trims = {
        {" \t01001020100\r\n", "01001020100"},
        {"\xc2\xa0"
         "Autauga\xe3\x80\x80",
         "Autauga"},                            // no-break, ideographic
        {"\xe2\x80\xa8x y\xe2\x80\xa9", "x y"}, // line, paragraph separators
        {"\xe2\x80\x8bx", "\xe2\x80\x8bx"},     // a zero-width space is no space
        {"\xc2\xa0\xe2\x80\x83", ""},
        {"\xffx\xc2", "\xffx\xc2"}, // stray bytes are kept as they are
    };
    for (const auto& [text, trimmed] : trims) {
        EXPECT_EQ(trim(text), trimmed) << text;
        EXPECT_EQ(is_blank(text), trimmed.empty()) << text;
    }
}

TEST(UnicodeText, LengthsCountCharactersAndBadBytesBecomeReplacementCharacters) {
    EXPECT_EQ(character_count("01001020100"), 11u);
    EXPECT_EQ(character_count("0100102010\xc3\xa9"), 11u);
    EXPECT_EQ(character_count("\xf0\x9f\x98\x80\xff"), 2u);
    EXPECT_EQ(zero_pad_left("\xc3\xa9", 3), "00\xc3\xa9");
    EXPECT_EQ(valid_utf8("a\xff"
                         "b\xed\xa0\x80"
                         "c\xc3"),
              "a\xef\xbf\xbd"
              "b\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"
              "c\xef\xbf\xbd");
    EXPECT_TRUE(is_valid_utf8("caf\xc3\xa9 \xef\xbf\xbd"));
    EXPECT_FALSE(is_valid_utf8("caf\xe9"));
}

TEST(UnicodeText, AsciiLowerFoldsOnlyTheAsciiCapitals) {
    EXPECT_EQ(ascii_lower("TWIN_1 Twin NaN"), "twin_1 twin nan");
    // Other letters keep their bytes: no Turkish dotless i, no folding of non-ASCII capitals.
    EXPECT_EQ(ascii_lower("\xc4\xb0I\xc3\x84"), "\xc4\xb0i\xc3\x84");
    EXPECT_EQ(ascii_lower(std::string("A\0B\xff", 4)), std::string("a\0b\xff", 4));
}

TEST(UnicodeText, BidiIsolationEndsWhatAValueOpens) {
    // FSI ... PDI around the value; LRE RLE LRO RLO PDF and LRI RLI FSI PDI inside it.
    const std::string fsi = "\u2068", pdi = "\u2069", pdf = "\u202C";
    const std::string rle = "\u202B", rlo = "\u202E", rli = "\u2067";
    const std::vector<std::pair<std::string, std::string>> cases = {
        // Left-to-right text, accents, digits, marks and stray bytes stay as they are.
        {"Autauga", "Autauga"},
        {"Bayam\xc3\xb3n \xe2\x80\x8e 01001 \xff", "Bayam\xc3\xb3n \xe2\x80\x8e 01001 \xff"},
        {"", ""},
        // Right-to-left letters and Arabic-Indic digits are isolated as they are.
        {"\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", fsi + "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d" + pdi},
        {"\xd9\xa1\xd9\xa2", fsi + "\xd9\xa1\xd9\xa2" + pdi},
        // What the value leaves open is closed, innermost first, before the isolate ends.
        {rlo + "Autauga", fsi + rlo + "Autauga" + pdf + pdi},
        {"a" + rle + "b" + rli + "c", fsi + "a" + rle + "b" + rli + "c" + pdi + pdf + pdi},
        {rlo + "x" + pdf + rli + "y" + pdi + "z",
         fsi + rlo + "x" + pdf + rli + "y" + pdi + "z" + pdi},
        // A PDI ends the embeddings opened inside its isolate; a PDF cannot end an isolate.
        {rli + rlo + "x" + pdi + "y", fsi + rli + rlo + "x" + pdi + "y" + pdi},
        {rli + "x" + pdf + "y", fsi + rli + "x" + "y" + pdi + pdi},
        // Closers without an opener of the value's own would end the isolate around it (or an
        // embedding of the surrounding text): they are dropped.
        {"x" + pdi + rlo + "y", fsi + "x" + rlo + "y" + pdf + pdi},
        {pdf + pdf + "x", fsi + "x" + pdi},
        // A paragraph separator would end the isolate: it becomes a line separator.
        {"x\u2029\xd7\x90", fsi + "x\u2028\xd7\x90" + pdi},
    };
    for (const auto& [value, shown] : cases)
        EXPECT_EQ(bidi_isolated(value), shown) << value;

    // Deep nesting closes every level.
    std::string deep;
    for (int i = 0; i < 300; ++i)
        deep += rli + rle;
    std::string closed = fsi + deep;
    for (int i = 0; i < 300; ++i)
        closed += pdf + pdi;
    EXPECT_EQ(bidi_isolated(deep), closed + pdi);
}

TEST(LogLines, LongValuesAreCutAtACharacterBoundaryWithTheCountCut) {
    const std::string kept(kMaxLoggedCharacters, 'x');
    const std::string e_acute = "\xc3\xa9";
    std::string long_accented;
    for (std::size_t i = 0; i < kMaxLoggedCharacters + 12345; ++i)
        long_accented += e_acute;
    std::string cut_accented;
    for (std::size_t i = 0; i < kMaxLoggedCharacters; ++i)
        cut_accented += e_acute;

    EXPECT_EQ(join_log_parts({"Subsystem:", kept, 3}), "Subsystem: " + kept + " 3");
    EXPECT_EQ(join_log_parts({"Subsystem:", kept + "yz"}),
              "Subsystem: " + kept + " \u2026 (2 more characters)");
    EXPECT_EQ(join_log_parts({long_accented, "end"}),
              cut_accented + " \u2026 (12345 more characters) end");
    // Bytes that are no character count as one each and are never split from a sequence.
    EXPECT_EQ(join_log_parts({kept.substr(1) + e_acute + "\xff"}),
              kept.substr(1) + e_acute + " \u2026 (1 more character)");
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

// JSON as the readers of data tools take it: numbers beyond the double range are infinities,
// escapes of lone surrogates and bytes that are not UTF-8 become U+FFFD.
TEST(JsonReader, ReadsWhatDataToolsReadersTake) {
    const std::string ones(310, '1');
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[1e400, -1e400, 1E+999, 1e-400, 0e400]", "[inf, -inf, inf, 0.0, 0.0]"},
        {"[" + ones + ", -" + ones + "]", "[inf, -inf]"},
        // Numbers the double range holds although the JSON library refuses them.
        {"[1" + std::string(308, '0') + ", " + ones.substr(1) + "]",
         "[1e+308, 1.1111111111111112e+308]"},
        {"[9223372036854775807, 9223372036854775808, 18446744073709551616, "
         "-9223372036854775809]",
         "[9223372036854775807, 9.223372036854776e+18, 1.8446744073709552e+19, "
         "-9.223372036854776e+18]"},
        {R"(["1e400", "\\ud800"])", R"(['1e400', '\\ud800'])"},
        {R"(["\ud800", "a\udc00b", "\ud83d\ude00", "\ude00\ud83d", "\ud800\u0041"])",
         "['\xef\xbf\xbd', 'a\xef\xbf\xbd"
         "b', '\xf0\x9f\x98\x80', "
         "'\xef\xbf\xbd\xef\xbf\xbd', '\xef\xbf\xbd"
         "A']"},
        {"{\"caf\xe9\": \"\xff\"}", "{'caf\xef\xbf\xbd': '\xef\xbf\xbd'}"},
    };
    for (const auto& [text, expected] : cases) {
        const JsonResult r = read_json(text);
        ASSERT_TRUE(r.ok()) << text << ": " << r.error;
        EXPECT_EQ(to_literal(r.value), expected) << text;
    }
    // Offsets in errors count in the text as given.
    EXPECT_EQ(read_json("[1e400, x]").error, "Invalid value. (at offset 8)");
    EXPECT_FALSE(read_json(std::string("{\"a\": 1}\0x", 10)).ok());
    EXPECT_FALSE(read_json("[1e400").ok());
}

// Fractions read as the nearest double, also where the JSON library's own conversion fails: a
// zero with a large exponent came out as a huge number of either sign.
TEST(JsonReader, ReadsEveryFractionAsTheNearestDouble) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"0E40", "0.0"},
        {"-0e91", "-0.0"},
        {"[0e62]", "[0.0]"},
        {"[0.000e25, 0.0E+23, -0.0e-30]", "[0.0, 0.0, -0.0]"},
        {"30e45", "3e+46"},
        {"[0.1, 2.5, -1.5e-3, 1e22, 1e23]", "[0.1, 2.5, -0.0015, 1e+22, 1e+23]"},
        {"9007199254740993.0", "9007199254740992.0"}, // halfway: to even
        {"[2.2250738585072011e-308, 4.9e-324, 1.7976931348623157e308]",
         "[2.225073858507201e-308, 5e-324, 1.7976931348623157e+308]"},
        {"{\"a\": 0E40, \"b\": [-0e91]}", "{'a': 0.0, 'b': [-0.0]}"},
    };
    for (const auto& [text, expected] : cases) {
        const JsonResult r = read_json(text);
        ASSERT_TRUE(r.ok()) << text << ": " << r.error;
        EXPECT_EQ(to_literal(r.value), expected) << text;
    }
    EXPECT_FALSE(read_json("0E40E1E").ok());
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
        {txt("\xc2\xa0[1, 2]\xe2\x80\xa9"), "[1, 2]"},
        {txt("\xe3\x80\x80"), "[]"},
        {txt("[18446744073709551616, 1]"), "[1.8446744073709552e+19, 1]"},
        {txt("(18446744073709551616, 'a')"), "[1.8446744073709552e+19, 'a']"},
        {txt("5"), "[]"},
        {txt("'abc'"), "[]"},
        {txt("{'a': 1}"), "[]"},
        {txt("{\"a\": 1}"), "[]"},
        {txt("  "), "[]"},
        {txt(""), "[]"},
        {txt("[a, b"), "[]"},
        // Found by fuzzing: a zero with a large exponent read as a huge number.
        {txt("[0E40, -0e91, 30e45]"), "[0.0, -0.0, 3e+46]"},
        {txt("0E40E1E"), "[]"},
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
        Value::list({txt("02"),
                     txt("\xc2\xa0"
                         "01001020100"),
                     txt("NaN"), Value::missing(), txt("\xe3\x80\x80")}),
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
        return load_file(path, handler_throws);
    }

    LoadedCommunityData load_file(const std::string& path, bool handler_throws = false) {
        return load_community_data(path, log_.fn(),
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

    fs::path dir_;
    testing::LogRecorder log_;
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
    // A binary cell (bytes without the string annotation, as some writers store texts) is a text.
    const std::vector<std::pair<std::string, std::string>> cells = {
        {"'{\"Hail\": {}}'", "{\"Hail\": {}}"},       {"'   '", "<none>"},
        {"'\xc2\xa0\xe2\x80\xa8'", "<none>"},         {"NULL", "<none>"},
        {"'{\"Hail\": {}}'::BLOB", "{\"Hail\": {}}"},
    };
    for (const auto& [cell, handed] : cells) {
        handed_.clear();
        auto data = load(std::string(kFips) + "(NULL, NULL, 'mitigation_data', " + cell +
                         "), (NULL, NULL, 'mitigation_data', NULL)) t(TRACTFIPS, STATE, type, "
                         "mitigation_json)");
        EXPECT_EQ(handed_, std::vector<std::string>{handed}) << cell;
        EXPECT_FALSE(data.geo_data.has_column("type"));
        EXPECT_FALSE(data.geo_data.has_column("mitigation_json"));
        EXPECT_EQ(texts(data.geo_data, "TRACTFIPS"),
                  (std::vector<std::string>{"01001020100", "01001020200"}))
            << cell;
    }
}

// Codes are trimmed of Unicode white space and must be 11 characters long, not 11 bytes.
TEST_F(LoaderTest, CodeLengthCountsCharactersAfterTrimmingUnicodeWhiteSpace) {
    auto data = load("SELECT * FROM (VALUES ('\xc2\xa0"
                     "01001020100\xe3\x80\x80', NULL), "
                     "('\xe2\x80\xa8"
                     "01001020200\xe2\x80\x8b', NULL), "
                     "('0100102030\xc3\xa9', NULL), ('01001020400\xc3\xa9', NULL), "
                     "(NULL, 'mitigation_data')) t(TRACTFIPS, type), "
                     "(SELECT '{}' AS mitigation_json)");
    EXPECT_EQ(texts(data.geo_data, "TRACTFIPS"),
              (std::vector<std::string>{"01001020100", "0100102030\xc3\xa9"}));
}

TEST_F(LoaderTest, MetadataFailureIsLoggedAndLeavesTheTableAsItWas) {
    auto data = load(std::string(kFips) +
                         "(NULL, NULL, 'mitigation_data', '{oops')) t(TRACTFIPS, STATE, type, "
                         "mitigation_json)",
                     /*handler_throws=*/true);
    EXPECT_TRUE(log_.has("Embedded mitigation parse failed: not JSON"));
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
        log_.lines.clear();
        auto data = load(c.select);
        EXPECT_TRUE(log_.has(c.source)) << c.source;
        EXPECT_TRUE(log_.has("twins_topN non-empty rows: " + std::to_string(c.non_empty)))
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
    // Read as the tuple 1, 2, 3; correlations above 1 are then out of range.
    EXPECT_EQ(to_literal(first.get("corr_scores")), "[1, None, None]");
    EXPECT_EQ(to_literal(first.get("distances_km")), "[nan, 1.5]");
    EXPECT_EQ(to_literal(second.get("twin_tracts")), "[]");
    EXPECT_EQ(to_literal(second.get("corr_scores")), "[]");
    EXPECT_EQ(first.number("HAIL_EALS"), 12.5);
    EXPECT_TRUE(std::isnan(second.number("HAIL_EALS")));
    EXPECT_TRUE(first.get("SAIDI").is_double());
    EXPECT_EQ(first.number("SAIDI"), 7.0);
}

TEST_F(LoaderTest, TractPositionsNeedBothCoordinatesAndKeepsTheLastPositionOfACode) {
    auto data =
        load("SELECT * FROM (VALUES ('01001020100', 1.0, 2.0), ('01001020200', NULL, 3.0), "
             "('01001020100', 5.0, 6.0), ('01001020300', 7.0, 8.0)) t(TRACTFIPS, _lat, _lon)");
    ASSERT_EQ(data.positions.size(), 2u);
    EXPECT_EQ(data.positions.fips(0), "01001020100");
    EXPECT_EQ(data.positions.find("01001020100")->lat, 5.0);
    EXPECT_EQ(data.positions.find("01001020300")->lon, 8.0);

    auto lat_only = load("SELECT '01001020100' AS TRACTFIPS, 1.0 AS _lat");
    EXPECT_EQ(lat_only.positions.size(), 0u);
}

TEST_F(LoaderTest, MissingUnreadableAndNonRegularFilesFailWithoutBlocking) {
    struct Case {
        std::string name;
        std::function<void(const std::string& path)> make;
        std::string message; // "{path}" stands for the path
    };
    const std::vector<Case> cases = {
        {"missing", [](const std::string&) {},
         "Missing {path}. Bundle the slim Parquet alongside the .exe."},
        {"dangling link", [](const std::string& path) { fs::create_symlink(path + ".gone", path); },
         "Missing {path}. Bundle the slim Parquet alongside the .exe."},
        {"not Parquet", [](const std::string& path) { std::ofstream(path) << "not parquet"; },
         "Cannot read {path} as Parquet: "},
        {"empty", [](const std::string& path) { std::ofstream{path}; },
         "Cannot read {path} as Parquet: "},
        {"cut short",
         [](const std::string& path) {
             testing::write_parquet(path, "SELECT 'tract ' || i AS name FROM range(5000) t(i)");
             fs::resize_file(path, fs::file_size(path) / 2);
         },
         "Cannot read {path} as Parquet: "},
        // The footer length read from the end points far outside the file.
        {"Parquet marks around nothing",
         [](const std::string& path) {
             std::ofstream(path) << "PAR1 nothing here \xff\xff\xffPAR1";
         },
         "Cannot read {path} as Parquet: "},
        // DuckDB would read every Parquet file inside a folder.
        {"a folder",
         [](const std::string& path) {
             fs::create_directory(path);
             testing::write_parquet(path + "/inside.parquet", "SELECT 1 AS n");
         },
         "Cannot read {path}: it is not a regular file"},
        // Opening a FIFO without a writer would wait for ever.
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
         "Cannot read {path}: it is not a regular file"},
    };
    for (const Case& c : cases) {
        const std::string path = (dir_ / "geo.parquet").string();
        fs::remove_all(path);
        c.make(path);
        std::string expected = c.message;
        expected.replace(expected.find("{path}"), 6, path);
        try {
            load_file(path);
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, expected.size()), expected)
                << c.name << ": " << e.what();
        }
    }
}

// The data path names one file: pattern characters and key=value folders in it change nothing,
// also when a folder beside it matches the pattern.
TEST_F(LoaderTest, PathIsAFileNeverAPattern) {
    const std::vector<std::pair<std::string, std::string>> folders = {
        {"app[1]", "app1"}, {"a*", "ab"},      {"a?c", "abc"},
        {"{x,y}", "x"},     {"year=2020", ""}, {"k=v/[x]=*", "k=v/x=1"},
    };
    for (const auto& [folder, decoy] : folders) {
        const fs::path path = dir_ / folder / "geo.parquet";
        fs::create_directories(path.parent_path());
        testing::write_parquet(path.string(), "SELECT 'this file' AS which");
        if (!decoy.empty()) {
            fs::create_directories(dir_ / decoy);
            testing::write_parquet((dir_ / decoy / "geo.parquet").string(),
                                   "SELECT 'the other file' AS which, 1 AS extra");
        }
        const CommunityTable table = load_file(path.string()).geo_data;
        EXPECT_EQ(table.column_names(),
                  (std::vector<std::string>{"which", "twins_topN", "ZCTA5CE20"}))
            << folder;
        EXPECT_EQ(texts(table, "which"), std::vector<std::string>{"this file"}) << folder;
    }
}

// Edits a fixture's bytes where DuckDB would not write what a test needs (equal column names,
// ill-formed UTF-8 in a text): every occurrence of `from` becomes `to`, of the same length, in
// the pages and the footer alike (a value inside the pages only when they are uncompressed).
void replace_bytes_in_file(const std::string& path, const std::string& from,
                           const std::string& to) {
    std::string bytes = read_whole_file(path);
    ASSERT_EQ(from.size(), to.size());
    ASSERT_NE(bytes.find(from), std::string::npos);
    for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at))
        bytes.replace(at, to.size(), to);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST_F(LoaderTest, ColumnNamesDifferingInCaseStayApartAndEqualNamesAreRefused) {
    const std::string path = (dir_ / "geo.parquet").string();
    testing::write_parquet(path, "SELECT '01001020100' AS TRACTFIPS, 'a' AS Twin_case, "
                                 "'b' AS TWIN_CASX");
    replace_bytes_in_file(path, "TWIN_CASX", "TWIN_CASE");
    const CommunityTable table = load_file(path).geo_data;
    EXPECT_EQ(table.column_names(), (std::vector<std::string>{"TRACTFIPS", "Twin_case", "TWIN_CASE",
                                                              "twins_topN", "ZCTA5CE20"}));
    EXPECT_EQ(to_literal(table.row(0).get("twins_topN")), "['a', 'b']");

    testing::write_parquet(path, "SELECT 1 AS twin_q, 2 AS twin_z");
    replace_bytes_in_file(path, "twin_z", "twin_q");
    try {
        load_file(path);
        ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("two columns are named \"twin_q\""), std::string::npos)
            << e.what();
    }
}

// Every column type the loader meets, with missing values, in `rows` rows.
std::string every_column_type_select(int rows) {
    return R"(
        SELECT i AS n,
          CASE WHEN i % 5 <> 1 THEN i % 2 = 0 END AS flag,
          CASE WHEN i % 5 <> 1 THEN (i % 100)::TINYINT END AS tiny,
          CASE WHEN i % 5 <> 1 THEN (-(i % 30000))::SMALLINT END AS small,
          CASE WHEN i % 5 <> 1 THEN (i * 1000)::INTEGER END AS whole,
          CASE WHEN i % 5 <> 1 THEN i * 10000000000 END AS big,
          CASE WHEN i % 5 <> 1 THEN (4294967295 - i)::UINTEGER END AS unsigned32,
          CASE WHEN i % 5 <> 1 THEN (18446744073709551615 - i)::UBIGINT END AS unsigned64,
          CASE WHEN i % 5 <> 1 THEN (i + 0.5)::FLOAT END AS single,
          CASE WHEN i % 5 <> 1 THEN i / 4 END AS double,
          CASE WHEN i % 5 <> 1 THEN (i + 0.125)::DECIMAL(12, 3) END AS decimal,
          CASE WHEN i % 5 <> 1 THEN 'tract ' || i || ' é' END AS text,
          CASE WHEN i % 5 <> 1 THEN ('{"a": ' || i || '}')::BLOB END AS bytes,
          CASE WHEN i % 5 <> 1 THEN DATE '2020-01-01' + (i % 28)::INTEGER END AS day,
          CASE WHEN i % 5 <> 1 THEN TIMESTAMP '2020-01-01 10:00:00' END AS stamp,
          CASE WHEN i % 5 <> 1 THEN ['a' || i, NULL, 'b'] END AS texts,
          CASE WHEN i % 5 <> 1 THEN [[i::INTEGER], [], NULL] END AS nested,
          CASE WHEN i % 5 <> 1 THEN [DATE '2020-01-01'] END AS days,
          CASE WHEN i % 5 <> 1 THEN [1.25::DECIMAL(5, 2)] END AS decimals,
          CASE WHEN i % 5 <> 1 THEN {'a': i::INTEGER, 'b': ['x']} END AS record,
          CASE WHEN i % 5 <> 1 THEN MAP {'k': i::INTEGER} END AS dict,
          [i, i + 1]::INTEGER[2] AS pair,
          CASE WHEN i % 5 <> 1 THEN [i / 4096] END AS corr_scores,
          CASE WHEN i % 5 <> 1 THEN '[18446744073709551616, "01001020100"]' END AS distances_km
        FROM range()" +
           std::to_string(rows) + ") t(i)";
}

// Every column type over more rows than one batch of the reader (2,048) holds; each case names a
// column, a row and the cell's literal form.
TEST_F(LoaderTest, EveryColumnTypeKeepsItsValuesAcrossBatches) {
    auto data = load(every_column_type_select(3000));
    const CommunityTable& table = data.geo_data;
    ASSERT_EQ(table.row_count(), 3000u);
    struct Case {
        const char* column;
        std::size_t row;
        std::string literal;
    };
    const std::vector<Case> cases = {
        {"n", 2999, "2999"},
        {"flag", 2048, "True"},
        {"flag", 2049, "False"},
        {"flag", 2051, "None"}, // a missing truth value is not False
        {"tiny", 2048, "48"},
        {"small", 2048, "-2048"},
        {"whole", 2999, "2999000"},
        {"whole", 1, "None"},
        {"big", 2048, "20480000000000"},
        {"unsigned32", 2048, "4294965247"},
        {"unsigned64", 2048, "1.844674407370955e+19"},
        {"unsigned64", 1, "None"},
        {"single", 2048, "2048.5"},
        {"single", 1, "nan"},
        {"double", 2049, "512.25"},
        {"decimal", 2048, "2048.125"},
        {"decimal", 2051, "nan"},
        {"text", 2048, "'tract 2048 \xc3\xa9'"},
        {"text", 1, "None"},
        {"bytes", 2048, "'{\"a\": 2048}'"},
        {"bytes", 1, "None"},
        {"day", 2048, "'2020-01-05'"},
        {"stamp", 2048, "'2020-01-01 10:00:00'"},
        {"texts", 2048, "['a2048', None, 'b']"},
        {"texts", 1, "None"},
        {"nested", 2048, "[[2048], [], None]"},
        {"days", 2048, "['2020-01-01']"},
        {"decimals", 2999, "[1.25]"},
        {"record", 2048, "{'a': 2048, 'b': ['x']}"},
        {"record", 1, "None"},
        {"dict", 2048, "{'k': 2048}"},
        {"pair", 2999, "[2999, 3000]"},
        {"corr_scores", 2048, "[0.5]"},
        {"corr_scores", 2051, "[]"}, // a missing list cell is an empty list
        {"distances_km", 2048, "[1.8446744073709552e+19, '01001020100']"},
        {"distances_km", 1, "[]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(to_literal(table.row(c.row).get(c.column)), c.literal)
            << c.column << " row " << c.row;
}

// Reading splits the conversion of columns among threads: whichever way the work is split, the
// table is the same, also over many batches (more than the reader holds at once).
// Rows that meet every step after the read in several ranges of rows: metadata rows among the
// tracts, codes to trim and codes of 10 characters, codes repeated far apart, rows without a
// usable coordinate, out-of-range scores and list elements, empty twin lists, state names derived
// from codes and states that are not kept.
std::string loading_steps_select(int rows) {
    return R"(
        SELECT
          CASE WHEN i % 9001 = 7 THEN NULL
               WHEN i % 13 = 5 THEN lpad(i::VARCHAR, 10, '0')
               WHEN i % 7 = 3 THEN ' ' || lpad((i % 20011)::VARCHAR, 11, '0') || ' '
               ELSE lpad((i % 20011)::VARCHAR, 11, '0') END AS TRACTFIPS,
          CASE WHEN i % 11 = 0 THEN 'GU' WHEN i % 17 = 0 THEN 'XX' ELSE 'AL' END AS STATEABBRV,
          CASE WHEN i % 19 = 0 THEN NULL ELSE 30 + (i % 1000) / 100 END AS _lat,
          CASE WHEN i % 23 = 0 THEN 500.0 ELSE -86 - (i % 997) / 100 END AS _lon,
          CASE WHEN i % 29 = 0 THEN 150.0 ELSE (i % 100)::DOUBLE END AS HAIL_EALS,
          (i % 50)::VARCHAR AS SAIDI,
          CASE WHEN i % 3 = 0 THEN [] ELSE [lpad(((i + 1) % 20011)::VARCHAR, 11, '0')] END
            AS twin_tracts,
          CASE WHEN i % 31 = 0 THEN [0.5, 2.5] ELSE [0.5] END AS corr_scores,
          CASE WHEN i % 37 = 0 THEN [-1.0] ELSE [3.0] END AS distances_km,
          CASE WHEN i IN (5, 30001) THEN 'mitigation_data' END AS type,
          CASE WHEN i IN (5, 30001) THEN '{}' END AS mitigation_json
        FROM range()" +
           std::to_string(rows) + ") t(i)";
}

// The conversion of the read and the steps after it split their work over threads: the table,
// the positions in their order and the log are the same whatever the number of threads (the
// steps after the read split 200,000 rows into up to three ranges).
TEST_F(LoaderTest, EveryColumnTypeReadsTheSameWhateverTheThreads) {
    const std::string path = (dir_ / "geo.parquet").string();
    testing::write_parquet(path, every_column_type_select(40000));
    const std::optional<RegularFile> file = RegularFile::open(path);
    ASSERT_TRUE(file);
    auto cells = [&](unsigned threads) {
        const CommunityTable table = read_parquet_file(*file, threads).table;
        std::vector<std::string> out = table.column_names();
        for (const std::string& name : table.column_names())
            for (std::size_t r = 0; r < table.row_count(); ++r)
                out.push_back(to_literal(table.row(r).get(name)));
        return out;
    };
    const std::vector<std::string> on_reading_thread = cells(0);
    ASSERT_EQ(on_reading_thread.size(), 24u + 24u * 40000u);
    for (unsigned threads : {1u, 2u, 5u})
        EXPECT_TRUE(cells(threads) == on_reading_thread) << threads << " threads";

    const std::string steps_path = (dir_ / "steps.parquet").string();
    testing::write_parquet(steps_path, loading_steps_select(200000));
    auto loaded = [&](unsigned threads) {
        log_.lines.clear();
        const LoadedCommunityData data = load_community_data(
            steps_path, log_.fn(), [](const auto&) {}, threads);
        std::vector<std::string> out = log_.lines;
        const CommunityTable& table = data.geo_data;
        out.insert(out.end(), table.column_names().begin(), table.column_names().end());
        for (const std::string& name : table.column_names())
            for (std::size_t r = 0; r < table.row_count(); ++r)
                out.push_back(std::to_string(table.storage_row(r)) + " " +
                              to_literal(table.row(r).get(name)));
        for (std::size_t i = 0; i < data.positions.size(); ++i)
            out.push_back(std::string(data.positions.fips(i)) + " " +
                          double_text(data.positions.position(i).lat) + " " +
                          double_text(data.positions.position(i).lon));
        return std::pair(out, data);
    };
    const auto [on_one_thread, one] = loaded(1);
    // The fixture reaches every step: rows and codes dropped, values set missing, positions kept.
    EXPECT_LT(one.geo_data.row_count(), 200000u * 9 / 10);
    EXPECT_GT(one.geo_data.row_count(), 200000u / 2);
    EXPECT_GT(one.positions.size(), 15000u);
    EXPECT_LE(one.positions.size(), 20011u);
    EXPECT_NE(std::find_if(on_one_thread.begin(), on_one_thread.end(),
                           [](const std::string& line) {
                               return line.find("values out of range set missing") !=
                                      std::string::npos;
                           }),
              on_one_thread.end());
    for (unsigned threads : {2u, 3u}) {
        const auto [on_threads, data] = loaded(threads);
        EXPECT_TRUE(on_threads == on_one_thread) << threads << " threads";
        // Lookups find each listed code at its listed position.
        for (std::size_t i = 0; i < data.positions.size(); i += 97) {
            const LatLon* found = data.positions.find(data.positions.fips(i));
            ASSERT_NE(found, nullptr) << data.positions.fips(i);
            EXPECT_EQ(found->lat, data.positions.position(i).lat) << data.positions.fips(i);
        }
    }
}

// DuckDB refuses a whole file over one ill-formed UTF-8 sequence in a text column; other readers
// of such files replace it. Each sequence becomes U+FFFD and each column is named once in the
// log with its count. The bad cells come after the reader's first batch.
TEST_F(LoaderTest, InvalidUtf8InTextColumnsIsReplacedAndCountedPerColumn) {
    const std::string path = (dir_ / "geo.parquet").string();
    DuckDbSession().run(
        "COPY (SELECT lpad(i::VARCHAR, 11, '0') AS TRACTFIPS, 'Alabama' AS STATE, "
        "CASE WHEN i = 2999 THEN 'Bad ~1~ County' ELSE 'Autauga' END AS COUNTY, "
        "CASE WHEN i = 2999 THEN ['35004', '~2~'] ELSE ['35004'] END AS ZCTA5CE20, "
        "CASE WHEN i = 2500 THEN ['~3', '~3'] ELSE [] END::VARCHAR[] AS twin_tracts "
        "FROM range(3000) t(i)) TO " +
        quote_literal(path) + " (FORMAT parquet, COMPRESSION uncompressed)");
    replace_bytes_in_file(path, "~1~", "\xff\xfe\xfd"); // three stray bytes
    replace_bytes_in_file(path, "~2~", "\xed\xa0\x80"); // an encoded surrogate: three
    replace_bytes_in_file(path, "~3", "\xc3(");         // a lead byte without its follower
    const CommunityTable table = load_file(path).geo_data;
    ASSERT_EQ(table.row_count(), 3000u);
    const std::string fffd = "\xef\xbf\xbd";
    EXPECT_EQ(table.row(2999).text("COUNTY"), "Bad " + fffd + fffd + fffd + " County");
    EXPECT_EQ(to_literal(table.row(2999).get("ZCTA5CE20")),
              "['35004', '" + fffd + fffd + fffd + "']");
    EXPECT_EQ(to_literal(table.row(2500).get("twins_topN")), "['" + fffd + "(', '" + fffd + "(']");
    EXPECT_EQ(table.row(2998).text("COUNTY"), "Autauga");
    std::vector<std::string> utf8_lines;
    for (const std::string& line : log_.lines)
        if (line.find("UTF-8") != std::string::npos) utf8_lines.push_back(line);
    EXPECT_EQ(utf8_lines,
              (std::vector<std::string>{
                  "Column COUNTY held 3 invalid UTF-8 sequences, each shown as U+FFFD",
                  "Column ZCTA5CE20 held 3 invalid UTF-8 sequences, each shown as U+FFFD",
                  "Column twin_tracts held 2 invalid UTF-8 sequences, each shown as U+FFFD"}));
}

// Some writers store texts as plain byte arrays (no string annotation): they are read as texts,
// ill-formed sequences replaced as in annotated ones.
TEST_F(LoaderTest, TextColumnsStoredAsBinaryAreTexts) {
    struct Case {
        std::string select;
        std::string column;
        std::vector<std::string> values; // the column's text forms after loading
        std::string log_line;            // expected among the lines, when not empty
    };
    const std::vector<Case> cases = {
        {"SELECT * FROM (VALUES ('01001020100', 'Alabama'::BLOB), ('01001020200', "
         "'Guam'::BLOB)) t(TRACTFIPS, STATE)",
         "STATEABBRV",
         {"AL"},
         ""},
        {"SELECT * FROM (VALUES ('01001020100', 'Alabama', 'Autauga'::BLOB), "
         "('01001020200', 'Alabama', 'Bad \\xFF'::BLOB)) t(TRACTFIPS, STATE, COUNTY)",
         "COUNTY",
         {"Autauga", "Bad \xef\xbf\xbd"},
         "Column COUNTY held 1 invalid UTF-8 sequence, shown as U+FFFD"},
        {"SELECT * FROM (VALUES (' 01001020100 '::BLOB, 'Alabama', NULL, NULL), "
         "('1001020100'::BLOB, 'Alabama', NULL, NULL), (NULL, NULL, 'mitigation_data', '{}')) "
         "t(TRACTFIPS, STATE, type, mitigation_json)",
         "TRACTFIPS",
         {"01001020100"},
         ""},
        {"SELECT '01001020100' AS TRACTFIPS, ['35004'::BLOB, '36003'::BLOB] AS ZCTA5CE20",
         "ZCTA5CE20",
         {"['35004', '36003']"},
         ""},
        {"SELECT * FROM (VALUES ('01001020100', 'Alabama', NULL, NULL::BLOB), "
         "(NULL, NULL, 'mitigation_data', '{\"Hail\": {}}'::BLOB)) t(TRACTFIPS, STATE, type, "
         "mitigation_json)",
         "TRACTFIPS",
         {"01001020100"},
         ""},
    };
    for (const Case& c : cases) {
        log_.lines.clear();
        handed_.clear();
        const CommunityTable table = load(c.select).geo_data;
        EXPECT_EQ(texts(table, c.column.c_str()), c.values) << c.select;
        if (!c.log_line.empty()) {
            EXPECT_TRUE(log_.has(c.log_line)) << c.select;
        }
        for (const std::string& line : log_.lines)
            EXPECT_EQ(line.find("where loading needs"), std::string::npos) << line;
    }
    // The last case's metadata text, stored as binary, is handed over as the text it is.
    EXPECT_EQ(handed_, std::vector<std::string>{"{\"Hail\": {}}"});
}

// A column that loading reads but cannot use as stored is named in one line.
TEST_F(LoaderTest, ColumnsOfTypesLoadingCannotUseAreNamed) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"SELECT '01001020100' AS TRACTFIPS, 1 AS STATE",
         "Column STATE holds whole numbers where loading needs texts"},
        {"SELECT '01001020100' AS TRACTFIPS, [95.5] AS HAIL_EALS",
         "Column HAIL_EALS holds lists where loading needs numbers"},
        {"SELECT '01001020100' AS TRACTFIPS, {'a': 1} AS twin_tracts",
         "Column twin_tracts holds structures or mixed values where loading needs lists or texts"},
    };
    for (const auto& [select, line] : cases) {
        log_.lines.clear();
        load(select);
        EXPECT_EQ(std::count_if(log_.lines.begin(), log_.lines.end(),
                                [](const std::string& l) {
                                    return l.find("where loading needs") != std::string::npos;
                                }),
                  1)
            << select;
        EXPECT_TRUE(log_.has(line)) << select;
    }
}

// Removing the text marks changes nothing else of the file: the same columns with the same
// physical types, dates, decimals and lists keep theirs, and a file without texts is left alone.
TEST(ParquetFooter, OnlyTheTextMarksOfByteArrayColumnsAreRemoved) {
    const fs::path dir = fs::temp_directory_path() / "velmora-footer-test";
    fs::create_directories(dir);
    const std::string path = (dir / "marked.parquet").string();
    testing::write_parquet(path, "SELECT 'a' AS name, DATE '2020-01-01' AS day, ['x'] AS texts, "
                                 "{'k': 'v'} AS record, 1.5::DECIMAL(4, 1) AS amount, 7 AS n");
    const std::optional<std::string> unmarked =
        parquet_without_text_annotations(read_whole_file(path));
    ASSERT_TRUE(unmarked);
    const std::string unmarked_path = (dir / "unmarked.parquet").string();
    std::ofstream(unmarked_path, std::ios::binary) << *unmarked;
    auto schema = [](const std::string& file) {
        DuckDbSession session;
        DuckDbResult result =
            session.query("SELECT name, coalesce(type, '-'), coalesce(converted_type, '-') FROM "
                          "parquet_schema($1)",
                          {file});
        std::vector<std::string> rows;
        for (idx_t r = 0; r < result.row_count(); ++r)
            rows.push_back(*result.text(r, 0) + " " + *result.text(r, 1) + " " +
                           *result.text(r, 2));
        return rows;
    };
    std::vector<std::string> expected = schema(path);
    for (std::string& row : expected)
        if (row.size() > 5 && row.compare(row.size() - 5, 5, " UTF8") == 0)
            row.replace(row.size() - 4, 4, "-");
    EXPECT_EQ(schema(unmarked_path), expected);
    DuckDbSession session;
    DuckDbResult values = session.query(
        "SELECT name, texts[1], record.k, day, amount FROM read_parquet($1)", {unmarked_path});
    EXPECT_EQ(values.text(0, 0), "a"); // a binary's text form, which is its bytes here
    EXPECT_EQ(values.text(0, 2), "v");
    EXPECT_EQ(values.text(0, 3), "2020-01-01");
    EXPECT_EQ(values.text(0, 4), "1.5");

    const std::string numbers_path = (dir / "numbers.parquet").string();
    testing::write_parquet(numbers_path, "SELECT 1 AS n, [2.5] AS xs");
    EXPECT_FALSE(parquet_without_text_annotations(read_whole_file(numbers_path)));
    EXPECT_FALSE(parquet_without_text_annotations("PAR1 not a footer PAR1"));
    fs::remove_all(dir);
}

// A file damaged after the reader's first batches fails as a whole: a streamed read that stops
// part way must not pass for a shorter file.
TEST_F(LoaderTest, DamageLateInTheFileFailsTheWholeRead) {
    const std::string path = (dir_ / "geo.parquet").string();
    DuckDbSession().run("COPY (SELECT lpad(i::VARCHAR, 11, '0') AS TRACTFIPS, i / 7 AS SAIDI "
                        "FROM range(100000) t(i)) TO " +
                        quote_literal(path) + " (FORMAT parquet, ROW_GROUP_SIZE 10000)");
    std::size_t offset = 0;
    {
        DuckDbSession session;
        DuckDbResult last_pages = session.query(
            "SELECT min(data_page_offset) FROM parquet_metadata($1) WHERE row_group_id = "
            "(SELECT max(row_group_id) FROM parquet_metadata($1))",
            {path});
        offset = std::size_t(*last_pages.number(0, 0));
    }
    std::string bytes = read_whole_file(path);
    ASSERT_LT(offset + 64, bytes.size());
    std::fill_n(bytes.begin() + std::ptrdiff_t(offset), 64, '\xff');
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    try {
        const LoadedCommunityData data = load_file(path);
        ADD_FAILURE() << "loaded " << data.geo_data.row_count() << " rows";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Cannot read " + path + " as Parquet: ", 0), 0u)
            << e.what();
    }
}

// Damaged files still parse: numbers outside what a column means become missing. Each ranged
// column meets values just inside and just outside its bounds, NaN, the infinities and a huge
// value; list columns get the same values as elements.
TEST(ValueRanges, NumbersOutsideWhatTheyMeanBecomeMissing) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kMax = std::numeric_limits<double>::max();
    struct Range {
        std::string column;
        double min, max;
        bool list;
    };
    std::vector<Range> ranges = {{"_lat", -90, 90, false},       {"_lon", -180, 180, false},
                                 {"EAL_SCORE", 0, 100, false},   {"RELB_INDEX", 0, kMax, false},
                                 {"SAIDI", 0, kMax, false},      {"SAIFI", 0, kMax, false},
                                 {"CAIDI", 0, kMax, false},      {"corr_scores", -1, 1, true},
                                 {"distances_km", 0, kMax, true}};
    for (const Hazard& hazard : HAZARDS)
        ranges.push_back({std::string(hazard.score_column), 0, 100, false});
    ASSERT_EQ(value_ranges().size(), ranges.size());

    for (const Range& range : ranges) {
        SCOPED_TRACE(range.column);
        struct Case {
            double value;
            bool kept;
        };
        const std::vector<Case> cases = {
            {range.min, true},
            {range.max, true},
            {std::nextafter(range.min, -kInf), false},
            {std::nextafter(range.max, kInf), false},
            {2.5e253, range.max >= 2.5e253}, // a huge distance is a distance still
            {-2.5e253, false},
            {kInf, false},
            {-kInf, false},
            {std::nan(""), true}, // already missing, not counted
        };
        std::vector<Value> cells;
        std::vector<Value> elements;
        for (const Case& c : cases) {
            cells.push_back(Value::number(c.value));
            elements.push_back(Value::number(c.value));
        }
        // A list cell also carries a text that is no number, which stays.
        elements.push_back(Value::text("n/a"));
        const ColumnPtr column =
            range.list ? std::make_shared<const Column>(std::vector<Value>{Value::list(elements)})
                       : std::make_shared<const Column>([&] {
                             std::vector<double> values;
                             for (const Case& c : cases)
                                 values.push_back(c.value);
                             return values;
                         }());
        const CommunityTable table = CommunityTable::from_columns(
            {{range.column, column},
             {"other", std::make_shared<const Column>(std::vector<double>(column->size(), 1e300))}},
            column->size());

        const RangedTable ranged = set_out_of_range_missing(table);
        std::size_t outside = 0;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            outside += !cases[i].kept;
            const Value cell = range.list ? ranged.table.row(0).get(range.column).items().at(i)
                                          : ranged.table.row(i).get(range.column);
            if (cases[i].kept && !std::isnan(cases[i].value)) {
                EXPECT_EQ(cell, Value::number(cases[i].value)) << cases[i].value;
            } else {
                EXPECT_TRUE(cell.is_null_like()) << cases[i].value << " gave " << to_text(cell);
            }
        }
        EXPECT_EQ(ranged.values_set_missing, outside);
        if (range.list) {
            EXPECT_EQ(ranged.table.row(0).get(range.column).items().back(), Value::text("n/a"));
        }
        EXPECT_EQ(ranged.table.column_ptr("other"), table.column_ptr("other"));
    }
}

// The loader ranges lists of every storage (numbers, texts read as lists, whole numbers), counts
// only the rows it keeps, leaves a position out of the map when a coordinate is out of range, and
// logs the count once; a sound file logs no such line.
TEST_F(LoaderTest, OutOfRangeValuesAreSetMissingAndCountedInOneLine) {
    auto data = load(R"(
        SELECT * FROM (VALUES
          ('01001020100', 30.0, -86.0, 95.0, -3.0, [0.9, 2.5e253, -1.0], '[5, -1, 1e999]',
           NULL, 'x'),
          ('01001020200', 95.0, -86.0, -0.5, 2.5e253, [0.5], '7, 8', [1, 2, -1]::BIGINT[], 'x'),
          ('01001020300', 31.0, 200.0, 100.0, 0.0, []::DOUBLE[], NULL, NULL, 'x'),
          (NULL, 1e300, NULL, 1e300, NULL, NULL, NULL, NULL, 'mitigation_data'))
        t(TRACTFIPS, _lat, _lon, HAIL_EALS, SAIDI, corr_scores, distances_km, ints, type),
        (SELECT '{}' AS mitigation_json))");
    const CommunityTable& table = data.geo_data;
    ASSERT_EQ(table.row_count(), 3u);
    EXPECT_EQ(to_literal(table.row(0).get("corr_scores")), "[0.9, nan, -1.0]");
    EXPECT_EQ(to_literal(table.row(0).get("distances_km")), "[5, None, None]");
    EXPECT_TRUE(std::isnan(table.row(0).number("SAIDI")));
    EXPECT_EQ(table.row(0).number("HAIL_EALS"), 95.0);
    EXPECT_TRUE(std::isnan(table.row(1).number("_lat")));
    EXPECT_TRUE(std::isnan(table.row(1).number("HAIL_EALS")));
    EXPECT_EQ(to_literal(table.row(1).get("distances_km")), "[7, 8]");
    EXPECT_EQ(table.row(1).number("SAIDI"), 2.5e253);
    EXPECT_TRUE(std::isnan(table.row(2).number("_lon")));
    EXPECT_EQ(table.row(2).number("HAIL_EALS"), 100.0);
    EXPECT_EQ(table.row(2).number("SAIDI"), 0.0);
    // A column that carries no meaning for the ranges keeps its values.
    EXPECT_EQ(to_literal(table.row(1).get("ints")), "[1, 2, -1]");

    ASSERT_EQ(data.positions.size(), 1u);
    EXPECT_NE(data.positions.find("01001020100"), nullptr);

    // corr 2.5e253, distances -1 and 1e999, SAIDI -3, _lat 95, HAIL -0.5, _lon 200 (a huge SAIDI
    // is no fault: the indices have no upper bound); the metadata row's numbers are gone with it.
    EXPECT_EQ(std::count_if(log_.lines.begin(), log_.lines.end(),
                            [](const std::string& line) {
                                return line.find("out of range") != std::string::npos;
                            }),
              1);
    EXPECT_TRUE(log_.has("7 values out of range set missing"));

    log_.lines.clear();
    load("SELECT '01001020100' AS TRACTFIPS, 30.0 AS _lat, -86.0 AS _lon, [0.5] AS corr_scores");
    for (const std::string& line : log_.lines)
        EXPECT_EQ(line.find("out of range"), std::string::npos) << line;
}

// Parquet pages carry no checksum: random bytes inside the pages of a file either fail the read
// with a description or load with every ranged number inside its range or missing.
TEST_F(LoaderTest, DamagedPagesFailOrLoadWithinRanges) {
    const std::string path = (dir_ / "geo.parquet").string();
    DuckDbSession().run("COPY (SELECT lpad(i::VARCHAR, 11, '0') AS TRACTFIPS, "
                        "'Alabama' AS STATE, 30 + i / 1000 AS _lat, -86 - i / 1000 AS _lon, "
                        "i % 100 + 0.5 AS HAIL_EALS, i / 7 AS SAIDI, "
                        "[(i % 200) / 200 - 0.5, 0.25] AS corr_scores, [i / 3] AS distances_km "
                        "FROM range(3000) t(i)) TO " +
                        quote_literal(path) + " (FORMAT parquet, COMPRESSION uncompressed)");
    const std::string sound = read_whole_file(path);
    std::mt19937 random(20240611);
    int loaded = 0, refused = 0;
    for (int damage = 0; damage < 40; ++damage) {
        std::string bytes = sound;
        // The pages come first; the footer that describes them is left whole.
        const std::size_t at = 4 + random() % (bytes.size() * 3 / 4);
        for (std::size_t i = at; i < std::min(bytes.size(), at + 16); ++i)
            bytes[i] = char(random());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        try {
            const CommunityTable table = load_file(path).geo_data;
            ++loaded;
            for (const ValueRange& range : value_ranges()) {
                if (!table.has_column(range.column)) continue;
                for (std::size_t r = 0; r < table.row_count(); ++r) {
                    const Value cell = table.row(r).get(range.column);
                    const std::vector<Value> values =
                        range.per_list_element ? cell.items() : std::vector<Value>{cell};
                    for (const Value& v : values) {
                        const double d = coerce_number(v);
                        EXPECT_TRUE(std::isnan(d) || (d >= range.min && d <= range.max))
                            << range.column << " row " << r << ": " << d;
                    }
                }
            }
        } catch (const std::runtime_error& e) {
            ++refused;
            EXPECT_EQ(std::string(e.what()).rfind("Cannot read " + path + " as Parquet: ", 0), 0u)
                << e.what();
        }
    }
    EXPECT_EQ(loaded + refused, 40);
}

// Offsets into a column are 32-bit: a column that would need more is refused as a whole rather
// than wrapped around into other rows' text.
TEST(ColumnStorage, TextBeyondTheOffsetRangeIsRefused) {
    TextColumnBuilder builder(10);
    for (int i = 0; i < 100; ++i)
        builder.add("12345"); // a repeated text is held once
    builder.add("67890");
    EXPECT_THROW(builder.add("x"), ColumnTooLarge);
    EXPECT_EQ(next_offset(4, 6, 10), 10u);
    EXPECT_THROW(next_offset(kMaxColumnOffset, 1), ColumnTooLarge);
    EXPECT_THROW(next_offset(1, kMaxColumnOffset), ColumnTooLarge);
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

    // Values with bidirectional controls are isolated, each on its own, so that none reorders
    // the rest of the label or title.
    const CommunityTable rtl = testing::fixture_table({{"TRACTFIPS", {txt("01001020100")}},
                                                       {"COUNTY", {txt("\u202EAutauga")}},
                                                       {"STATE", {txt("Alabama\u202B")}},
                                                       {"STATEABBRV", {txt("AL\u2067")}}});
    const TractLookup rtl_lookup(rtl);
    EXPECT_EQ(format_twin_label(txt("01001020100"), rtl_lookup),
              "01001020100, \u2068\u202EAutauga\u202C\u2069, \u2068AL\u2067\u2069\u2069");
    EXPECT_EQ(format_twin_label(txt("\u202E99999999999"), rtl_lookup),
              "\u2068\u202E99999999999\u202C\u2069");
    EXPECT_EQ(format_selected_community_title(rtl.row(0)),
              "Hazard and Mitigations Table \u2014 \u2068\u202EAutauga\u202C\u2069, "
              "\u2068Alabama\u202B\u202C\u2069 (Tract 01001020100)");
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
        // Beyond what fixed notation shows readably, the same two decimals in scientific form.
        {Value::number(1e300), "1.00e+300"},
        {Value::number(-2.5e15), "-2.50e+15"},
        {Value::number(999999999999999.9), "999999999999999.88"},
        {txt("1e300"), "1.00e+300"},
    };
    for (const auto& [v, expected] : cases)
        EXPECT_EQ(fmt2(v), expected) << to_literal(v);
}

TEST(Formatters, FixedTextRoundsFromTheExactValue) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    const std::vector<Case> cases = {
        {366.95, 2, "366.95"},
        {98.9, 1, "98.9"},
        {99.96, 1, "100.0"},
        {0.8749, 2, "0.87"},
        {12.4, 0, "12"},
        {12.5, 0, "12"}, // exact half to even
        {13.5, 0, "14"},
        {2.675, 2, "2.67"},
        {-0.001, 2, "-0.00"},
        {-0.0, 1, "-0.0"},
        {1e21, 0, "1000000000000000000000"},
        {1e-7, 3, "0.000"},
        {std::nan(""), 2, "nan"},
        {-std::numeric_limits<double>::infinity(), 2, "-inf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fixed_text(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
    // The largest double, written out whole.
    EXPECT_EQ(fixed_text(std::numeric_limits<double>::max(), 3).size(), 309u + 4u);
}

TEST(Formatters, CountsInGroupsOfThree) {
    const std::vector<std::pair<std::uint64_t, std::string>> cases = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {85235, "85,235"},
        {100000, "100,000"},
        {1234567, "1,234,567"},
        {std::numeric_limits<std::uint64_t>::max(), "18,446,744,073,709,551,615"},
    };
    for (const auto& [count, text] : cases)
        EXPECT_EQ(grouped_count(count), text) << count;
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
        // Found by fuzzing: a zero with a large exponent read as a huge number.
        {read_json("[0E40, 94103]").value, "00000, 94103"},
        {Value::text(std::string("-0e91-\0\0\0", 9)), "00091"},
    };
    for (const auto& [v, expected] : cases)
        EXPECT_EQ(format_zip_list(v), expected) << to_literal(v);
}

} // namespace
} // namespace velmora
