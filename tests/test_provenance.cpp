// The provenance a data file carries: its JSON form read back, invalid texts refused, and the
// stored metadata found in a Parquet file beside other keys.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "community/duckdb_session.h"
#include "community/provenance.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Builds a provenance whose texts need escaping in JSON: a double-quoted word in a source name,
// apostrophes and a backslash in a rule. One source fills every field, with a twelve-digit byte
// count and a 64-character hash. The other has a zero size and empty hash and version, so a round
// trip must keep empty and zero fields as well.
Provenance imported_provenance() {
    Provenance p;
    p.made_by = "velmora-import 1.0";
    p.sources.push_back({"FEMA National Risk Index", "NRI_Table_CensusTracts.csv", 123456789012ULL,
                         std::string(64, 'a'), "NRI_VER 1.20", "2023"});
    p.sources.push_back(
        {"Gazetteer \"tracts\"", "2023_Gaz_tracts_national.txt", 0, "", "", "2023"});
    p.twin_definition = "Pearson correlation of the 18 hazard scores; 5 per tract";
    p.rules = {{"reliability index", "percentile of SAIDI, 'higher' = less reliable"},
               {"tribal classes", "D1, D2 \\ E1"}};
    return p;
}

// Field-by-field equality check. The size assertion comes before the loop so that indexing
// b.sources can never run past its end. Rules are compared as whole containers, so their order and
// their pairing must survive the round trip.
void expect_same(const Provenance& a, const Provenance& b) {
    EXPECT_EQ(a.made_by, b.made_by);
    EXPECT_EQ(a.sample, b.sample);
    ASSERT_EQ(a.sources.size(), b.sources.size());
    for (std::size_t i = 0; i < a.sources.size(); ++i) {
        EXPECT_EQ(a.sources[i].name, b.sources[i].name);
        EXPECT_EQ(a.sources[i].file_name, b.sources[i].file_name);
        EXPECT_EQ(a.sources[i].size_bytes, b.sources[i].size_bytes);
        EXPECT_EQ(a.sources[i].sha256, b.sources[i].sha256);
        EXPECT_EQ(a.sources[i].version, b.sources[i].version);
        EXPECT_EQ(a.sources[i].data_year, b.sources[i].data_year);
    }
    EXPECT_EQ(a.twin_definition, b.twin_definition);
    EXPECT_EQ(a.rules, b.rules);
}

// Writes with provenance_json, then reads back with parse_provenance. The second half checks that
// a sample provenance with no sources keeps its flag and reads back with an empty source list
// rather than failing.
TEST(Provenance, JsonReadsBackWithQuotesBackslashesAndOrderKept) {
    const Provenance written = imported_provenance();
    const std::optional<Provenance> read = parse_provenance(provenance_json(written));
    ASSERT_TRUE(read);
    expect_same(written, *read);

    Provenance sample;
    sample.made_by = "velmora-datagen 0.29";
    sample.sample = true;
    const std::optional<Provenance> sample_read = parse_provenance(provenance_json(sample));
    ASSERT_TRUE(sample_read);
    EXPECT_TRUE(sample_read->sample);
    EXPECT_TRUE(sample_read->sources.empty());
}

// Each text must give no value. The cases are: not an object; made_by absent, empty or not a
// string; sample not a boolean; sources not a list; a negative size; a non-text name; a rule that
// is not a pair of texts; and JSON cut off before its closing brace.
TEST(Provenance, TextsThatAreNoProvenanceGiveNothing) {
    for (const char* json : {
             "",
             "not json",
             "[]",
             "{}",
             R"({"made_by": ""})",
             R"({"made_by": 3})",
             R"({"made_by": "x", "sample": "yes"})",
             R"({"made_by": "x", "sources": {}})",
             R"({"made_by": "x", "sources": [{"size_bytes": -1}]})",
             R"({"made_by": "x", "sources": [{"name": 7}]})",
             R"({"made_by": "x", "rules": [["only one"]]})",
             R"({"made_by": "x", "rules": [["a", 1]]})",
             R"({"made_by": "x")",
         })
        EXPECT_FALSE(parse_provenance(json)) << json;
    // Members not known here are passed over, so a later writer's file still reads.
    const std::optional<Provenance> later =
        parse_provenance(R"({"made_by": "x", "sample": true, "checked_at": "2026-01-01"})");
    // The unknown member is skipped rather than failing the parse, and the known sample flag
    // beside it is still read.
    ASSERT_TRUE(later);
    EXPECT_TRUE(later->sample);
}

class ProvenanceFileTest : public ::testing::Test {
  protected:
    // The folder is named after the running test, so each test writes in its own place and
    // TearDown's remove_all clears only that folder.
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("velmora-provenance-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Options go inside the FORMAT parquet list, preceded by a comma only when given. The path
    // passes through quote_literal so it forms one SQL string. Every call writes the same file
    // name, so a later write replaces an earlier one.
    std::string write(const std::string& options) {
        const std::string path = (dir_ / "geo.parquet").string();
        DuckDbSession db;
        db.run("COPY (SELECT '01001020100' AS TRACTFIPS) TO " + quote_literal(path) +
               " (FORMAT parquet" + (options.empty() ? "" : ", " + options) + ")");
        return path;
    }
    fs::path dir_;
};

// provenance_copy_option turns the provenance into COPY option text that stores it in the file's
// key-value metadata, and read_provenance finds it there again unchanged.
TEST_F(ProvenanceFileTest, StoredByTheCopyOptionAndReadBack) {
    const Provenance written = imported_provenance();
    const std::optional<Provenance> read = read_provenance(write(provenance_copy_option(written)));
    ASSERT_TRUE(read);
    expect_same(written, *read);
}

// A file without the key, with only another key, with non-JSON text, or with non-UTF-8 bytes under
// the key gives no value. A path with no file at all throws std::runtime_error instead, so an
// unreadable file is told apart from one that carries no provenance.
TEST_F(ProvenanceFileTest, AFileWithoutItOrWithAnotherKeyOrBadValueHasNone) {
    EXPECT_FALSE(read_provenance(write("")));
    EXPECT_FALSE(read_provenance(write("KV_METADATA {'other': 'x'}")));
    EXPECT_FALSE(read_provenance(write("KV_METADATA {'velmora.provenance': 'not json'}")));
    // Bytes that are no UTF-8 text under the key.
    EXPECT_FALSE(read_provenance(write("KV_METADATA {'velmora.provenance': '\\xFF\\xFE'::BLOB}")));
    EXPECT_THROW(read_provenance((dir_ / "absent.parquet").string()), std::runtime_error);
}

} // namespace
} // namespace velmora
