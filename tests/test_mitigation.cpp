// Loading the mitigation knowledge base: the embedded hazard table, the fallback file, the
// ontology and the sample log lines.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "mitigation/mitigation_data.h"
#include "tests/log_recorder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::LogRecorder;

// The embedded hazard table of a text, with the lines it logs.
std::optional<HazardTable> embedded_table(const std::string& text, LogRecorder& log) {
    // The log function records each line that reading logs. Only the table is returned.
    EmbeddedMitigation embedded;
    read_embedded_mitigation(text, embedded, log.fn());
    return embedded.hazard_df;
}

TEST(EmbeddedHazardTable, RowsPerHazardAndTheUnionOfFieldsAsColumns) {
    // Columns are the union of the records' fields in order of first appearance: "mitigations" and
    // "Power Delivery" from Hail, then "infrastructure" from Tornado.
    LogRecorder log;
    auto table = embedded_table(R"({"Hail": {"mitigations": ["a"], "Power Delivery": {}},
                                    "Tornado": {"infrastructure": [], "mitigations": null}})",
                                log);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->keys(), (std::vector<std::string>{"Hail", "Tornado"}));
    EXPECT_EQ(table->columns(),
              (std::vector<std::string>{"mitigations", "Power Delivery", "infrastructure"}));
    EXPECT_EQ(table->cell("Hail", "infrastructure"), nullptr); // Hail has no such field
    EXPECT_EQ(table->cell("Tornado", "mitigations"), nullptr); // null is a missing cell
    // An empty list is a present cell, unlike null.
    ASSERT_NE(table->cell("Tornado", "infrastructure"), nullptr);
    // Cells print in a literal form with single-quoted strings.
    EXPECT_EQ(to_literal(*table->cell("Hail", "mitigations")), "['a']");
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "Embedded hazard_df loaded: True rows: 2",
                             "Embedded hazard_df columns: ['mitigations', 'Power Delivery', "
                             "'infrastructure']"}));
}

TEST(EmbeddedHazardTable, RecordsWithAHazardFieldAreKeyedByIt) {
    LogRecorder log;
    auto table = embedded_table(
        R"({"x": {"hazard": "Hail", "mitigations": "m"}, "y": {"mitigations": "n"},
            "z": {"mitigations": "later", "hazard": "Hail"}})",
        log);
    // A record's hazard field, not its outer key, becomes the row key. Repeated keys stay as
    // separate rows in their order.
    EXPECT_EQ(table->keys(), (std::vector<std::string>{"Hail", "", "Hail"}));
    // The hazard field is used as the key and is not kept as a column.
    EXPECT_EQ(table->columns(), std::vector<std::string>{"mitigations"});
    // The first row of a key answers.
    EXPECT_EQ(to_text(*table->cell("Hail", "mitigations")), "m");
    EXPECT_FALSE(table->has_column("hazard"));
}

TEST(EmbeddedHazardTable, NoTextBuildsNoTableAndTextWithoutTableThrows) {
    LogRecorder log;
    EmbeddedMitigation embedded;
    // Absent text is not an error: nothing is built and the log says N/A.
    read_embedded_mitigation(std::nullopt, embedded, log.fn());
    EXPECT_FALSE(embedded.hazard_df);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Embedded hazard_df loaded: False rows: N/A",
                                                   "Embedded hazard_df columns: N/A"}));
    // All three throw. Only "{oops" fails to parse and so sets not_json; the other two parse as
    // JSON but are not a map.
    for (const std::string text : {"{oops", "[1, 2]", "\"text\""}) {
        EmbeddedMitigation failed;
        EXPECT_THROW(read_embedded_mitigation(text, failed, log.fn()), std::runtime_error) << text;
        EXPECT_FALSE(failed.hazard_df) << text;
        EXPECT_EQ(failed.not_json.has_value(), text == "{oops") << text;
    }
}

// Many records, each with fields of its own: the table keeps only the cells that exist.
TEST(EmbeddedHazardTable, ManyRecordsWithDistinctFields) {
    // This builds 20000 records, each with a field of its own: "h0": {"f0": 0}, and so on.
    std::string text = "{";
    for (int i = 0; i < 20000; ++i)
        text += (i ? ", " : "") + std::string("\"h") + std::to_string(i) + "\": {\"f" +
                std::to_string(i) + "\": " + std::to_string(i) + "}";
    LogRecorder log;
    auto table = embedded_table(text + "}", log);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->row_count(), 20000u);
    // Each record adds its own column, so there are as many columns as rows.
    EXPECT_EQ(table->columns().size(), 20000u);
    EXPECT_EQ(to_text(*table->cell("h19999", "f19999")), "19999");
    // A cell under another record's column does not exist.
    EXPECT_EQ(table->cell("h19999", "f0"), nullptr);
}

// Text that other tools write as JSON loads: infinities for numbers beyond the double range,
// U+FFFD for escapes of lone surrogates and for bytes that are not UTF-8.
TEST(MitigationData, ValidJsonOfOtherWritersLoads) {
    // The input holds two lone surrogate escapes, a raw 0xE9 byte that is not UTF-8, two numbers
    // beyond the double range, and 2^64.
    const std::string text = "{\"Hail\": {\"mitigations\": [\"a\\ud800b\", \"\\udc00\", "
                             "\"caf\xe9\", 1e400, -1e999, 18446744073709551616]}}";
    EmbeddedMitigation embedded;
    LogRecorder log;
    read_embedded_mitigation(text, embedded, log.fn());
    // The fallback path is the second member of the pair.
    const MitigationData data = load_mitigation_data(std::move(embedded), {"d", "/none"}, log.fn());
    const Value* cell = data.hazard_df.cell("Hail", "mitigations");
    ASSERT_NE(cell, nullptr);
    // Each bad text becomes the bytes EF BF BD, the UTF-8 form of U+FFFD. 2^64 prints as the
    // nearest double.
    EXPECT_EQ(to_literal(*cell), "['a\xef\xbf\xbd"
                                 "b', '\xef\xbf\xbd', 'caf\xef\xbf\xbd', inf, -inf, "
                                 "1.8446744073709552e+19]");
    // The ontology holds the same converted values as the table's cell.
    EXPECT_EQ(to_literal(data.ontology), "{'Hail': {'mitigations': " + to_literal(*cell) + "}}");
}

TEST(MitigationData, TextThatIsNotJsonEndsStartUpNamingTheFileAndColumn) {
    EmbeddedMitigation embedded;
    LogRecorder log;
    // Reading throws here, but it also keeps the parse failure in the embedded data.
    EXPECT_THROW(read_embedded_mitigation(std::string("{\"Hail\": [1, 2"), embedded, log.fn()),
                 std::runtime_error);
    // The load raises that kept failure again as a message naming the source file and its column.
    try {
        load_mitigation_data(std::move(embedded), {"/data/geo.parquet", "/none"}, log.fn());
        FAIL() << "accepted";
    } catch (const std::runtime_error& e) {
        const std::string message = e.what();
        // An rfind at position 0 that returns 0 is a starts-with check.
        EXPECT_EQ(message.rfind("The mitigation_json column of /data/geo.parquet does not hold "
                                "valid JSON: ",
                                0),
                  0u)
            << message;
    }
}

TEST(MitigationData, OntologyAndSampleLines) {
    struct Case {
        std::optional<std::string> text; // none when the metadata step found no usable text
        std::string ontology;
        std::vector<std::string> samples;
    };
    // The samples hold at most the first five keys in document order, so "f" is left out. Absent
    // text and a non-map text both give an empty ontology, whose sample is logged as None.
    const std::vector<Case> cases = {
        {R"({"b": {}, "a": {"x": 1}, "c": {}, "d": {}, "e": {}, "f": {}})",
         "{'b': {}, 'a': {'x': 1}, 'c': {}, 'd': {}, 'e': {}, 'f': {}}",
         {"hazard_df index sample: ['b', 'a', 'c', 'd', 'e']",
          "_mitig_ontology keys sample: ['b', 'a', 'c', 'd', 'e']"}},
        {std::nullopt, "{}", {"hazard_df index sample: []", "_mitig_ontology keys sample: None"}},
        {"[1]", "{}", {"hazard_df index sample: []", "_mitig_ontology keys sample: None"}},
    };
    for (const Case& c : cases) {
        EmbeddedMitigation embedded;
        LogRecorder log;
        try {
            // "[1]" throws because it is not a map. The case still runs the loader on what was
            // left.
            read_embedded_mitigation(c.text, embedded, log.fn());
        } catch (const std::runtime_error&) {
            // no table of a text that is not a map; the loader logs that and goes on
        }
        // Only the loader's lines are compared, not the reader's.
        log.lines.clear();
        const MitigationData data =
            load_mitigation_data(std::move(embedded), {"d", "/none"}, log.fn());
        EXPECT_EQ(to_literal(data.ontology), c.ontology) << c.text.value_or("none");
        EXPECT_EQ(log.lines, c.samples) << c.text.value_or("none");
    }
}

class FallbackFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // The path is named after the running test. It is cleared before the test, because a
        // crashed earlier run may have left it, and again after.
        path_ = fs::temp_directory_path() /
                ("velmora-fallback-" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(path_);
    }
    void TearDown() override { fs::remove_all(path_); }
    // The temporary stream closes, and so flushes, at the end of the statement, before the loader
    // reads the file.
    void write(const std::string& text) { std::ofstream(path_) << text; }
    fs::path path_;
    LogRecorder log_;
};

TEST_F(FallbackFile, AbsentFileGivesNoTableAndNoLine) {
    // A missing file is silent: no table and no log line.
    EXPECT_FALSE(load_fallback_hazard_table(path_.string(), log_.fn()));
    EXPECT_TRUE(log_.lines.empty());
}

TEST_F(FallbackFile, RecordsAreCompletedWithTheTwoListColumns) {
    // The singular "mitigation" field lands in the "mitigations" column.
    write(R"([{"hazard": "Hail", "mitigation": ["Transformers:: m1"]}, {"hazard": "Tornado"}])");
    auto table = load_fallback_hazard_table(path_.string(), log_.fn());
    ASSERT_TRUE(table);
    EXPECT_EQ(table->keys(), (std::vector<std::string>{"Hail", "Tornado"}));
    EXPECT_EQ(table->columns(), (std::vector<std::string>{"mitigations", "infrastructure"}));
    EXPECT_EQ(to_literal(*table->cell("Hail", "mitigations")), "['Transformers:: m1']");
    // The absent mitigations field stays missing, while infrastructure is filled with an empty
    // list.
    EXPECT_EQ(table->cell("Tornado", "mitigations"), nullptr); // the field was absent
    EXPECT_EQ(to_literal(*table->cell("Tornado", "infrastructure")), "[]");
    EXPECT_EQ(log_.lines, std::vector<std::string>{"Fallback hazard_df loaded from " +
                                                   path_.string() + " rows: 2"});
}

TEST_F(FallbackFile, FallbackTableServesWhenTheEmbeddedOneHasNoColumns) {
    // The fallback file here holds a map keyed by hazard rather than a list of records.
    write(R"({"Tornado": {"mitigations": ["m"]}})");
    // An embedded table with no columns gives way to the fallback, so Tornado is used. One with a
    // column, even an empty list, is kept, so Hail is used.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {R"({"Hail": {}})", {"Tornado"}},
        {R"({"Hail": {"mitigations": []}})", {"Hail"}},
    };
    for (const auto& [text, keys] : cases) {
        EmbeddedMitigation embedded;
        read_embedded_mitigation(text, embedded, log_.fn());
        const MitigationData data =
            load_mitigation_data(std::move(embedded), {"d", path_.string()}, log_.fn());
        EXPECT_EQ(data.hazard_df.keys(), keys) << text;
    }
}

TEST_F(FallbackFile, NothingUsableUnreadableAndNonRegularFilesAreLogged) {
    struct Case {
        std::string name;
        std::function<void()> make;
        std::string line_start;
    };
    const std::vector<Case> cases = {
        {"empty", [&] { write(""); }, "Fallback hazard_df: no usable table"},
        {"null", [&] { write("null"); }, "Fallback hazard_df: no usable table"},
        {"empty map", [&] { write("{}"); }, "Fallback hazard_df: no usable table"},
        {"not JSON", [&] { write("{not json"); }, "Fallback hazard_df load failed:"},
        {"a folder", [&] { fs::create_directory(path_); }, "Fallback hazard_df load failed:"},
        // A FIFO without a writer would block an ordinary open for ever.
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0); },
         "Fallback hazard_df load failed:"},
    };
    for (const Case& c : cases) {
        // Each case makes a different kind of file at the same path, so the previous one is
        // removed first.
        fs::remove_all(path_);
        c.make();
        log_.lines.clear();
        EXPECT_FALSE(load_fallback_hazard_table(path_.string(), log_.fn())) << c.name;
        // Each failure must give exactly one log line, starting with the case's text.
        ASSERT_EQ(log_.lines.size(), 1u) << c.name;
        EXPECT_EQ(log_.lines[0].rfind(c.line_start, 0), 0u) << c.name << ": " << log_.lines[0];
    }
}

} // namespace
} // namespace velmora
