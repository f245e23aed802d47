// The planner's tools that need a GUI application: the community report as PDF (read back with
// poppler's pdftotext and pdfinfo), the save dialog and the Find dialog, each answered as a user
// answers it.
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "tests/app_fixture.h"
#include "tests/table_fixture.h"

#include "community/community_loader.h"
#include "community/tract_lookup.h"
#include "detail/comparison_table.h"
#include "export/community_report.h"
#include "export/community_report_job.h"
#include "export/report_table.h"
#include "export/save_file_dialog.h"
#include "find/find_dialog.h"
#include "mitigation/mitigation_data.h"
#include "mitigation/mitigation_queries.h"
#include "tests/modal_dialogs.h"

namespace velmora {
namespace {

using testing::FixtureTract;
using testing::when_modal;

// ---- The community report.

std::string run(const QString& program, const QStringList& arguments) {
    // Runs a poppler tool and returns its standard output. It waits at most 60 s. On a timeout or
    // a nonzero exit it records a non-fatal failure and returns an empty string, so the calling
    // test goes on and its own finds fail with their own messages.
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed (is poppler-utils installed?): "
                      << process.readAllStandardError().toStdString();
        return {};
    }
    // Only standard output is returned; standard error is read just to explain a failure.
    return process.readAllStandardOutput().toStdString();
}

// The text in the order it was drawn (-raw), so the lines of a table cell stay together rather
// than interleave with the cell beside them.
std::string pdf_text(const QString& pdf, int page = 0) {
    // UTF-8 output lets the multi-byte escapes written in this file match the extracted text byte
    // for byte.
    QStringList arguments = {"-raw", "-enc", "UTF-8"};
    // Page 0 means the whole document; a positive page limits both the first and last page to it,
    // so page 3 gives "-f 3 -l 3".
    if (page > 0) arguments << "-f" << QString::number(page) << "-l" << QString::number(page);
    // The trailing "-" sends the text to standard output, which run returns.
    return run("pdftotext", arguments << pdf << "-");
}

// Reads the count from pdfinfo's "Pages:" line. It gives 0 when the tool failed or printed no such
// line, so a loop over the pages then runs no times.
int pdf_pages(const QString& pdf) {
    std::smatch match;
    const std::string info = run("pdfinfo", {pdf});
    return std::regex_search(info, match, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(match[1]) : 0;
}

// Text without its white space: a text wrapped over several lines (even inside a word) is still
// found whole.
std::string squeezed(const std::string& text) {
    std::string out;
    // Each char is cast to unsigned char before isspace, since the bytes of multi-byte characters
    // are negative as plain char.
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) out += c;
    return out;
}

// One word of 240 letters with no place to break, wider than any column, so the report must break
// it inside the word; squeezed still finds it whole.
const std::string kLongWord(240, 'x');
// The fixture's tract with the right-to-left county, the huge SAIDI and only a Drought score,
// whose section holds the drought row taller than a page.
constexpr const char* kHostileTract = "01005950100";
// Ninety tornado mitigations, enough for their table to run over several pages.
constexpr int kTornadoMeasures = 90;
// Tags, an ampersand, quotes and non-ASCII bytes that the report must print as text, then the long
// word closed by "z" so its end can be checked.
const std::string kHostileSubsystem = "Sub<b>station</b> & \"Yard\" \xC3\x9C"
                                      "berlandleitung \xE2\x98\x83 " +
                                      kLongWord + "z";
// The same long word inside a sentence, closed by "y end" so the tests see that the text after it
// was printed too.
const std::string kLongMitigation =
    "Inspect every pole after each storm and replace those with visible decay before the season "
    "begins, recording each inspection in the asset register " +
    kLongWord + "y end";

// Escapes only quotes and backslashes. This is what the hostile subsystem needs before it is
// spliced inside a JSON string; its other bytes may stand raw in JSON.
std::string json_escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// A tornado mitigation of one to five lines, numbered.
std::string tornado_measure(int i) {
    // The clause count is i % 5, so i = 7 adds two clauses and i = 5 none, and the lengths cycle.
    // The closing marker repeats the number so a find matches the whole measure, end included.
    std::string text = "Tornado measure " + std::to_string(i) + ": brace the poles of the district";
    for (int clause = 0; clause < i % 5; ++clause)
        text += ", replace the cross-arms that show decay and record each inspection in the "
                "register of the district";
    return text + " (end of measure " + std::to_string(i) + ")";
}

// A drought mitigation of numbered words w0001 … w1500, about two pages tall.
constexpr int kTallRowWords = 1500;
// Zero-padded to four digits so that no word is part of another: 7 gives "w0007" and 1500 gives
// "w1500", while an unpadded "w1" would be found inside "w15".
std::string tall_row_word(int i) {
    std::string number = std::to_string(i);
    return "w" + std::string(4 - number.size(), '0') + number;
}
std::string tall_mitigation() {
    // Words are joined by single spaces, with none before the first.
    std::string text;
    for (int i = 1; i <= kTallRowWords; ++i)
        text += (i > 1 ? " " : "") + tall_row_word(i);
    return text;
}

// A knowledge base whose hurricane table holds a hostile, very long subsystem and mitigation,
// whose tornado table of mitigations of several lines runs over pages, and whose drought table
// has a row taller than a page.
std::string knowledge_base() {
    // Each tornado measure is a quoted JSON string under the "Overhead Power Lines:: " prefix,
    // separated by commas.
    std::string tornado;
    for (int i = 1; i <= kTornadoMeasures; ++i)
        tornado += (i > 1 ? ", " : "") + std::string("\"Overhead Power Lines:: ") +
                   tornado_measure(i) + "\"";
    // The hurricane list ends with the escaped hostile entry, and the drought row is "Tall measure
    // w0001 … w1500 end". Wildfire is given as nested system and subsystem objects instead of a
    // mitigations list.
    return R"({"Hurricane": {"mitigations": [
                 "Overhead Power Lines:: Underground critical feeders; Install reclosers",
                 "Substations: Raise control buildings above the surge height, Seal cable entries",
                 ")" +
           json_escaped(kHostileSubsystem + ":: " + kLongMitigation) + R"("]},
               "Tornado": {"mitigations": [)" +
           tornado + R"(]},
               "Drought": {"mitigations": ["Overhead Power Lines:: Tall measure )" +
           tall_mitigation() + R"( end", "Substations:: Shade the transformers"]},
               "Wildfire": {"Power Delivery": {"Overhead Power Lines": ["Covered conductor in high-risk areas"]},
                            "Sensing, Controls, and Communication": {"Sensors": ["Weather stations on high-risk circuits"]}}})";
}

// Starts from an Alabama tract at fixed coordinates, then sets the state, the abbreviation and the
// scores. Every tract gets the same reliability figures: SAIDI 120.456 is later expected as
// "120.46", and CAIDI 100.04 as "100.04".
FixtureTract tract(const char* fips, const char* county, const char* state, const char* abbrev,
                   std::map<std::string, double> scores) {
    FixtureTract t = testing::alabama_tract(fips, county, 32.5, -86.6);
    t.state = state;
    t.abbrev = abbrev;
    t.scores = std::move(scores);
    t.eal = 55.5;
    t.relb = 43.1;
    t.saidi = 120.456;
    t.saifi = 1.2;
    t.caidi = 100.04;
    return t;
}

// Writes one parquet file with the four tracts and the knowledge base, then loads it as the
// program does, keeping the table, its lookup and the mitigation data. dir comes first because the
// constructor body writes into it.
struct ReportFixture {
    QTemporaryDir dir;
    CommunityTable geo_data;
    TractLookup lookup;
    MitigationData mitigation;

    ReportFixture() {
        std::vector<FixtureTract> tracts = {
            tract("01001020100", "Autauga County", "Alabama", "AL",
                  {{"Hurricane", 97.3}, {"Tornado", 93}, {"Hail", 40}}),
            tract("01003010100", "Baldwin County", "Alabama", "AL",
                  {{"Hurricane", 95}, {"Wildfire", 91}}),
            tract("06037101110", "Los Angeles County", "California", "CA",
                  {{"Wildfire", 99}, {"Earthquake", 98}}),
            // A county name that opens a right-to-left override and never closes it, and a
            // reliability index no one would print in full.
            tract(kHostileTract,
                  "\u202E"
                  "Evil County",
                  "Alabama", "AL", {{"Drought", 99}}),
        };
        // The huge SAIDI is expected in scientific notation ("1.00e+300") and never as a run of
        // zeros.
        tracts.back().saidi = 1e300;
        // Twins of the first tract: correlation 0.8749 and 12.4 km are expected as "corr 0.87, ~12
        // km".
        tracts[0].twins = {"01003010100", "06037101110"};
        tracts[0].corr = {0.8749, 0.5};
        tracts[0].distances = {12.4, 2500};
        const std::string json = knowledge_base();
        const std::string parquet = dir.filePath("tracts.parquet").toStdString();
        // The tracts and the knowledge-base JSON go into one file.
        testing::write_parquet(parquet, testing::tract_file_select(tracts, json));
        EmbeddedMitigation embedded;
        // The loader passes the embedded knowledge-base text to this callback. The callback fills
        // `embedded` by reference, and `embedded` is then handed on to load_mitigation_data.
        geo_data = load_community_data(
                       parquet, [](LogParts) {},
                       [&](const auto& text) {
                           read_embedded_mitigation(text, embedded, [](LogParts) {});
                       })
                       .geo_data;
        lookup = TractLookup(geo_data);
        // The second path names no file.
        mitigation =
            load_mitigation_data(std::move(embedded), {parquet, "/nonexistent"}, [](LogParts) {});
    }

    // Builds the report input for the given tracts in the given order. The first Alabama tract
    // gets "#636EFA", every other tract "#EF553B". The date is fixed, and the tests look for it in
    // the title and the footer.
    CommunityReportInput input(const std::vector<std::string>& selected) const {
        CommunityReportInput input;
        input.tracts = report_tracts(selected, lookup, [](const std::string& fips) {
            return fips == "01001020100" ? "#636EFA" : "#EF553B";
        });
        input.lookup = lookup;
        input.mitigation = mitigation;
        input.filters = {"State: Alabama", "High risk (score above 90): Hurricane"};
        input.date = QDate(2026, 2, 6);
        return input;
    }

    // A failed save is a non-fatal failure; the path is still returned, so the test fails again
    // when it reads the file.
    QString save(const char* name, const CommunityReportInput& input) const {
        const QString path = dir.filePath(name);
        const std::optional<std::string> error = save_community_report(path, input);
        EXPECT_EQ(error, std::nullopt);
        return path;
    }
};

TEST(CommunityReport, NamesEveryTractItsHazardsAndTheMitigationsOfItsFirstTable) {
    // The three tracts are selected out of code order, so the report must follow the selection and
    // not the table.
    const ReportFixture fixture;
    const std::vector<std::string> selection = {"01003010100", "01001020100", "06037101110"};
    const QString pdf = fixture.save("three.pdf", fixture.input(selection));
    const std::string text = pdf_text(pdf);
    const std::string squeezed_text = squeezed(text);

    for (const char* expected :
         {"Velmora", "Community Report", "2026-02-06", "FEMA National Risk Index (NRI) 2023",
          "State: Alabama", "High risk (score above 90): Hurricane"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;

    // The tracts in selection order, each with its Community Data texts and its top hazards.
    std::size_t previous = 0;
    // Each search starts where the previous tract was found, so a tract printed before the one
    // selected before it is not found.
    for (const std::string& fips : selection) {
        const std::size_t at = text.find("Tract " + fips + " \xE2\x80\x94", previous);
        EXPECT_NE(at, std::string::npos) << fips << " missing or out of selection order";
        // previous moves only on a hit, so one missing tract does not break the order checks for
        // the rest.
        if (at != std::string::npos) previous = at;
    }
    // The values are rounded as printed: SAIDI 120.456 becomes "120.46", and scores take one
    // decimal, so 93 becomes "93.0".
    for (const char* line :
         {"Census Tract: 01001020100", "ZIP(s): 36003", "SAIDI: 120.46", "CAIDI: 100.04",
          "1: Hurricane (97.3)", "2: Tornado (93.0)", "1: Wildfire (99.0)", "2: Earthquake (98.0)",
          "1: 01003010100, Baldwin County, AL (corr 0.87, ~12 km)",
          "Selected: Autauga County, Alabama", "Electrical Reliability"})
        EXPECT_NE(text.find(line), std::string::npos) << line;

    // Every mitigation of each tract's first hazard table, long ones whole.
    for (const char* hazard : {"Hurricane", "Wildfire"}) {
        // Hurricane is the first table of both Alabama tracts, and Wildfire that of the Los
        // Angeles tract. The expected texts come from the same query over the loaded data.
        const GroupedMitigations grouped = grouped_mitigations_for_hazard(
            hazard, fixture.mitigation.ontology, fixture.mitigation.hazard_df, [](LogParts) {});
        ASSERT_FALSE(grouped.empty());
        // Both sides are squeezed, since the long word and long mitigations wrap inside their
        // cells.
        for (const auto& subsystem : grouped) {
            EXPECT_NE(squeezed_text.find(squeezed(subsystem.name)), std::string::npos)
                << subsystem.name;
            for (const std::string& mitigation : subsystem.mitigations)
                EXPECT_NE(squeezed_text.find(squeezed(mitigation)), std::string::npos)
                    << mitigation;
        }
    }
    // With no header filters set, the note about header filters must not appear; the filtered test
    // below expects it.
    EXPECT_EQ(text.find("Only the rows the hazard table header filters keep"), std::string::npos);
}

// Every word's right edge must stay within 15 mm of the page's right edge.
TEST(CommunityReport, NothingPassesTheRightMargin) {
    const ReportFixture fixture;
    const QString pdf = fixture.save("margins.pdf", fixture.input({"01001020100"}));
    const std::string boxes = run("pdftotext", {"-bbox", pdf, "-"});
    std::smatch page;
    ASSERT_TRUE(std::regex_search(boxes, page, std::regex("<page width=\"([0-9.]+)\"")));
    // 15 mm is 15 / 25.4 × 72 ≈ 42.52 pt, so a 612 pt wide page leaves 569.48 pt; one point of
    // slack follows below.
    const double right_margin = std::stod(page[1]) - 15 / 25.4 * 72; // 15 mm
    const std::regex word(
        "<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\"[^>]*>([^<]*)<");
    int words = 0;
    for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), word);
         it != std::sregex_iterator(); ++it, ++words)
        EXPECT_LE(std::stod((*it)[2]), right_margin + 1) << (*it)[3];
    // More than 500 words shows that the boxes were read, so an empty or failed extraction cannot
    // pass.
    EXPECT_GT(words, 500);
}

TEST(CommunityReport, LongTablesGoOnUnderTheirHeaderWithEveryRowWhole) {
    const ReportFixture fixture;
    const QString pdf = fixture.save("long.pdf", fixture.input({"01001020100"}));
    std::vector<std::string> pages;
    // Pages are counted from 1 in pdftotext, but pages[p] holds page p + 1.
    for (int page = 1; page <= pdf_pages(pdf); ++page)
        pages.push_back(squeezed(pdf_text(pdf, page)));
    // Each mitigation whole on one page: a page break never falls inside a row.
    std::vector<std::size_t> page_of_measure;
    for (int i = 1; i <= kTornadoMeasures; ++i) {
        const std::string measure = squeezed(tornado_measure(i));
        // found counts the pages that hold the whole measure; a row cut by a page break is found
        // on none.
        std::size_t found = 0, page = 0;
        for (std::size_t p = 0; p < pages.size(); ++p)
            if (pages[p].find(measure) != std::string::npos) ++found, page = p;
        EXPECT_EQ(found, 1u) << tornado_measure(i);
        page_of_measure.push_back(page);
    }
    // The last measure at least two pages after the first means that at least one page is all
    // continuation.
    ASSERT_GT(page_of_measure.back(), page_of_measure.front() + 1) << "the table runs over pages";
    // Each page it goes on to repeats the header and names the system and subsystem again.
    for (std::size_t p = page_of_measure.front() + 1; p <= page_of_measure.back(); ++p) {
        // The squeezed column header.
        EXPECT_NE(pages[p].find("Subsystemsat-risk"), std::string::npos) << "page " << p + 1;
        EXPECT_NE(pages[p].find("PowerDelivery(continued)"), std::string::npos) << "page " << p + 1;
        EXPECT_NE(pages[p].find("OverheadPowerLines(continued)"), std::string::npos)
            << "page " << p + 1;
    }
    const std::string& first_page = pages[page_of_measure.front()];
    // On the first page nothing after the Tornado table's heading (its score 93 printed as "93.0")
    // is marked continued.
    EXPECT_EQ(first_page.find("(continued)", first_page.find("Tornado(93.0)")), std::string::npos);
}

TEST(CommunityReport, PagesGrowWithTheTractsAndHeaderFiltersAreNamed) {
    const ReportFixture fixture;
    // A single tract needs a title page and its own section, so at least two pages.
    const int one = pdf_pages(fixture.save("one.pdf", fixture.input({"06037101110"})));
    const int two =
        pdf_pages(fixture.save("two.pdf", fixture.input({"06037101110", "01003010100"})));
    EXPECT_GE(one, 2);
    EXPECT_GT(two, one);

    CommunityReportInput filtered = fixture.input({"01003010100"});
    // The filter is given in normalized lower case, and the report must print the knowledge base's
    // spelling.
    filtered.selected_subsystems = {"overhead power lines"};
    filtered.filters.clear();
    const std::string text = pdf_text(fixture.save("filtered.pdf", filtered));
    // Named as the tables show them, not in their normalized form.
    EXPECT_NE(text.find("Subsystems at-risk: Overhead Power Lines"), std::string::npos) << text;
    EXPECT_NE(text.find("Only the rows the hazard table header filters keep"), std::string::npos);
    EXPECT_NE(text.find("Underground critical feeders"), std::string::npos);
    // Seal cable entries belongs to Substations, which the filter removes.
    EXPECT_EQ(text.find("Seal cable entries"), std::string::npos);
    // Clearing the filters makes the report say that no community filter applies.
    EXPECT_NE(text.find("None: every community of the data file."), std::string::npos);
}

// The comparison pages follow the title page, six tracts to a page in selection order, with the
// Compare tab's rows and texts; the tract sections come after them.
TEST(CommunityReport, TheComparisonFollowsTheTitlePageSixTractsToAPage) {
    const ReportFixture fixture;
    // Eight tracts of a table of their own: the report's sections are those of the fixture's
    // tracts, the comparison pages those of the eight.
    std::vector<Value> codes, counties, codes_of_state, hurricane, saidi;
    std::vector<std::string> selected;
    for (int i = 0; i < 8; ++i) {
        // Codes 01001020100 to 01001020107.
        selected.push_back("0100102010" + std::to_string(i));
        codes.push_back(testing::text(selected.back()));
        // The fourth tract's county carries the unclosed right-to-left override.
        counties.push_back(testing::text(i == 3 ? "\u202E" "Evil County" : "County " +
                                                                              std::to_string(i)));
        codes_of_state.push_back(testing::text("AL"));
        // Hurricane i = 0 is 90.26, printed "90.3"; the eighth, i = 7, is 97.26, printed "97.3";
        // the sixth has no value and is expected as a dash.
        hurricane.push_back(i == 5 ? testing::missing() : testing::num(90 + i + 0.26));
        saidi.push_back(testing::num(i == 3 ? 1e300 : 120.456));
    }
    const CommunityTable compared = testing::fixture_table({{"TRACTFIPS", codes},
                                                            {"COUNTY", counties},
                                                            {"STATEABBRV", codes_of_state},
                                                            {"HRCN_EALS", hurricane},
                                                            {"SAIDI", saidi}});
    const TractLookup compared_lookup(compared);
    SelectionModel selection;
    for (const std::string& fips : selected)
        selection.select(fips);
    CommunityReportInput input = fixture.input({"01003010100"});
    // The comparison rows are resolved through the eight-tract lookup, while the sections still
    // come from the fixture.
    input.comparison = comparison_table(
        selection, [&](const Value& code) { return compared_lookup.row_for_fips(code); });
    const QString pdf = fixture.save("compared.pdf", input);

    // Page 1 is the title page, so the two comparison pages are 2 and 3.
    const std::string first = pdf_text(pdf, 2), second = pdf_text(pdf, 3);
    EXPECT_NE(first.find("Comparison of the selected tracts (1\u20136 of 8)"), std::string::npos)
        << first;
    EXPECT_NE(second.find("Comparison of the selected tracts (7\u20138 of 8)"), std::string::npos)
        << second;
    std::size_t previous = 0;
    for (std::size_t i = 0; i < selected.size(); ++i) {
        const std::string& page = i < 6 ? first : second;
        // The seventh tract opens the second page, so its search starts over at 0.
        const std::size_t at = page.find(selected[i], i == 6 ? 0 : previous);
        EXPECT_NE(at, std::string::npos) << selected[i] << " missing or out of order";
        previous = at == std::string::npos ? previous : at;
        // A tract appears only on its own comparison page.
        EXPECT_EQ((i < 6 ? second : first).find(selected[i]), std::string::npos) << selected[i];
    }
    // Every measure on each page, values as the tab writes them (names may wrap in their cell).
    for (const ComparisonMeasure& measure : input.comparison.measures) {
        EXPECT_NE(squeezed(first).find(squeezed(measure.label)), std::string::npos)
            << measure.label;
        EXPECT_NE(squeezed(second).find(squeezed(measure.label)), std::string::npos)
            << measure.label;
    }
    // "County 0, AL" squeezed. SAIDI 120.456 is printed "120.5" in the comparison, and 1e300 is
    // printed "1.0e+300".
    for (const char* text : {"County0,AL", "90.3", "120.5", "1.0e+300", "\u2014"})
        EXPECT_NE(squeezed(first).find(text), std::string::npos) << text;
    EXPECT_NE(squeezed(second).find("97.3"), std::string::npos); // the eighth tract's

    // Then the tract sections.
    EXPECT_EQ(pdf_text(pdf, 4).find("1. Tract 01003010100"), 0u) << pdf_text(pdf, 4);
}

TEST(CommunityReport, HeaderFiltersAreNamedAsTheTablesShowThem) {
    const ReportFixture fixture;
    // No systems or subsystems give no lines at all.
    EXPECT_EQ(header_filter_lines({}, {}, fixture.mitigation), std::vector<std::string>{});
    // Normalized labels back under the knowledge base's spellings; one it lacks as it is.
    EXPECT_EQ(header_filter_lines({"power delivery"}, {"substations", "a retired asset"},
                                  fixture.mitigation),
              (std::vector<std::string>{"Systems at-risk: Power Delivery",
                                        "Subsystems at-risk: Substations, a retired asset"}));
}

TEST(CommunityReport, AnUnwritablePathIsReportedAndWritesNothing) {
    // The folder in the path does not exist, so the save must fail before writing.
    const ReportFixture fixture;
    const QString path = fixture.dir.filePath("missing folder/report.pdf");
    const std::optional<std::string> error =
        save_community_report(path, fixture.input({"01001020100"}));
    ASSERT_TRUE(error);
    // The error names the path the user chose, so its folder's name appears in it.
    EXPECT_NE(error->find("missing folder"), std::string::npos) << *error;
    EXPECT_FALSE(QFile::exists(path));
}

// Words of a page as pdftotext -bbox gives them, in PDF points from the top of the page.
struct PdfWord {
    int page;
    double y_min, y_max;
    std::string text;
};

// The pattern also matches "<page ", and then group 1 is empty. That case only counts the page, so
// the first page's words carry page 1.
std::vector<PdfWord> pdf_words(const QString& pdf) {
    const std::string boxes = run("pdftotext", {"-bbox", pdf, "-"});
    std::vector<PdfWord> words;
    const std::regex item("<page |<word xMin=\"[0-9.]+\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" "
                          "yMax=\"([0-9.]+)\">([^<]*)<");
    int page = 0;
    for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), item);
         it != std::sregex_iterator(); ++it) {
        if ((*it)[1].length() == 0)
            ++page;
        else
            words.push_back({page, std::stod((*it)[1]), std::stod((*it)[2]), (*it)[3]});
    }
    return words;
}

// Each search resumes one character after the last hit, so overlapping hits count: "aa" occurs
// twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(CommunityReport, ARowTallerThanAPageGoesOnLineByLineAndNothingIsDrawnUnderTheFooter) {
    const ReportFixture fixture;
    // The hostile tract's section holds the drought row of 1500 words.
    const QString pdf = fixture.save("tall.pdf", fixture.input({kHostileTract}));
    const int pages = pdf_pages(pdf);
    std::string all;
    std::vector<int> pages_with_words;
    for (int page = 1; page <= pages; ++page) {
        const std::string text = squeezed(pdf_text(pdf, page));
        if (text.find(tall_row_word(kTallRowWords / 2)) != std::string::npos)
            pages_with_words.push_back(page);
        all += text;
    }
    // Every word of the row once, in order: no line lost or repeated at a page break.
    std::size_t previous = 0;
    for (int i = 1; i <= kTallRowWords; ++i) {
        const std::string word = tall_row_word(i);
        // A word printed twice means a line was drawn again at a page break; a missing word means
        // a line was lost.
        ASSERT_EQ(occurrences(all, word), 1u) << word;
        ASSERT_GT(all.find(word), previous) << word << " out of order";
        previous = all.find(word);
    }
    // The row's opening words print once; the row after it also prints once.
    ASSERT_EQ(occurrences(all, "Tallmeasure"), 1u);
    EXPECT_EQ(occurrences(all, "Shadethetransformers"), 1u);

    // The row runs over pages, each after the first headed by its tract and hazard.
    const std::size_t first = all.find(tall_row_word(1)), last = all.find(tall_row_word(1500));
    int first_page = 0, last_page = 0;
    for (int page = 1; page <= pages; ++page) {
        const std::string text = squeezed(pdf_text(pdf, page));
        if (text.find(tall_row_word(1)) != std::string::npos) first_page = page;
        if (text.find(tall_row_word(kTallRowWords)) != std::string::npos) last_page = page;
    }
    ASSERT_LT(first, last);
    // From w0001 to w1500 the row spans at least three pages, so at least one page is wholly
    // inside it.
    ASSERT_GE(last_page, first_page + 2) << "the row runs over at least three pages";
    for (int page = first_page + 1; page <= last_page; ++page) {
        const std::string text = pdf_text(pdf, page);
        EXPECT_NE(
            text.find("Tract " + std::string(kHostileTract) + " \xE2\x80\x94 Drought (continued)"),
            std::string::npos)
            << "page " << page << ":\n"
            << text;
        EXPECT_NE(squeezed(text).find("OverheadPowerLines(continued)"), std::string::npos);
    }

    // Below the body of each page (15 mm margin and the 14 pt footer band of a letter page)
    // only the footer line, and nothing reaching into the band from above.
    const double body_bottom = 792 - 15 / 25.4 * 72 - 14;
    const std::set<std::string> footer = {"Velmora",    "Community", "Report", "\xC2\xB7",
                                          "2026-02-06", "page",      "of"};
    int footer_words = 0;
    for (const PdfWord& word : pdf_words(pdf)) {
        // Words ending within the body (with half a point of slack) are not checked.
        if (word.y_max <= body_bottom + 0.5) continue;
        // A word below the body must also start there; one that starts above it straddles the
        // band.
        EXPECT_GE(word.y_min, body_bottom - 0.5)
            << "page " << word.page << ": \"" << word.text << "\" cut by the footer band";
        // Page numbers are all digits.
        const bool number = word.text.find_first_not_of("0123456789") == std::string::npos;
        EXPECT_TRUE(number || footer.count(word.text))
            << "page " << word.page << ": \"" << word.text << "\" under the body";
        ++footer_words;
    }
    // Each page's footer line gives at least eight of the accepted words, so fewer in all means
    // some page lacks its footer.
    EXPECT_GE(footer_words, pages * 8);
}

TEST(CommunityReport, HeadingsIsolateTheDataAndHugeNumbersAreScientific) {
    const ReportFixture fixture;
    const QString pdf = fixture.save("hostile.pdf", fixture.input({kHostileTract}));
    // Page 2 is the tract's first section page, after the title page.
    const std::string text = pdf_text(pdf, 2);
    EXPECT_NE(text.find("SAIDI: 1.00e+300"), std::string::npos) << text;
    // A long run of zeros would mean the SAIDI was printed in fixed notation.
    EXPECT_EQ(text.find("000000000000000"), std::string::npos);
    // The override turns the county alone around, drawn letter by letter from the right; the
    // state after it stays one word, read as written.
    const std::string title = "1. Tract " + std::string(kHostileTract) + " \xE2\x80\x94 ";
    const std::size_t heading = text.find(title);
    ASSERT_NE(heading, std::string::npos) << text;
    // The section heading runs up to the "Community Data" title.
    const std::string section =
        text.substr(heading, text.find("Community Data", heading) - heading);
    EXPECT_NE(section.find(", Alabama"), std::string::npos) << section;
}

// ---- The printed table's pieces.

std::vector<PrintedTableRow> numbered_rows(int count) {
    std::vector<PrintedTableRow> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({"Power Delivery", "Overhead Power Lines", "Measure " + std::to_string(i),
                        i == 0, i == 0});
    return rows;
}

// Whether the pieces hold every row's text once, in order, each piece within its room.
void expect_whole_and_within(const std::vector<TablePiece>& pieces, std::size_t rows,
                             double first_space, double page_space) {
    ASSERT_FALSE(pieces.empty());
    EXPECT_EQ(pieces.front().first, 0u);
    EXPECT_EQ(pieces.front().first_from, 0);
    EXPECT_EQ(pieces.back().end, rows);
    EXPECT_EQ(pieces.back().last_to, kWholeRow);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const TablePiece& piece = pieces[i];
        // 0.01 allows for rounding of the heights.
        EXPECT_LE(piece.height, (i == 0 ? first_space : page_space) + 0.01) << "piece " << i;
        EXPECT_LT(piece.first, piece.end) << "piece " << i;
        EXPECT_EQ(piece.row_heights.size(), piece.end - piece.first) << "piece " << i;
        EXPECT_EQ(piece.continued, i > 0);
        if (i == 0) continue;
        const TablePiece& before = pieces[i - 1];
        // When the previous piece ended on a whole row, the next starts at the following row from
        // its first line. Otherwise it takes up the same row (end − 1) at the line where the
        // previous piece stopped.
        if (before.last_to == kWholeRow) {
            EXPECT_EQ(piece.first, before.end) << "piece " << i;
            EXPECT_EQ(piece.first_from, 0) << "piece " << i;
        } else {
            EXPECT_EQ(piece.first, before.end - 1) << "piece " << i;
            EXPECT_EQ(piece.first_from, before.last_to) << "piece " << i;
        }
    }
}

// The first piece gets room for two header-and-row heights and later pieces eight times as much,
// so each later piece must hold several times the first one's rows.
TEST(PrintedTable, EveryPieceAfterTheFirstHasAWholePageOfRoom) {
    QImage device(100, 100, QImage::Format_RGB32);
    QFont font;
    font.setPointSize(8);
    const PrintedTable table(numbered_rows(60), font, 600, 2, &device, "Tract 1 (continued)");
    // A huge available space makes first_row_height give the full header plus one row.
    const double first_space = table.first_row_height(1e9) * 2;
    const double page_space = first_space * 8;
    const std::vector<TablePiece> pieces = table.pieces(first_space, page_space);
    expect_whole_and_within(pieces, 60, first_space, page_space);
    const std::size_t first_rows = pieces[0].end - pieces[0].first;
    ASSERT_GE(pieces.size(), 2u);
    // Every middle piece must hold more than four times the first piece's rows; the last may hold
    // fewer.
    for (std::size_t i = 1; i + 1 < pieces.size(); ++i)
        EXPECT_GT(pieces[i].end - pieces[i].first, 4 * first_rows) << "piece " << i;
    // With more than four times the first piece's rows in each middle piece, 60 rows need at most
    // this many pieces.
    EXPECT_LE(pieces.size(), 1 + 60 / (4 * first_rows) + 1);
}

TEST(PrintedTable, ARowTallerThanAPageIsCutBetweenLinesAndGoesOn) {
    QImage device(100, 100, QImage::Format_RGB32);
    QFont font;
    font.setPointSize(8);
    std::vector<PrintedTableRow> rows = numbered_rows(3);
    // The middle row gets the 1500-word text, at 600 wide many times taller than any of the page
    // spaces below.
    rows[1].mitigation = tall_mitigation();
    const PrintedTable table(rows, font, 600, 2, &device, "Tract 1 (continued)");
    const double row = table.first_row_height(1e9); // the header and a row of one line
    // Pages of 3, 6 and 15 short rows are all shorter than the tall row, so it must always be cut.
    for (const double page_space : {row * 3, row * 6, row * 15}) {
        SCOPED_TRACE(page_space);
        const std::vector<TablePiece> pieces = table.pieces(page_space, page_space);
        expect_whole_and_within(pieces, rows.size(), page_space, page_space);
        EXPECT_GT(pieces.size(), 3u);
        // The tall row begins below the short one rather than on a page of its own.
        EXPECT_EQ(pieces[0].end, 2u);
        EXPECT_GT(pieces[0].last_to, 0);
    }
}

// ---- The report made beside the window.

// Ten tracts of rows taller than a page: a report long enough to cancel.
CommunityReportInput long_input(const ReportFixture& fixture) {
    // Ten copies of the hostile tract, each with the tall drought row.
    CommunityReportInput input = fixture.input({kHostileTract});
    const ReportTract tract = input.tracts.front();
    input.tracts.assign(10, tract);
    return input;
}

// Runs the event loop until `done` or `seconds` pass; false with a failure naming `what` then.
bool wait_until(const std::function<bool()>& done, int seconds, const char* what) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > seconds * 1000) {
            ADD_FAILURE() << "waited " << seconds << " s for " << what;
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

struct JobOutcome {
    bool finished = false, written = false;
    QString error;
};

// The window owns the job. A 1 ms timer counts ticks to show that the GUI thread's event loop ran
// while the report was made.
TEST(CommunityReportJob, WritesTheReportOffTheGuiThreadWhileTheWindowGoesOn) {
    const ReportFixture fixture;
    const QString path = fixture.dir.filePath("beside.pdf");
    QWidget window;
    // The job is created with the window as its parent, the target path and the input.
    auto* job = new CommunityReportJob(&window, path, fixture.input({kHostileTract}));
    JobOutcome outcome;
    QObject::connect(job, &CommunityReportJob::finished, [&](bool written, const QString& error) {
        outcome = {true, written, error};
    });
    // The GUI thread keeps answering while the report is made.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(1);
    job->start();
    ASSERT_TRUE(wait_until([&] { return outcome.finished; }, 120, "the report to be written"));
    EXPECT_TRUE(outcome.written) << outcome.error.toStdString();
    EXPECT_GT(ticks, 0);
    // Fonts work on the worker: the text is all there.
    const std::string text = squeezed(pdf_text(path));
    EXPECT_NE(text.find(squeezed("Tract " + std::string(kHostileTract))), std::string::npos);
    // The last word of the tall row appears once, so the worker wrote the whole row.
    EXPECT_EQ(occurrences(text, tall_row_word(kTallRowWords)), 1u);
}

TEST(CommunityReportJob, CancelStopsTheReportAndLeavesNoFile) {
    const ReportFixture fixture;
    QTemporaryDir folder;
    const QString path = folder.filePath("cancelled.pdf");
    QWidget window;
    // The ten long sections keep the job working long enough to be cancelled partway.
    auto* job = new CommunityReportJob(&window, path, long_input(fixture));
    JobOutcome outcome;
    QObject::connect(job, &CommunityReportJob::finished, [&](bool written, const QString& error) {
        outcome = {true, written, error};
    });
    job->start();
    QProgressDialog* dialog = job->progress_dialog();
    // Waiting for progress above 0 makes the cancel land while the report is being made, not
    // before it starts.
    ASSERT_TRUE(wait_until([&] { return dialog->value() > 0; }, 60, "the report's progress"));
    ASSERT_FALSE(outcome.finished) << "the report ended before it could be cancelled";
    // The progress dialog's push button is its cancel button.
    auto* cancel = dialog->findChild<QPushButton*>();
    ASSERT_TRUE(cancel);
    cancel->click();
    ASSERT_TRUE(wait_until([&] { return outcome.finished; }, 60, "the cancelled report to stop"));
    EXPECT_FALSE(outcome.written);
    // A cancel reports written as false with no error message, unlike a failed save.
    EXPECT_TRUE(outcome.error.isEmpty()) << outcome.error.toStdString();
    EXPECT_FALSE(dialog->isVisible());
    // Hidden entries are listed too, so a leftover partial or temporary file would show.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}

// The job is deleted with its window while it works; no finished signal is awaited.
TEST(CommunityReportJob, AJobDestroyedWhileWorkingStopsAndLeavesNoFile) {
    const ReportFixture fixture;
    QTemporaryDir folder;
    {
        QWidget window;
        auto* job =
            new CommunityReportJob(&window, folder.filePath("closed.pdf"), long_input(fixture));
        job->start();
        ASSERT_TRUE(wait_until([&] { return job->progress_dialog()->value() > 0; }, 60,
                               "the report's progress"));
    } // the window closes with the job
    // Right after the window is gone, nothing the job began is left in the folder.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}

// ---- The save dialog.

// Types a name into Qt's save dialog and presses Return.
void type_name(QFileDialog& dialog, const QString& name) {
    // The line edit has this object name only in Qt's own dialog; a native dialog would fail here.
    auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_TRUE(edit) << "not Qt's own file dialog";
    edit->setText(name);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Answers the question about replacing a file, noting its text.
void answer_replace(std::shared_ptr<QString> question, QMessageBox::StandardButton answer,
                    QWidget* file_dialog) {
    // The handler is set up before the name is typed, since the question appears while the file
    // dialog is still open. Anything shown as markup gets a prefix, so the text checks fail.
    when_modal<QMessageBox>(
        [question, answer](QMessageBox& box) {
            // A file name is shown as written, never read as markup.
            *question = box.textFormat() == Qt::PlainText ? box.text() : "(markup) " + box.text();
            box.button(answer)->click();
        },
        file_dialog);
}

// ask offers communities.csv in the temporary folder under a CSV filter, shares folder_ between
// calls, and makes sure the chosen name ends in csv. make creates an empty file.
class SaveDialogTest : public ::testing::Test {
  protected:
    QString ask() {
        return ask_save_path(
            nullptr,
            {"Export Communities as CSV", dir_.filePath("communities.csv"), "CSV files (*.csv)"},
            folder_, [](const QString& chosen) { return path_with_suffix(chosen, "csv"); });
    }
    void make(const char* name) {
        QFile file(dir_.filePath(name));
        file.open(QIODevice::WriteOnly);
    }
    QTemporaryDir dir_;
    SaveFolder folder_;
};

TEST_F(SaveDialogTest, SuggestsTheNameAndAddsTheSuffixToANameWithout) {
    auto shown = std::make_shared<QString>();
    // Return with the suggested name accepts it unchanged.
    when_modal<QFileDialog>([shown](QFileDialog& dialog) {
        *shown = dialog.findChild<QLineEdit*>("fileNameEdit")->text();
        QTest::keyClick(dialog.findChild<QLineEdit*>("fileNameEdit"), Qt::Key_Return);
    });
    EXPECT_EQ(ask(), dir_.filePath("communities.csv"));
    EXPECT_EQ(*shown, "communities.csv");

    // "report" becomes report.csv. "report.CSV" is kept, since its suffix is already csv in
    // another case. "report.2024" becomes report.2024.csv, since 2024 is not the suffix.
    for (const char* typed : {"report", "report.CSV", "report.2024"}) {
        when_modal<QFileDialog>([typed](QFileDialog& dialog) { type_name(dialog, typed); });
        const QString expected =
            dir_.filePath(QString(typed) == "report.CSV" ? "report.CSV" : QString(typed) + ".csv");
        EXPECT_EQ(ask(), expected) << typed;
    }

    // Escape cancels, and ask returns an empty string.
    when_modal<QFileDialog>([](QFileDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
    EXPECT_EQ(ask(), QString());
}

TEST_F(SaveDialogTest, AsksBeforeReplacingTheFileThatWillBeWritten) {
    // The files already exist under the suffixed names, so the question must be about the file
    // that will be written, not the name typed.
    make("report.csv");
    make("report.2024.csv");
    for (const char* typed : {"report", "report.2024"}) {
        SCOPED_TRACE(typed);
        const QString target = QString(typed) + ".csv";
        // No: the dialog stays for another name, here a cancel.
        auto question = std::make_shared<QString>();
        // Answering No leaves the file dialog open; it opens again, and Escape there cancels.
        when_modal<QFileDialog>([question, typed](QFileDialog& dialog) {
            answer_replace(question, QMessageBox::No, &dialog);
            type_name(dialog, typed);
            when_modal<QFileDialog>(
                [](QFileDialog& again) { QTest::keyClick(&again, Qt::Key_Escape); });
        });
        EXPECT_EQ(ask(), QString());
        // The question names the suffixed file.
        EXPECT_NE(question->indexOf(target), -1) << question->toStdString();
        // Yes: that file.
        question->clear();
        when_modal<QFileDialog>([question, typed](QFileDialog& dialog) {
            answer_replace(question, QMessageBox::Yes, &dialog);
            type_name(dialog, typed);
        });
        // Yes returns the suffixed path, to be written over.
        EXPECT_EQ(ask(), dir_.filePath(target));
        EXPECT_NE(question->indexOf(target), -1) << question->toStdString();
    }
}

// Closes every modal dialog still open after the limit, noting a failure, for as long as it
// lives: a dialog nobody answers would otherwise hold the test in its event loop for good.
class OpenDialogLimit {
  public:
    // The timer repeats every limit_ms, and each time closes whichever modal widget is active.
    explicit OpenDialogLimit(int limit_ms) {
        timer_.setInterval(limit_ms);
        QObject::connect(&timer_, &QTimer::timeout, [] {
            if (QWidget* open = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "a dialog stayed open: " << open->windowTitle().toStdString();
                open->close();
            }
        });
        timer_.start();
    }

  private:
    QTimer timer_;
};

// A name that holds a link (even one that points nowhere), a folder or a pipe is refused with a
// message before anything is written, and the dialog opens again.
TEST_F(SaveDialogTest, RefusesALinkAFolderOrAPipeAndOpensAgain) {
    // The name ask makes from the typed "report", so each planted object stands where the report
    // would be written.
    const QString planted = dir_.filePath("report.csv");
    struct Case {
        const char* name;
        std::function<void()> plant;
        const char* what;
    };
    const std::vector<Case> cases = {
        {"dangling link", [&] { QFile::link(dir_.filePath("nowhere/x.csv"), planted); },
         "a symbolic link"},
        {"link to a file",
         [&] {
             make("theirs.csv");
             QFile::link(dir_.filePath("theirs.csv"), planted);
         },
         "a symbolic link"},
        {"folder", [&] { QDir(dir_.path()).mkdir("report.csv"); }, "a folder"},
        {"named pipe", [&] { ::mkfifo(QFile::encodeName(planted).constData(), 0600); },
         "a named pipe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's link, file or pipe, and its folder, before planting the
        // next.
        QFile::remove(planted);
        QDir(dir_.path()).rmdir("report.csv");
        c.plant();
        // One limit per case, ended with the iteration.
        const OpenDialogLimit limit(20000);
        auto message = std::make_shared<QString>();
        auto reopened = std::make_shared<bool>(false);
        when_modal<QFileDialog>([message, reopened](QFileDialog& dialog) {
            // The message about the refused name is answered with Ok; it must be plain text.
            answer_replace(message, QMessageBox::Ok, &dialog);
            type_name(dialog, "report");
            when_modal<QFileDialog>([reopened](QFileDialog& again) {
                *reopened = true;
                QTest::keyClick(&again, Qt::Key_Escape);
            });
        });
        EXPECT_EQ(ask(), QString());
        // The message names the file and what kind of object it is, and asks for another name.
        EXPECT_EQ(*message, QString("report.csv is %1, not a file; nothing is saved over it.\n"
                                    "Choose another name.")
                                .arg(c.what));
        // After the refusal the file dialog opens again, and Escape there ends ask with an empty
        // string.
        EXPECT_TRUE(*reopened);
    }
}

// The dialog opens in the Documents folder, in the home folder when there is none, and then in
// the folder of the last file chosen; never in the working folder of the program.
TEST(SaveFolder, DocumentsElseHomeThenTheFolderLastChosen) {
    // HOME, the config folder and the working folder are pointed at empty temporary folders and
    // restored at the end. The empty config folder has no user folders file.
    QTemporaryDir home, config, elsewhere, working;
    const QByteArray old_home = qgetenv("HOME"), old_config = qgetenv("XDG_CONFIG_HOME");
    const QString old_working = QDir::currentPath();
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path())); // no user-dirs.dirs
    QDir::setCurrent(working.path());

    SaveFolder folder;
    // With no Documents folder the start is the home folder itself.
    EXPECT_EQ(folder.start_folder(), home.path());
    ASSERT_TRUE(QDir(home.path()).mkdir("Documents"));
    const QString documents = home.filePath("Documents");
    EXPECT_EQ(folder.start_folder(), documents);

    auto opened_in = std::make_shared<QString>();
    // Records the folder the dialog opened in, then moves to the folder of `name` and types its
    // file name.
    auto ask = [&](const QString& name) {
        when_modal<QFileDialog>([opened_in, name](QFileDialog& dialog) {
            *opened_in = dialog.directory().absolutePath();
            dialog.setDirectory(QFileInfo(name).absolutePath());
            type_name(dialog, QFileInfo(name).fileName());
        });
        // The fixer returns the chosen path as it is, so ask returns exactly what was typed.
        return ask_save_path(nullptr, {"Save file", "velmora-map.png", "PNG Image (*.png)"}, folder,
                             [](const QString& chosen) { return chosen; });
    };
    // The first dialog opens in Documents.
    EXPECT_EQ(ask(elsewhere.filePath("map.png")), elsewhere.filePath("map.png"));
    EXPECT_EQ(*opened_in, documents);
    EXPECT_EQ(ask(documents + "/radar.png"), documents + "/radar.png");
    // The second opens where the first file was chosen.
    EXPECT_EQ(*opened_in, elsewhere.path()) << "the folder chosen last";
    // start_folder still gives Documents: the folder last chosen changes where the dialog opens,
    // not what start_folder returns.
    EXPECT_EQ(folder.start_folder(), documents);

    qputenv("HOME", old_home);
    if (old_config.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", old_config);
    QDir::setCurrent(old_working);
}

// ---- The Find dialog.

CommunityTable find_places() {
    // Two Autauga County tracts sharing the code prefix 0100102, and one Puerto Rico county with
    // an accented name.
    return CommunityTable::from_columns(
        {{"TRACTFIPS", testing::text_column({"01001020100", "01001020200", "72119090100"})},
         {"STATE", testing::text_column({"Alabama", "Alabama", "Puerto Rico"})},
         {"COUNTY", testing::text_column(
                        {"Autauga County", "Autauga County", "R\xC3\xADo Grande Municipio"})}},
        3);
}

// Runs the dialog; `act` types into it once it is shown.
std::optional<FindSuggestion> find(
    FindDialog::Suggest suggest, std::function<void(QLineEdit&, QListWidget&)> act,
    LogFn log = [](LogParts) {}) {
    // The handler is set before choose opens the dialog. After `act`, a dialog still shown is
    // rejected, so choose returns.
    when_modal<QDialog>([act](QDialog& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>("findText");
        auto* list = dialog.findChild<QListWidget*>("findSuggestions");
        ASSERT_TRUE(edit && list);
        act(*edit, *list);
        // A dialog left open would hold the test in its event loop for good.
        if (dialog.isVisible()) {
            ADD_FAILURE() << "the dialog is still open";
            dialog.reject();
        }
    });
    // choose gives the chosen suggestion, or nothing when the dialog is cancelled.
    return FindDialog::choose(nullptr, std::move(suggest), std::move(log));
}

FindDialog::Suggest suggest_of(const FindIndex& index) {
    // The index is captured by reference and must outlive the dialog; each test keeps it as a
    // local.
    return [&index](const std::string& typed) { return index.suggest(typed); };
}

TEST(FindDialog, EnterOrAClickChoosesEscapeCancels) {
    const FindIndex index(find_places());
    const auto enter = find(suggest_of(index), [](QLineEdit& edit, QListWidget& list) {
        // The prefix matches both Autauga tracts, and Return chooses the first.
        QTest::keyClicks(&edit, "0100102");
        EXPECT_EQ(list.count(), 2);
        QTest::keyClick(&edit, Qt::Key_Return);
    });
    ASSERT_TRUE(enter);
    EXPECT_EQ(enter->place.tract, "01001020100");

    const auto down = find(suggest_of(index), [](QLineEdit& edit, QListWidget&) {
        QTest::keyClicks(&edit, "0100102");
        QTest::keyClick(&edit, Qt::Key_Down);
        // With two suggestions, the second Down stays on the second one.
        QTest::keyClick(&edit, Qt::Key_Down); // stays on the last
        QTest::keyClick(&edit, Qt::Key_Return);
    });
    ASSERT_TRUE(down);
    EXPECT_EQ(down->place.tract, "01001020200");

    const auto click = find(suggest_of(index), [](QLineEdit& edit, QListWidget& list) {
        // The typed text, in capitals and without the accent, still matches the one county.
        QTest::keyClicks(&edit, "RIO");
        ASSERT_EQ(list.count(), 1);
        EXPECT_EQ(list.item(0)->text().toStdString(),
                  "County: R\xC3\xADo Grande Municipio, Puerto Rico");
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                          list.visualItemRect(list.item(0)).center());
    });
    ASSERT_TRUE(click);
    EXPECT_EQ(click->kind, FindKind::County);
    EXPECT_EQ(click->place.state, "Puerto Rico");

    const auto escaped = find(suggest_of(index), [](QLineEdit& edit, QListWidget&) {
        QTest::keyClicks(&edit, "zzz");
        QTest::keyClick(&edit, Qt::Key_Return); // nothing to choose: the dialog stays
        QTest::keyClick(&edit, Qt::Key_Escape);
    });
    EXPECT_FALSE(escaped);
}

// A keystroke whose suggestions fail (the Unicode library's, say) logs one line and keeps the
// list it had; the next keystroke and Enter work as before.
TEST(FindDialog, AKeystrokeThatFailsIsLoggedAndTheDialogGoesOn) {
    // The suggestion function throws only for "0100102x".
    const FindIndex index(find_places());
    std::vector<std::string> lines;
    const auto failing = [&index](const std::string& typed) {
        if (typed == "0100102x") throw std::runtime_error("Unicode decomposition failed");
        return index.suggest(typed);
    };
    const auto chosen = find(
        failing,
        [](QLineEdit& edit, QListWidget& list) {
            QTest::keyClicks(&edit, "0100102x");
            // The failed keystroke leaves the two suggestions of "0100102".
            EXPECT_EQ(list.count(), 2) << "the list of the keystroke before";
            // Backspace returns to "0100102" and asks again, Down moves to the second tract, and
            // Return chooses it.
            QTest::keyClick(&edit, Qt::Key_Backspace);
            QTest::keyClick(&edit, Qt::Key_Down);
            QTest::keyClick(&edit, Qt::Key_Return);
        },
        [&lines](LogParts parts) { lines.push_back(join_log_parts(parts)); });
    // The failure is logged once, with the exception's text.
    EXPECT_EQ(lines,
              std::vector<std::string>{"find suggestions failed: Unicode decomposition failed"});
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->place.tract, "01001020200");
}

} // namespace
} // namespace velmora
