// The importer of the public tables: the quirks of each source over small files in their
// published layouts, the errors that stop a run, and one whole import that the application's
// loader reads back.
#include "community/community_loader.h"
#include "community/duckdb_session.h"
#include "community/provenance.h"
#include "tests/import_fixture.h"
#include "tools/import/census_tables.h"
#include "tools/import/eia_reliability.h"
#include "tools/import/import_run.h"
#include "tools/import/nri_table.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace velmora::importer;
using namespace velmora::import_fixture;

// The tests that blank or zero HRCN_EALS read the result back through this index into each tract's
// scores, so it must be the position the reader gives the hurricane column.
constexpr std::size_t kHurricane = 7; // HRCN in the catalogue

// The text with its first `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // Only the first occurrence changes, for example replaced("a,b,a", "a", "c") gives "c,b,a", so
    // a header with a label printed twice needs two calls.
    const std::size_t at = text.find(from);
    // Throwing makes an edit that no longer matches fail loudly. Otherwise the header would pass
    // through unchanged and the error case would test the wrong thing.
    if (at == std::string::npos) throw std::logic_error("no \"" + from + "\" to replace");
    return text.replace(at, from.size(), to);
}

// One utility of Maryland's Allegany County, for the runs that need the EIA sheets.
const std::vector<std::string> kAlleganyUtility = {
    "2022,100,Alpha Power,MD,Investor Owned,90,1,90,120,1.2,100,1000,.,.,.,.,.,.,."};
// It has the same utility number, name and state as kAlleganyUtility, so the default EIA sheets
// join that one utility to Allegany County.
const std::vector<std::string> kAlleganyServed = {"2022,100,Alpha Power,,MD,Allegany"};

// Each test gets its own temporary directory, and every file it writes lives and is removed with
// the fixture.
class ImportTest : public ::testing::Test {
  public:
    // It writes the text under the temporary directory and returns the full path. Writing the same
    // name again replaces the file, which lets successive error cases reuse "nri.csv".
    std::string file(const std::string& name, const std::string& text) {
        const std::string path = dir_.filePath(QString::fromStdString(name)).toStdString();
        write_text(path, text);
        return path;
    }
    // It only builds the path and creates nothing, so a run given it as out_dir must create the
    // folder itself.
    std::string path(const std::string& name) const {
        return dir_.filePath(QString::fromStdString(name)).toStdString();
    }
    // A message callback that ignores everything, passed to the readers and to run_import so the
    // tests print nothing.
    Progress quiet_{[](const std::string&, bool) {}, false};

  private:
    // Removed with its contents when the fixture is destroyed.
    QTemporaryDir dir_;
};

// ---- Quirks of the sources ----

TEST_F(ImportTest, NriTableQuirks) {
    // These are three tracts of Allegany County in file order; the expectations below show their
    // codes as 24001000100 to 24001000300.
    std::vector<NriRow> rows = county_tracts("24001", 3);
    // There are three ways the hurricane score can be empty or zero. An empty cell rated Not
    // Applicable must read as missing. An empty cell rated No Expected Annual Losses reads as 0
    // and is counted in no_loss_scores. A printed 0 with the same rating reads as 0 but is not
    // counted, so the count is 1.
    rows[0].cells["HRCN_EALS"] = "";
    rows[0].cells["HRCN_EALR"] = "Not Applicable";
    rows[1].cells["HRCN_EALS"] = "";
    rows[1].cells["HRCN_EALR"] = "No Expected Annual Losses";
    rows[2].cells["HRCN_EALS"] = "0.000000000000000";
    rows[2].cells["HRCN_EALR"] = "No Expected Annual Losses";
    // The reader strips the leading apostrophe and counts each one it removes in
    // apostrophes_removed.
    rows[2].cells["TRACTFIPS"] = "'" + rows[2].fips; // saved as text by a spreadsheet
    // Baltimore city and Baltimore County share the bare name; St. Mary's stays as it is.
    rows.push_back({"24510010100", "MD", "Baltimore", "City"});
    // Both Baltimores in one state force the county type onto both labels, giving "Baltimore City"
    // and "Baltimore County".
    rows.push_back({"24005400100", "MD", "Baltimore", "County"});
    // St. Mary's has no namesake in Maryland, so its label stays bare.
    rows.push_back({"24037875100", "MD", "St. Mary's", "County"});
    // The same name in another state is no collision.
    rows.push_back({"51510200100", "VA", "Allegany", "City"});

    // The tracts come back in file order, so the index into table.tracts is the index into rows.
    const NriTable table = read_nri_table(file("nri.csv", nri_text(rows)), quiet_);
    ASSERT_EQ(table.tracts.size(), rows.size());
    EXPECT_EQ(table.version, "March 2023");
    // The fixture's text starts with a byte-order mark, so a reader that did not drop it would put
    // it in front of the first code.
    EXPECT_EQ(table.tracts[0].tractfips, "24001000100"); // the byte-order mark is not in the code
    EXPECT_TRUE(std::isnan(table.tracts[0].scores[kHurricane])) << "Not Applicable stays missing";
    EXPECT_EQ(table.tracts[1].scores[kHurricane], 0.0) << "no expected losses reads as 0";
    EXPECT_EQ(table.tracts[2].scores[kHurricane], 0.0);
    // Only the tract with an empty cell rated No Expected Annual Losses is counted, not the one
    // where 0 was printed.
    EXPECT_EQ(table.no_loss_scores, 1u);
    EXPECT_EQ(table.tracts[2].tractfips, "24001000300");
    EXPECT_EQ(table.apostrophes_removed, 1u);
    // The postal code MD becomes the full state name.
    EXPECT_EQ(table.tracts[0].state, "Maryland");
    // This picks the four added rows and the first Allegany tract. The Virginia "Allegany" stays
    // bare because a shared name only counts within one state. That leaves exactly the two
    // Baltimore labels carrying a type.
    const std::vector<std::string> counties = {table.tracts[3].county, table.tracts[4].county,
                                               table.tracts[5].county, table.tracts[6].county,
                                               table.tracts[0].county};
    EXPECT_EQ(counties, (std::vector<std::string>{"Baltimore City", "Baltimore County",
                                                  "St. Mary's", "Allegany", "Allegany"}));
    EXPECT_EQ(table.names_with_county_type, 2u);
    // A score printed with 15 decimals keeps its value.
    EXPECT_DOUBLE_EQ(table.tracts[0].expected_loss,
                     std::stod(nri_cell("EAL_SCORE", rows[0], 0, {})));
}

TEST_F(ImportTest, NriRowsOutOfRangeAreRejectedWithTheirLine) {
    // Two rejects out of 200 is exactly 1 %, while the error case below stops a run at 2 of 150.
    // This call only reads the table, and the rows it rejects are kept aside.
    std::vector<NriRow> rows = county_tracts("24001", 200);
    // 100.5 lies just above the 0 to 100 range of a score.
    rows[10].cells["WFIR_EALS"] = "100.5";
    // XX is no state's postal code.
    rows[20].postal = "XX";
    const NriTable table = read_nri_table(file("nri.csv", nri_text(rows)), quiet_);
    EXPECT_EQ(table.tracts.size(), 198u);
    ASSERT_EQ(table.rejects.rows.size(), 2u);
    EXPECT_EQ(table.rejects.rows[0].line, 12u);
    EXPECT_EQ(table.rejects.rows[0].key, rows[10].fips);
    EXPECT_NE(table.rejects.rows[0].reason.find("WFIR_EALS \"100.5\""), std::string::npos);
    EXPECT_EQ(table.rejects.rows[1].line, 22u);
    EXPECT_NE(table.rejects.rows[1].reason.find("XX"), std::string::npos);
}

TEST_F(ImportTest, GazetteerTabAndPipeLayouts) {
    const std::vector<std::pair<std::string, std::pair<double, double>>> points = {
        {"24001000100", {39.65, -78.76}}, {"24001000200", {39.6, -178.5}}, {"2400100", {1, 1}}};
    // The same points in both layouts must give identical tables; only the separator differs.
    for (const bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "2025, pipe-separated" : "tab-separated");
        const TractPoints table =
            read_gazetteer(file("2020_Gaz_tracts_national.txt", gazetteer_text(points, pipe)));
        ASSERT_EQ(table.points.size(), 2u);
        EXPECT_DOUBLE_EQ(table.points.at("24001000100").lat, 39.65);
        EXPECT_DOUBLE_EQ(table.points.at("24001000200").lon, -178.5);
        ASSERT_EQ(table.rejects.rows.size(), 1u);
        EXPECT_EQ(table.rejects.rows[0].line, 4u);
        // The vintage reads 2020 in both layouts, so the separator does not change it.
        EXPECT_EQ(table.vintage.tracts, "2020");
    }
}

TEST_F(ImportTest, ZctaPartsLargestLandFirst) {
    // Of the rows in this relationship file, those without a ZCTA and those with a 0 in the fourth
    // value are rejected. The rest are grouped by tract, largest value first: 900 puts 21532
    // before 21502 at 100.
    const TractZips table = read_zcta_tracts(
        file("zcta.txt",
             relationship_text("ZCTA5_20", {{"", "", "24001000100", "300"}, // outside every ZCTA
                                            {"21502", "B5", "24001000100", "100"},
                                            {"21532", "B5", "24001000100", "900"},
                                            {"21539", "B5", "24001000100", "0"}, // water
                                            {"21502", "B5", "24001000200", "5"}})));
    EXPECT_EQ(table.zips.at("24001000100"), (std::vector<std::string>{"21532", "21502"}));
    EXPECT_EQ(table.zips.at("24001000200"), (std::vector<std::string>{"21502"}));
    ASSERT_EQ(table.rejects.rows.size(), 2u);
    EXPECT_EQ(table.rejects.rows[0].line, 2u);
    EXPECT_EQ(table.rejects.rows[1].line, 5u);
    EXPECT_EQ(table.vintage.tracts, "2020");
}

TEST_F(ImportTest, TribalFromFederallyRecognisedLand) {
    // Each Census class with whether its land makes a tract tribal by default.
    const std::vector<std::pair<std::string, bool>> classes = {
        {"D1", true},  // reservation and trust land, taken whole
        {"D2", true},  // reservation only
        {"D3", true},  // off-reservation trust land only
        {"D5", true},  // the trust land of an area that also has a reservation
        {"D8", true},  // the reservation of an area that also has trust land
        {"D0", false}, // joint-use area
        {"D4", false}, // state reservation
        {"D6", false}, // statistical area of a federally recognised tribe (Oklahoma's)
        {"D9", false}, // state designated tribal statistical area
        {"E1", false}, // Alaska Native village statistical area
        {"F1", false}, // Hawaiian home land
    };
    std::vector<Part> parts;
    std::set<std::string> expected;
    // Each class gets its own tract code, 35001 followed by 100100 + c * 100. So D6, the eighth
    // class (c = 7), lands on 35001100800.
    for (std::size_t c = 0; c < classes.size(); ++c) {
        const std::string tract = "35001" + std::to_string(100100 + c * 100);
        parts.push_back({std::to_string(1000 + c), classes[c].first, tract});
        if (classes[c].second) expected.insert(tract);
    }
    // This D2 part has 0 as its fourth value, and its tract stays out of the expected set, so a
    // recognised class alone does not make a tract tribal.
    parts.push_back({"1100", "D2", "35001200100", "0"}); // water only
    const std::string aiannh = file("aiannh.txt", relationship_text("AIANNH_20", parts));
    const TribalTracts table = read_aiannh_tracts(aiannh, federally_recognised_classes());
    EXPECT_EQ(table.tracts, expected);
    // The six classes marked false each have one part. The zero-value D2 part is not among them.
    EXPECT_EQ(table.parts_of_other_classes, 6u);
    // An explicit class list replaces the default one, so only the D6 tract is returned.
    EXPECT_EQ(read_aiannh_tracts(aiannh, {"D6"}).tracts, (std::set<std::string>{"35001100800"}))
        << "--tribal-classes chooses others";
}

TEST_F(ImportTest, ConnecticutJoinsOnTheSixDigitTract) {
    // A Gazetteer of the planning regions gives positions to tracts coded by the old counties.
    const TractPoints table = read_gazetteer(
        file("2022_Gaz_tracts_national.txt", gazetteer_text({{"09110020100", {41.3, -72.9}}})));
    // The Gazetteer carries the planning-region code 09110020100, yet the old county code
    // 09001020100 finds it. For Connecticut, join_key therefore keeps only what the two codes
    // share.
    EXPECT_EQ(table.points.count(join_key("09001020100")), 1u);
    // Outside Connecticut the county digits stay in the key, so equal tract numbers in two
    // Maryland counties do not collide.
    EXPECT_NE(join_key("24001020100"), join_key("24005020100"));
}

TEST_F(ImportTest, CountyNamesMatchAfterNormalisation) {
    // Each pair differs in spacing, "St."/"Saint", apostrophes, accents or a trailing type word,
    // and must normalise to the same key.
    const std::vector<std::pair<std::string, std::string>> same = {
        {"De Kalb", "DeKalb"},
        {"St. Mary's", "Saint Marys"},
        {"Do\u00f1a Ana", "Dona Ana County"},
        {"Prince George's County", "Prince Georges"},
        {"Mayag\u00fcez Municipio", "Mayaguez"},
        {"Aleutians East Borough", "Aleutians East"}};
    for (const auto& [a, b] : same)
        EXPECT_EQ(normalised_county_name(a), normalised_county_name(b)) << a << " / " << b;
    // "City" against "County" must still differ, or the two Baltimores would merge.
    EXPECT_NE(normalised_county_name("Baltimore City"), normalised_county_name("Baltimore County"));
}

// These are the counties the EIA territory names are matched against. Both Baltimores share a bare
// name, so a bare match has to choose between them.
const std::vector<CountyName> kMarylandCounties = {{"MD", "24001", "Allegany", "County"},
                                                   {"MD", "24005", "Baltimore", "County"},
                                                   {"MD", "24033", "Prince George's", "County"},
                                                   {"MD", "24037", "St. Mary's", "County"},
                                                   {"MD", "24510", "Baltimore", "City"}};

TEST_F(ImportTest, EiaSheetsGiveCustomerWeightedCountyIndices) {
    const std::string reliability =
        file("reliability.csv",
             reliability_text(
                 {"2022,100,Alpha Power,MD,Investor Owned,90,1,90,120.5,1.2,100.4,"
                  "\"10,000\",.,.,.,.,.,.,.",
                  // IEEE indices missing: the utility's other standard, counted.
                  "2022,200,Beta Coop,MD,Cooperative,.,.,.,.,.,.,.,250,1.5,166,300,2,150,5000",
                  "2022,100,Alpha Power,MD,Investor Owned,1,1,1,1,1,1,10,.,.,.,.,.,.,.",
                  "2022,300,Gamma Muni,MD,Municipal,.,.,.,.,.,.,40,.,.,.,.,.,.,.",
                  ",,Total,,,,,,,,,,,,,,,,"}));
    const std::string territory = file(
        "territory.csv",
        territory_text({"2022,100,Alpha Power,,MD,Allegany", "2022,200,Beta Coop,,MD,Allegany",
                        "2022,100,Alpha Power,,MD,Prince Georg", // cut short
                        "2022,100,Alpha Power,,MD,Balto. City",  // fix table
                        "2022,200,Beta Coop,,MD,Baltimore", "2022,200,Beta Coop,,MD,St Marys",
                        "2022,100,Alpha Power,,MD,Nowhere", "2022,100,Alpha Power,,MD,Allegany"}));
    // The fix table maps a state and a printed county name straight to a county code.
    const std::string fixes = file("fixes.csv", "State,County,STCOFIPS\nMD,Balto. City,24510\n");
    const ReliabilityTables tables =
        read_eia_reliability(reliability, territory, fixes, kMarylandCounties);

    EXPECT_EQ(tables.data_year, "2022");
    // Only Alpha and Beta count; Gamma's all-dot row and the repeat are rejected.
    EXPECT_EQ(tables.utilities, 2u);
    EXPECT_EQ(tables.utilities_other_standard, 1u);
    const CountyReliability& allegany = tables.counties.at("24001");
    // The indices are weighted by customers: (10000 × 120.5 + 5000 × 300) / 15000 = 2705000 /
    // 15000 ≈ 180.33 minutes.
    EXPECT_NEAR(allegany.saidi, (10000 * 120.5 + 5000 * 300) / 15000.0, 1e-9);
    EXPECT_NEAR(allegany.saifi, (10000 * 1.2 + 5000 * 2) / 15000.0, 1e-9);
    // CAIDI is taken from the weighted averages, here about 180.33 / 1.4667 ≈ 122.95, not as a
    // weighted average of each utility's CAIDI.
    EXPECT_NEAR(allegany.caidi, allegany.saidi / allegany.saifi, 1e-9);
    EXPECT_EQ(allegany.utilities, 2u);
    EXPECT_DOUBLE_EQ(tables.counties.at("24033").saidi, 120.5);
    EXPECT_DOUBLE_EQ(tables.counties.at("24510").saidi, 120.5) << "Balto. City through the fixes";
    // A bare name that fits both a city and a county goes to the county, and so does Beta's 300.
    EXPECT_DOUBLE_EQ(tables.counties.at("24005").saidi, 300) << "the bare name is the county's";
    EXPECT_DOUBLE_EQ(tables.counties.at("24037").saidi, 300);
    EXPECT_EQ(tables.names_fixed, 1u);
    EXPECT_EQ(tables.names_truncated, 1u);

    std::vector<std::size_t> lines;
    for (const Reject& reject : tables.reliability_rejects.rows)
        lines.push_back(reject.line);
    EXPECT_EQ(lines, (std::vector<std::size_t>{6, 7, 8})) << "the repeat, all '.', the total";
    ASSERT_EQ(tables.territory_rejects.rows.size(), 2u);
    EXPECT_EQ(tables.territory_rejects.rows[0].line, 8u);
    EXPECT_NE(tables.territory_rejects.rows[0].reason.find("\"Nowhere\" of MD"), std::string::npos);
    EXPECT_EQ(tables.territory_rejects.rows[1].line, 9u);
}

TEST_F(ImportTest, ReliabilityIndexIsTheNationalSaidiPercentile) {
    // Only SAIDI is set; the other fields keep their defaults.
    std::map<std::string, CountyReliability> counties;
    for (const auto& [code, saidi] : std::vector<std::pair<std::string, double>>{
             {"01001", 10}, {"01003", 20}, {"01005", 20}, {"01007", 40}, {"01009", std::nan("")}})
        counties[code].saidi = saidi;
    // The county without a SAIDI is left out. Each remaining county's value is 100 times the share
    // of the other counties with a lower SAIDI. For 10 that is 0 / 3 = 0, for each 20 it is 1 / 3
    // (so ties share a value), and for 40 it is 3 / 3 = 100.
    const std::map<std::string, double> percentiles = saidi_percentiles(counties);
    EXPECT_EQ(percentiles,
              (std::map<std::string, double>{
                  {"01001", 0}, {"01003", 100.0 / 3}, {"01005", 100.0 / 3}, {"01007", 100}}));
}

// One row per further quirk of the published tables, each over the smallest files that show it.
TEST_F(ImportTest, MoreQuirksOfThePublishedTables) {
    // Each quirk is a named check that takes the fixture, so it can write files into the test's
    // directory.
    struct Quirk {
        const char* name;
        std::function<void(ImportTest&)> check;
    };
    const std::vector<Quirk> quirks = {
        {"NRI v1.20 moves columns and adds Version Date",
         [](ImportTest& t) {
             // The columns are reversed and "Version Date" is put fourth, so the reader has to
             // find every column by its header name and not by its position.
             const std::vector<NriRow> rows = county_tracts("24001", 2);
             Layout moved;
             moved.version = "December 2025";
             moved.columns = nri_header();
             std::reverse(moved.columns.begin(), moved.columns.end());
             moved.columns.insert(moved.columns.begin() + 3, "Version Date");
             const NriTable as_published =
                 read_nri_table(t.file("a.csv", nri_text(rows)), t.quiet_);
             const NriTable table =
                 read_nri_table(t.file("b.csv", nri_text(rows, moved)), t.quiet_);
             ASSERT_EQ(table.tracts.size(), 2u);
             EXPECT_EQ(table.tracts[1].tractfips, "24001000200");
             // Scores and expected loss must equal those read from the published layout of the
             // same rows.
             EXPECT_EQ(table.tracts[1].scores, as_published.tracts[1].scores);
             EXPECT_EQ(table.tracts[1].expected_loss, as_published.tracts[1].expected_loss);
             EXPECT_EQ(table.tracts[1].county, "Allegany");
             EXPECT_EQ(table.version, "December 2025");
             // The NRI version decides the tract vintage: December 2025 gives the 2020 tracts and
             // November 2021 the 2010 tracts.
             EXPECT_EQ(nri_vintage(table.version).tracts, "2020");
             EXPECT_EQ(nri_vintage("November 2021").tracts, "2010");
         }},
        {"NRI ratings: Insufficient Data stays missing, a printed 0 of no losses is 0",
         [](ImportTest& t) {
             std::vector<NriRow> rows = county_tracts("24001", 2);
             rows[0].cells["HRCN_EALS"] = "";
             rows[0].cells["HRCN_EALR"] = "Insufficient Data";
             rows[1].cells["HRCN_EALS"] = "0.000000000000000";
             rows[1].cells["HRCN_EALR"] = "No Expected Annual Losses";
             const NriTable table = read_nri_table(t.file("nri.csv", nri_text(rows)), t.quiet_);
             EXPECT_TRUE(std::isnan(table.tracts[0].scores[kHurricane]));
             EXPECT_EQ(table.tracts[1].scores[kHurricane], 0.0);
             // Neither row is an empty score rated No Expected Annual Losses, so nothing is
             // counted here.
             EXPECT_EQ(table.no_loss_scores, 0u) << "only an empty score rated so is counted";
         }},
        {"NRI county names shared in Virginia and Missouri",
         [](ImportTest& t) {
             // Fairfax and St. Louis each appear as a city and a county in one state, so all four
             // labels carry their type. Franklin appears once in this table and stays bare.
             const NriTable table = read_nri_table(
                 t.file("nri.csv", nri_text({{"51600300100", "VA", "Fairfax", "City"},
                                             {"51059415100", "VA", "Fairfax", "County"},
                                             {"51067020100", "VA", "Franklin", "County"},
                                             {"29510101100", "MO", "St. Louis", "City"},
                                             {"29189210100", "MO", "St. Louis", "County"}})),
                 t.quiet_);
             std::vector<std::string> labels;
             for (const NriTract& tract : table.tracts)
                 labels.push_back(tract.county);
             EXPECT_EQ(labels,
                       (std::vector<std::string>{"Fairfax City", "Fairfax County", "Franklin",
                                                 "St. Louis City", "St. Louis County"}));
         }},
        {"ZCTA parts: a Connecticut planning-region code, one ZCTA in two parts",
         [](ImportTest& t) {
             // 06605 has two parts of 30 and 20 but is listed once. Taken together they would
             // outrank 06604's 40, yet 06604 comes first, so the order is not by summed value. The
             // planning-region code 09120 is found under the join key of the old county code.
             const TractZips table = read_zcta_tracts(
                 t.file("zcta.txt",
                        relationship_text("ZCTA5_20", {{"06604", "B5", "09120070100", "40"},
                                                       {"06605", "B5", "09120070100", "30"},
                                                       {"06605", "B5", "09120070100", "20"}})));
             EXPECT_EQ(table.zips.at(join_key("09001070100")),
                       (std::vector<std::string>{"06604", "06605"}));
         }},
        {"EIA: a utility's indices are those of the state served",
         [](ImportTest& t) {
             // Alpha Power reports separately for Maryland and Virginia. Each county takes the row
             // of the state it lies in: 120 in Allegany, 240 in Fairfax.
             const ReliabilityTables tables = read_eia_reliability(
                 t.file("r.csv",
                        reliability_text(
                            {"2022,100,Alpha Power,MD,Investor Owned,.,.,.,120,1.2,100,1000,.,.,"
                             ".,.,.,.,.",
                             "2022,100,Alpha Power,VA,Investor Owned,.,.,.,240,2,120,1000,.,.,.,"
                             ".,.,.,."})),
                 t.file("s.csv", territory_text({"2022,100,Alpha Power,,MD,Allegany",
                                                 "2022,100,Alpha Power,,VA,Fairfax"})),
                 "", {{"MD", "24001", "Allegany", "County"}, {"VA", "51059", "Fairfax", "County"}});
             EXPECT_EQ(tables.counties.at("24001").saidi, 120);
             EXPECT_EQ(tables.counties.at("51059").saidi, 240);
         }},
        {"EIA: a territory sheet without Short Form, a name cut short in Alaska",
         [](ImportTest& t) {
             // This territory sheet has no Short Form column. "Aleutians Ea" is a prefix of
             // Aleutians East only, so Aleutians West gets no entry and the match counts as
             // truncated.
             const ReliabilityTables tables = read_eia_reliability(
                 t.file("r.csv",
                        reliability_text({"2022,300,Gamma,AK,Cooperative,.,.,.,500,3,166,800,.,.,"
                                          ".,.,.,.,."})),
                 t.file("s.csv", territory_text({"2022,300,Gamma,AK,Aleutians Ea"}, false)), "",
                 {{"AK", "02013", "Aleutians East", "Borough"},
                  {"AK", "02016", "Aleutians West", "Census Area"}});
             EXPECT_TRUE(tables.territory_rejects.rows.empty());
             EXPECT_EQ(tables.counties.at("02013").saidi, 500);
             EXPECT_EQ(tables.counties.count("02016"), 0u);
             EXPECT_EQ(tables.names_truncated, 1u);
         }},
    };
    for (const Quirk& quirk : quirks) {
        SCOPED_TRACE(quirk.name);
        quirk.check(*this);
    }
}

// ---- Errors that stop a run ----

TEST_F(ImportTest, ErrorsNameTheCause) {
    // Each case prepares the options. The run must then stop with a runtime_error whose message
    // holds every listed part.
    struct Case {
        const char* name;
        std::function<void(ImportTest&, ImportOptions&)> set_up;
        std::vector<std::string> message_parts;
    };
    const std::vector<NriRow> good = county_tracts("24001", 3);
    // A run with the EIA sheets, the reliability sheet's header lines as given.
    const auto eia_run = [&](const std::string& header,
                             const std::string& territory = territory_text(kAlleganyServed)) {
        return [=](ImportTest& t, ImportOptions& o) {
            o.nri = t.file("nri.csv", nri_text(good));
            o.eia_reliability =
                t.file("Reliability_2022.csv", reliability_text(kAlleganyUtility, header));
            o.eia_territory = t.file("Service_Territory_2022.csv", territory);
        };
    };
    const std::vector<Case> cases = {
        {"ten-digit codes",
         [](ImportTest& t, ImportOptions& o) {
             // The code has 10 digits, having lost its leading zero, which the expected message
             // puts down to a spreadsheet round trip.
             o.nri = t.file("nri.csv", nri_text({{"1001020100", "AL"}}));
         },
         {"\"1001020100\" on line 2 has 10 digits", "spreadsheet round trip"}},
        {"duplicate tract",
         [&](ImportTest& t, ImportOptions& o) {
             o.nri = t.file("nri.csv", nri_text({good[0], good[1], good[0]}));
         },
         {"tract 24001000100 appears twice, on lines 2 and 4"}},
        {"wrong delimiter",
         [&](ImportTest& t, ImportOptions& o) {
             Layout semicolons;
             semicolons.delimiter = ';';
             o.nri = t.file("nri.csv", nri_text(good, semicolons));
         },
         {"not comma-separated", "';'"}},
        {"Gazetteer with commas",
         [&](ImportTest& t, ImportOptions& o) {
             o.nri = t.file("nri.csv", nri_text(good));
             // This Gazetteer is comma-separated, which is neither of the two accepted layouts.
             o.gazetteer = t.file("gaz.txt", "USPS,GEOID,INTPTLAT,INTPTLONG\nMD,24001000100,1,1\n");
         },
         {"is separated by ','", "tab or pipe"}},
        {"vintage mismatch",
         [&](ImportTest& t, ImportOptions& o) {
             // An NRI table of the 2010 tracts is paired with a Gazetteer named for the 2020
             // tracts, so the vintages disagree.
             Layout old;
             old.version = "November 2021";
             o.nri = t.file("nri.csv", nri_text(good, old));
             o.gazetteer = t.file("2020_Gaz_tracts_national.txt",
                                  gazetteer_text({{good[0].fips, {39, -78}}}));
         },
         {"the 2010 tracts (NRI_VER \"November 2021\")",
          "2020_Gaz_tracts_national.txt the 2020 tracts"}},
        {"missing column",
         [&](ImportTest& t, ImportOptions& o) {
             Layout no_hurricane;
             // The hurricane score column is dropped from the header and from every row.
             no_hurricane.left_out = "HRCN_EALS";
             o.nri = t.file("nri.csv", nri_text(good, no_hurricane));
         },
         {"has no column HRCN_EALS"}},
        {"knowledge base not an object",
         [&](ImportTest& t, ImportOptions& o) {
             o.nri = t.file("nri.csv", nri_text(good));
             // This is valid JSON, but an array, not an object.
             o.knowledge_base = t.file("kb.json", "[\"Hurricane\"]");
         },
         {"kb.json does not hold a JSON object"}},
        {"more than 1 % rejected",
         [&](ImportTest& t, ImportOptions& o) {
             std::vector<NriRow> rows = county_tracts("24001", 150);
             rows[3].cells["EAL_SCORE"] = "-1";
             rows[4].cells["EAL_SCORE"] = "abc";
             o.nri = t.file("nri.csv", nri_text(rows));
         },
         {"2 of 150 NRI rows cannot be used, more than 1 %", "line 5: EAL_SCORE \"-1\""}},
        {"-9999 of a geodatabase export",
         [](ImportTest& t, ImportOptions& o) {
             std::vector<NriRow> rows = county_tracts("24001", 3);
             // -9999 is out of range, and the message points to the geodatabase downloads.
             rows[1].cells["TRND_EALS"] = "-9999";
             o.nri = t.file("nri.csv", nri_text(rows));
         },
         {"TRND_EALS \"-9999\" is not a score from 0 to 100", "geodatabase downloads"}},
        {"Connecticut's two code sets in one NRI table",
         [](ImportTest& t, ImportOptions& o) {
             // The two codes share their last six digits, 020100, so their join keys collide.
             o.nri = t.file("nri.csv", nri_text({{"09001020100", "CT", "Fairfield"},
                                                 {"09120020100", "CT", "Greater Bridgeport"}}));
         },
         {"09001020100 and 09120020100 (lines 2 and 3 of the NRI table) share their six-digit"}},
        // The EIA sheets' labels are matched as printed; a renamed one is named.
        {"EIA customers column renamed",
         eia_run(replaced(replaced(kReliabilityHeader, "Number of Customers", "Customers"),
                          "Number of Customers", "Customers")),
         {"Reliability_2022.csv has no column \"Number of Customers\""}},
        {"EIA standard renamed",
         eia_run(replaced(kReliabilityHeader, "IEEE Standard", "IEEE")),
         {"Reliability_2022.csv has no group \"IEEE Standard\""}},
        {"EIA sub-group renamed",
         eia_run(replaced(kReliabilityHeader, ",With Major Event Days", ",With MED")),
         {"no sub-group \"With Major Event Days\" under \"IEEE Standard\""}},
        {"EIA measure renamed",
         eia_run(replaced(kReliabilityHeader, "CAIDI,SAIDI,SAIFI", "CAIDI,SAIDI (minutes),SAIFI")),
         {"no column \"SAIDI\" under \"IEEE Standard\", \"With Major Event Days\""}},
        {"EIA territory without County",
         eia_run(kReliabilityHeader,
                 replaced(territory_text(kAlleganyServed), "County", "Counties")),
         {"Service_Territory_2022.csv has no column \"County\""}},
        {"existing output",
         [&](ImportTest& t, ImportOptions& o) {
             o.nri = t.file("nri.csv", nri_text(good));
             // This file sits at the output path itself. The output was cleared before set-up, so
             // the file is still there when the run starts.
             t.file("out", "something");
         },
         {"exists; --force replaces it"}},
    };
    // Each case starts from fresh options and an output path cleared of anything an earlier case
    // left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportOptions options;
        options.out_dir = path("out");
        fs::remove_all(options.out_dir);
        c.set_up(*this, options);
        try {
            run_import(options, quiet_);
            ADD_FAILURE() << "the run did not stop";
        } catch (const std::runtime_error& error) {
            for (const std::string& part : c.message_parts)
                EXPECT_NE(std::string(error.what()).find(part), std::string::npos)
                    << error.what() << "\n lacks: " << part;
        }
        // This also holds for the existing-output case, whose path is a file, not a directory.
        EXPECT_FALSE(fs::is_directory(options.out_dir)) << "a stopped run writes nothing";
    }
}

// ---- One whole import ----

std::vector<NriRow> maryland_and_territories() {
    // Twelve Allegany tracts, the two Baltimores, one tract in Guam and one in Puerto Rico make
    // sixteen rows.
    std::vector<NriRow> rows = county_tracts("24001", 12);
    rows.push_back({"24510010100", "MD", "Baltimore", "City"});
    rows.push_back({"24005400100", "MD", "Baltimore", "County"});
    rows.push_back({"66010950100", "GU", "Guam", "Island"}); // a place the application hides
    rows.push_back({"72001956300", "PR", "Adjuntas", "Municipio"});
    // The first tract's hurricane score is Not Applicable, so it must come out NULL.
    rows[0].cells["HRCN_EALS"] = "";
    rows[0].cells["HRCN_EALR"] = "Not Applicable";
    // A flat profile: no twins, nobody's twin.
    for (const velmora::Hazard& hazard : velmora::HAZARDS)
        rows[1].cells[std::string(hazard.score_column)] = "50.000000000000000";
    // rows[1] scores 50 on every hazard.
    return rows;
}

TEST_F(ImportTest, WholeImportIsReadByTheApplicationsLoader) {
    const std::vector<NriRow> rows = maryland_and_territories();
    ImportOptions options;
    options.out_dir = path("data");
    options.nri = file("NRI_Table_CensusTracts.csv", nri_text(rows));
    std::vector<std::pair<std::string, std::pair<double, double>>> points;
    // The third tract gets no position; every other tract's position differs by 0.01 degree per
    // row.
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (r != 2) points.push_back({rows[r].fips, {39.0 + r * 0.01, -78.0 - r * 0.01}});
    options.gazetteer = file("2020_Gaz_tracts_national.txt", gazetteer_text(points));
    options.zcta_tract = file("tab20_zcta520_tract20_natl.txt",
                              relationship_text("ZCTA5_20", {{"21502", "B5", rows[0].fips, "10"},
                                                             {"21532", "B5", rows[0].fips, "20"}}));
    // Only the fourth tract has federally recognised land, of class D1.
    options.aiannh_tract = file("tab20_aiannh20_tract20_natl.txt",
                                relationship_text("AIANNH_20", {{"1000", "D1", rows[3].fips}}));

    // The copy with check set must count what a full run would write, while leaving the output
    // folder uncreated.
    ImportOptions check = options;
    check.check = true;
    // Fifteen of the sixteen rows are written; Guam's code is absent from the tract rows queried
    // below.
    EXPECT_EQ(run_import(check, quiet_).tracts_written, rows.size() - 1);
    EXPECT_FALSE(fs::exists(options.out_dir)) << "--check writes nothing";

    const ImportSummary summary = run_import(options, quiet_);
    EXPECT_EQ(summary.tracts_written, rows.size() - 1);
    EXPECT_EQ(summary.tracts_loaded, rows.size() - 1);
    const fs::path out = options.out_dir;
    for (const char* name : {"geo_data_slim.parquet", "us_states_territories.geojson",
                             "icons/F_NB.png", "import-report.md", "rejects/not-shown.csv"})
        EXPECT_TRUE(fs::is_regular_file(out / name)) << name;
    std::set<std::string> written;
    for (const fs::directory_entry& entry : fs::directory_iterator(out))
        written.insert(entry.path().filename().string());
    EXPECT_EQ(written,
              (std::set<std::string>{"geo_data_slim.parquet", "us_states_territories.geojson",
                                     "icons", "import-report.md", "rejects"}));
    // The temporary directory should hold the four input files and the output folder, nothing
    // more.
    EXPECT_EQ(std::distance(fs::directory_iterator(out.parent_path()), fs::directory_iterator()), 5)
        << "no staging folder is left beside the output";

    bool metadata = false;
    // The log callback ignores messages. The metadata callback records whether the stored JSON
    // text begins with an object.
    const velmora::LoadedCommunityData loaded = velmora::load_community_data(
        (out / "geo_data_slim.parquet").string(), [](velmora::LogParts) {},
        [&](const std::optional<std::string>& json) { metadata = json && json->find('{') == 0; });
    EXPECT_TRUE(metadata) << "the knowledge base is in the metadata row";
    EXPECT_EQ(loaded.geo_data.row_count(), rows.size() - 1);
    // One fewer than the rows loaded, since the third tract has no Gazetteer position.
    EXPECT_EQ(loaded.positions.size(), rows.size() - 2) << "one tract lacks a Gazetteer position";

    velmora::DuckDbSession db;
    const std::string table =
        "read_parquet(" + velmora::quote_literal((out / "geo_data_slim.parquet").string()) + ")";
    // The six columns after the code are the county label, the ZCTAs joined by spaces, the tribal
    // flag, whether the hurricane score is NULL, the number of twins and whether the latitude is
    // NULL. The filter on type keeps the tract rows.
    velmora::DuckDbResult r = db.query(
        "SELECT TRACTFIPS, COUNTY, array_to_string(ZCTA5CE20, ' '), Tribal, HRCN_EALS IS NULL, "
        "len(twin_tracts), _lat IS NULL FROM " +
        table + " WHERE type = '' ORDER BY TRACTFIPS");
    std::map<std::string, std::vector<std::string>> by_code;
    for (idx_t row = 0; row < r.row_count(); ++row)
        for (idx_t c = 1; c < 7; ++c)
            by_code[*r.text(row, 0)].push_back(r.text(row, c).value_or("NULL"));
    // For the first tract: its ZCTAs run 21532 before 21502 (20 before 10), it is not tribal, its
    // Not Applicable hurricane score is NULL, it has five twins and it has a position.
    EXPECT_EQ(by_code.at(rows[0].fips),
              (std::vector<std::string>{"Allegany", "21532 21502", "false", "true", "5", "false"}));
    EXPECT_EQ(by_code.at(rows[1].fips)[4], "0") << "a flat profile has no twins";
    EXPECT_EQ(by_code.at(rows[2].fips)[5], "true") << "no position is NULL, not 0";
    // The fourth tract is tribal through its D1 part.
    EXPECT_EQ(by_code.at(rows[3].fips)[2], "true");
    EXPECT_EQ(by_code.at("24510010100")[0], "Baltimore City");
    EXPECT_EQ(by_code.at("24005400100")[0], "Baltimore County");
    EXPECT_EQ(by_code.count("66010950100"), 0u);
    // rows[1] must appear in no tract's twin list.
    velmora::DuckDbResult flat_twin = db.query(
        "SELECT count(*) FROM " + table + " WHERE list_contains(twin_tracts, $1)", {rows[1].fips});
    EXPECT_EQ(flat_twin.number(0, 0), 0.0) << "a flat profile is nobody's twin";
    // The third tract has no position, so it counts only if every one of its distances is NULL.
    velmora::DuckDbResult far =
        db.query("SELECT count(*) FROM " + table +
                     " WHERE TRACTFIPS = $1 AND len(list_filter(distances_km, d -> d IS NULL)) = "
                     "len(twin_tracts)",
                 {rows[2].fips});
    EXPECT_EQ(far.number(0, 0), 1.0) << "every distance from a tract without position is missing";

    const std::optional<velmora::Provenance> provenance =
        velmora::read_provenance((out / "geo_data_slim.parquet").string());
    ASSERT_TRUE(provenance);
    EXPECT_EQ(provenance->made_by, std::string("velmora-import ") + velmora::kProgramVersion);
    EXPECT_FALSE(provenance->sample);
    // The knowledge base counts as a source although the options never name a file for it.
    ASSERT_EQ(provenance->sources.size(), 5u) << "NRI, Gazetteer, ZCTA, AIANNH, knowledge base";
    const velmora::DataSource& nri = provenance->sources.front();
    EXPECT_EQ(nri.file_name, "NRI_Table_CensusTracts.csv");
    EXPECT_EQ(nri.version, "March 2023");
    EXPECT_EQ(nri.data_year, "2023");
    EXPECT_EQ(nri.size_bytes, fs::file_size(options.nri));
    QFile nri_file(QString::fromStdString(options.nri));
    ASSERT_TRUE(nri_file.open(QIODevice::ReadOnly));
    // The recorded checksum must be the lowercase hex SHA-256 of the NRI file's bytes.
    EXPECT_EQ(nri.sha256, QCryptographicHash::hash(nri_file.readAll(), QCryptographicHash::Sha256)
                              .toHex()
                              .toStdString());
    EXPECT_NE(provenance->twin_definition.find("Pearson"), std::string::npos);

    // A second run into the existing output stops unless force is set.
    EXPECT_THROW(run_import(options, quiet_), std::runtime_error) << "the output exists";
    options.force = true;
    // Clearing the AIANNH path makes the forced run drop the Tribal column, and the query below
    // reads the replaced file.
    options.aiannh_tract.clear();
    run_import(options, quiet_);
    velmora::DuckDbResult columns = db.query("SELECT count(*) FROM (DESCRIBE SELECT * FROM " +
                                             table + ") WHERE column_name = 'Tribal'");
    EXPECT_EQ(columns.number(0, 0), 0.0) << "without the AIANNH file the column is left out";
}

} // namespace
