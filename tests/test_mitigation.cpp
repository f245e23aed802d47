// Loading the mitigation knowledge base: the embedded hazard table, the fallback file, the
// ontology and the sample log lines.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mitigation/hazard_table.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

struct LogRecorder {
    std::vector<std::string> lines;
    LogFn fn() {
        return [this](LogParts parts) { lines.push_back(join_log_parts(parts)); };
    }
};

TEST(EmbeddedHazardTable, RowsPerHazardAndTheUnionOfFieldsAsColumns) {
    LogRecorder log;
    auto table = load_embedded_hazard_table(
        std::string(R"({"Hail": {"mitigations": ["a"], "Power Delivery": {}},
                        "Tornado": {"infrastructure": [], "mitigations": null}})"),
        log.fn());
    ASSERT_TRUE(table);
    EXPECT_EQ(table->keys, (std::vector<std::string>{"Hail", "Tornado"}));
    EXPECT_EQ(table->columns,
              (std::vector<std::string>{"mitigations", "Power Delivery", "infrastructure"}));
    EXPECT_TRUE(table->cells[0][2].is_missing()); // Hail has no infrastructure field
    EXPECT_TRUE(table->cells[1][0].is_missing()); // null is a missing cell
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "Embedded hazard_df loaded: True rows: 2",
                             "Embedded hazard_df columns: ['mitigations', 'Power Delivery', "
                             "'infrastructure']"}));
}

TEST(EmbeddedHazardTable, RecordsWithAHazardFieldAreKeyedByIt) {
    LogRecorder log;
    auto table = load_embedded_hazard_table(
        std::string(R"({"x": {"hazard": "Hail", "mitigations": "m"}, "y": {"mitigations": "n"}})"),
        log.fn());
    EXPECT_EQ(table->keys, (std::vector<std::string>{"Hail", ""}));
    EXPECT_EQ(table->columns, std::vector<std::string>{"mitigations"});
}

TEST(EmbeddedHazardTable, NoTextBuildsNoTableAndInvalidTextThrows) {
    LogRecorder log;
    EXPECT_FALSE(load_embedded_hazard_table(std::nullopt, log.fn()));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Embedded hazard_df loaded: False rows: N/A",
                                                   "Embedded hazard_df columns: N/A"}));
    for (const std::string text : {"{oops", "[1, 2]", "\"text\""})
        EXPECT_THROW(load_embedded_hazard_table(text, log.fn()), std::runtime_error) << text;
}

TEST(MitigationOntology, ParsedMapOrEmpty) {
    const Value ontology = load_mitigation_ontology(std::string(R"({"b": {}, "a": {"x": 1}})"));
    ASSERT_EQ(ontology.entries().size(), 2u);
    EXPECT_EQ(to_text(ontology.entries()[0].first), "b");
    for (const std::optional<std::string>& none :
         {std::optional<std::string>(), std::optional<std::string>("  "),
          std::optional<std::string>("[1]")})
        EXPECT_TRUE(load_mitigation_ontology(none).entries().empty());
    EXPECT_THROW(load_mitigation_ontology(std::string("{bad")), std::runtime_error);
}

TEST(MitigationSamples, FirstFiveKeysOrNone) {
    HazardTable table;
    table.keys = {"a", "b", "c", "d", "e", "f"};
    LogRecorder log;
    log_mitigation_samples(table, Value::map({}), log.fn());
    log_mitigation_samples(HazardTable{}, load_mitigation_ontology(std::string(R"({"k": {}})")),
                           log.fn());
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "hazard_df index sample: ['a', 'b', 'c', 'd', 'e']",
                             "_mitig_ontology keys sample: None", "hazard_df index sample: []",
                             "_mitig_ontology keys sample: ['k']"}));
}

class FallbackFile : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = fs::temp_directory_path() /
                ("velmora-fallback-" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    }
    void TearDown() override { fs::remove_all(path_); }
    void write(const std::string& text) { std::ofstream(path_) << text; }
    fs::path path_;
    LogRecorder log_;
};

TEST_F(FallbackFile, AbsentFileGivesNoTableAndNoLine) {
    EXPECT_FALSE(load_fallback_hazard_table(path_.string(), log_.fn()));
    EXPECT_TRUE(log_.lines.empty());
}

TEST_F(FallbackFile, RecordsAreCompletedWithTheTwoListColumns) {
    write(R"([{"hazard": "Hail", "mitigation": ["Transformers:: m1"]}, {"hazard": "Tornado"}])");
    auto table = load_fallback_hazard_table(path_.string(), log_.fn());
    ASSERT_TRUE(table);
    EXPECT_EQ(table->keys, (std::vector<std::string>{"Hail", "Tornado"}));
    EXPECT_EQ(table->columns, (std::vector<std::string>{"mitigations", "infrastructure"}));
    EXPECT_EQ(to_literal(table->cells[0][0]), "['Transformers:: m1']");
    EXPECT_EQ(to_literal(table->cells[1][1]), "[]");
    ASSERT_EQ(log_.lines.size(), 1u);
    EXPECT_NE(log_.lines[0].find("rows: 2"), std::string::npos);
}

TEST_F(FallbackFile, NothingUsableAndUnreadableFilesAreLogged) {
    for (const std::string text : {"", "null", "{}"}) {
        write(text);
        log_.lines.clear();
        EXPECT_FALSE(load_fallback_hazard_table(path_.string(), log_.fn())) << text;
        ASSERT_EQ(log_.lines.size(), 1u);
        EXPECT_EQ(log_.lines[0].rfind("Fallback hazard_df: no usable table", 0), 0u);
    }
    write("{not json");
    log_.lines.clear();
    EXPECT_FALSE(load_fallback_hazard_table(path_.string(), log_.fn()));
    ASSERT_EQ(log_.lines.size(), 1u);
    EXPECT_EQ(log_.lines[0].rfind("Fallback hazard_df load failed:", 0), 0u);
}

} // namespace
} // namespace velmora
