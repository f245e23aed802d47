// A data folder written by the importer from small public tables starts the window: its tracts,
// positions, knowledge base and state outlines are what the window loads.
#include "app/main_window.h"
#include "tests/app_fixture.h"
#include "tests/import_fixture.h"
#include "tools/import/import_run.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace velmora;
using namespace velmora::import_fixture;

TEST(ImportedDataFolder, StartsTheWindow) {
    QTemporaryDir sources;
    QTemporaryDir resources;
    velmora::testing::ScopedTempFolder temp;
    auto source = [&](const char* name, const std::string& text) {
        const std::string path = sources.filePath(name).toStdString();
        write_text(path, text);
        return path;
    };
    std::vector<NriRow> rows = county_tracts("24001", 6);
    rows.push_back({"72001956300", "PR", "Adjuntas", "Municipio"});
    std::vector<std::pair<std::string, std::pair<double, double>>> points;
    for (std::size_t r = 0; r < rows.size(); ++r)
        points.push_back({rows[r].fips, {39.6 + 0.01 * double(r), -78.8}});
    points.back().second = {18.18, -66.75};

    importer::ImportOptions options;
    options.out_dir = QDir(resources.path()).filePath("data").toStdString();
    options.nri = source("NRI_Table_CensusTracts.csv", nri_text(rows));
    options.gazetteer = source("2020_Gaz_tracts_national.txt", gazetteer_text(points));
    importer::Progress quiet([](const std::string&, bool) {}, false);
    importer::run_import(options, quiet);

    MainWindow app(resources.path());
    EXPECT_EQ(app.data().geo_data.row_count(), rows.size());
    EXPECT_EQ(app.data().positions.size(), rows.size());
    EXPECT_FALSE(app.data().hazard_df.keys().empty()) << "the shipped knowledge base";
    ASSERT_TRUE(app.data().outlines);
    EXPECT_EQ(app.data().outlines->ids, std::vector<std::string>{"PR"});
}

} // namespace
