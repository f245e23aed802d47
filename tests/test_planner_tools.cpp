// The planner's tools that need a GUI application: the community report as PDF (read back with
// poppler's pdftotext and pdfinfo), the save dialog and the Find dialog, each answered as a user
// answers it.
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "tests/app_fixture.h"
#include "tests/table_fixture.h"

#include "community/community_loader.h"
#include "community/tract_lookup.h"
#include "export/community_report.h"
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
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed (is poppler-utils installed?): "
                      << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput().toStdString();
}

// The text in the order it was drawn (-raw), so the lines of a table cell stay together rather
// than interleave with the cell beside them.
std::string pdf_text(const QString& pdf, int page = 0) {
    QStringList arguments = {"-raw", "-enc", "UTF-8"};
    if (page > 0) arguments << "-f" << QString::number(page) << "-l" << QString::number(page);
    return run("pdftotext", arguments << pdf << "-");
}

int pdf_pages(const QString& pdf) {
    std::smatch match;
    const std::string info = run("pdfinfo", {pdf});
    return std::regex_search(info, match, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(match[1]) : 0;
}

// Text without its white space: a text wrapped over several lines (even inside a word) is still
// found whole.
std::string squeezed(const std::string& text) {
    std::string out;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) out += c;
    return out;
}

const std::string kLongWord(240, 'x');
constexpr int kTornadoMeasures = 90;
const std::string kHostileSubsystem = "Sub<b>station</b> & \"Yard\" \xC3\x9C"
                                      "berlandleitung \xE2\x98\x83 " +
                                      kLongWord + "z";
const std::string kLongMitigation =
    "Inspect every pole after each storm and replace those with visible decay before the season "
    "begins, recording each inspection in the asset register " +
    kLongWord + "y end";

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
    std::string text = "Tornado measure " + std::to_string(i) + ": brace the poles of the district";
    for (int clause = 0; clause < i % 5; ++clause)
        text += ", replace the cross-arms that show decay and record each inspection in the "
                "register of the district";
    return text + " (end of measure " + std::to_string(i) + ")";
}

// A knowledge base whose hurricane table holds a hostile, very long subsystem and mitigation,
// and whose tornado table of mitigations of several lines runs over pages.
std::string knowledge_base() {
    std::string tornado;
    for (int i = 1; i <= kTornadoMeasures; ++i)
        tornado += (i > 1 ? ", " : "") + std::string("\"Overhead Power Lines:: ") +
                   tornado_measure(i) + "\"";
    return R"({"Hurricane": {"mitigations": [
                 "Overhead Power Lines:: Underground critical feeders; Install reclosers",
                 "Substations: Raise control buildings above the surge height, Seal cable entries",
                 ")" +
           json_escaped(kHostileSubsystem + ":: " + kLongMitigation) + R"("]},
               "Tornado": {"mitigations": [)" +
           tornado + R"(]},
               "Wildfire": {"Power Delivery": {"Overhead Power Lines": ["Covered conductor in high-risk areas"]},
                            "Sensing, Controls, and Communication": {"Sensors": ["Weather stations on high-risk circuits"]}}})";
}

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
        };
        tracts[0].twins = {"01003010100", "06037101110"};
        tracts[0].corr = {0.8749, 0.5};
        tracts[0].distances = {12.4, 2500};
        const std::string json = knowledge_base();
        const std::string parquet = dir.filePath("tracts.parquet").toStdString();
        testing::write_parquet(parquet, testing::tract_file_select(tracts, json));
        EmbeddedMitigation embedded;
        geo_data = load_community_data(
                       parquet, [](LogParts) {},
                       [&](const auto& text) {
                           read_embedded_mitigation(text, embedded, [](LogParts) {});
                       })
                       .geo_data;
        lookup = TractLookup(geo_data);
        mitigation =
            load_mitigation_data(std::move(embedded), {parquet, "/nonexistent"}, [](LogParts) {});
    }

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

    QString save(const char* name, const CommunityReportInput& input) const {
        const QString path = dir.filePath(name);
        const std::optional<std::string> error = save_community_report(path, input);
        EXPECT_EQ(error, std::nullopt);
        return path;
    }
};

TEST(CommunityReport, NamesEveryTractItsHazardsAndTheMitigationsOfItsFirstTable) {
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
    for (const std::string& fips : selection) {
        const std::size_t at = text.find("Tract " + fips + " \xE2\x80\x94", previous);
        EXPECT_NE(at, std::string::npos) << fips << " missing or out of selection order";
        if (at != std::string::npos) previous = at;
    }
    for (const char* line :
         {"Census Tract: 01001020100", "ZIP(s): 36003", "SAIDI: 120.46", "CAIDI: 100.04",
          "1: Hurricane (97.3)", "2: Tornado (93.0)", "1: Wildfire (99.0)", "2: Earthquake (98.0)",
          "1: 01003010100, Baldwin County, AL (corr 0.87, ~12 km)",
          "Selected: Autauga County, Alabama", "Electrical Reliability"})
        EXPECT_NE(text.find(line), std::string::npos) << line;

    // Every mitigation of each tract's first hazard table, long ones whole.
    for (const char* hazard : {"Hurricane", "Wildfire"}) {
        const GroupedMitigations grouped = grouped_mitigations_for_hazard(
            hazard, fixture.mitigation.ontology, fixture.mitigation.hazard_df, [](LogParts) {});
        ASSERT_FALSE(grouped.empty());
        for (const auto& subsystem : grouped) {
            EXPECT_NE(squeezed_text.find(squeezed(subsystem.name)), std::string::npos)
                << subsystem.name;
            for (const std::string& mitigation : subsystem.mitigations)
                EXPECT_NE(squeezed_text.find(squeezed(mitigation)), std::string::npos)
                    << mitigation;
        }
    }
    EXPECT_EQ(text.find("Only the rows the hazard table header filters keep"), std::string::npos);
}

TEST(CommunityReport, NothingPassesTheRightMargin) {
    const ReportFixture fixture;
    const QString pdf = fixture.save("margins.pdf", fixture.input({"01001020100"}));
    const std::string boxes = run("pdftotext", {"-bbox", pdf, "-"});
    std::smatch page;
    ASSERT_TRUE(std::regex_search(boxes, page, std::regex("<page width=\"([0-9.]+)\"")));
    const double right_margin = std::stod(page[1]) - 15 / 25.4 * 72; // 15 mm
    const std::regex word(
        "<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\"[^>]*>([^<]*)<");
    int words = 0;
    for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), word);
         it != std::sregex_iterator(); ++it, ++words)
        EXPECT_LE(std::stod((*it)[2]), right_margin + 1) << (*it)[3];
    EXPECT_GT(words, 500);
}

TEST(CommunityReport, LongTablesGoOnUnderTheirHeaderWithEveryRowWhole) {
    const ReportFixture fixture;
    const QString pdf = fixture.save("long.pdf", fixture.input({"01001020100"}));
    std::vector<std::string> pages;
    for (int page = 1; page <= pdf_pages(pdf); ++page)
        pages.push_back(squeezed(pdf_text(pdf, page)));
    // Each mitigation whole on one page: a page break never falls inside a row.
    std::vector<std::size_t> page_of_measure;
    for (int i = 1; i <= kTornadoMeasures; ++i) {
        const std::string measure = squeezed(tornado_measure(i));
        std::size_t found = 0, page = 0;
        for (std::size_t p = 0; p < pages.size(); ++p)
            if (pages[p].find(measure) != std::string::npos) ++found, page = p;
        EXPECT_EQ(found, 1u) << tornado_measure(i);
        page_of_measure.push_back(page);
    }
    ASSERT_GT(page_of_measure.back(), page_of_measure.front() + 1) << "the table runs over pages";
    // Each page it goes on to repeats the header and names the system and subsystem again.
    for (std::size_t p = page_of_measure.front() + 1; p <= page_of_measure.back(); ++p) {
        EXPECT_NE(pages[p].find("Subsystemsat-risk"), std::string::npos) << "page " << p + 1;
        EXPECT_NE(pages[p].find("PowerDelivery(continued)"), std::string::npos) << "page " << p + 1;
        EXPECT_NE(pages[p].find("OverheadPowerLines(continued)"), std::string::npos)
            << "page " << p + 1;
    }
    const std::string& first_page = pages[page_of_measure.front()];
    EXPECT_EQ(first_page.find("(continued)", first_page.find("Tornado(93.0)")), std::string::npos);
}

TEST(CommunityReport, PagesGrowWithTheTractsAndHeaderFiltersAreNamed) {
    const ReportFixture fixture;
    const int one = pdf_pages(fixture.save("one.pdf", fixture.input({"06037101110"})));
    const int two =
        pdf_pages(fixture.save("two.pdf", fixture.input({"06037101110", "01003010100"})));
    EXPECT_GE(one, 2);
    EXPECT_GT(two, one);

    CommunityReportInput filtered = fixture.input({"01003010100"});
    filtered.selected_subsystems = {"overhead power lines"};
    filtered.filters.clear();
    const std::string text = pdf_text(fixture.save("filtered.pdf", filtered));
    EXPECT_NE(text.find("Subsystems at-risk: overhead power lines"), std::string::npos);
    EXPECT_NE(text.find("Only the rows the hazard table header filters keep"), std::string::npos);
    EXPECT_NE(text.find("Underground critical feeders"), std::string::npos);
    EXPECT_EQ(text.find("Seal cable entries"), std::string::npos);
    EXPECT_NE(text.find("None: every community of the data file."), std::string::npos);
}

TEST(CommunityReport, AnUnwritablePathIsReportedAndWritesNothing) {
    const ReportFixture fixture;
    const QString path = fixture.dir.filePath("missing folder/report.pdf");
    const std::optional<std::string> error =
        save_community_report(path, fixture.input({"01001020100"}));
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("missing folder"), std::string::npos) << *error;
    EXPECT_FALSE(QFile::exists(path));
}

// ---- The save dialog.

// Types a name into Qt's save dialog and presses Return.
void type_name(QFileDialog& dialog, const QString& name) {
    auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_TRUE(edit) << "not Qt's own file dialog";
    edit->setText(name);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Answers the question about replacing a file, noting its text.
void answer_replace(std::shared_ptr<QString> question, QMessageBox::StandardButton answer,
                    QWidget* file_dialog) {
    when_modal<QMessageBox>(
        [question, answer](QMessageBox& box) {
            *question = box.text();
            box.button(answer)->click();
        },
        file_dialog);
}

class SaveDialogTest : public ::testing::Test {
  protected:
    QString ask() {
        return ask_save_path(
            nullptr,
            {"Export Communities as CSV", dir_.filePath("communities.csv"), "CSV files (*.csv)"},
            [](const QString& chosen) { return path_with_suffix(chosen, "csv"); });
    }
    void make(const char* name) {
        QFile file(dir_.filePath(name));
        file.open(QIODevice::WriteOnly);
    }
    QTemporaryDir dir_;
};

TEST_F(SaveDialogTest, SuggestsTheNameAndAddsTheSuffixToANameWithout) {
    auto shown = std::make_shared<QString>();
    when_modal<QFileDialog>([shown](QFileDialog& dialog) {
        *shown = dialog.findChild<QLineEdit*>("fileNameEdit")->text();
        QTest::keyClick(dialog.findChild<QLineEdit*>("fileNameEdit"), Qt::Key_Return);
    });
    EXPECT_EQ(ask(), dir_.filePath("communities.csv"));
    EXPECT_EQ(*shown, "communities.csv");

    for (const char* typed : {"report", "report.CSV", "report.2024"}) {
        when_modal<QFileDialog>([typed](QFileDialog& dialog) { type_name(dialog, typed); });
        const QString expected =
            dir_.filePath(QString(typed) == "report.CSV" ? "report.CSV" : QString(typed) + ".csv");
        EXPECT_EQ(ask(), expected) << typed;
    }

    when_modal<QFileDialog>([](QFileDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
    EXPECT_EQ(ask(), QString());
}

TEST_F(SaveDialogTest, AsksBeforeReplacingTheFileThatWillBeWritten) {
    make("report.csv");
    make("report.2024.csv");
    for (const char* typed : {"report", "report.2024"}) {
        SCOPED_TRACE(typed);
        const QString target = QString(typed) + ".csv";
        // No: the dialog stays for another name, here a cancel.
        auto question = std::make_shared<QString>();
        when_modal<QFileDialog>([question, typed](QFileDialog& dialog) {
            answer_replace(question, QMessageBox::No, &dialog);
            type_name(dialog, typed);
            when_modal<QFileDialog>(
                [](QFileDialog& again) { QTest::keyClick(&again, Qt::Key_Escape); });
        });
        EXPECT_EQ(ask(), QString());
        EXPECT_NE(question->indexOf(target), -1) << question->toStdString();
        // Yes: that file.
        question->clear();
        when_modal<QFileDialog>([question, typed](QFileDialog& dialog) {
            answer_replace(question, QMessageBox::Yes, &dialog);
            type_name(dialog, typed);
        });
        EXPECT_EQ(ask(), dir_.filePath(target));
        EXPECT_NE(question->indexOf(target), -1) << question->toStdString();
    }
}

// ---- The Find dialog.

CommunityTable find_places() {
    return CommunityTable::from_columns(
        {{"TRACTFIPS", testing::text_column({"01001020100", "01001020200", "72119090100"})},
         {"STATE", testing::text_column({"Alabama", "Alabama", "Puerto Rico"})},
         {"COUNTY", testing::text_column(
                        {"Autauga County", "Autauga County", "R\xC3\xADo Grande Municipio"})}},
        3);
}

// Runs the dialog; `act` types into it once it is shown.
std::optional<FindEntry> find(const FindIndex& index,
                              std::function<void(QLineEdit&, QListWidget&)> act) {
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
    return FindDialog::choose(nullptr, index);
}

TEST(FindDialog, EnterOrAClickChoosesEscapeCancels) {
    const FindIndex index(find_places());
    const auto enter = find(index, [](QLineEdit& edit, QListWidget& list) {
        QTest::keyClicks(&edit, "0100102");
        EXPECT_EQ(list.count(), 2);
        QTest::keyClick(&edit, Qt::Key_Return);
    });
    ASSERT_TRUE(enter);
    EXPECT_EQ(enter->tract, "01001020100");

    const auto down = find(index, [](QLineEdit& edit, QListWidget&) {
        QTest::keyClicks(&edit, "0100102");
        QTest::keyClick(&edit, Qt::Key_Down);
        QTest::keyClick(&edit, Qt::Key_Down); // stays on the last
        QTest::keyClick(&edit, Qt::Key_Return);
    });
    ASSERT_TRUE(down);
    EXPECT_EQ(down->tract, "01001020200");

    const auto click = find(index, [](QLineEdit& edit, QListWidget& list) {
        QTest::keyClicks(&edit, "RIO");
        ASSERT_EQ(list.count(), 1);
        EXPECT_EQ(list.item(0)->text().toStdString(),
                  "County: R\xC3\xADo Grande Municipio, Puerto Rico");
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                          list.visualItemRect(list.item(0)).center());
    });
    ASSERT_TRUE(click);
    EXPECT_EQ(click->kind, FindKind::County);
    EXPECT_EQ(click->state, "Puerto Rico");

    const auto escaped = find(index, [](QLineEdit& edit, QListWidget&) {
        QTest::keyClicks(&edit, "zzz");
        QTest::keyClick(&edit, Qt::Key_Return); // nothing to choose: the dialog stays
        QTest::keyClick(&edit, Qt::Key_Escape);
    });
    EXPECT_FALSE(escaped);
}

} // namespace
} // namespace velmora
