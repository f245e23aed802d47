// A data folder written by the importer from small public tables starts the window, or replaces
// the data of a running one through File > Open Data Folder: its tracts, positions, knowledge
// base, state outlines and provenance are what the window shows. A folder that cannot be used
// leaves the window as it was.
#include "app/explorer_controller.h"
#include "app/main_window.h"
#include "detail/detail_pane.h"
#include "filter/filter_panel.h"
#include "filter/place_selector.h"
#include "map/bridge.h"
#include "map/map_page.h"
#include "radar/radar_page.h"
#include "radar/radar_pane.h"
#include "tests/app_fixture.h"
#include "tests/import_fixture.h"
#include "tests/modal_dialogs.h"
#include "tools/import/import_run.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace velmora;
using namespace velmora::import_fixture;
using velmora::testing::read_text;

// Six tracts of Allegany County, Maryland, and one of Puerto Rico.
std::vector<NriRow> imported_rows() {
    std::vector<NriRow> rows = county_tracts("24001", 6);
    rows.push_back({"72001956300", "PR", "Adjuntas", "Municipio"});
    return rows;
}

// The importer's data folder made from the NRI table and the Gazetteer of the rows.
void import_data_folder(const QString& data_folder, const std::vector<NriRow>& rows) {
    QTemporaryDir sources;
    auto source = [&](const char* name, const std::string& text) {
        const std::string path = sources.filePath(name).toStdString();
        write_text(path, text);
        return path;
    };
    std::vector<std::pair<std::string, std::pair<double, double>>> points;
    for (std::size_t r = 0; r < rows.size(); ++r)
        points.push_back({rows[r].fips, {39.6 + 0.01 * double(r), -78.8}});
    points.back().second = {18.18, -66.75};

    importer::ImportOptions options;
    options.out_dir = data_folder.toStdString();
    options.nri = source("NRI_Table_CensusTracts.csv", nri_text(rows));
    options.gazetteer = source("2020_Gaz_tracts_national.txt", gazetteer_text(points));
    importer::Progress quiet([](const std::string&, bool) {}, false);
    importer::run_import(options, quiet);
}

TEST(ImportedDataFolder, StartsTheWindow) {
    QTemporaryDir resources;
    velmora::testing::ScopedTempFolder temp;
    const std::vector<NriRow> rows = imported_rows();
    import_data_folder(QDir(resources.path()).filePath("data"), rows);

    MainWindow app(resources.path());
    EXPECT_EQ(app.data().geo_data.row_count(), rows.size());
    EXPECT_EQ(app.data().positions.size(), rows.size());
    EXPECT_FALSE(app.data().hazard_df.keys().empty()) << "the shipped knowledge base";
    ASSERT_TRUE(app.data().outlines);
    EXPECT_EQ(app.data().outlines->ids, std::vector<std::string>{"PR"});
}

std::vector<std::string> items(const QComboBox* box) {
    std::vector<std::string> out;
    for (int i = 0; i < box->count(); ++i)
        out.push_back(box->itemText(i).toStdString());
    return out;
}

void trigger(MainWindow& window, const QString& item_text) {
    for (QAction* menu : window.menuBar()->actions())
        for (QAction* item : menu->menu()->actions())
            if (item->text() == item_text) return item->trigger();
    ADD_FAILURE() << "no menu item " << item_text.toStdString();
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A window started on the sample data of two Alabama tracts, and the importer's folder of
// other tracts, to be opened while it runs.
class OpenDataFolderTest : public ::testing::Test {
  protected:
    OpenDataFolderTest()
        : start_({velmora::testing::alabama_tract("01001020100", "Autauga", 32.5, -86.6),
                  velmora::testing::alabama_tract("01003010100", "Baldwin", 30.7, -87.7)}),
          sample_title_(std::string("Velmora \u2014 ") + kSampleDataNote) {
        Provenance sample;
        sample.made_by = "velmora-datagen 0.29";
        sample.sample = true;
        velmora::testing::mark_provenance(QDir(start_.data_path()).filePath(kTractFileName),
                                          sample);
        import_data_folder(imported_folder(), imported_rows());
        app_.emplace(start_.path());
    }

    QString imported_folder() const { return QDir(imported_.path()).filePath("data"); }
    QString page(const char* file) const { return QDir(start_.temp().cache()).filePath(file); }
    MainWindow& app() { return *app_; }

    // Opens a folder that cannot be used: the text of the message box it shows.
    std::string refused(const QString& folder) {
        auto told = std::make_shared<std::string>();
        velmora::testing::when_modal<QMessageBox>([told](QMessageBox& box) {
            *told = box.text().toStdString();
            EXPECT_EQ(box.textFormat(), Qt::PlainText) << "a folder's name read as markup";
            box.accept();
        });
        EXPECT_FALSE(app().open_data_folder(folder));
        return *told;
    }

    velmora::testing::FixtureFolder start_;
    QTemporaryDir imported_;
    const std::string sample_title_;
    std::optional<MainWindow> app_;
};

TEST_F(OpenDataFolderTest, TheWindowFollowsTheFolderAndDropsTheOldPagesCalls) {
    ASSERT_EQ(app().windowTitle().toStdString(), sample_title_);
    app().bridge().clickFips("01001020100");
    ASSERT_EQ(app().controller().selection().fips(), std::vector<std::string>{"01001020100"});
    // Find of the old data, made on its first use.
    velmora::testing::when_modal<QDialog>([](QDialog& dialog) { dialog.reject(); });
    trigger(app(), "&Find Tract, ZIP or County\u2026");

    // A click of the old map waits for the folder dialog; the folder then replaces the data.
    app().controller().run_dialog([&] {
        app().bridge().clickFips("01003010100");
        return 0;
    });
    ASSERT_TRUE(app().open_data_folder(imported_folder()));
    QCoreApplication::processEvents();
    EXPECT_TRUE(app().controller().selection().fips().empty()) << "the old page's click ran";

    EXPECT_EQ(app().windowTitle().toStdString(), "Velmora");
    EXPECT_EQ(app().data_folder().path(), imported_folder());
    EXPECT_EQ(items(app().filters().state()),
              (std::vector<std::string>{"All", "Maryland", "Puerto Rico"}));
    EXPECT_EQ(app().filters().county()->findText("Autauga"), -1);
    EXPECT_NE(app().filters().tract()->findText("24001000100"), -1);
    EXPECT_TRUE(app().filters().count_label()->text().contains("7"))
        << app().filters().count_label()->text().toStdString();

    const std::string map = read_text(page(kMapPageFile));
    EXPECT_TRUE(has(map, "24001000100"));
    EXPECT_FALSE(has(map, "01001020100"));
    const std::string radar = read_text(page(kRadarPageFile));
    EXPECT_TRUE(has(radar, "velmora-import")) << "Tool Info names the importer";
    EXPECT_FALSE(has(radar, kSampleDataNote));
    auto about = std::make_shared<std::string>();
    velmora::testing::when_modal<QMessageBox>([about](QMessageBox& box) {
        *about = box.text().toStdString();
        box.accept();
    });
    trigger(app(), "&About Velmora");
    EXPECT_TRUE(has(*about, "velmora-import")) << *about;
    EXPECT_FALSE(has(*about, kSampleDataNote));

    // Find looks in the new data.
    auto found = std::make_shared<std::vector<std::string>>();
    velmora::testing::when_modal<QDialog>([found](QDialog& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>("findText");
        auto* list = dialog.findChild<QListWidget*>("findSuggestions");
        ASSERT_TRUE(edit && list);
        edit->setText("Allegany");
        for (int row = 0; row < list->count(); ++row)
            found->push_back(list->item(row)->text().toStdString());
        dialog.reject();
    });
    trigger(app(), "&Find Tract, ZIP or County\u2026");
    ASSERT_FALSE(found->empty());
    EXPECT_EQ(found->front(), "County: Allegany, Maryland");

    app().bridge().clickFips("24001000100");
    EXPECT_TRUE(app().detail().title()->text().contains("Allegany"))
        << app().detail().title()->text().toStdString();
    EXPECT_EQ(app().controller().selection().color_map().at("24001000100"), 0);
}

// The Tool Info panel of the radar page names the sources of the data in use: a page of new
// sources is loaded, since a chart taken in place keeps the panel it has.
TEST(RadarPaneSources, NewSourcesLoadThePageAfresh) {
    class RecordingHost : public PageHost {
      public:
        std::vector<QString> scripts;
        void show(QWebEngineView*, const QString&, const PageText&,
                  const QString& update_script) override {
            scripts.push_back(update_script);
        }
        void run(QWebEngineView*, const QString&) override {}
    } host;
    RadarPane pane(host);
    pane.show_radar({});
    pane.set_data_sources("<p>other sources</p>");
    pane.show_radar({});
    pane.show_radar({});
    ASSERT_EQ(host.scripts.size(), 3u);
    EXPECT_FALSE(host.scripts[0].isEmpty());
    EXPECT_TRUE(host.scripts[1].isEmpty()) << "the new sources' page taken in place";
    EXPECT_FALSE(host.scripts[2].isEmpty());
}

// Each of the three files missing, or there but not what it should be: the message names the
// file and why, and the window goes on with the data it had.
TEST_F(OpenDataFolderTest, AFolderThatCannotBeUsedChangesNothing) {
    struct Case {
        const char* file;
        const char* content; // nullptr: the file is removed
        const char* reason;
    };
    const std::vector<Case> cases = {
        {kTractFileName, nullptr, "missing"},
        {kBoundaryFileName, nullptr, "missing"},
        {"icons/F_NB.png", nullptr, "missing"},
        {kTractFileName, "not a Parquet file", ""},
        {kBoundaryFileName, "{\"type\": \"FeatureCollection\"", ""},
        {"icons/F_NB.png", "not an image", "not an image"},
    };
    const std::size_t tracts = app().data().geo_data.row_count();
    const std::vector<std::string> states = items(app().filters().state());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.content ? " unreadable" : " missing"));
        QTemporaryDir broken;
        const QString data = QDir(broken.path()).filePath("data");
        ASSERT_TRUE(QDir().mkpath(QDir(data).filePath("icons")));
        for (const char* name : {kTractFileName, kBoundaryFileName, "icons/F_NB.png"})
            ASSERT_TRUE(
                QFile::copy(QDir(imported_folder()).filePath(name), QDir(data).filePath(name)));
        const QString target = QDir(data).filePath(c.file);
        ASSERT_TRUE(QFile::remove(target));
        if (c.content) write_text(target.toStdString(), c.content);

        const std::string told = refused(data);
        EXPECT_TRUE(has(told, QFile::encodeName(target).toStdString())) << told;
        EXPECT_TRUE(has(told, c.reason)) << told;
        EXPECT_EQ(app().windowTitle().toStdString(), sample_title_);
        EXPECT_EQ(app().data().geo_data.row_count(), tracts);
        EXPECT_EQ(items(app().filters().state()), states);
        EXPECT_EQ(app().data_folder().path(), start_.data_path());
    }
    const std::string log = read_text(start_.temp().debug_log());
    std::size_t failures = 0;
    for (std::size_t at = log.find("Open Data Folder failed:"); at != std::string::npos;
         at = log.find("Open Data Folder failed:", at + 1))
        ++failures;
    EXPECT_EQ(failures, cases.size());
}

} // namespace
