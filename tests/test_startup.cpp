// The application shell's start-up services: the environment set before the application object,
// the page cache folder, the debug log, page rendering, resources, the main window over a small
// data file, and the program's own start and failure paths run as a separate process.
#include "app/cache_files.h"
#include "app/explorer_controller.h"
#include "app/main_window.h"
#include "app/page_cache.h"
#include "app/startup.h"
#include "detail/detail_pane.h"
#include "filter/filter_panel.h"
#include "filter/place_selector.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

#include "community/regular_file.h"
#include "tests/app_fixture.h"
#include "tests/modal_dialogs.h"
#include "tests/parquet_fixture.h"
#include "tests/web_page_harness.h"
#include "web/page_text.h"

namespace velmora {
namespace {

// ---------------------------------------------------------------------------------------------
// Helpers

// Saves environment variables and puts them back (set or unset) when it goes out of scope.
class SavedEnvironment {
  public:
    // Records, for each name, whether it was set and its value, so a variable set to an empty
    // value is put back as set rather than removed. The names are kept as pointers, so they must
    // outlive the object; the callers pass literals.
    explicit SavedEnvironment(std::vector<const char*> names) {
        for (const char* name : names)
            saved_.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
    }
    // Restores each variable as it was at construction, whatever the test changed in between.
    ~SavedEnvironment() {
        for (const auto& entry : saved_) {
            if (entry.was_set)
                qputenv(entry.name, entry.value);
            else
                qunsetenv(entry.name);
        }
    }

  private:
    struct Entry {
        const char* name;
        bool was_set;
        QByteArray value;
    };
    std::vector<Entry> saved_;
};

// nullopt removes the variable; an empty array sets it to the empty value.
void set_or_unset(const char* name, const std::optional<QByteArray>& value) {
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

// Keeps unset and set-to-empty apart, so expectations can tell "PATH unset" from "PATH empty".
std::optional<QByteArray> env_value(const char* name) {
    if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
    return qgetenv(name);
}

// The bytes of a file; none when it is absent or not a regular file.
QByteArray read_bytes(const QString& path) {
    // read_whole_file throws runtime_error for a path it cannot read. That is turned into an empty
    // array, so an absent file and an empty one read alike.
    try {
        return QByteArray::fromStdString(read_whole_file(QFile::encodeName(path).toStdString()));
    } catch (const std::runtime_error&) {
        return {};
    }
}

// Truncates any earlier content. If the file cannot be opened or fully written, the ASSERTs end
// only this helper, not the calling test.
void write_bytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Splitting "a\nb\n" gives "a", "b" and an empty last piece, which is dropped. An absent file
// gives no lines.
std::vector<std::string> read_lines(const QString& path) {
    std::vector<std::string> lines;
    const QByteArray bytes = read_bytes(path);
    for (const QByteArray& line : bytes.split('\n'))
        lines.push_back(line.toStdString());
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// Quotes text as an SQL string literal by doubling each single quote, so it's becomes 'it''s'.
std::string quoted_sql(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// Two hazards, each with one infrastructure entry and one mitigation. AppTest expects these keys
// and columns in the load log.
const char* const kMitigationJson =
    R"({"Hurricane": {"infrastructure": ["Power"], "mitigations": ["Elevate"]},)"
    R"( "Wildfire": {"infrastructure": ["Water"], "mitigations": ["Clear brush"]}})";

// Three tracts (two with twins) and the metadata row carrying the mitigation cell, given as SQL.
std::string tract_file_select_with_cell(const std::string& mitigation_cell_sql) {
    // The first SELECT fixes the column names and types; its NULL::VARCHAR casts give type and
    // mitigation_json a text type that the later NULLs take on. The first tract lists two twins,
    // the second one, and the Texas tract none. The metadata row has NULL in every tract column
    // and type "mitigation_data". The argument is pasted in as the last column's SQL expression,
    // so text must be quoted first.
    return "SELECT '06001400100' AS TRACTFIPS, 'California' AS STATE, 'Alameda' AS COUNTY, "
           "37.8 AS _lat, -122.2 AS _lon, 12.5 AS EAL_SCORE, 40.0 AS HRCN_EALS, "
           "['06001400200', '06001400300'] AS twin_tracts, NULL::VARCHAR AS type, "
           "NULL::VARCHAR AS mitigation_json "
           "UNION ALL SELECT '06001400200', 'California', 'Alameda', 37.9, -122.3, 55.0, 10.0, "
           "['06001400100'], NULL, NULL "
           "UNION ALL SELECT '48201100000', 'Texas', 'Harris', 29.7, -95.4, 80.0, 95.0, "
           "[]::VARCHAR[], NULL, NULL "
           "UNION ALL SELECT NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 'mitigation_data', " +
           mitigation_cell_sql;
}

// Writes the fixture table with the given text as its mitigation cell.
void write_tract_file(const QString& path, const std::string& mitigation_json = kMitigationJson) {
    velmora::testing::write_parquet(path.toStdString(),
                                    tract_file_select_with_cell(quoted_sql(mitigation_json)));
}

using testing::ScopedTempFolder;

// ---------------------------------------------------------------------------------------------
// Environment set before the application object

TEST(StartupEnvironment, ToolkitSettingsAndInstallationFolders) {
    // One starting environment, with the PATH and plug-in path expected after
    // set_startup_environment.
    struct Case {
        const char* name;
        bool bin_folder;     // prefix/Library/bin exists
        bool plugins_folder; // prefix/Library/plugins exists
        std::optional<QByteArray> path_before;
        std::optional<QByteArray> plugins_before;
        std::optional<QByteArray> path_after;    // "{bin}" stands for prefix/Library/bin
        std::optional<QByteArray> plugins_after; // "{plugins}" for prefix/Library/plugins
    };
    // "PATH unset" and "PATH empty" both end as the bin folder followed by a colon with nothing
    // after it. The plug-in path is replaced only when prefix/Library/plugins exists; otherwise it
    // is kept, or left unset.
    const std::vector<Case> cases = {
        {"no folders", false, false, "/usr/bin", std::nullopt, "/usr/bin", std::nullopt},
        {"no plug-in folder keeps value", false, false, "/usr/bin", "/old", "/usr/bin", "/old"},
        {"bin prepended", true, false, "/usr/bin:/bin", std::nullopt, "{bin}:/usr/bin:/bin",
         std::nullopt},
        {"PATH unset", true, false, std::nullopt, std::nullopt, "{bin}:", std::nullopt},
        {"PATH empty", true, false, "", std::nullopt, "{bin}:", std::nullopt},
        {"bin already an entry", true, false, "/usr/bin:{bin}", std::nullopt, "/usr/bin:{bin}",
         std::nullopt},
        {"bin inside a longer entry", true, false, "{bin}/extra:/usr/bin", std::nullopt,
         "{bin}/extra:/usr/bin", std::nullopt},
        {"plug-ins replace value", false, true, "/usr/bin", "/old", "/usr/bin", "{plugins}"},
        {"plug-ins set when unset", true, true, "/usr/bin", std::nullopt, "{bin}:/usr/bin",
         "{plugins}"},
    };
    // All five variables the call touches are restored after the loop, so other tests see the
    // original environment.
    SavedEnvironment saved({"PATH", "QT_QPA_PLATFORM_PLUGIN_PATH", "QTWEBENGINE_DISABLE_SANDBOX",
                            "QT_OPENGL", "QT_ANGLE_PLATFORM"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh prefix for each case, removed when the iteration ends.
        QTemporaryDir prefix;
        const QByteArray bin = QFile::encodeName(prefix.path() + "/Library/bin");
        const QByteArray plugins = QFile::encodeName(prefix.path() + "/Library/plugins");
        // The folder is made only when the case asks for it; otherwise the check passes without a
        // call.
        ASSERT_TRUE(!c.bin_folder || QDir().mkpath(QFile::decodeName(bin)));
        ASSERT_TRUE(!c.plugins_folder || QDir().mkpath(QFile::decodeName(plugins)));
        // Replaces the placeholders with this case's folders, in the starting PATH and in both
        // expected values.
        auto expand = [&](std::optional<QByteArray> v) {
            if (v) v->replace("{bin}", bin).replace("{plugins}", plugins);
            return v;
        };
        set_or_unset("PATH", expand(c.path_before));
        set_or_unset("QT_QPA_PLATFORM_PLUGIN_PATH", c.plugins_before);
        // Starting values the call must overwrite. QT_OPENGL starts as "desktop" and must end as
        // "angle", and the two unset variables must end set.
        qputenv("QT_OPENGL", "desktop");
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
        qunsetenv("QT_ANGLE_PLATFORM");

        set_startup_environment(prefix.path());

        EXPECT_EQ(env_value("QTWEBENGINE_DISABLE_SANDBOX"), QByteArray("1"));
        EXPECT_EQ(env_value("QT_OPENGL"), QByteArray("angle"));
        EXPECT_EQ(env_value("QT_ANGLE_PLATFORM"), QByteArray("warp"));
        EXPECT_EQ(env_value("PATH"), expand(c.path_after));
        EXPECT_EQ(env_value("QT_QPA_PLATFORM_PLUGIN_PATH"), expand(c.plugins_after));
    }
}

// Files under the names Library/bin and Library/plugins are not folders, so neither is used. PATH
// keeps its value and the plug-in path stays unset.
TEST(StartupEnvironment, LibraryBinThatIsAFileIsNotAddedToPath) {
    SavedEnvironment saved({"PATH", "QT_QPA_PLATFORM_PLUGIN_PATH", "QTWEBENGINE_DISABLE_SANDBOX",
                            "QT_OPENGL", "QT_ANGLE_PLATFORM"});
    QTemporaryDir prefix;
    ASSERT_TRUE(QDir().mkpath(prefix.path() + "/Library"));
    write_bytes(prefix.path() + "/Library/bin", "not a folder");
    write_bytes(prefix.path() + "/Library/plugins", "not a folder");
    qputenv("PATH", "/usr/bin");
    qunsetenv("QT_QPA_PLATFORM_PLUGIN_PATH");
    set_startup_environment(prefix.path());
    EXPECT_EQ(qgetenv("PATH"), QByteArray("/usr/bin"));
    EXPECT_FALSE(qEnvironmentVariableIsSet("QT_QPA_PLATFORM_PLUGIN_PATH"));
}

// WebGL needs Chromium's GPU blocklist set aside; only Mesa's software rasteriser gets that, and
// never over flags the user set.
TEST(StartupEnvironment, WebGlFlagsOnlyForTheSoftwareRasteriserAndNeverOverTheUsersFlags) {
    // Each case holds a renderer name, whether the user set engine flags, and whether the WebGL
    // flags are expected. Software renderer names get the flags; hardware names and an empty name
    // do not; user flags rule them out.
    const struct {
        const char* renderer;
        bool user_flags;
        bool flags;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", false, true},
        {"softpipe", false, true},
        {"Gallium 0.4 on SWR", false, true},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true, false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false, false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.renderer) + (c.user_flags ? ", user flags" : ""));
        StartupEnvironment found;
        found.user_engine_flags = c.user_flags;
        EXPECT_EQ(webgl_engine_flags(found, c.renderer),
                  c.flags ? QByteArray("--ignore-gpu-blocklist --disable-gpu-compositing")
                          : QByteArray());
    }

    // The second half runs the real start-up settings on QTWEBENGINE_CHROMIUM_FLAGS, which is
    // restored at the end of the test.
    SavedEnvironment saved({"QTWEBENGINE_CHROMIUM_FLAGS"});
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--force-device-scale-factor=2");
    const StartupEnvironment user = set_startup_environment(QDir::tempPath());
    EXPECT_TRUE(user.user_engine_flags);
    // With flags of the user's own, nothing is added for WebGL, and the user's value only gains
    // "--log-level=3" at its end.
    EXPECT_EQ(allow_webgl_on_software_gl(user), QString());
    EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"),
              QByteArray("--force-device-scale-factor=2 --log-level=3"));
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const StartupEnvironment none = set_startup_environment(QDir::tempPath());
    EXPECT_FALSE(none.user_engine_flags);
    // Without user flags the result depends on this machine's renderer. The expected value is
    // derived from that renderer, so the test holds with software and hardware rendering alike.
    const QString renderer = allow_webgl_on_software_gl(none);
    EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"),
              "--log-level=3" +
                  (is_software_gl_renderer(renderer)
                       ? QByteArray(" --ignore-gpu-blocklist --disable-gpu-compositing")
                       : QByteArray()))
        << renderer.toStdString();
}

TEST(StartupFailure, MessageIsPrintedAsOneLine) {
    // Each line break becomes a space, and the final one leaves nothing. "SELECT\r\n  ^" gives
    // four spaces: two for the \r\n and the two already there.
    EXPECT_EQ(one_line("Cannot read x.parquet as Parquet: Binder Error:\nLINE 1: SELECT\r\n  ^\n"),
              "Cannot read x.parquet as Parquet: Binder Error: LINE 1: SELECT    ^");
    EXPECT_EQ(one_line("plain"), "plain");
    EXPECT_EQ(one_line(""), "");
}

// ---------------------------------------------------------------------------------------------
// Page cache folder

mode_t mode_of(const QString& path) {
    // lstat describes a link itself rather than its target. The mask keeps the permission, setuid,
    // setgid and sticky bits and drops the file type. A result of 0 stands for a path that does
    // not exist.
    struct stat info {};
    if (lstat(QFile::encodeName(path).constData(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

TEST(PageCacheFolder, CreatedOwnerOnlyWithItsParents) {
    QTemporaryDir temp;
    const QString parent = temp.path() + "/a/b";
    // Neither a nor b exists yet; both are made along the way.
    const PageCacheFolder made = make_page_cache_folder(parent);
    EXPECT_EQ(made.path, parent + "/ostrel_cache");
    EXPECT_TRUE(QFileInfo(made.path).isDir());
    EXPECT_EQ(mode_of(made.path), mode_t(0700));
    EXPECT_EQ(made.note, "");
}

// A folder of ours is used as it is, unless others may write it: then it is made private first,
// with a note for the debug log.
TEST(PageCacheFolder, OwnFolderIsUsedAndMadePrivateWhenOthersMayWrite) {
    // Pairs of mode before and after. 0700 and 0755 are kept because no one else may write. Any
    // group or other write bit, as in 0777, 0770 and 0702, is taken away, leaving 0700.
    const std::vector<std::pair<mode_t, mode_t>> modes = {
        {0700, 0700}, {0755, 0755}, {0777, 0700}, {0770, 0700}, {0702, 0700}};
    for (const auto& [before, after] : modes) {
        SCOPED_TRACE(before);
        QTemporaryDir temp;
        const QString folder = make_page_cache_folder(temp.path()).path;
        write_bytes(folder + "/kept.html", "kept");
        ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), before), 0);

        // The second call finds the folder made by the first, so the file in it must survive.
        const PageCacheFolder again = make_page_cache_folder(temp.path());
        EXPECT_EQ(again.path, folder);
        EXPECT_EQ(read_bytes(folder + "/kept.html"), QByteArray("kept"));
        EXPECT_EQ(mode_of(folder), after);
        if (before == after) {
            EXPECT_EQ(again.note, "");
        } else {
            char octal[8];
            // %04o prints the old mode as four octal digits, so 0777 appears as "0777" in the
            // note.
            std::snprintf(octal, sizeof octal, "%04o", unsigned(before));
            EXPECT_EQ(again.note, "Page cache folder " + folder.toStdString() +
                                      " was writable by other users (mode " + octal +
                                      "); made it private (0700).");
        }
    }
}

TEST(PageCacheFolder, TemporaryFolderFallsBackToTmpForAMissingEmptyOrRelativeSetting) {
    SavedEnvironment saved({"TMPDIR"});
    // Unset, empty, blank and relative values fall back to /tmp. An absolute value is cleaned: it
    // loses a trailing slash, doubled slashes and "..", so "/a//b/../c" gives "/a/c".
    const std::vector<std::pair<std::optional<QByteArray>, QString>> cases = {
        {std::nullopt, "/tmp"},
        {QByteArray(""), "/tmp"},
        {QByteArray("tmp"), "/tmp"},
        {QByteArray(" "), "/tmp"},
        {QByteArray("./x"), "/tmp"},
        {QByteArray("/var/x/"), "/var/x"},
        {QByteArray("/a//b/../c"), "/a/c"},
    };
    for (const auto& [value, expected] : cases) {
        set_or_unset("TMPDIR", value);
        EXPECT_EQ(system_temp_folder(), expected) << value.value_or("unset").toStdString();
    }
}

TEST(PageCacheFolder, UnsafeOrUnusableFolderIsRefused) {
    // Only root can hand a folder to another user; other runs skip those cases.
    const bool root = geteuid() == 0;
    // Each case holds a way to spoil the folder name before the call, and a piece of text the
    // refusal message must contain besides the folder's path.
    struct Case {
        const char* name;
        std::string reason; // part of the message
        std::function<void(const QString& temp, const QString& folder)> prepare;
        bool needs_root = false; // only root can give a folder to another user
    };
    auto encoded = [](const QString& p) { return QFile::encodeName(p); };
    const std::vector<Case> cases = {
        {"a file takes the name", "not a folder",
         [](const QString&, const QString& folder) { write_bytes(folder, "x"); }},
        {"link to a folder of ours", "symbolic link",
         [&](const QString& temp, const QString& folder) {
             // Even a link to a private folder of the same user is refused, because it is a link.
             ASSERT_TRUE(QDir().mkdir(temp + "/real"));
             ASSERT_EQ(chmod(encoded(temp + "/real").constData(), 0700), 0);
             ASSERT_EQ(symlink(encoded(temp + "/real").constData(), encoded(folder).constData()),
                       0);
         }},
        {"dangling link", "symbolic link",
         [&](const QString& temp, const QString& folder) {
             ASSERT_EQ(symlink(encoded(temp + "/nowhere").constData(), encoded(folder).constData()),
                       0);
         }},
        {"another user's folder", "another user",
         [&](const QString&, const QString& folder) {
             ASSERT_TRUE(QDir().mkdir(folder));
             ASSERT_EQ(chmod(encoded(folder).constData(), 0700), 0);
             // 65534 serves as a user other than the test's.
             ASSERT_EQ(chown(encoded(folder).constData(), 65534, 65534), 0);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && !root) continue;
        QTemporaryDir temp;
        const QString folder = temp.path() + "/ostrel_cache";
        c.prepare(temp.path(), folder);
        try {
            // Reaching the next line means the folder was accepted, which no case may allow.
            make_page_cache_folder(temp.path());
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(folder.toStdString()), std::string::npos) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
    }
}

TEST(PageCacheFolder, NotWritableFolderIsRefused) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes regardless of permissions";
    QTemporaryDir temp;
    const QString folder = temp.path() + "/ostrel_cache";
    ASSERT_TRUE(QDir().mkdir(folder));
    // 0500 lets the owner read and enter the folder but not write in it. Root is skipped above
    // because permissions do not stop it.
    ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0500), 0);
    EXPECT_THROW(make_page_cache_folder(temp.path()), std::runtime_error);
}

// ---------------------------------------------------------------------------------------------
// Files in the page cache folder

TEST(CacheFiles, LinesAreAppendedAndPagesReplacedOwnerOnly) {
    QTemporaryDir temp;
    const QString folder = make_page_cache_folder(temp.path()).path;
    // Appending keeps what is already there, and the first append creates the file.
    EXPECT_TRUE(append_to_cache_file(folder, "log.txt", "one\n"));
    EXPECT_TRUE(append_to_cache_file(folder, "log.txt", "two\n"));
    EXPECT_EQ(read_bytes(folder + "/log.txt"), QByteArray("one\ntwo\n"));
    EXPECT_EQ(mode_of(folder + "/log.txt"), mode_t(0600));

    // The shorter second page must replace the first entirely, leaving no tail of the longer one.
    write_cache_file(folder, "page.html", "first, longer version");
    write_cache_file(folder, "page.html", "second");
    EXPECT_EQ(read_bytes(folder + "/page.html"), QByteArray("second"));
    EXPECT_EQ(mode_of(folder + "/page.html"), mode_t(0600));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2); // no leftovers

    // A page given as pieces, more than one system call takes, empty ones among them.
    std::vector<std::string> texts;
    std::vector<std::string_view> pieces;
    std::string whole;
    // Every seventh piece is empty, i = 0 included. The rest are the number followed by i % 300
    // x's; i = 301 gives "301" and one x.
    for (int i = 0; i < 5000; ++i)
        texts.push_back(i % 7 == 0 ? std::string() : std::to_string(i) + std::string(i % 300, 'x'));
    // The views are taken only after texts is complete. A growing vector moves its strings, and
    // short strings keep their characters inside the object, so earlier views would be left
    // pointing at moved data.
    for (const std::string& text : texts)
        pieces.push_back(text), whole += text;
    write_cache_file(folder, "page.html", pieces);
    EXPECT_EQ(read_bytes(folder + "/page.html"), QByteArray::fromStdString(whole));
}

// Whatever another local user plants in the folder or puts in its place, nothing is written
// outside it, and a log line never goes into anything but a plain file of ours.
TEST(CacheFiles, NothingIsWrittenThroughLinksOrIntoWhatIsNotAPlainFileOfOurs) {
    // prepare plants something under the name "f" or in place of the folder. page_written says
    // whether write_cache_file must succeed and replace it.
    struct Case {
        const char* name;
        std::function<void(const QString& folder, const QString& outside)> prepare;
        bool page_written; // the page replaces what is there
        bool needs_root = false;
    };
    auto encoded = [](const QString& p) { return QFile::encodeName(p); };
    // For links, hard links and FIFOs, the page replaces the entry itself. A folder under the
    // name, or a swapped, writable-by-others or foreign cache folder, makes the write throw.
    const std::vector<Case> cases = {
        {"file is a link to a file elsewhere",
         [&](const QString& folder, const QString& outside) {
             ASSERT_EQ(symlink(encoded(outside + "/victim.txt"), encoded(folder + "/f")), 0);
         },
         true},
        {"file is a dangling link into another folder",
         [&](const QString& folder, const QString& outside) {
             ASSERT_EQ(symlink(encoded(outside + "/new.txt"), encoded(folder + "/f")), 0);
         },
         true},
        {"file is a hard link to a file elsewhere",
         [&](const QString& folder, const QString& outside) {
             ASSERT_EQ(link(encoded(outside + "/victim.txt"), encoded(folder + "/f")), 0);
         },
         true},
        {"file is a FIFO",
         [&](const QString& folder, const QString&) {
             ASSERT_EQ(mkfifo(encoded(folder + "/f"), 0600), 0);
         },
         true},
        {"file is a folder",
         [&](const QString& folder, const QString&) { ASSERT_TRUE(QDir(folder).mkdir("f")); },
         false},
        {"cache folder swapped for a link to another folder",
         [&](const QString& folder, const QString& outside) {
             ASSERT_TRUE(QDir().rename(folder, folder + ".old"));
             ASSERT_EQ(symlink(encoded(outside), encoded(folder)), 0);
         },
         false},
        {"cache folder made writable by others",
         [&](const QString& folder, const QString&) { ASSERT_EQ(chmod(encoded(folder), 0777), 0); },
         false},
        {"cache folder swapped for another user's",
         [&](const QString& folder, const QString&) {
             ASSERT_TRUE(QDir().rename(folder, folder + ".old"));
             ASSERT_TRUE(QDir().mkdir(folder));
             ASSERT_EQ(chmod(encoded(folder), 0700), 0);
             ASSERT_EQ(chown(encoded(folder), 65534, 65534), 0);
         },
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases that need another user's folder run only as root.
        if (c.needs_root && geteuid() != 0) continue;
        QTemporaryDir temp;
        const QString folder = make_page_cache_folder(temp.path()).path;
        const QString outside = temp.path() + "/outside";
        ASSERT_TRUE(QDir().mkdir(outside));
        write_bytes(outside + "/victim.txt", "victim\n");
        c.prepare(folder, outside);

        // The log append refuses every case.
        EXPECT_FALSE(append_to_cache_file(folder, "f", "line\n"));
        if (c.page_written) {
            EXPECT_NO_THROW(write_cache_file(folder, "f", "page"));
            EXPECT_EQ(read_bytes(folder + "/f"), QByteArray("page"));
        } else {
            EXPECT_THROW(write_cache_file(folder, "f", "page"), std::runtime_error);
        }
        // The file outside keeps its content and no new file appears beside it, so a dangling link
        // did not create its target.
        EXPECT_EQ(read_bytes(outside + "/victim.txt"), QByteArray("victim\n"));
        EXPECT_EQ(QDir(outside).entryList(QDir::Files | QDir::Hidden), QStringList{"victim.txt"});
    }
    QTemporaryDir temp;
    const QString folder = make_page_cache_folder(temp.path()).path;
    // Both calls refuse an empty name, the dot entries, and names containing a slash.
    for (const QString name : {"", ".", "..", "../f", "a/b"}) {
        EXPECT_FALSE(append_to_cache_file(folder, name, "x")) << name.toStdString();
        EXPECT_THROW(write_cache_file(folder, name, "x"), std::runtime_error) << name.toStdString();
    }
}

// ---------------------------------------------------------------------------------------------
// The main window over a fixture resource folder

class AppTest : public ::testing::Test {
  protected:
    // Each test gets a resources folder holding data/icons, the fixture data file and the fixture
    // boundary file.
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(resources_.path() + "/data/icons"));
        write_tract_file(parquet_path());
        write_bytes(boundary_path(), testing::kBoundaryFile);
    }
    // The data file's name and place, as the window looks for them under the resources folder.
    QString parquet_path() const { return resources_.path() + "/data/geo_data_slim.parquet"; }
    QString boundary_path() const {
        return resources_.path() + "/data/us_states_territories.geojson";
    }

    QTemporaryDir resources_;
    // Supplies the cache folder and debug log path the window is expected to use.
    ScopedTempFolder temp_;
};

TEST_F(AppTest, LoadedDataAndLoadLogAfterConstruction) {
    MainWindow app(resources_.path());

    EXPECT_EQ(app.page_cache().folder(), temp_.cache());
    // Three tract rows; the metadata row is not a tract.
    EXPECT_EQ(app.data().geo_data.row_count(), 3u);
    EXPECT_EQ(app.data().hazard_df.keys(), (std::vector<std::string>{"Hurricane", "Wildfire"}));

    // The first run's log, line by line and in this order. "non-empty rows: 2" counts the two
    // tracts whose twin lists are not empty.
    EXPECT_EQ(read_lines(temp_.debug_log()),
              (std::vector<std::string>{
                  "Using slim_parquet: " + parquet_path().toStdString(),
                  "Embedded hazard_df loaded: True rows: 2",
                  "Embedded hazard_df columns: ['infrastructure', 'mitigations']",
                  "Twins source: PARQUET twin_tracts",
                  "twins_topN non-empty rows: 2",
                  "hazard_df index sample: ['Hurricane', 'Wildfire']",
                  "_mitig_ontology keys sample: ['Hurricane', 'Wildfire']",
              }));
}

TEST_F(AppTest, TerritoryOutlinesAreOptional) {
    {
        // The first window is destroyed at the end of its block, before the files are removed.
        MainWindow app(resources_.path());
        ASSERT_TRUE(app.data().outlines);
        // The fixture boundary file yields one outline, Puerto Rico's, keyed by its postal code.
        EXPECT_EQ(app.data().outlines->ids, std::vector<std::string>{"PR"});
        EXPECT_EQ(app.data().outlines->featureidkey, "properties.STUSPS");
    }
    // Without the boundary file the window still comes up; one line says why, before loading.
    ASSERT_TRUE(QFile::remove(boundary_path()));
    // Removing the log leaves only the second window's lines in it.
    ASSERT_TRUE(QFile::remove(temp_.debug_log()));
    MainWindow app(resources_.path());
    EXPECT_FALSE(app.data().outlines);
    const std::vector<std::string> lines = read_lines(temp_.debug_log());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("Territory outlines load failed: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("Using slim_parquet:", 0), 0u);
}

// The fallback file beside the data file serves when the embedded table has no columns.
TEST_F(AppTest, FallbackFileBesideTheDataFileServes) {
    // The embedded cell holds a hazard with no columns, so the window uses the fallback file, and
    // Tornado, not Hail, is the only key.
    write_tract_file(parquet_path(), R"({"Hail": {}})");
    write_bytes(resources_.path() + "/data/brannock_data_mitigation_v2",
                R"({"Tornado": {"mitigation": ["m"]}})");
    MainWindow app(resources_.path());
    EXPECT_EQ(app.data().hazard_df.keys(), std::vector<std::string>{"Tornado"});
}

// Mitigation cells as other tools write them start the window: JSON that other readers take,
// and a binary cell (bytes without the string annotation), which is read as the text it holds.
TEST_F(AppTest, MitigationCellsOfOtherWritersStartTheWindow) {
    struct Case {
        std::string cell_sql;
        std::vector<std::string> hazard_keys;
        std::string ontology;
    };
    // In the first case, 1e400 overflows a double and reads as inf, and the lone surrogate is
    // taken rather than refused. In the second case, ::BLOB gives the same JSON as bytes without
    // the string annotation.
    const std::vector<Case> cases = {
        {quoted_sql(R"({"Hail": {"mitigations": [1e400, "\ud800"]}})"),
         {"Hail"},
         "{'Hail': {'mitigations': [inf, '\xef\xbf\xbd']}}"},
        {quoted_sql(kMitigationJson) + "::BLOB",
         {"Hurricane", "Wildfire"},
         "{'Hurricane': {'infrastructure': ['Power'], 'mitigations': ['Elevate']}, 'Wildfire': "
         "{'infrastructure': ['Water'], 'mitigations': ['Clear brush']}}"},
        // JSON whose top level is no map of hazards gives no mitigation data.
        {"'[{\"hazard\": \"Hail\", \"mitigations\": [\"m\"]}]'", {}, "{}"},
        {"'42'", {}, "{}"},
    };
    for (const Case& c : cases) {
        velmora::testing::write_parquet(parquet_path().toStdString(),
                                        tract_file_select_with_cell(c.cell_sql));
        MainWindow app(resources_.path());
        EXPECT_EQ(app.data().hazard_df.keys(), c.hazard_keys) << c.cell_sql;
        EXPECT_EQ(to_literal(app.data().ontology), c.ontology) << c.cell_sql;
        EXPECT_EQ(app.data().geo_data.row_count(), 3u) << c.cell_sql;
    }
}

// Columns of another type than the file normally holds start the window; each reads as the
// filters and views read such a cell, and every tract can still be selected.
TEST_F(AppTest, ColumnsOfUnexpectedTypesStartTheWindow) {
    struct Case {
        const char* name;
        std::string select_list; // over the three tracts of the fixture file
        std::function<void(MainWindow&)> check;
    };
    // The count label ends with the number of tracts shown, read after its last space.
    auto count = [](const MainWindow& app) {
        const QString text = app.filters().count_label()->text();
        return text.mid(text.lastIndexOf(' ') + 1).toInt();
    };
    auto items = [](const QComboBox* box) {
        std::vector<std::string> out;
        for (int i = 0; i < box->count(); ++i)
            out.push_back(box->itemText(i).toStdString());
        return out;
    };
    // In the first case, Texas (HRCN_EALS 95) gets " 95.5 ", the first tract (40) gets "high", and
    // the second (10) gets NULL.
    const std::vector<Case> cases = {
        {"scores as text",
         "* REPLACE (CASE WHEN HRCN_EALS > 90 THEN ' 95.5 ' WHEN HRCN_EALS > 20 THEN 'high' END "
         "AS HRCN_EALS)",
         [&](MainWindow& app) {
             // Surrounding blanks are ignored when reading a number, while "high" reads as NaN.
             EXPECT_EQ(app.data().geo_data.row(2).number("HRCN_EALS"), 95.5);
             EXPECT_TRUE(std::isnan(app.data().geo_data.row(0).number("HRCN_EALS")));
             app.findChild<QCheckBox*>("Hurricane")->setChecked(true);
             // Ticking Hurricane leaves one tract, the one whose score could be read.
             EXPECT_EQ(count(app), 1);
         }},
        // The code's text form is kept when it has 11 characters: a leading zero is lost.
        {"TRACTFIPS as a number", "* REPLACE (TRACTFIPS::BIGINT AS TRACTFIPS)",
         [&](MainWindow& app) {
             EXPECT_EQ(count(app), 1);
             // Cast to a number, 06001400100 loses its leading zero and keeps ten characters. Only
             // the Texas code, still 11 long, appears in the tract list, and one tract is counted.
             EXPECT_EQ(items(app.filters().tract()),
                       (std::vector<std::string>{"None", "48201100000"}));
         }},
        {"ZCTA5CE20 as plain text", "*, '94501' AS ZCTA5CE20",
         [&](MainWindow& app) {
             // A plain text column gives no ZIP choices, but the detail pane still shows its
             // value.
             EXPECT_EQ(items(app.filters().zip()), std::vector<std::string>{"None"});
             app.controller().on_click_fips("06001400100");
             const QString text =
                 static_cast<QTextEdit*>(app.detail().tabs()->widget(0))->toPlainText();
             EXPECT_TRUE(text.contains("ZIP(s): 94501")) << text.toStdString();
         }},
        {"Tribal as text", "*, 'true' AS Tribal",
         [&](MainWindow& app) {
             // All three tracts are shown at first. Ticking the Tribal filter leaves none, so the
             // text "true" does not count as tribal.
             EXPECT_EQ(count(app), 3);
             app.filters().tribal()->setChecked(true);
             EXPECT_EQ(count(app), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Wrapping the fixture SELECT lets each case replace or add one column.
        velmora::testing::write_parquet(
            parquet_path().toStdString(),
            "SELECT " + c.select_list + " FROM (" +
                tract_file_select_with_cell(quoted_sql(kMitigationJson)) + ")");
        // The log is removed, or was never written, so the check below reads only this window's
        // lines.
        ASSERT_TRUE(QFile::remove(temp_.debug_log()) || !QFile::exists(temp_.debug_log()));
        MainWindow app(resources_.path());
        c.check(app);
        // Every tract is clicked, and no step may log a failure.
        for (std::size_t i = 0; i < app.data().geo_data.row_count(); ++i)
            app.controller().on_click_fips(
                QString::fromStdString(app.data().geo_data.row(i).text("TRACTFIPS")));
        EXPECT_FALSE(read_bytes(temp_.debug_log()).contains(" failed:"))
            << read_bytes(temp_.debug_log()).toStdString();
    }
}

// A file with the columns but no rows starts an empty window.
TEST_F(AppTest, EmptyTableStartsAnEmptyWindow) {
    // LIMIT 0 keeps the columns and their types and drops every row, the metadata row included.
    velmora::testing::write_parquet(
        parquet_path().toStdString(),
        "SELECT * FROM (" + tract_file_select_with_cell(quoted_sql(kMitigationJson)) + ") LIMIT 0");
    MainWindow app(resources_.path());
    EXPECT_EQ(app.data().geo_data.row_count(), 0u);
    EXPECT_TRUE(app.filters().count_label()->text().endsWith(" 0"))
        << app.filters().count_label()->text().toStdString();
    // The tract list holds a single entry.
    EXPECT_EQ(app.filters().tract()->count(), 1);
    EXPECT_EQ(to_literal(app.data().ontology), "{}");
    // Ticking a filter and clicking a code that has no data must run without a crash or an
    // exception.
    app.findChild<QCheckBox*>("Hurricane")->setChecked(true);
    app.controller().on_click_fips("06001400100");
}

// A boundary file that is damaged is logged and leaves the map without the Puerto Rico outline.
TEST_F(AppTest, BrokenBoundaryFilesAreLoggedAndTheWindowStarts) {
    // Each case pairs the content written as the boundary file with the start the first log line
    // must have. The contents are bytes that are not JSON, a collection without features, and a
    // feature lacking the code properties.
    const std::vector<std::pair<QByteArray, std::string>> cases = {
        {"\x89PNG\r\n\x1a\n not JSON at all", "Territory outlines load failed: "},
        {R"({"type": "FeatureCollection", "features": []})",
         "Territory outlines load failed: GeoJSON has no features."},
        {R"({"type": "FeatureCollection", "features": [{"type": "Feature",)"
         R"( "properties": {"NAME": "Puerto Rico", "GEOID": "72"}}, 5]})",
         "Territory outlines load failed: GeoJSON missing STUSPS/STATEFP in properties."},
    };
    for (const auto& [content, line] : cases) {
        SCOPED_TRACE(line);
        write_bytes(boundary_path(), content);
        ASSERT_TRUE(QFile::remove(temp_.debug_log()) || !QFile::exists(temp_.debug_log()));
        MainWindow app(resources_.path());
        EXPECT_FALSE(app.data().outlines);
        EXPECT_EQ(app.data().geo_data.row_count(), 3u);
        const std::vector<std::string> lines = read_lines(temp_.debug_log());
        ASSERT_FALSE(lines.empty());
        // The outline failure is the first line, ahead of the data file's lines.
        EXPECT_EQ(lines[0].rfind(line, 0), 0u) << lines[0];
    }
}

TEST_F(AppTest, SecondRunAppendsBelowTheFirst) {
    { MainWindow first(resources_.path()); }
    // Each window lives only inside its braces, so the first has finished writing before the log
    // is read.
    const std::vector<std::string> first_run = read_lines(temp_.debug_log());
    ASSERT_FALSE(first_run.empty());
    { MainWindow second(resources_.path()); }
    std::vector<std::string> expected = first_run;
    // The second run's lines follow the first run's, unchanged.
    expected.insert(expected.end(), first_run.begin(), first_run.end());
    EXPECT_EQ(read_lines(temp_.debug_log()), expected);
}

TEST_F(AppTest, LogLineTextFormsAndSwallowedFailures) {
    MainWindow app(resources_.path());
    const QString log = temp_.debug_log();

    // Each call opens the file afresh: a removed log file is started anew with the next line.
    ASSERT_TRUE(QFile::remove(log));
    // Numbers with a fraction show at least one digit after the point, as in 90.0 and 1e-05.
    // Booleans show as True and False. Items are joined by single spaces.
    app.page_cache().log({"value", 90.0, 1e-05, true, false, 3, std::string("text")});
    // An empty first item still takes its separating space, hence " after empty".
    app.page_cache().log({"", "after empty"});
    EXPECT_EQ(read_bytes(log), QByteArray("value 90.0 1e-05 True False 3 text\n after empty\n"));

    // A link planted under the log's name after start-up is not followed.
    const QString elsewhere = temp_.path() + "/elsewhere.txt";
    write_bytes(elsewhere, "kept\n");
    ASSERT_TRUE(QFile::remove(log));
    // The log's name now points at a file outside the cache folder, which must stay untouched.
    ASSERT_TRUE(QFile::link(elsewhere, log));
    app.page_cache().log({"not here"});
    EXPECT_EQ(read_bytes(elsewhere), QByteArray("kept\n"));

    // A removed cache folder is not an error and is not made again.
    ASSERT_TRUE(QDir(temp_.cache()).removeRecursively());
    EXPECT_NO_THROW(app.page_cache().log({"lost"}));
    EXPECT_FALSE(QFileInfo::exists(temp_.cache()));
}

// A page made of one piece of text.
PageText page_of(std::string text) {
    PageText page;
    page.add(std::move(text));
    return page;
}

// Notes the text of the next message box and closes it.
void answer_message_box(std::shared_ptr<QString> text) {
    // The handler applies to the next modal message box. The text is shared so the test can read
    // it after this function and the box are gone.
    testing::when_modal<QMessageBox>([text](QMessageBox& box) {
        *text = box.text();
        box.accept();
    });
}

TEST_F(AppTest, PageIsWrittenAndShown) {
    MainWindow app(resources_.path());
    QWebEngineView view;
    const QString page = QDir(temp_.cache()).filePath("page.html");

    // Non-ASCII text checks that the page is written byte for byte.
    const std::string first = "<html><body>P\u00e9rim\u00e8tre \u2705 first version</body></html>";
    app.page_cache().show(&view, "page.html", page_of(first));
    EXPECT_EQ(read_bytes(page), QByteArray::fromStdString(first));
    const QUrl first_url = view.url();
    EXPECT_EQ(first_url.scheme(), "velmora");

    // Every page gets an address of its own, so the view loads it again (once the load under
    // way has ended).
    const std::string second = "<p>short</p>";
    app.page_cache().show(&view, "page.html", page_of(second));
    EXPECT_EQ(read_bytes(page), QByteArray::fromStdString(second));
    // The load of the first page may still be under way, hence waiting up to 20 seconds rather
    // than checking at once.
    EXPECT_TRUE(testing::wait_until([&] { return view.url() != first_url; }, 20000,
                                    "the view to load the second version"));
    EXPECT_EQ(view.url().scheme(), "velmora");

    // A link planted under the page's name is replaced, its target kept.
    const QString elsewhere = temp_.path() + "/elsewhere.html";
    write_bytes(elsewhere, "kept");
    ASSERT_TRUE(QFile::remove(page));
    ASSERT_TRUE(QFile::link(elsewhere, page));
    app.page_cache().show(&view, "page.html", page_of(second));
    EXPECT_EQ(read_bytes(elsewhere), QByteArray("kept"));
    EXPECT_FALSE(QFileInfo(page).isSymLink());
    EXPECT_EQ(read_bytes(page), QByteArray::fromStdString(second));

    // A page that cannot be written is logged and told once, naming the file and the reason;
    // the view shows it all the same.
    ASSERT_TRUE(QDir(temp_.cache()).mkdir("blocked.html"));
    // The folder made under the name blocked.html makes writing that page fail.
    auto told = std::make_shared<QString>();
    answer_message_box(told);
    const QUrl before = view.url();
    EXPECT_NO_THROW(app.page_cache().show(&view, "blocked.html", page_of("<p>x</p>")));
    EXPECT_TRUE(testing::wait_until([&] { return view.url() != before; }, 20000,
                                    "the view to load the page that could not be written"));
    EXPECT_NO_THROW(app.page_cache().show(&view, "blocked.html", page_of("<p>y</p>")));
    // Gives the event loop time for any message box the second failure might bring.
    QTest::qWait(500);
    const std::string blocked = QDir(temp_.cache()).filePath("blocked.html").toStdString();
    EXPECT_EQ(told->toStdString().rfind("Cannot write page " + blocked + ": ", 0), 0u)
        << told->toStdString();
    const auto lines = read_lines(temp_.debug_log());
    // Both failures are logged, but the user is told only once.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& line) {
                                return line.rfind("page write failed: Cannot write page " + blocked,
                                                  0) == 0;
                            }),
              2);
    // Once a page is written again, a new failure is told again.
    app.page_cache().show(&view, "page.html", page_of(second));
    answer_message_box(told);
    told->clear();
    app.page_cache().show(&view, "blocked.html", page_of("<p>z</p>"));
    QTest::qWait(500);
    EXPECT_FALSE(told->isEmpty());
}

TEST_F(AppTest, ResourcePathsAndIcons) {
    // A 4 by 3 red image, saved as a PNG, serves as an icon that is present.
    QImage icon(4, 3, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    ASSERT_TRUE(icon.save(resources_.path() + "/data/icons/F_NB.png"));
    MainWindow app(resources_.path());
    const QByteArray log_before = read_bytes(temp_.debug_log());

    // path joins the parts under the resources folder, whether or not the file exists.
    EXPECT_EQ(app.resources().path({"data", "x"}), resources_.path() + "/data/x");
    EXPECT_EQ(app.resources().path({"data", "icons", "none.png"}),
              resources_.path() + "/data/icons/none.png");

    const QPixmap loaded = app.resources().load_icon("F_NB.png");
    EXPECT_FALSE(loaded.isNull());
    EXPECT_EQ(loaded.size(), QSize(4, 3));
    EXPECT_TRUE(app.resources().load_icon("missing.png").isNull());
    // An icon replaced by something that is no image, or cut short, is no icon either.
    write_bytes(resources_.path() + "/data/icons/text.png", "not an image");
    EXPECT_TRUE(app.resources().load_icon("text.png").isNull());
    const QByteArray png = read_bytes(resources_.path() + "/data/icons/F_NB.png");
    write_bytes(resources_.path() + "/data/icons/cut.png", png.left(png.size() / 2));
    EXPECT_TRUE(app.resources().load_icon("cut.png").isNull());
    // None of these failed loads writes to the debug log.
    EXPECT_EQ(read_bytes(temp_.debug_log()), log_before);
}

// ---------------------------------------------------------------------------------------------
// The program run as a separate process from a copy in a temporary folder

constexpr int kProcessTimeoutMs = 60000;
// The line the program prints on standard output once the data file is loaded.
const QByteArray kLoadedLine = "\xE2\x9C\x85 Loaded slim Parquet (with twins).\n";

// Runs the built program, VELMORA_BINARY, from a copy placed with libduckdb.so in a temporary
// folder. Its data folder can then be filled and emptied without touching the build.
class ProgramRun : public ::testing::Test {
  public:
    static void SetUpTestSuite() {
        program_folder_ = new QTemporaryDir;
        const QFileInfo binary(QStringLiteral(VELMORA_BINARY));
        for (const QString& file : {binary.fileName(), QStringLiteral("libduckdb.so")}) {
            const QString to = program_folder_->filePath(file);
            ASSERT_TRUE(QFile::copy(binary.dir().filePath(file), to)) << file.toStdString();
            // Owner-only permissions, including execute so the copy can run.
            QFile(to).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        program_ = program_folder_->filePath(binary.fileName());
    }
    static void TearDownTestSuite() {
        delete program_folder_;
        program_folder_ = nullptr;
    }

    void SetUp() override { reset_folders(); }

    // An empty data folder beside the program and an empty temporary folder.
    void reset_folders() {
        // Empties or creates both folders; removeRecursively also succeeds when the folder does
        // not exist.
        for (QDir folder : {QDir(data_folder()), QDir(temp_.path())}) {
            ASSERT_TRUE(folder.removeRecursively());
            ASSERT_TRUE(folder.mkpath("."));
        }
        // Every run has the boundary file, so only the data file varies between cases.
        write_bytes(data_folder() + "/us_states_territories.geojson", testing::kBoundaryFile);
    }

    QString data_folder() const {
        // The canonical path, with links resolved, is the form the expected messages are built
        // from.
        return QFileInfo(program_folder_->path()).canonicalFilePath() + "/data";
    }
    QString tract_file() const { return data_folder() + "/geo_data_slim.parquet"; }
    // Lies under TMPDIR, which start sets to temp_.
    QString debug_log() const { return temp_.path() + "/ostrel_cache/debug_twins.txt"; }

    // Starts the program, by default the copy itself, else through the given link to it. With
    // `file_size_limit` (in KiB) no file it writes may grow beyond it, as in a temporary folder
    // that is nearly full.
    void start(QProcess& process, const QString& link = QString(), int file_size_limit = 0) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The program gets its temporary folder and an offscreen display by default; environment_
        // may replace either.
        env.insert("TMPDIR", temp_.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        for (const auto& [name, value] : environment_) {
            if (value.isNull())
                env.remove(name);
            else
                env.insert(name, value);
        }
        process.setProcessEnvironment(env);
        // If a link is asked for, it is made to the copy before the program is started through it.
        ASSERT_TRUE(link.isEmpty() || QFile::link(program_, link));
        const QString program = link.isEmpty() ? program_ : link;
        // bash ignores SIGXFSZ, so a write beyond the limit fails with an error rather than
        // killing the program. exec replaces bash with the program, which is passed as $0.
        if (file_size_limit > 0)
            process.start("bash", {"-c",
                                   "trap '' XFSZ; ulimit -f " + QString::number(file_size_limit) +
                                       "; exec \"$0\"",
                                   program});
        else
            process.start(program, QStringList());
        ASSERT_TRUE(process.waitForStarted(kProcessTimeoutMs));
    }

    struct Outcome {
        int exit_code = -1;
        QByteArray out, err;
    };
    // Runs the program to its end.
    Outcome run_to_end(const QString& link) {
        QProcess process;
        start(process, link);
        // EXPECT rather than ASSERT, so the outcome is still returned and checked when the program
        // hangs or crashes.
        EXPECT_TRUE(process.waitForFinished(kProcessTimeoutMs));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        return {process.exitCode(), process.readAllStandardOutput(),
                process.readAllStandardError()};
    }

    static QTemporaryDir* program_folder_;
    static QString program_;
    QTemporaryDir temp_;
    void expect_start_and_load(int file_size_limit);

    // Variables set for the program beside TMPDIR; a null value unsets one.
    std::map<QString, QString> environment_;
};

// The lines of standard error that are not in the web engine's own log format
// ("[pid:tid:date/time:LEVEL:file(line)] text").
QList<QByteArray> lines_not_of_the_engine(const QByteArray& err) {
    // Matches the prefix of the engine's log lines: bracketed process and thread ids, date/time,
    // level and source, then a space.
    static const QRegularExpression engine_line(R"(^\[\d+:\d+:\d+/\d+\.\d+:[A-Z0-9_]+:[^\]]*\] )");
    QList<QByteArray> lines;
    // Empty lines, including the one after the final newline, are dropped.
    for (const QByteArray& line : err.split('\n'))
        if (!line.isEmpty() && !engine_line.match(QString::fromUtf8(line)).hasMatch())
            lines.push_back(line);
    return lines;
}

QTemporaryDir* ProgramRun::program_folder_ = nullptr;
QString ProgramRun::program_;

TEST_F(ProgramRun, StartFailuresEndWithOneErrorLine) {
    struct Case {
        const char* name;
        bool via_link; // started through a link in another folder
        std::function<void(ProgramRun&)> prepare;
        std::function<void(ProgramRun&, const QByteArray& error_line)> check;
    };
    // Each case holds how to spoil the start and what the one error line must say. The link case
    // still names the data file beside the copy, not beside the link.
    const std::vector<Case> cases = {
        {"missing data file, started through a link", true, [](ProgramRun&) {},
         [](ProgramRun& run, const QByteArray& line) {
             EXPECT_EQ(line, QFile::encodeName("Missing " + run.tract_file() +
                                               ". Bundle the slim Parquet alongside the .exe."));
         }},
        {"data file is not Parquet", false,
         [](ProgramRun& run) { write_bytes(run.tract_file(), "this is not a Parquet file\n"); },
         [](ProgramRun&, const QByteArray& line) { EXPECT_FALSE(line.isEmpty()); }},
        {"mitigation text is not JSON", false,
         [](ProgramRun& run) { write_tract_file(run.tract_file(), "{\"Hurricane\": [1, 2"); },
         [](ProgramRun& run, const QByteArray& line) {
             // The message names the file and the column; the reader's error in it was logged by
             // the metadata step.
             const std::string start = "The mitigation_json column of " +
                                       run.tract_file().toStdString() +
                                       " does not hold valid JSON: ";
             // The logged line carries the same reader error as the message, after its own prefix.
             ASSERT_EQ(line.toStdString().rfind(start, 0), 0u) << line.toStdString();
             const std::string logged =
                 "Embedded mitigation parse failed: " + line.toStdString().substr(start.size());
             const auto lines = read_lines(run.debug_log());
             EXPECT_NE(std::find(lines.begin(), lines.end(), logged), lines.end())
                 << read_bytes(run.debug_log()).toStdString();
         }},
        {"data file cut short", false,
         [](ProgramRun& run) {
             write_tract_file(run.tract_file());
             const QByteArray whole = read_bytes(run.tract_file());
             // Keeps the first two thirds of a valid file.
             write_bytes(run.tract_file(), whole.left(whole.size() * 2 / 3));
         },
         [](ProgramRun& run, const QByteArray& line) {
             const std::string start =
                 "Cannot read " + run.tract_file().toStdString() + " as Parquet: ";
             EXPECT_EQ(line.toStdString().rfind(start, 0), 0u) << line.toStdString();
         }},
        // Valid JSON, but nested far deeper than any ontology: refused without exhausting the
        // stack.
        {"mitigation text nested 100,000 levels deep", false,
         [](ProgramRun& run) {
             // 100000 levels of brackets inside one hazard.
             write_tract_file(run.tract_file(), "{\"Hail\": " + std::string(100000, '[') +
                                                    std::string(100000, ']') + "}");
         },
         [](ProgramRun&, const QByteArray& line) {
             EXPECT_TRUE(line.contains("does not hold valid JSON: JSON nested deeper"))
                 << line.toStdString();
         }},
        {"data file is a FIFO", false,
         [](ProgramRun& run) {
             // Reading a FIFO would block, so the program refuses it as not a regular file.
             ASSERT_EQ(mkfifo(QFile::encodeName(run.tract_file()).constData(), 0600), 0);
         },
         [](ProgramRun& run, const QByteArray& line) {
             EXPECT_EQ(line, QFile::encodeName("Cannot read " + run.tract_file() +
                                               ": it is not a regular file"));
         }},
        // A setting the engine cannot read makes it log an error of its own (on a display).
        {"the web engine logs an error", false,
         [](ProgramRun& run) {
             // A flag the engine cannot parse, with a real display platform instead of offscreen.
             run.environment_["QTWEBENGINE_CHROMIUM_FLAGS"] = "--force-device-scale-factor=x";
             run.environment_["QT_QPA_PLATFORM"] = "xcb";
         },
         [](ProgramRun& run, const QByteArray& line) {
             EXPECT_EQ(line, QFile::encodeName("Missing " + run.tract_file() +
                                               ". Bundle the slim Parquet alongside the .exe."));
         }},
        // Qt complains that it cannot make its runtime folder there either.
        {"temporary folder cannot be written", false,
         [](ProgramRun& run) {
             write_tract_file(run.tract_file());
             // A folder the program cannot write. The null value removes XDG_RUNTIME_DIR from the
             // environment.
             run.environment_["TMPDIR"] = "/sys/kernel";
             run.environment_["XDG_RUNTIME_DIR"] = QString();
         },
         [](ProgramRun&, const QByteArray& line) {
             EXPECT_TRUE(
                 line.startsWith("Cannot use the page cache folder /sys/kernel/ostrel_cache"))
                 << line.toStdString();
         }},
        {"cache folder name taken by a file", false,
         [](ProgramRun& run) {
             write_tract_file(run.tract_file());
             // A file sits where the cache folder should go.
             write_bytes(run.temp_.path() + "/ostrel_cache", "x");
         },
         [](ProgramRun&, const QByteArray& line) {
             EXPECT_TRUE(line.contains("ostrel_cache")) << line.toStdString();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once per test, so each case resets the folders and its own environment here.
        reset_folders();
        environment_.clear();
        c.prepare(*this);
        QTemporaryDir link_folder;
        // The program is started through a link in another temporary folder when the case asks for
        // it.
        const Outcome outcome =
            run_to_end(c.via_link ? link_folder.filePath("velmora-link") : QString());
        EXPECT_EQ(outcome.exit_code, 1);
        EXPECT_FALSE(outcome.out.contains("Loaded slim Parquet")) << outcome.out.toStdString();
        // A fatal line of the engine's own (it may fail to start its GPU process under load) is
        // not the program's; every other line is.
        const QList<QByteArray> ours = lines_not_of_the_engine(outcome.err);
        ASSERT_EQ(ours.size(), 1) << outcome.err.toStdString();
        // The line must end with a newline.
        EXPECT_TRUE(outcome.err.contains(ours.front() + '\n')) << outcome.err.toStdString();
        if (environment_.count("QTWEBENGINE_CHROMIUM_FLAGS")) {
            // In the engine case, standard error holds nothing else, not even the engine's own
            // lines.
            EXPECT_EQ(outcome.err.count('\n'), 1) << outcome.err.toStdString();
        }
        c.check(*this, ours.front());
    }
}

TEST_F(ProgramRun, StartsOverValidDataAndReportsTheLoad) {
    // Runs once without a limit and once with 1024 KiB, under which the test expects page writes
    // to fail.
    for (const int file_size_limit : {0, 1024}) {
        SCOPED_TRACE(file_size_limit ? "pages cannot be written" : "pages written");
        reset_folders();
        expect_start_and_load(file_size_limit);
    }
}

// The program runs on past its load line, printing nothing on standard error; with pages that
// cannot be written it says so in the debug log (and to the user, in the window).
void ProgramRun::expect_start_and_load(int file_size_limit) {
    write_tract_file(tract_file());
    QProcess process;
    start(process, QString(), file_size_limit);

    QByteArray out;
    QElapsedTimer waited;
    waited.start();
    // Reads standard output until the load line arrives, the program ends, or the timeout passes.
    while (!out.contains(kLoadedLine) && process.state() == QProcess::Running &&
           waited.elapsed() < kProcessTimeoutMs) {
        process.waitForReadyRead(1000);
        out += process.readAllStandardOutput();
    }
    // The first pages are made after the load line.
    process.waitForFinished(5000);
    // The wait above gives the program five seconds to end. It must still be running, and only
    // then is it killed.
    const bool still_running = process.state() == QProcess::Running;
    process.kill();
    process.waitForFinished(kProcessTimeoutMs);
    out += process.readAllStandardOutput();

    const QByteArray err = process.readAllStandardError();
    EXPECT_TRUE(still_running) << "ended early: " << err.toStdString();
    // Standard error may hold nothing but the engine's own lines.
    EXPECT_TRUE(lines_not_of_the_engine(err).isEmpty()) << err.toStdString();
    EXPECT_EQ(out.count(kLoadedLine), 1) << out.toStdString();
    const auto lines = read_lines(debug_log());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Using slim_parquet: " + tract_file().toStdString());
    const bool write_failed = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("page write failed: Cannot write page ", 0) == 0;
    });
    // The log names a page write failure exactly when the run had a file size limit.
    EXPECT_EQ(write_failed, file_size_limit > 0);
}

} // namespace
} // namespace velmora
