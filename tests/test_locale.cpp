// The program under the C library locale a user's environment sets (QApplication takes it from
// LANG and LC_*): numbers read and written with "." under decimal-comma locales, in the
// formatters, the loaded table and the whole Community Data text, and column names matched alike
// under Turkish letter case.
#include <cctype>
#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QTextEdit>

#include "app/explorer_controller.h"
#include "app/main_window.h"
#include "app/page_cache.h"
#include "community/community_loader.h"
#include "community/log_line.h"
#include "community/number_text.h"
#include "community/tract_lookup.h"
#include "detail/community_data_tab.h"
#include "detail/detail_pane.h"
#include "tests/app_fixture.h"
#include "tests/log_recorder.h"
#include "tests/parquet_fixture.h"
#include "web/json_writer.h"

namespace velmora {
namespace {

using testing::FixtureTract;

// The locales under test, built with localedef into a temporary folder: a machine may have no
// locale but C installed, and the tests must not depend on what it has.
const char* const kGerman = "de_DE.UTF-8";
const char* const kTurkish = "tr_TR.UTF-8";

class LocaleTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = std::make_unique<QTemporaryDir>();
        std::vector<std::unique_ptr<QProcess>> builds;
        for (const char* locale : {kGerman, kTurkish}) {
            const QString name = QString(locale).section('.', 0, 0);
            auto build = std::make_unique<QProcess>();
            build->setProcessChannelMode(QProcess::MergedChannels);
            build->start("localedef",
                         {"-i", name, "-f", "UTF-8", QDir(folder_->path()).filePath(locale)});
            builds.push_back(std::move(build));
        }
        for (auto& build : builds) {
            const bool done = build->waitForFinished(300000);
            if (!done || build->exitStatus() != QProcess::NormalExit || build->exitCode() != 0)
                build_errors_ += "localedef " + build->arguments().join(' ').toStdString() +
                                 " failed: " + build->errorString().toStdString() + " " +
                                 build->readAll().toStdString() + "\n";
        }
    }
    static void TearDownTestSuite() { folder_.reset(); }

    // Switches the whole C library locale for the life of the object, as QApplication does from
    // the environment; the locale before it comes back afterwards.
    class ScopedLocale {
      public:
        explicit ScopedLocale(const char* name) : saved_(std::setlocale(LC_ALL, nullptr)) {
            // The locale's files are read while it is set; LOCPATH would also hide the
            // system's locales from the restore.
            qputenv("LOCPATH", QFile::encodeName(folder_->path()));
            took_ = std::setlocale(LC_ALL, name) != nullptr;
            qunsetenv("LOCPATH");
        }
        ~ScopedLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
        bool took() const { return took_; }

      private:
        std::string saved_;
        bool took_ = false;
    };

    // Fails the test unless the locale is in force and writes numbers with a decimal comma.
    static void expect_decimal_comma(const ScopedLocale& locale, const char* name) {
        ASSERT_EQ(build_errors_, "");
        ASSERT_TRUE(locale.took()) << name;
        ASSERT_STREQ(std::localeconv()->decimal_point, ",") << name;
        char printed[32];
        std::snprintf(printed, sizeof printed, "%.2f", 366.95);
        ASSERT_STREQ(printed, "366,95") << name;
    }

    static std::unique_ptr<QTemporaryDir> folder_;
    static std::string build_errors_;
};

std::unique_ptr<QTemporaryDir> LocaleTest::folder_;
std::string LocaleTest::build_errors_;

TEST_F(LocaleTest, FormattersAndReadersKeepThePointUnderDecimalCommaLocales) {
    for (const char* name : {kGerman, kTurkish}) {
        SCOPED_TRACE(name);
        const ScopedLocale locale(name);
        expect_decimal_comma(locale, name);

        EXPECT_EQ(fixed_text(366.95, 2), "366.95");
        EXPECT_EQ(grouped_count(85235), "85,235");
        EXPECT_EQ(fmt2(Value::number(366.95)), "366.95");
        EXPECT_EQ(fmt2(Value::text("12.5")), "12.50");
        EXPECT_EQ(parse_number(" 12.5 "), 12.5);
        EXPECT_EQ(parse_number("12,5"), std::nullopt);
        EXPECT_EQ(coerce_number(Value::text("1e-3")), 0.001);
        EXPECT_EQ(double_text(0.5), "0.5");
        EXPECT_EQ(js_number(-73.95), "-73.95");
        EXPECT_EQ(join_log_parts({"ratio", 2.5}), "ratio 2.5");
        EXPECT_EQ(hazard_lines({{"Hurricane", 98.9}, {"Tornado", 90.25}}, 90),
                  "  1: Hurricane (98.9)\n  2: Tornado (90.2)");
        EXPECT_EQ(to_literal(Value::list(coerce_list(Value::text("[0.5, 1.25e2]")))),
                  "[0.5, 125.0]");
        EXPECT_EQ(to_literal(Value::list(coerce_list(Value::text("(0.5, 2.75)")))), "[0.5, 2.75]");
    }
}

TEST_F(LocaleTest, TextNumberCellsLoadAsNumbersUnderADecimalCommaLocale) {
    const ScopedLocale locale(kGerman);
    expect_decimal_comma(locale, kGerman);
    QTemporaryDir dir;
    const std::string path = dir.filePath("tracts.parquet").toStdString();
    testing::write_parquet(path, "SELECT '01001000100' AS TRACTFIPS, 'Alabama' AS STATE, "
                                 "'12.5' AS SAIDI, 366.95 AS SAIFI, '[0.5, 0.875]' AS corr_scores, "
                                 "'1.5, 12.25' AS distances_km");
    testing::LogRecorder log;
    const LoadedCommunityData data = load_community_data(path, log.fn(), [](const auto&) {});
    ASSERT_EQ(data.geo_data.row_count(), 1u);
    const TractRow row = data.geo_data.row(0);
    EXPECT_EQ(row.number("SAIDI"), 12.5);
    EXPECT_EQ(row.number("SAIFI"), 366.95);
    EXPECT_EQ(to_literal(row.get("corr_scores")), "[0.5, 0.875]");
    EXPECT_EQ(to_literal(row.get("distances_km")), "[1.5, 12.25]");
}

TEST_F(LocaleTest, CommunityDataTextIsTheSameAsUnderTheCLocale) {
    const ScopedLocale locale(kGerman);
    expect_decimal_comma(locale, kGerman);

    FixtureTract tract = testing::alabama_tract("01001000100", "Autauga", 32.5, -86.6);
    tract.zips = {"36003", "36006"};
    tract.scores = {{"Hurricane", 98.9}, {"Tornado", 90.25}, {"Hail", 42.5}};
    tract.saidi = 366.95, tract.saifi = 1.5, tract.caidi = 244.633;
    tract.twins = {"01001000200", "01003000100"};
    tract.corr = {1.0, 0.8749};
    tract.distances = {3.4, 12.5};
    const testing::FixtureFolder data(
        {tract, testing::alabama_tract("01001000200", "Autauga", 32.4, -86.5),
         testing::alabama_tract("01003000100", "Baldwin", 30.7, -87.7)});
    MainWindow app(data.path());
    app.controller().on_click_fips("01001000100");

    const char* const expected =
        "<b>Community Data</b><br>&nbsp;&nbsp;Census Tract: 01001000100<br>&nbsp;&nbsp;County: "
        "Autauga<br>&nbsp;&nbsp;State: Alabama<br>&nbsp;&nbsp;ZIP(s): 36003, 36006<br><br>"
        "<b>County Reliability Index</b><br>&nbsp;&nbsp;SAIDI: 366.95<br>&nbsp;&nbsp;SAIFI: "
        "1.50<br>&nbsp;&nbsp;CAIDI: 244.63<br><br><b> High Risk Community Hazards</b> "
        "(Normalized Risk Index)<br>  1: Hurricane (98.9)<br>  2: Tornado (90.2)<br><br><b>Top 5 "
        "Community Risk Twins</b><br>  1: 01001000200, Autauga, AL (corr 1.00, ~3 km)<br>  2: "
        "01003000100, Baldwin, AL (corr 0.87, ~12 km)<br>";
    ASSERT_EQ(app.detail().tabs()->count(), 4);
    EXPECT_EQ(
        static_cast<QTextEdit*>(app.detail().tabs()->widget(0))->toPlainText().toStdString(),
        QTextDocumentFragment::fromHtml(QString::fromUtf8(expected)).toPlainText().toStdString());
    EXPECT_EQ(app.detail().title()->text().toStdString(),
              "Hazard and Mitigations Table \u2014 Autauga, Alabama (Tract 01001000100)");

    // The radar page written for the click carries the scores as JavaScript numbers.
    QFile radar(QDir(app.page_cache().folder()).filePath("radar.html"));
    ASSERT_TRUE(radar.open(QIODevice::ReadOnly));
    EXPECT_TRUE(
        radar.readAll().contains("\"r\":[0,0,0,0,0,0,42.5,0,98.9,0,0,0,0,0,90.25,0,0,0,0,0]"));
}

TEST_F(LocaleTest, TwinColumnsAreFoundByNameUnderTurkishLetterCase) {
    const ScopedLocale locale(kTurkish);
    expect_decimal_comma(locale, kTurkish);
    // The C library keeps the capital I under Turkish rules: the case the matching must not use.
    // (Kept in a volatile: the compiler reasons about tolower as under the C locale.)
    volatile int lowered = std::tolower('I');
    ASSERT_EQ(int(lowered), 'I');

    QTemporaryDir dir;
    const std::string path = dir.filePath("tracts.parquet").toStdString();
    testing::write_parquet(
        path,
        "SELECT * FROM (VALUES ('01001000100', 'Alabama', '01001000200', '01001000300', 'NAN'),"
        " ('01001000200', 'Alabama', 'nan', NULL, '01001000100')) "
        "t(TRACTFIPS, STATE, TWIN_1, TWIN_2, TWIN_IDS)");
    testing::LogRecorder log;
    const LoadedCommunityData data = load_community_data(path, log.fn(), [](const auto&) {});
    EXPECT_TRUE(log.has("Twins source: built from twin* columns"));
    ASSERT_EQ(data.geo_data.row_count(), 2u);
    EXPECT_EQ(to_literal(data.geo_data.row(0).get("twins_topN")), "['01001000200', '01001000300']");
    EXPECT_EQ(to_literal(data.geo_data.row(1).get("twins_topN")), "['01001000100']");
    EXPECT_TRUE(log.has("twins_topN non-empty rows: 2"));
}

} // namespace
} // namespace velmora
