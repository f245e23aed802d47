// What the window and the report say about where the numbers come from: the sample data says
// plainly that it is made up (window title, Tool Info, About, every report page), an imported
// file names its sources, and a file that says nothing keeps the fixed source texts.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/explorer_controller.h"
#include "app/main_window.h"
#include "community/duckdb_session.h"
#include "community/provenance.h"
#include "export/community_report.h"
#include "radar/radar_page.h"
#include "tests/app_fixture.h"
#include "tests/modal_dialogs.h"

namespace velmora {
namespace {

using testing::FixtureFolder;
using testing::read_text;

// A fixture folder whose tract file carries the provenance (none: as written).
class ProvenanceFolder {
  public:
    explicit ProvenanceFolder(const std::optional<Provenance>& provenance)
        : folder_({testing::alabama_tract("01001020100", "Autauga", 32.5, -86.6)}) {
        if (provenance)
            testing::mark_provenance(QDir(folder_.data_path()).filePath("geo_data_slim.parquet"),
                                     *provenance);
    }
    const FixtureFolder& folder() const { return folder_; }

  private:
    FixtureFolder folder_;
};

Provenance sample_provenance() {
    Provenance p;
    p.made_by = "velmora-datagen 0.29";
    p.sample = true;
    return p;
}

Provenance imported_provenance() {
    Provenance p;
    p.made_by = "velmora-import 0.29";
    p.sources = {{"FEMA National Risk Index", "NRI_Table_CensusTracts.csv", 42, "ff00",
                  "NRI_VER 1.20", "2025"}};
    return p;
}

// The text of the About box, opened from the Help menu and closed again.
std::string about_text(MainWindow& window) {
    QAction* about = nullptr;
    for (QAction* menu : window.menuBar()->actions())
        if (menu->menu())
            for (QAction* item : menu->menu()->actions())
                if (item->text() == "&About Velmora") about = item;
    if (!about) {
        ADD_FAILURE() << "no About item in the menus";
        return {};
    }
    auto text = std::make_shared<std::string>();
    testing::when_modal<QMessageBox>([text](QMessageBox& box) {
        *text = box.text().toStdString();
        box.accept();
    });
    about->trigger();
    return *text;
}

struct WindowCase {
    const char* name;
    std::optional<Provenance> provenance;
    std::string title;
    std::vector<std::string> said, not_said; // in the Tool Info text of the radar page and About
};

TEST(DataProvenance, TitleToolInfoAndAboutFollowTheFile) {
    const std::vector<WindowCase> cases = {
        {"sample",
         sample_provenance(),
         std::string("Velmora \u2014 ") + kSampleDataNote,
         {kSampleDataNote},
         {"FEMA National Risk Index (NRI) 2023"}},
        {"imported",
         imported_provenance(),
         "Velmora",
         {"FEMA National Risk Index NRI_VER 1.20, data year 2025", "velmora-import 0.29"},
         {kSampleDataNote, "(NRI) 2023"}},
        {"without provenance",
         std::nullopt,
         "Velmora",
         {"FEMA National Risk Index (NRI) 2023", "Electric reliability indices 2022"},
         {kSampleDataNote}},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ProvenanceFolder folder(c.provenance);
        MainWindow window(folder.folder().path());
        EXPECT_EQ(window.windowTitle().toStdString(), c.title);
        const std::string page =
            read_text(QDir(folder.folder().temp().cache()).filePath(kRadarPageFile));
        const std::string about = about_text(window);
        for (const std::string& text : c.said) {
            EXPECT_NE(page.find(text), std::string::npos) << "radar page lacks " << text;
            EXPECT_NE(about.find(text), std::string::npos) << "About lacks " << text;
        }
        for (const std::string& text : c.not_said) {
            EXPECT_EQ(page.find(text), std::string::npos) << "radar page has " << text;
            EXPECT_EQ(about.find(text), std::string::npos) << "About has " << text;
        }
    }
}

std::string pdf_page_text(const QString& pdf, int page) {
    QProcess process;
    process.start("pdftotext", {"-raw", "-enc", "UTF-8", "-f", QString::number(page), "-l",
                                QString::number(page), pdf, "-"});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput().toStdString();
}

// Every page of the report of the sample data carries its note, and its title page lists no
// official source.
TEST(DataProvenance, EveryReportPageOfTheSampleSaysSo) {
    const ProvenanceFolder folder(sample_provenance());
    MainWindow window(folder.folder().path());
    CommunityReportInput input;
    input.lookup = window.controller().lookup();
    input.tracts = report_tracts({"01001020100"}, input.lookup,
                                 [](const std::string&) { return std::string("#1f77b4"); });
    input.date = QDate(2026, 1, 2);
    input.data_sources_html = data_sources_html(window.data().provenance);
    input.page_note = kSampleDataNote;
    QTemporaryDir dir;
    const QString pdf = dir.filePath("report.pdf");
    ASSERT_FALSE(save_community_report(pdf, input));
    const std::string title_page = pdf_page_text(pdf, 1);
    EXPECT_EQ(title_page.find("FEMA National Risk Index (NRI) 2023"), std::string::npos);
    for (int page = 1; page <= 2; ++page)
        EXPECT_NE(pdf_page_text(pdf, page).find(kSampleDataNote), std::string::npos)
            << "page " << page;
}

} // namespace
} // namespace velmora
