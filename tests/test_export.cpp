// The communities export: CSV fields, numbers and formula guards, the file read back through
// DuckDB's CSV reader after a state and hazard filter, and a failed save that leaves no file;
// the safe save that the CSV, the report and the chart images share, over every kind of target.
// The program runs in a private mount namespace of its own (see main), where full and read-only
// file systems are mounted for a moment.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <locale>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "tests/app_fixture.h"
#include "tests/table_fixture.h"

#include "community/community_loader.h"
#include "community/duckdb_session.h"
#include "community/reference_tables.h"
#include "community/tract_lookup.h"
#include "export/atomic_save.h"
#include "export/communities_csv.h"
#include "export/selected_tracts_csv.h"
#include "filter/filters.h"

namespace velmora {
namespace {

using testing::alabama_tract;
using testing::FixtureTract;

TEST(CsvField, QuotesOnlyWhatNeedsQuotingAndDoublesInnerQuotes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain text", "plain text"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"line\nfeed", "\"line\nfeed\""},
        {"carriage\rreturn", "\"carriage\rreturn\""},
        {"  spaces kept  ", "  spaces kept  "},
        {"\xC3\xB1 \xE2\x98\x83", "\xC3\xB1 \xE2\x98\x83"},
    };
    for (const auto& [field, expected] : cases) {
        std::string out;
        append_csv_field(out, field);
        EXPECT_EQ(out, expected) << field;
    }
}

TEST(CsvField, FormulaGuardForTextsASpreadsheetWouldRun) {
    for (const char* text : {"=1+1", "+1", "-1", "@SUM(A1)", "\tTab", "\rCR", "=cmd|' /C calc'!A0"})
        EXPECT_TRUE(needs_formula_guard(text)) << text;
    for (const char* text : {"", "Autauga County", " =1", "1-2", "'quoted", "\xEF\xBC\x9D"})
        EXPECT_FALSE(needs_formula_guard(text)) << text;
}

TEST(CsvNumber, ShortestTextThatReadsBackExactlyWhateverTheLocale) {
    // A locale whose numbers use a decimal comma and digit grouping: iostreams would follow it.
    struct CommaDecimals : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    const std::locale saved =
        std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
    const std::vector<std::pair<double, std::string>> cases = {
        {90, "90"},      {0.1, "0.1"},       {0.1 + 0.2, "0.30000000000000004"},
        {-2.5, "-2.5"},  {1e-7, "1e-07"},    {123456789.125, "123456789.125"},
        {1e21, "1e+21"}, {5e-324, "5e-324"}, {NAN, ""},
    };
    for (const auto& [value, expected] : cases) {
        std::string out;
        append_shortest_number(out, value);
        EXPECT_EQ(out, expected);
        if (!out.empty()) {
            double back = 0;
            std::from_chars(out.data(), out.data() + out.size(), back);
            EXPECT_EQ(back, value) << out;
        }
    }
    std::locale::global(saved);
}

TEST(CsvNumber, TheSameTextAsToCharsForEveryValue) {
    // Hundredths over the whole range the fast way covers and beyond, tenths of hundredths that it
    // must leave alone, and values around its edges.
    std::vector<double> values = {0.0,       -0.0,       0.005, -0.005, 99999.99, -99999.99, 1e5,
                                  100000.01, 1e5 - 1e-9, 0.01,  1e-7,   1e300,    5e-324};
    for (long long k = -20000000; k <= 20000000; k += 7)
        values.push_back(double(k) / 100);
    for (long long k = -2000000; k <= 2000000; k += 13)
        values.push_back(double(k) / 1000);
    for (double value : values) {
        char buffer[32];
        const std::string expected(buffer,
                                   std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
        std::string out;
        append_shortest_number(out, value);
        ASSERT_EQ(out, expected);
    }
}

// A tract file with hostile texts where a file sent by someone else could have them, loaded as
// the application loads it.
struct ExportFixture {
    QTemporaryDir dir;
    CommunityTable geo_data;
    TractLookup lookup;

    explicit ExportFixture(const std::vector<FixtureTract>& tracts) {
        const std::string parquet = dir.filePath("tracts.parquet").toStdString();
        testing::write_parquet(parquet, testing::tract_file_select(tracts, "{}"));
        geo_data = load_community_data(
                       parquet, [](LogParts) {}, [](const auto&) {})
                       .geo_data;
        lookup = TractLookup(geo_data);
    }
    RowLookup row_lookup() const {
        return [this](const Value& code) { return lookup.row_for_fips(code); };
    }
    QString path(const char* name) const { return dir.filePath(name); }
};

FixtureTract hurricane_tract(const char* fips, const char* county, double hurricane) {
    FixtureTract t = alabama_tract(fips, county, 32.5, -86.6);
    t.scores["Hurricane"] = hurricane;
    return t;
}

std::vector<FixtureTract> hostile_tracts() {
    std::vector<FixtureTract> tracts;
    FixtureTract first = hurricane_tract("01001020100", "Autauga County", 95.5);
    first.zips = {"36006", "36003", "36003"};
    first.eal = 0.1 + 0.2;
    first.relb = 50.125;
    first.saidi = 123456789.125;
    first.saifi = 1e-7;
    first.caidi = 0;
    first.tribal = true;
    first.scores["Tornado"] = 12.5;
    // Two twins outside the data, one with a 10-digit code, then more than five usable ones.
    first.twins = {"99999999999", "1001020200",  "01003010100", "01003010200",
                   "01003010300", "01003010400", "01003010500"};
    tracts.push_back(first);
    const char* hostile[] = {"=cmd|' /C calc'!A0",
                             "Baldwin \"Gulf\", Coast\nLine two",
                             "+Plus",
                             "-Minus",
                             "@At",
                             "\tTabbed",
                             "\rCarriage\r\nReturn",
                             "Do\xC3\xB1"
                             "a Ana \xE2\x98\x83 \xE6\x9D\xB1\xE4\xBA\xAC",
                             "'Already quoted"};
    int n = 200;
    for (const char* county : hostile) {
        const std::string fips = "0100302" + std::to_string(n++) + "0";
        tracts.push_back(hurricane_tract(fips.c_str(), county, 91 + n % 7));
    }
    // ZIP lists as other writers leave them: repeated, short, padded, with a suffix, no digits,
    // empty.
    const std::vector<std::vector<std::string>> zips = {
        {"36532", "36507", "36532"}, {"123", "36507"}, {" 36532", "36532-1234"}, {"abcde"}, {}};
    for (int i = 1; i <= 5; ++i) {
        const std::string fips = "01003010" + std::to_string(i) + "00";
        tracts.push_back(hurricane_tract(fips.c_str(), "Baldwin County", 92));
        tracts.back().zips = zips[std::size_t(i - 1)];
    }
    tracts.push_back(hurricane_tract("01001020200", "Autauga County", 90)); // exactly 90: out
    tracts.push_back(hurricane_tract("01001020300", "Autauga County", 80)); // below: out
    FixtureTract florida = hurricane_tract("12086000100", "Miami-Dade County", 99);
    florida.state = "Florida";
    florida.abbrev = "FL";
    tracts.push_back(florida); // another state: out
    return tracts;
}

FilterState alabama_hurricanes() {
    FilterState filters;
    filters.state = "Alabama";
    filters.hazards[7] = true; // Hurricane
    return filters;
}

std::string read_file(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll().toStdString();
}

// The cells DuckDB's CSV reader reads from the file, every column as text, NULL as nothing.
std::vector<std::vector<std::optional<std::string>>> read_back(const QString& path,
                                                               std::vector<std::string>& header) {
    DuckDbSession session;
    DuckDbResult result = session.query(
        "SELECT * FROM read_csv(" + quote_literal(path.toStdString()) +
        ", header = true, all_varchar = true, delim = ',', quote = '\"', escape = '\"', "
        "auto_detect = false, columns = " +
        [&] {
            std::string columns = "{";
            for (std::size_t i = 0; i < header.size(); ++i)
                columns += (i ? ", " : "") + quote_literal(header[i]) + ": 'VARCHAR'";
            return columns + "}";
        }() +
        ")");
    std::vector<std::vector<std::optional<std::string>>> rows;
    for (idx_t r = 0; r < result.row_count(); ++r) {
        rows.emplace_back();
        for (idx_t c = 0; c < result.column_count(); ++c)
            rows.back().push_back(result.text(r, c));
    }
    return rows;
}

// What a cell of the table must read back as: the shortest exact number, the text (with the
// formula guard), "True"/"False", nothing for a missing value.
std::optional<std::string> expected_text(const Value& cell) {
    if (cell.is_null_like()) return std::nullopt;
    if (cell.is_text()) {
        const std::string& text = cell.as_text();
        if (text.empty()) return std::nullopt;
        return needs_formula_guard(text) ? "'" + text : text;
    }
    return to_text(cell);
}

TEST(CommunitiesCsv, ReadsBackCellForCellAfterAStateAndHazardFilter) {
    const ExportFixture fixture(hostile_tracts());
    const CommunityTable filtered = apply_filters(fixture.geo_data, alabama_hurricanes(),
                                                  {hazard_limit, RELIABILITY_THRESHOLD});
    ASSERT_EQ(filtered.row_count(), 15u);
    const QString path = fixture.path("communities.csv");
    ASSERT_EQ(save_communities_csv(path, filtered, fixture.row_lookup()), std::nullopt);

    std::vector<std::string> header = csv_export_columns(filtered);
    std::vector<std::string> expected_header = {"TRACTFIPS", "STATE",     "STATEABBRV",
                                                "COUNTY",    "ZIP_CODES", "EAL_SCORE"};
    for (const Hazard& hazard : HAZARDS)
        expected_header.emplace_back(hazard.score_column);
    for (const char* name : {"RELB_INDEX", "SAIDI", "SAIFI", "CAIDI", "Tribal", "TWINS"})
        expected_header.emplace_back(name);
    ASSERT_EQ(header, expected_header);

    const std::string bytes = read_file(path);
    EXPECT_EQ(bytes.substr(0, bytes.find('\n')), [&] {
        std::string line;
        for (const std::string& name : header)
            line += (line.empty() ? "" : ",") + name;
        return line;
    }()) << "UTF-8 without byte-order mark, header first";
    EXPECT_EQ(bytes.back(), '\n');

    const auto rows = read_back(path, header);
    ASSERT_EQ(rows.size(), filtered.row_count());
    for (std::size_t i = 0; i < filtered.row_count(); ++i) {
        const TractRow row = filtered.row(i);
        for (std::size_t c = 0; c < header.size(); ++c) {
            const std::string& name = header[c];
            const std::optional<std::string>& cell = rows[i][c];
            SCOPED_TRACE("row " + std::to_string(i) + " column " + name);
            if (name == "ZIP_CODES" || name == "TWINS") continue;
            const Value value = row.get(name);
            if (value.is_double() && !value.is_null_like()) {
                ASSERT_TRUE(cell);
                EXPECT_EQ(std::stod(*cell), value.as_double()) << *cell;
                EXPECT_EQ(cell->find(','), std::string::npos);
            } else {
                EXPECT_EQ(cell, expected_text(value));
            }
        }
    }

    // The ZIP text of the Community Data tab; the twins that tab lists, as the twin list holds
    // them: the unknown code is skipped, the 10-digit one kept as written, five at most.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::string zips = format_zip_list(filtered.row(r).get("ZCTA5CE20"));
        EXPECT_EQ(rows[r][4], zips.empty() ? std::nullopt : std::optional(zips)) << r;
    }
    EXPECT_EQ(rows[0][4], "36003, 36006");
    EXPECT_EQ(rows[0][header.size() - 1],
              "1001020200 01003010100 01003010200 01003010300 01003010400");
    EXPECT_EQ(rows[1][4], "36003");
    EXPECT_EQ(rows[1][header.size() - 1], std::nullopt);
    EXPECT_EQ(rows[0][3], "Autauga County");
    EXPECT_EQ(rows[1][3], "'=cmd|' /C calc'!A0");
    EXPECT_EQ(rows[2][3], "Baldwin \"Gulf\", Coast\nLine two");
    EXPECT_EQ(rows[7][3], "'\rCarriage\r\nReturn");
}

// The guard holds in every text column: a twin code that a spreadsheet would run, as a file
// sent by someone else may list it, starts its TWINS cell with "'".
TEST(CommunitiesCsv, TwinCodesGetTheFormulaGuardToo) {
    std::vector<FixtureTract> tracts = {hurricane_tract("01001020200", "Autauga County", 95)};
    const char* codes[] = {"=1001020200", "+1001020200", "-1001020200", "@1001020200"};
    int n = 1;
    for (const char* code : codes) {
        const std::string fips = "0100102030" + std::to_string(n++);
        tracts.push_back(hurricane_tract(fips.c_str(), "Autauga County", 95));
        tracts.back().twins = {code, "01001020200"};
    }
    const ExportFixture fixture(tracts);
    const QString path = fixture.path("communities.csv");
    ASSERT_EQ(save_communities_csv(path, fixture.geo_data, fixture.row_lookup()), std::nullopt);
    std::vector<std::string> header = csv_export_columns(fixture.geo_data);
    ASSERT_EQ(header.back(), "TWINS");
    const auto rows = read_back(path, header);
    ASSERT_EQ(rows.size(), 5u);
    for (std::size_t i = 0; i < std::size(codes); ++i)
        EXPECT_EQ(rows[i + 1].back(), "'" + std::string(codes[i]) + " 01001020200");
}

TEST(CommunitiesCsv, LeavesOutTheColumnsTheTableLacks) {
    const CommunityTable table =
        CommunityTable::from_columns({{"COUNTY", testing::text_column({"A"})},
                                      {"TRACTFIPS", testing::text_column({"01001020100"})},
                                      {"HRCN_EALS", testing::number_column({97})},
                                      {"extra", testing::number_column({1})}},
                                     1);
    EXPECT_EQ(csv_export_columns(table),
              (std::vector<std::string>{"TRACTFIPS", "COUNTY", "HRCN_EALS"}));
    std::string csv;
    write_communities_csv(
        table, [](const Value&) { return std::nullopt; },
        [&](std::string_view piece) { csv += piece; });
    EXPECT_EQ(csv, "TRACTFIPS,COUNTY,HRCN_EALS\n01001020100,A,97\n");
}

TEST(CommunitiesCsv, AFailedSaveLeavesNoFileAndTheOldOneAsItWas) {
    const ExportFixture fixture(hostile_tracts());
    const QString path = fixture.path("communities.csv");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old export\n");
    }
    // Rows enough for several pieces of the file, each with a twin of its own; the lookup fails
    // once some pieces were written.
    std::vector<Value> codes, counties, twins;
    for (int i = 0; i < 30000; ++i) {
        codes.push_back(testing::text("0100" + std::to_string(1000000 + i)));
        counties.push_back(testing::text(std::string(100, 'c')));
        twins.push_back(Value::list({codes.back()}));
    }
    const CommunityTable many =
        testing::fixture_table({{"TRACTFIPS", codes}, {"COUNTY", counties}, {"twins_topN", twins}});
    int calls = 0;
    const RowLookup failing = [&](const Value&) -> std::optional<TractRow> {
        if (++calls > 20000) throw std::runtime_error("disk gone");
        return std::nullopt;
    };
    const std::optional<std::string> error = save_communities_csv(path, many, failing);
    ASSERT_TRUE(error);
    ASSERT_GT(calls, 20000) << "the failure came after the first pieces were written";
    EXPECT_NE(error->find(path.toStdString()), std::string::npos) << *error;
    EXPECT_NE(error->find("disk gone"), std::string::npos) << *error;
    EXPECT_EQ(read_file(path), "old export\n");
    EXPECT_EQ(QDir(fixture.dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2)
        << "only the tract file and the old export remain";

    const QString missing_folder = fixture.path("no such folder/communities.csv");
    const std::optional<std::string> no_folder =
        save_communities_csv(missing_folder, fixture.geo_data, fixture.row_lookup());
    ASSERT_TRUE(no_folder);
    EXPECT_NE(no_folder->find("no such folder"), std::string::npos) << *no_folder;
    EXPECT_FALSE(QFile::exists(missing_folder));
}

// ---------------------------------------------------------------------------------------------
// Safe saving

// Whether main could give the program a private mount namespace (root, or CAP_SYS_ADMIN).
bool private_mounts = false;

// A small tmpfs mounted over a fresh folder for one test, unmounted at the end.
class MountedFolder {
  public:
    explicit MountedFolder(const char* options) {
        mounted_ =
            ::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0, options) == 0;
    }
    ~MountedFolder() {
        if (mounted_) ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    bool make_read_only() {
        return ::mount(nullptr, QFile::encodeName(dir_.path()).constData(), nullptr,
                       MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    QString path() const { return dir_.path(); }

  private:
    QTemporaryDir dir_;
    bool mounted_ = false;
};

void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

struct stat status_of(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                  QDir::NoDotAndDotDot);
}

// The selected tracts' CSV: the Compare tab's rows, one line per tract in selection order with
// its palette index, written as the communities export writes (exact numbers, missing empty,
// formula guard, quoting) and saved the same safe way.
TEST(SelectedTractsCsv, OneLinePerSelectedTractWithItsColourIndexAndExactNumbers) {
    const CommunityTable table = testing::fixture_table({
        {"TRACTFIPS",
         {testing::text("01001000100"), testing::text("02020000500"), testing::text("72001000100")}},
        {"STATEABBRV", {testing::text("AL"), testing::text("AK"), testing::missing()}},
        {"COUNTY",
         {testing::text("=HYPERLINK(\"x\")"), testing::text("Anchorage, \"Muni\""),
          testing::missing()}},
        {"EAL_SCORE", {testing::num(90), testing::missing(), testing::missing()}},
        {"RELB_INDEX", {testing::num(42.23), testing::num(1e300), testing::missing()}},
        {"SAIDI", {testing::num(120.456), testing::num(-0.0), testing::missing()}},
        {"HRCN_EALS", {testing::num(97.26), testing::missing(), testing::missing()}},
    });
    const TractLookup lookup(table);
    SelectionModel selection;
    for (const char* fips : {"02020000500", "72001000100", "01001000100", "99999999999"})
        selection.select(fips); // the last without a row: left out
    selection.remove("72001000100");
    selection.select("72001000100"); // selected again: the colour it left
    const ComparisonTable comparison =
        comparison_table(selection, [&](const Value& code) { return lookup.row_for_fips(code); });

    std::string csv;
    write_selected_tracts_csv(comparison, [&](std::string_view piece) { csv += piece; });
    std::string header = "TRACTFIPS,COUNTY,STATEABBRV,COLOR_INDEX,EAL_SCORE,RELB_INDEX,SAIDI,"
                         "SAIFI,CAIDI";
    for (const Hazard& hazard : HAZARDS)
        header += "," + std::string(hazard.score_column);
    // Cells after the hurricane score (strong winds to winter weather), all missing.
    const std::string after_hurricane(HAZARDS.size() - 8, ',');
    const std::string before_hurricane(7, ',');
    const std::string expected =
        header + "\n" + "02020000500,\"Anchorage, \"\"Muni\"\"\",AK,0,,1e+300,-0,,," +
        before_hurricane + after_hurricane + "\n" +
        "01001000100,\"'=HYPERLINK(\"\"x\"\")\",AL,2,90,42.23,120.456,,," + before_hurricane +
        "97.26" + after_hurricane + "\n" + "72001000100,,,1,,,,,," + before_hurricane +
        after_hurricane + "\n";
    EXPECT_EQ(csv, expected);

    QTemporaryDir dir;
    const QString path = dir.filePath("selected.csv");
    ASSERT_EQ(save_selected_tracts_csv(path, comparison), std::nullopt);
    EXPECT_EQ(read_file(path), expected);
    // The safe save refuses a link at the target and leaves it as it was.
    const QString link = dir.filePath("link.csv");
    ASSERT_TRUE(QFile::link(path, link));
    EXPECT_TRUE(save_selected_tracts_csv(link, comparison));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

// Communities enough for a file of about 300 kB.
CommunityTable export_table() {
    std::vector<Value> codes, counties;
    for (int i = 0; i < 3000; ++i) {
        codes.push_back(testing::text("0100" + std::to_string(1000000 + i)));
        counties.push_back(testing::text(std::string(100, 'c')));
    }
    return testing::fixture_table({{"TRACTFIPS", codes}, {"COUNTY", counties}});
}

std::optional<std::string> export_to(const QString& path) {
    return save_communities_csv(path, export_table(), [](const Value&) { return std::nullopt; });
}

// Every kind of target a save may meet, through the CSV export. A refused target, and every
// failure, leaves the folder as it was: what stood at the target unchanged, no new file.
TEST(SafeSave, WritesOnlyAnAbsentTargetOrOverARegularFile) {
    struct Case {
        const char* name;
        // Plants the target in a fresh folder and gives its path; a function that cannot (no
        // private mounts) gives the empty path and the row is skipped.
        std::function<QString(const QString& folder)> plant;
        // A part of the message, or nothing when the save succeeds.
        const char* failure;
    };
    std::vector<std::unique_ptr<MountedFolder>> mounts;
    auto mount = [&](const char* options) -> MountedFolder* {
        if (!private_mounts) return nullptr;
        mounts.push_back(std::make_unique<MountedFolder>(options));
        return mounts.back()->mounted() ? mounts.back().get() : nullptr;
    };
    const std::vector<Case> cases = {
        {"absent", [](const QString& folder) { return folder + "/new.csv"; }, nullptr},
        {"regular file, replaced",
         [](const QString& folder) {
             write_file(folder + "/old.csv", "old export\n");
             return folder + "/old.csv";
         },
         nullptr},
        {"dangling link into a folder the user cannot see",
         [](const QString& folder) {
             QDir(folder).mkdir("closed");
             ::chmod(QFile::encodeName(folder + "/closed").constData(), 0700);
             QFile::link(folder + "/closed/planted.csv", folder + "/link.csv");
             return folder + "/link.csv";
         },
         "it is a symbolic link, which a save never replaces"},
        {"link to a file",
         [](const QString& folder) {
             write_file(folder + "/theirs.txt", "their file\n");
             QFile::link(folder + "/theirs.txt", folder + "/link.csv");
             return folder + "/link.csv";
         },
         "it is a symbolic link"},
        {"named pipe",
         [](const QString& folder) {
             ::mkfifo(QFile::encodeName(folder + "/pipe.csv").constData(), 0600);
             return folder + "/pipe.csv";
         },
         "it is a named pipe"},
        {"device node",
         [](const QString& folder) {
             // A node like /dev/null's; where none may be made, /dev/null itself.
             const QString node = folder + "/null.csv";
             return ::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0
                        ? node
                        : QString("/dev/null");
         },
         "it is a device"},
        {"folder",
         [](const QString& folder) {
             QDir(folder).mkdir("export.csv");
             return folder + "/export.csv";
         },
         "it is a folder"},
        {"folder given with a slash at the end", [](const QString& folder) { return folder + "/"; },
         "it is a folder"},
        {"folder reached through a link, resolved",
         [](const QString& folder) {
             QDir(folder).mkdir("real");
             QFile::link(folder + "/real", folder + "/linked");
             return folder + "/linked/export.csv";
         },
         nullptr},
        {"missing folder", [](const QString& folder) { return folder + "/missing/export.csv"; },
         "No such file or directory"},
        {"read-only file system",
         [&](const QString&) -> QString {
             MountedFolder* ro = mount("size=1m");
             if (!ro) return {};
             write_file(ro->path() + "/old.csv", "old export\n");
             return ro->make_read_only() ? ro->path() + "/old.csv" : QString();
         },
         "Read-only file system"},
        {"full disk",
         [&](const QString&) -> QString {
             MountedFolder* full = mount("size=64k");
             if (!full) return {};
             write_file(full->path() + "/old.csv", "old export\n");
             return full->path() + "/old.csv";
         },
         "No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString target = c.plant(folder.path());
        if (target.isEmpty()) {
            std::printf("row \"%s\" skipped: no private mount namespace (needs root)\n", c.name);
            continue;
        }
        // A replaced file keeps its permissions; a refused one keeps them too.
        if (QFileInfo(target).isFile()) ::chmod(QFile::encodeName(target).constData(), 0640);
        const QString target_folder = QFileInfo(target).absolutePath();
        const QStringList before = entries(target_folder);
        const struct stat standing = status_of(target);
        QByteArray old_bytes;
        if (S_ISREG(standing.st_mode)) {
            QFile old(target);
            old.open(QIODevice::ReadOnly);
            old_bytes = old.readAll();
        }
        // A reader on the pipe, so that a save that wrongly opens it cannot hang the test.
        const int reader =
            S_ISFIFO(standing.st_mode)
                ? ::open(QFile::encodeName(target).constData(), O_RDONLY | O_NONBLOCK)
                : -1;

        const std::optional<std::string> error = export_to(target);
        if (!c.failure) {
            EXPECT_EQ(error, std::nullopt);
            QFile written(target);
            EXPECT_TRUE(written.open(QIODevice::ReadOnly));
            EXPECT_TRUE(written.readAll().startsWith("TRACTFIPS,COUNTY\n01001000000,"));
            const struct stat now = status_of(target);
            EXPECT_TRUE(S_ISREG(now.st_mode));
            if (S_ISREG(standing.st_mode)) {
                EXPECT_EQ(now.st_mode & 0777, 0640u);
            }
            QStringList expected = before;
            if (!expected.contains(QFileInfo(target).fileName()))
                expected.append(QFileInfo(target).fileName());
            expected.sort();
            EXPECT_EQ(entries(target_folder), expected) << "nothing but the target was written";
        } else {
            if (!error) {
                ADD_FAILURE() << "saved over what a save must never replace";
                continue;
            }
            EXPECT_EQ(error->rfind("Could not write " + target.toStdString() + ": ", 0), 0u)
                << *error;
            EXPECT_NE(error->find(c.failure), std::string::npos) << *error;
            EXPECT_EQ(entries(target_folder), before) << "nothing new left in the folder";
            const struct stat now = status_of(target);
            EXPECT_EQ(now.st_mode, standing.st_mode) << "the target is what it was";
            EXPECT_EQ(now.st_ino, standing.st_ino);
            if (S_ISREG(standing.st_mode)) {
                QFile old(target);
                old.open(QIODevice::ReadOnly);
                EXPECT_EQ(old.readAll(), old_bytes);
            }
        }
        if (reader >= 0) {
            char byte;
            EXPECT_LE(::read(reader, &byte, 1), 0) << "nothing was written into the pipe";
            ::close(reader);
        }
        if (QFileInfo(folder.path() + "/closed").exists()) {
            EXPECT_TRUE(entries(folder.path() + "/closed").isEmpty())
                << "nothing was created where the link points";
        }
        if (QFileInfo(folder.path() + "/theirs.txt").exists()) {
            QFile theirs(folder.path() + "/theirs.txt");
            theirs.open(QIODevice::ReadOnly);
            EXPECT_EQ(theirs.readAll(), "their file\n");
        }
    }
}

// The bytes go to a new file in the target's folder, and the target appears only when they are
// all there: a new file with the permissions a new file gets.
TEST(SafeSave, WritesBesideTheTargetAndRenamesItWhenComplete) {
    QTemporaryDir folder;
    const QString target = folder.filePath("report.pdf");
    QStringList while_writing;
    const mode_t mask = ::umask(022);
    const std::optional<std::string> error = save_atomically(target, [&](QIODevice& file) {
        file.write("%PDF-1.4\n");
        while_writing = entries(folder.path());
    });
    ::umask(mask);
    ASSERT_EQ(error, std::nullopt);
    ASSERT_EQ(while_writing.size(), 1);
    EXPECT_TRUE(while_writing[0].startsWith(".")) << while_writing[0].toStdString();
    EXPECT_EQ(entries(folder.path()), QStringList{"report.pdf"});
    EXPECT_EQ(status_of(target).st_mode & 0777, 0644u);
}

} // namespace
} // namespace velmora

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Mounts made by the tests stay inside this program: a mount namespace of its own, made
    // while it has one thread, with nothing propagating back.
    velmora::private_mounts = ::unshare(CLONE_NEWNS) == 0 &&
                              ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return RUN_ALL_TESTS();
}
