// The sample data generator in its small mode: the three files it writes, read back the way the
// application reads them (the table through DuckDB, the JSON through RapidJSON, the icon through
// Qt).
#include "community/community_loader.h"
#include "community/duckdb_session.h"
#include "community/provenance.h"
#include "community/reference_tables.h"
#include "community/regular_file.h"
#include "mitigation/mitigation_data.h"
#include "tests/log_recorder.h"
#include "tools/atlas.h"
#include "tools/places.h"
#include "tools/sample_data.h"
#include "tools/twin_search.h"

#include <QImage>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace velmora::datagen;

// Gives the score column of each catalogue hazard in catalogue order. read_tracts selects them in
// this order, so position h of TractRecord::hazards and of the correlation profiles is the h-th
// hazard here.
std::vector<std::string> hazard_score_columns() {
    std::vector<std::string> columns;
    for (const velmora::Hazard& hazard : velmora::HAZARDS)
        columns.emplace_back(hazard.score_column);
    return columns;
}

// The keys under which the knowledge base files the hazards of the catalogue.
std::vector<std::string> knowledge_base_keys() {
    std::vector<std::string> keys;
    for (const velmora::Hazard& hazard : velmora::HAZARDS) {
        std::string key(hazard.label);
        // A label with no entry in HAZARD_ALIASES keeps its own name. If several entries name the
        // same label, the last one wins, because the loop does not stop at the first match.
        for (const auto& [label, alias] : velmora::HAZARD_ALIASES)
            if (label == hazard.label) key = alias;
        keys.push_back(key);
    }
    return keys;
}

// Both lists are built once, when the test binary starts. The fixture and the tests that compare
// against the catalogue share them.
const std::vector<std::string> kHazardColumns = hazard_score_columns();
const std::vector<std::string> kKnowledgeBaseHazards = knowledge_base_keys();

// Writes the small sample into a fresh folder under the system temporary folder. The process id in
// the name keeps two test processes apart. The name part keeps the two generations of one process
// apart: "a" for the suite, "b" for the repeat run. The folder is emptied first, so files from an
// earlier run with the same id cannot be read back.
fs::path generate_into(const std::string& name) {
    const fs::path dir =
        fs::temp_directory_path() / ("velmora-sample-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    GeneratorOptions options;
    options.out_dir = dir.string();
    options.atlas_path = default_atlas_path();
    options.knowledge_base_path = default_knowledge_base_path();
    options.small = true;
    generate_sample_data(options);
    return dir;
}

std::string read_file(const fs::path& path) {
    return velmora::read_whole_file(path.string());
}

// A materialized query result over the sample files.
using Result = velmora::DuckDbResult;

// One tract row as the tests see it. The three twin vectors are parallel: position i of
// correlations and distances_km belongs to twins[i]. A NULL hazard score stays an empty optional,
// while missing coordinates become NaN.
struct TractRecord {
    std::string fips, state, postal, county;
    double lat = 0, lon = 0;
    std::array<std::optional<double>, 18> hazards;
    std::vector<std::string> zips;
    std::vector<std::string> twins;
    std::vector<double> correlations;
    std::vector<double> distances_km;
};

class SampleData : public ::testing::Test {
  protected:
    // Generates the data once for the whole suite. The session must exist before read_tracts,
    // which queries through it. Every test then reads the same tracts_ and the same files.
    static void SetUpTestSuite() {
        dir_ = generate_into("a");
        session_ = new velmora::DuckDbSession;
        tracts_ = read_tracts();
    }
    // Deletes the session and resets the pointer before removing the folder the session read from.
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
        fs::remove_all(dir_);
    }

    static Result query(const std::string& sql) { return session_->query(sql); }

    // The table expression every query reads. file_row_number = true adds each row's position in
    // the file as a column, which OneMetadataRowCarriesTheKnowledgeBaseLast uses to find the last
    // row.
    static std::string table() {
        return "read_parquet('" + (dir_ / kTractTableFile).string() + "', file_row_number = true)";
    }
    // Tract rows have an empty type. The metadata row has type "mitigation_data" and is left out.
    // A row with a NULL type is left out too, since comparing NULL never gives true.
    static std::string tract_rows() { return table() + " WHERE type = ''"; }

    static std::vector<TractRecord> read_tracts() {
        std::string sql = "SELECT TRACTFIPS, STATE, STATEABBRV, COUNTY, _lat, _lon";
        for (const std::string& column : kHazardColumns)
            sql += ", " + column;
        // Ordered by code, so tracts_ is sorted and its first and last entries hold the lowest and
        // highest state codes covered.
        Result rows = query(sql + " FROM " + tract_rows() + " ORDER BY TRACTFIPS");
        // Sized before any pointer is taken. by_fips holds addresses of elements, which stay valid
        // only because the vector is never grown afterwards.
        std::vector<TractRecord> tracts(rows.row_count());
        std::map<std::string, TractRecord*> by_fips;
        for (std::size_t r = 0; r < rows.row_count(); ++r) {
            TractRecord& t = tracts[r];
            t.fips = rows.text(r, 0).value_or("");
            t.state = rows.text(r, 1).value_or("");
            t.postal = rows.text(r, 2).value_or("");
            t.county = rows.text(r, 3).value_or("");
            t.lat = rows.number(r, 4).value_or(NAN);
            t.lon = rows.number(r, 5).value_or(NAN);
            // The six fixed columns take indices 0 to 5, so hazard h is column 6 + h.
            for (std::size_t h = 0; h < 18; ++h)
                t.hazards[h] = rows.number(r, 6 + h);
            by_fips[t.fips] = &t;
        }
        // unnest gives one row per code. A tract whose list is empty gives no row and keeps an
        // empty zips vector.
        Result zips = query("SELECT TRACTFIPS, unnest(ZCTA5CE20) FROM " + tract_rows());
        for (std::size_t r = 0; r < zips.row_count(); ++r)
            by_fips[*zips.text(r, 0)]->zips.push_back(zips.text(r, 1).value_or(""));
        // unnest pads shorter lists with NULL, so misaligned lists show up as NaN or "".
        Result twins = query("SELECT TRACTFIPS, unnest(twin_tracts), unnest(corr_scores), "
                             "unnest(distances_km), unnest(generate_series(1, len(twin_tracts))) "
                             "AS position FROM " +
                             tract_rows() + " ORDER BY TRACTFIPS, position");
        // Rows arrive ordered by tract and by the 1-based position from generate_series. Pushing
        // them back in turn therefore rebuilds each list in file order; a five-twin list gives
        // positions 1 to 5.
        for (std::size_t r = 0; r < twins.row_count(); ++r) {
            TractRecord& t = *by_fips[*twins.text(r, 0)];
            t.twins.push_back(twins.text(r, 1).value_or(""));
            t.correlations.push_back(twins.number(r, 2).value_or(NAN));
            t.distances_km.push_back(twins.number(r, 3).value_or(NAN));
        }
        return tracts;
    }

    // The folder generate_into wrote for the suite, removed in TearDownTestSuite.
    static inline fs::path dir_;
    // Owned by the fixture: created in SetUpTestSuite and deleted in TearDownTestSuite.
    static inline velmora::DuckDbSession* session_ = nullptr;
    // Every tract row, sorted by code, with its ZIP and twin lists filled in.
    static inline std::vector<TractRecord> tracts_;
};

// Pearson correlation of two hazard profiles, a missing score counting as 0.
double correlation(const TractRecord& a, const TractRecord& b) {
    auto profile = [](const TractRecord& t) {
        std::array<double, 18> p{};
        for (std::size_t h = 0; h < 18; ++h)
            p[h] = t.hazards[h].value_or(0.0);
        return p;
    };
    const auto x = profile(a), y = profile(b);
    // Each mean is built by adding every score divided by 18, so a profile of all 50s has mean 50.
    double mx = 0, my = 0;
    for (std::size_t h = 0; h < 18; ++h) {
        mx += x[h] / 18;
        my += y[h] / 18;
    }
    double sxy = 0, sxx = 0, syy = 0;
    for (std::size_t h = 0; h < 18; ++h) {
        sxy += (x[h] - mx) * (y[h] - my);
        sxx += (x[h] - mx) * (x[h] - mx);
        syy += (y[h] - my) * (y[h] - my);
    }
    // Identical profiles give sxy = sxx = syy, and so a result of 1. A constant profile makes sxx
    // or syy zero, and the result is then 0/0, which is NaN.
    return sxy / std::sqrt(sxx * syy);
}

TEST_F(SampleData, LoadsThroughTheApplicationLoader) {
    velmora::testing::LogRecorder log;
    velmora::EmbeddedMitigation embedded;
    const auto data = velmora::load_community_data(
        (dir_ / kTractTableFile).string(), log.fn(), [&](const std::optional<std::string>& json) {
            velmora::read_embedded_mitigation(json, embedded, log.fn());
        });
    // A bool adds as 0 or 1, so shown counts the tracts whose state the application keeps.
    std::size_t shown = 0;
    for (const TractRecord& t : tracts_)
        shown += velmora::is_allowed_app_state(t.state);
    EXPECT_EQ(data.geo_data.row_count(), shown);
    EXPECT_LT(shown, tracts_.size()); // the territory rows are dropped
    // positions still holds one entry per tract, dropped territories included.
    EXPECT_EQ(data.positions.size(), tracts_.size());
    ASSERT_TRUE(embedded.hazard_df);
    // The embedded table's keys are the catalogue's hazards under their knowledge-base names, in
    // catalogue order.
    EXPECT_EQ(embedded.hazard_df->keys(), kKnowledgeBaseHazards);
    EXPECT_TRUE(log.has("Twins source: PARQUET twin_tracts"));
    // Counted before the territories are dropped: their tracts have no twins.
    EXPECT_TRUE(log.has("twins_topN non-empty rows: " + std::to_string(shown)));
    EXPECT_FALSE(data.geo_data.has_column("type"));
    // The first kept row carries a twin list of the default length.
    EXPECT_EQ(data.geo_data.row(0).get("twins_topN").items().size(), kDefaultTwinCount);
}

TEST_F(SampleData, TractsAreUniqueElevenDigitCodesOfTheCoveredCounties) {
    const Coverage coverage = small_coverage();
    // The small coverage fixes both factors, so the tract count is known exactly: for instance, 4
    // counties of 3 tracts would give 12.
    ASSERT_EQ(tracts_.size(), coverage.county_fips.size() * coverage.tracts_per_county);
    std::set<std::string> seen;
    for (const TractRecord& t : tracts_) {
        EXPECT_EQ(t.fips.size(), 11u) << t.fips;
        EXPECT_TRUE(std::all_of(t.fips.begin(), t.fips.end(), [](unsigned char c) {
            return std::isdigit(c);
        })) << t.fips;
        EXPECT_TRUE(seen.insert(t.fips).second) << "repeated " << t.fips;
        // The first two digits of a tract code are its state's code.
        const StateFacts* state = find_state(t.fips.substr(0, 2));
        ASSERT_NE(state, nullptr) << t.fips;
        EXPECT_EQ(t.state, state_name(*state));
        EXPECT_EQ(t.postal, state->postal);
    }
    // These hold because read_tracts sorts by code: California's tracts sort first and Puerto
    // Rico's last among the covered states.
    EXPECT_EQ(tracts_.front().state, "California");
    EXPECT_EQ(tracts_.back().state, "Puerto Rico");
}

TEST_F(SampleData, TractPointsLieInsideTheirCounty) {
    const Atlas atlas = load_atlas(default_atlas_path());
    std::map<std::string, const Region*> counties;
    // Counties are keyed by their five-digit code, which is the first five digits of each tract
    // code.
    for (const Region& county : atlas.counties)
        counties[county.fips] = &county;
    for (const TractRecord& t : tracts_) {
        // at throws for a tract whose county is not in the atlas, and that fails the test.
        const Region& county = *counties.at(t.fips.substr(0, 5));
        EXPECT_EQ(t.county, county.name) << t.fips;
        // The shape takes a point as longitude first, then latitude.
        EXPECT_TRUE(county.shape.contains({t.lon, t.lat}))
            << t.fips << " " << t.lon << " " << t.lat;
    }
}

TEST_F(SampleData, ZipListsHoldOneToFourCodesOfTheStateSharedByNeighbours) {
    std::map<std::string, int> tracts_per_zip;
    for (const TractRecord& t : tracts_) {
        EXPECT_GE(t.zips.size(), 1u) << t.fips;
        EXPECT_LE(t.zips.size(), 4u) << t.fips;
        // The state's ZIP ranges, each an inclusive pair of first and last code.
        const auto ranges = zip_ranges(*find_state(t.fips.substr(0, 2)));
        for (const std::string& zip : t.zips) {
            ASSERT_EQ(zip.size(), 5u) << t.fips << " " << zip;
            // stoi reads the five digits as a number, so "00601" becomes 601 and the ranges
            // compare numerically.
            const int code = std::stoi(zip);
            EXPECT_TRUE(std::any_of(ranges.begin(), ranges.end(),
                                    [&](auto r) { return code >= r.first && code <= r.second; }))
                << t.fips << " " << zip;
            ++tracts_per_zip[zip];
        }
    }
    // At least one code must belong to more than one tract, which shows that neighbouring tracts
    // do share codes.
    EXPECT_TRUE(std::any_of(tracts_per_zip.begin(), tracts_per_zip.end(),
                            [](const auto& entry) { return entry.second > 1; }));
}

// A column and the inclusive bounds its present values must keep.
struct ColumnRange {
    const char* column;
    double low, high;
};

TEST_F(SampleData, MeasuresStayInTheirRangesOrAreMissing) {
    std::vector<ColumnRange> cases = {{"EAL_SCORE", 0, 100},
                                      {"RELB_INDEX", 0, 100},
                                      {"SAIDI", 1, 2000},
                                      {"SAIFI", 0.1, 10},
                                      {"CAIDI", 1, 2000}};
    // c_str points into kHazardColumns, which lives as long as the program, so these pointers stay
    // valid.
    for (const std::string& column : kHazardColumns)
        cases.push_back({column.c_str(), 0, 100});
    for (const ColumnRange& c : cases) {
        Result r = query(std::string("SELECT min(") + c.column + "), max(" + c.column +
                         "), count(" + c.column + ") FROM " + tract_rows());
        // The fallbacks make an empty result fail. -1 lies below every low bound, 1e9 lies above
        // every high bound, and a count of 0 fails the last check.
        EXPECT_GE(r.number(0, 0).value_or(-1), c.low) << c.column;
        EXPECT_LE(r.number(0, 1).value_or(1e9), c.high) << c.column;
        EXPECT_GT(r.number(0, 2).value_or(0), 0) << c.column << " is never present";
    }
    // CAIDI must equal SAIDI / SAIFI to within 0.1 % of itself; SAIDI 120 and SAIFI 1.5 give CAIDI
    // 80. A row with any of the three NULL gives NULL, which max skips. If no row is left, the
    // result falls back to 1 and the check fails.
    Result caidi = query("SELECT max(abs(CAIDI - SAIDI / SAIFI) / CAIDI) FROM " + tract_rows());
    EXPECT_LT(caidi.number(0, 0).value_or(1), 1e-3);
}

// Every tract the application shows has five twins, all of them shown tracts; a tract of a
// territory it hides has none.
TEST_F(SampleData, TwinListsAreAlignedSortedAndRecomputable) {
    std::map<std::string, const TractRecord*> by_fips;
    for (const TractRecord& t : tracts_)
        by_fips[t.fips] = &t;
    for (const TractRecord& t : tracts_) {
        // Hidden territories expect empty lists, so the inner loop runs only for shown tracts.
        const std::size_t expected = velmora::is_allowed_app_state(t.state) ? kDefaultTwinCount : 0;
        ASSERT_EQ(t.twins.size(), expected) << t.fips;
        ASSERT_EQ(t.correlations.size(), expected) << t.fips;
        ASSERT_EQ(t.distances_km.size(), expected) << t.fips;
        for (std::size_t i = 0; i < t.twins.size(); ++i) {
            ASSERT_TRUE(by_fips.count(t.twins[i])) << t.fips << " twin " << t.twins[i];
            const TractRecord& twin = *by_fips[t.twins[i]];
            EXPECT_NE(twin.fips, t.fips);
            EXPECT_TRUE(velmora::is_allowed_app_state(twin.state)) << t.fips << " " << twin.fips;
            // The stored correlation and the distance are both recomputed from the profiles and
            // coordinates read back from the file.
            EXPECT_NEAR(t.correlations[i], correlation(t, twin), 1e-9) << t.fips;
            EXPECT_NEAR(t.distances_km[i], haversine_km({t.lon, t.lat}, {twin.lon, twin.lat}), 1e-6)
                << t.fips;
            if (i == 0) continue;
            // Correlations may not rise down the list, with 1e-12 allowed for rounding. Two equal
            // correlations must be ordered by ascending tract code.
            EXPECT_GE(t.correlations[i - 1], t.correlations[i] - 1e-12) << t.fips;
            const bool tied = std::abs(t.correlations[i - 1] - t.correlations[i]) < 1e-12;
            EXPECT_TRUE(!tied || t.twins[i - 1] < t.twins[i]) << t.fips << " ties out of order";
        }
    }
}

// Position by position the twins' correlations are the best over the shown tracts, so the lists
// hold the best tracts up to ties.
TEST_F(SampleData, TwinsAreTheBestCorrelatedTractsOfAll) {
    for (const TractRecord& t : tracts_) {
        // The candidates are every other tract the application shows, the same pool the twins are
        // drawn from.
        std::vector<double> all;
        for (const TractRecord& other : tracts_)
            if (other.fips != t.fips && velmora::is_allowed_app_state(other.state))
                all.push_back(correlation(t, other));
        // Reverse iterators sort the values from highest to lowest.
        std::sort(all.rbegin(), all.rend());
        // Checks as many positions as the tract has twins, which is none for a hidden territory.
        for (std::size_t i = 0; i < t.correlations.size(); ++i)
            EXPECT_NEAR(t.correlations[i], all[i], 1e-12) << t.fips << " position " << i;
        // Matching values could still come from one tract listed twice; the set rules that out.
        EXPECT_EQ(std::set<std::string>(t.twins.begin(), t.twins.end()).size(), t.twins.size())
            << t.fips;
    }
}

// The query picks every row that is not a tract row, whether by its type or by having a mitigation
// cell. The fourth column compares the row's position with the highest position in the file, so it
// is true only for the last row.
TEST_F(SampleData, OneMetadataRowCarriesTheKnowledgeBaseLast) {
    Result meta = query("SELECT type, TRACTFIPS, mitigation_json, file_row_number = (SELECT "
                        "max(file_row_number) FROM " +
                        table() + ") FROM " + table() +
                        " WHERE type IS DISTINCT FROM '' OR mitigation_json IS NOT NULL");
    ASSERT_EQ(meta.row_count(), 1u);
    EXPECT_EQ(meta.text(0, 0), std::string("mitigation_data"));
    EXPECT_FALSE(meta.text(0, 1).has_value());
    // The engine's boolean comes back as the text "true".
    EXPECT_EQ(meta.text(0, 3), std::string("true"));

    rapidjson::Document kb;
    kb.Parse(meta.text(0, 2).value_or("").c_str());
    ASSERT_FALSE(kb.HasParseError());
    ASSERT_TRUE(kb.IsObject());
    EXPECT_EQ(kb.MemberCount(), kKnowledgeBaseHazards.size());
    // empty counts hazards with neither seeds nor systems. rich counts those with at least one
    // system. seed counts those with a mitigations or mitigation key. A hazard can count as both
    // rich and seed.
    int empty = 0, rich = 0, seed = 0;
    for (const std::string& hazard : kKnowledgeBaseHazards) {
        ASSERT_TRUE(kb.HasMember(hazard.c_str())) << hazard;
        const rapidjson::Value& entry = kb[hazard.c_str()];
        ASSERT_TRUE(entry.IsObject()) << hazard;
        const bool seeded = entry.HasMember("mitigations") || entry.HasMember("mitigation");
        int systems = 0;
        for (const auto& member : entry.GetObject()) {
            const std::string key = member.name.GetString();
            // These three keys are lists belonging to the hazard itself. Any other key names a
            // system, whose value must map each subsystem to an array or a string.
            if (key == "mitigations" || key == "mitigation" || key == "infrastructure") continue;
            ++systems;
            ASSERT_TRUE(member.value.IsObject()) << hazard << " / " << key;
            for (const auto& subsystem : member.value.GetObject())
                EXPECT_TRUE(subsystem.value.IsArray() || subsystem.value.IsString())
                    << hazard << " / " << key << " / " << subsystem.name.GetString();
        }
        empty += !seeded && systems == 0;
        rich += systems > 0;
        seed += seeded;
    }
    EXPECT_EQ(empty, 0); // every hazard of the catalogue ships with mitigations
    EXPECT_GE(rich, 10);
    EXPECT_GE(seed, 3);
}

TEST_F(SampleData, BoundaryFileHoldsTheStatesAndTerritories) {
    rapidjson::Document geo;
    geo.Parse(read_file(dir_ / kBoundaryFile).c_str());
    ASSERT_FALSE(geo.HasParseError());
    const auto& features = geo["features"];
    // The file must hold exactly 56 features.
    ASSERT_EQ(features.Size(), 56u);
    int puerto_rico = 0;
    for (const auto& feature : features.GetArray()) {
        const auto& properties = feature["properties"];
        const std::string postal = properties["STUSPS"].GetString();
        const std::string fips = properties["STATEFP"].GetString();
        ASSERT_NE(find_state(fips), nullptr) << fips;
        EXPECT_EQ(postal, find_state(fips)->postal);
        EXPECT_EQ(properties["NAME"].GetString(), state_name(*find_state(fips)));
        // Counts the features whose postal code and state code are both Puerto Rico's; there must
        // be exactly one.
        puerto_rico += postal == "PR" && fips == "72";
        const auto& geometry = feature["geometry"];
        std::vector<const rapidjson::Value*> polygons;
        // A Polygon's coordinates are its rings. A MultiPolygon's coordinates are a list of
        // polygons, each a list of rings. Both cases end up as a list of polygons.
        if (std::string(geometry["type"].GetString()) == "Polygon")
            polygons.push_back(&geometry["coordinates"]);
        else
            for (const auto& polygon : geometry["coordinates"].GetArray())
                polygons.push_back(&polygon);
        for (const rapidjson::Value* polygon : polygons)
            for (const auto& ring : polygon->GetArray()) {
                // A closed ring needs at least four points with the first repeated as the last, so
                // a triangle has four.
                ASSERT_GE(ring.Size(), 4u) << postal;
                EXPECT_EQ(ring[0][0].GetDouble(), ring[ring.Size() - 1][0].GetDouble()) << postal;
                EXPECT_EQ(ring[0][1].GetDouble(), ring[ring.Size() - 1][1].GetDouble()) << postal;
            }
    }
    EXPECT_EQ(puerto_rico, 1);
}

TEST_F(SampleData, FilterIconIsATransparentFunnel) {
    QImage icon;
    ASSERT_TRUE(icon.load(QString::fromStdString((dir_ / kFilterIconFile).string())));
    ASSERT_FALSE(icon.isNull());
    EXPECT_GE(icon.width(), 64);
    EXPECT_TRUE(icon.hasAlphaChannel());
    // Alpha 0 is fully transparent and 255 fully opaque. The corner is clear, while the point at
    // half the width and a quarter of the height is drawn.
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(icon.pixel(icon.width() / 2, icon.height() / 4)), 255);
}

TEST_F(SampleData, TheFileSaysItIsTheSampleAndHowTwinsWereChosen) {
    const std::optional<velmora::Provenance> provenance =
        velmora::read_provenance((dir_ / kTractTableFile).string());
    ASSERT_TRUE(provenance);
    EXPECT_TRUE(provenance->sample);
    // made_by is the generator's name followed by the program version.
    EXPECT_EQ(provenance->made_by, std::string("velmora-datagen ") + velmora::kProgramVersion);
    // The sample cites no sources.
    EXPECT_TRUE(provenance->sources.empty());
    EXPECT_EQ(provenance->twin_definition, twin_definition(kDefaultTwinCount));
}

TEST(CountyLabels, CountiesSharingANameInAStateGetTheirType) {
    std::vector<Region> counties = {
        {"24510", "Baltimore", {}, false}, {"24005", "Baltimore", {}, false},
        {"24001", "Allegany", {}, false},  {"51059", "Fairfax", {}, false},
        {"51600", "Fairfax", {}, false},   {"08001", "Adams", {}, false},
        {"17001", "Adams", {}, false}};
    // Works in place and keeps the order. The pairs sharing a name within state 24 or 51 gain a
    // type. Allegany keeps its name, and so do the two Adams, which lie in different states.
    label_counties_apart(counties);
    std::vector<std::string> names;
    for (const Region& county : counties)
        names.push_back(county.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"Baltimore City", "Baltimore County", "Allegany",
                                        "Fairfax County", "Fairfax City", "Adams", "Adams"}));
}

// In the whole atlas no two counties of a state share a label.
TEST(CountyLabels, AreUniqueWithinEveryStateOfTheAtlas) {
    const Atlas atlas = load_atlas(default_atlas_path());
    std::map<std::pair<std::string, std::string>, std::string> seen;
    for (const Region& county : atlas.counties) {
        // The key is the state code together with the label. A second county under the same key
        // fails the insert, and the message names both codes.
        const auto [at, inserted] =
            seen.insert({{county.fips.substr(0, 2), county.name}, county.fips});
        EXPECT_TRUE(inserted) << county.name << ": " << at->second << " and " << county.fips;
    }
    // The relabelled Baltimore City is present exactly once.
    EXPECT_EQ(seen.count({"24", "Baltimore City"}), 1u);
}

TEST_F(SampleData, SameOptionsGiveTheSameBytes) {
    // A second generation with the same options, written into folder "b"; each file must match the
    // first byte for byte.
    const fs::path again = generate_into("b");
    for (const char* file : {kTractTableFile, kBoundaryFile, kFilterIconFile})
        EXPECT_TRUE(read_file(dir_ / file) == read_file(again / file)) << file;
    // Only the second folder is removed here; the suite's folder is removed in TearDownTestSuite.
    fs::remove_all(again);
}

} // namespace
