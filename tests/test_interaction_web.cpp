// The running window with its real pages and web channel: real pointer input on the map reaches
// the selection, the overlay is drawn on the live page, the radar follows hovers, and the radar's
// Clear button empties the selection. Calls a page could send with any text leave the window
// working.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>

#include "app/explorer_controller.h"
#include "app/main_window.h"
#include "app/page_cache.h"
#include "app/startup.h"
#include "detail/detail_pane.h"
#include "filter/filter_panel.h"
#include "filter/place_selector.h"
#include "map/bridge.h"
#include "map/map_pane.h"
#include "radar/radar_page.h"
#include "radar/radar_pane.h"
#include "tests/app_fixture.h"
#include "tests/web_page_harness.h"
#include "web/plotly_page.h"

namespace velmora {
namespace {

using testing::alabama_tract;
using testing::FixtureTract;
using testing::kGraph;

std::vector<FixtureTract> fixture_tracts() {
    std::vector<FixtureTract> tracts = {
        // Far apart, so that each point can be hit on the whole country's map.
        alabama_tract("01001000100", "Autauga", 32.5, -86.6),
        alabama_tract("01003000100", "Baldwin", 30.7, -97.7),
        alabama_tract("01005000100", "Barbour", 41.9, -100.4),
        alabama_tract("01007000100", "Bibb", 45.0, -112.1),
        alabama_tract("01009000100", "Blount", 36.0, -120.6),
        alabama_tract("01011000100", "Bullock", 43.1, -75.7),
        alabama_tract("01013000100", "Butler", 27.8, -81.7),
    };
    FixtureTract guam = alabama_tract("66010950100", "Guam", 13.4, 144.8);
    guam.state = "Guam";
    tracts.push_back(guam);
    // Autauga's twins: Guam is never shown, so the first five usable ones are drawn.
    tracts[0].twins = {"01003000100", "66010950100", "01005000100", "01007000100",
                       "01009000100", "01011000100", "01013000100"};
    tracts[0].corr = {0.95, 0.9, 0.85, 0.8, 0.75, 0.7, 0.65};
    tracts[0].distances = {240, 9000, 130, 90, 160, 120, 80};
    tracts[0].scores = {{"Tornado", 96}};
    tracts[1].twins = {"01001000100"};
    return tracts;
}

// The marker drawn at a position by one trace (0 the tract points, 2 the twin squares).
QString point_at(double lat, double lon, int trace) {
    return QString("(function() { var layer = Array.from(%1.querySelectorAll('g.trace"
                   ".scattergeo')).find(function(g) { return g.__data__[0].trace.index === %4; });"
                   " return layer && Array.from(layer.querySelectorAll('path.point')).find("
                   "function(p) { var d = p.__data__; return d.lonlat[0] === %2 &&"
                   " d.lonlat[1] === %3; }); })()")
        .arg(kGraph)
        .arg(lon)
        .arg(lat)
        .arg(trace);
}

class InteractionTest : public ::testing::Test {
  protected:
    explicit InteractionTest(const std::vector<FixtureTract>& tracts = fixture_tracts())
        : data_(tracts, R"({"Tornado": {"mitigations": ["Anchor"]}})") {
        app_ = std::make_unique<MainWindow>(data_.path());
        QObject::connect(&app_->page_cache(), &PageCache::pageShown, [this](const QString& file) {
            if (file == "radar.html") ++radar_renders_;
            if (file == "map_plotly.html") ++map_renders_;
        });
        app_->resize(1300, 900);
        app_->show();
        exposed_ = QTest::qWaitForWindowExposed(app_.get());
    }
    ~InteractionTest() override {
        QFile log(data_.temp().debug_log());
        log.open(QIODevice::ReadOnly);
        EXPECT_FALSE(log.readAll().contains(" failed:"));
    }

    QWebEngineView* map() { return app_->map().view(); }
    QWebEngineView* radar() { return app_->radar().view(); }
    bool map_ready() {
        return testing::wait_for_chart(map()) &&
               testing::wait_for_js(map(), kGraph + "._ev && " + kGraph +
                                               "._ev.listeners('plotly_click').length > 0");
    }
    QString radar_page() {
        QFile page(QDir(app_->page_cache().folder()).filePath("radar.html"));
        page.open(QIODevice::ReadOnly);
        return QString::fromUtf8(page.readAll());
    }
    // Processes events until the condition holds or time runs out.
    template <class Condition>
    ::testing::AssertionResult settle_until(Condition condition, int timeout_ms = 10000) {
        return testing::wait_until(condition, timeout_ms, "the window to change");
    }

    testing::FixtureFolder data_;
    std::unique_ptr<MainWindow> app_;
    bool exposed_ = false;
    int radar_renders_ = 0, map_renders_ = 0;
};

TEST_F(InteractionTest, RealClickSelectsTheTractAndTheOverlayDrawsItsTwinsAndLinks) {
    ASSERT_TRUE(exposed_);
    ASSERT_TRUE(map_ready());
    const QPoint point = testing::centre_of(map(), point_at(32.5, -86.6, 0));
    ASSERT_GE(point.x(), 0);
    testing::mouse_click(map(), point);
    ASSERT_TRUE(settle_until([&] { return !app_->controller().selection().fips().empty(); }));
    EXPECT_EQ(app_->controller().selection().fips(), std::vector<std::string>{"01001000100"});
    EXPECT_EQ(app_->detail().title()->text().toStdString(),
              "Hazard and Mitigations Table \u2014 Autauga, Alabama (Tract 01001000100)");
    EXPECT_EQ(app_->detail().tabs()->count(), 3);
    EXPECT_TRUE(radar_page().contains("\"Selected: Autauga, Alabama\""));

    // The overlay on the live page: the tract in colour 0, five twins (Guam left out) and one
    // link per twin in trace 3, each pair broken by null.
    ASSERT_TRUE(testing::wait_for_js(map(), kGraph + ".data[1].lat.length === 1"));
    EXPECT_EQ(testing::js_json(map(), "[" + kGraph + ".data[1].lat, " + kGraph + ".data[1].lon, " +
                                          kGraph + ".data[1].marker.color]")
                  .toStdString(),
              "[[32.5],[-86.6],[\"#636EFA\"]]");
    EXPECT_EQ(testing::js_json(map(), kGraph + ".data[2].customdata").toStdString(),
              "[\"01003000100\",\"01005000100\",\"01007000100\",\"01009000100\",\"01011000100\"]");
    EXPECT_EQ(testing::js_json(map(), kGraph + ".data[2].text[0]").toStdString(),
              "\"Risk Twin<br>Tract: 01003000100\"");
    EXPECT_EQ(testing::js_json(map(), kGraph + ".data[3].lat.slice(0, 6)").toStdString(),
              "[32.5,30.7,null,32.5,41.9,null]");
    EXPECT_EQ(testing::js_json(map(), kGraph + ".data[3].lat.length").toStdString(), "15");
    EXPECT_EQ(testing::js_json(map(), kGraph + ".data[4].lat.length").toStdString(), "0");

    // A real click on a twin square selects the twin in the next colour.
    const QPoint twin = testing::centre_of(map(), point_at(30.7, -97.7, 2));
    ASSERT_GE(twin.x(), 0);
    testing::mouse_click(map(), twin);
    // On a busy machine a click right after the redraw can go unanswered by plotly.js; a user
    // clicks again, and so does the test, once, from outside the point.
    if (!settle_until([&] { return app_->controller().selection().fips().size() == 2; })) {
        testing::mouse_move(map(), QPoint(5, 5));
        testing::mouse_click(map(), twin);
    }
    ASSERT_TRUE(settle_until([&] { return app_->controller().selection().fips().size() == 2; }));
    EXPECT_EQ(app_->controller().selection().fips()[1], "01003000100");
    EXPECT_EQ(app_->controller().selection().color_map().at("01003000100"), 1);
    ASSERT_TRUE(testing::wait_for_js(map(), kGraph + ".data[1].lat.length === 2"));
    EXPECT_EQ(testing::js_json(map(), kGraph + ".data[1].marker.color").toStdString(),
              "[\"#636EFA\",\"#EF553B\"]");
}

TEST_F(InteractionTest, HoverReachesTheRadarOnlyAfterTheUsersPointerEnteredTheMap) {
    ASSERT_TRUE(exposed_);
    ASSERT_TRUE(map_ready());
    const int before = radar_renders_;
    testing::run_js(map(),
                    kGraph + ".emit('plotly_hover', {points: [{customdata: '01001000100'}]})");
    QTest::qWait(500);
    EXPECT_EQ(radar_renders_, before);

    const QPoint point = testing::centre_of(map(), point_at(45.0, -112.1, 0));
    ASSERT_GE(point.x(), 0);
    testing::mouse_move(map(), QPoint(5, 5));
    testing::mouse_move(map(), point);
    ASSERT_TRUE(settle_until([&] { return radar_page().contains("\"Hover: Bibb, Alabama\""); }));
    EXPECT_TRUE(app_->controller().selection().fips().empty());

    // Leaving the point for empty map draws the radar without the hover trace. Plotly.js looks
    // at the pointer at most every few tens of milliseconds, so the pointer moves a few times.
    for (int step = 1; step <= 5; ++step) {
        testing::mouse_move(map(), point + QPoint(0, 12 * step));
        QTest::qWait(100);
    }
    ASSERT_TRUE(settle_until([&] { return !radar_page().contains("\"Hover: "); }));
}

TEST_F(InteractionTest, ClearSelectedTractsButtonEmptiesTheSelection) {
    ASSERT_TRUE(exposed_);
    ASSERT_TRUE(map_ready());
    app_->controller().on_click_fips("01001000100");
    app_->controller().on_click_fips("01003000100");
    // The page of both selected tracts, with its buttons.
    ASSERT_TRUE(testing::wait_for_chart(radar()));
    ASSERT_TRUE(testing::wait_for_js(radar(), "document.getElementById('radar-clear-btn') && " +
                                                  kGraph + ".data.length === 2"));
    const int maps_before = map_renders_;
    testing::mouse_click(radar(), testing::centre_of(radar(), "document.getElementById("
                                                              "'radar-clear-btn')"));
    ASSERT_TRUE(settle_until([&] { return app_->controller().selection().fips().empty(); }));
    EXPECT_TRUE(app_->controller().selection().color_map().empty());
    EXPECT_TRUE(app_->controller().selection().twins_by_parent().empty());
    EXPECT_EQ(map_renders_, maps_before + 1);
    ASSERT_EQ(app_->detail().tabs()->count(), 2);
    EXPECT_TRUE(static_cast<QTextEdit*>(app_->detail().tabs()->widget(0))
                    ->toPlainText()
                    .contains("Community hazard profiles"));
    // The title names no tract any more.
    EXPECT_EQ(app_->detail().title()->text(), "Hazard and Mitigations Table");
}

TEST_F(InteractionTest, AnythingAPageSendsLeavesTheWindowWorking) {
    const std::vector<QString> texts = {
        QString(200000, QChar('9')),
        "</script><script>alert(1)</script>",
        "<img src=x onerror=alert(1)>",
        "",
        "01001000100 ",
        QString::fromUtf8("\xE2\x80\xA8\xF0\x9F\x98\x80"),
    };
    for (const QString& text : texts) {
        app_->bridge().hoverFips(text);
        app_->bridge().clickFips(text);
        app_->bridge().unhoverFips();
    }
    // Each unknown code is selected without a row, as a click on it would: nothing to show.
    EXPECT_EQ(app_->controller().selection().fips().size(), texts.size());
    EXPECT_EQ(app_->detail().title()->text(), "Hazard and Mitigations Table");
    EXPECT_EQ(app_->detail().tabs()->count(), 2);
    EXPECT_FALSE(radar_page().contains("alert(1)"));
    app_->bridge().clickFips("01001000100");
    EXPECT_EQ(app_->detail().tabs()->count(), 3);
    app_->bridge().clearSelections();
    EXPECT_TRUE(app_->controller().selection().fips().empty());
}

// The page files sit in a folder under the shared temporary folder. Another local user who swaps
// a page file between the program's write and the view's load (by swapping the folder above it)
// must not get their page, with its script, into the view: the views show exactly the bytes the
// program made.
TEST_F(InteractionTest, ViewsShowThePagesTheProgramMadeWhateverHappensToTheFiles) {
    ASSERT_TRUE(exposed_);
    ASSERT_TRUE(map_ready());
    const QByteArray planted =
        "<html><body><div class=\"plotly-graph-div\"></div>"
        "<script>window.__swapped = 1; document.title = 'swapped';</script></body></html>";
    const auto connection =
        QObject::connect(&app_->page_cache(), &PageCache::pageShown, [&](const QString& file) {
            QFile page(QDir(app_->page_cache().folder()).filePath(file));
            ASSERT_TRUE(page.open(QIODevice::WriteOnly | QIODevice::Truncate));
            page.write(planted);
        });
    app_->filters().tribal()->setChecked(true); // a refresh: both pages anew
    QObject::disconnect(connection);
    // The refresh's map: the tribal tracts, none of the fixture's.
    ASSERT_TRUE(testing::wait_for_js(map(), kGraph + " && " + kGraph + ".data && " + kGraph +
                                                ".data[0].lat.length === 0"));
    for (QWebEngineView* view : {map(), radar()}) {
        ASSERT_TRUE(testing::wait_for_chart(view));
        EXPECT_EQ(testing::run_js(view, "typeof window.__swapped").toString(), "undefined");
        EXPECT_NE(testing::run_js(view, "document.title").toString(), "swapped");
    }
}

// A full file system over a folder, as the calling thread alone sees it: the thread leaves the
// shared mount namespace (namespaces and the file-system attributes belong to each thread) and
// mounts a 64 KB tmpfs over the folder there. The page writer, which runs on this thread, then
// fails as on a full disk, while the web engine's other threads and processes write as before
// (a process-wide file-size limit would also break the engine's own files and shared memory).
class FullFolderOnThisThread {
  public:
    explicit FullFolderOnThisThread(const QString& folder) : folder_(QFile::encodeName(folder)) {
        own_namespace_ = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
        own_cwd_ = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (own_namespace_ < 0 || own_cwd_ < 0) {
            problem_ = std::string("cannot keep this thread's place: ") + std::strerror(errno);
            return;
        }
        if (::unshare(CLONE_NEWNS) != 0) {
            permitted_ = errno != EPERM;
            problem_ = std::string("no private mount namespace: ") + std::strerror(errno);
            return;
        }
        left_ = true;
        // Private first, so that the mount never reaches the namespace the thread left.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("velmora-full", folder_.constData(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                    "size=64k,mode=0700") != 0) {
            problem_ = std::string("cannot mount a small tmpfs: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~FullFolderOnThisThread() {
        if (mounted_) ::umount2(folder_.constData(), MNT_DETACH);
        if (left_ && (::setns(own_namespace_, CLONE_NEWNS) != 0 || ::fchdir(own_cwd_) != 0))
            ADD_FAILURE() << "the test thread cannot go back to its mount namespace";
        for (int fd : {own_namespace_, own_cwd_})
            if (fd >= 0) ::close(fd);
    }
    FullFolderOnThisThread(const FullFolderOnThisThread&) = delete;
    FullFolderOnThisThread& operator=(const FullFolderOnThisThread&) = delete;

    // Empty when the folder is full for this thread.
    const std::string& problem() const { return problem_; }
    // False when the system does not let this process make a mount namespace (not root).
    bool permitted() const { return permitted_; }

  private:
    QByteArray folder_;
    int own_namespace_ = -1, own_cwd_ = -1;
    bool left_ = false, mounted_ = false, permitted_ = true;
    std::string problem_;
};

// A page cache folder that takes no more leaves the page files behind, not the window: the map
// shows the new result, and the user is told once.
TEST_F(InteractionTest, PagesThatCannotBeWrittenAreShownAndToldOnce) {
    ASSERT_TRUE(exposed_);
    ASSERT_TRUE(map_ready());
    int told = 0;
    QString text;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ++told;
            text = box->text();
            box->accept();
        }
    });
    answer.start(50);

    const FullFolderOnThisThread full(app_->page_cache().folder());
    if (!full.permitted()) GTEST_SKIP() << full.problem();
    ASSERT_EQ(full.problem(), "");
    app_->filters().state()->setCurrentText("Alabama");
    ASSERT_TRUE(
        testing::wait_for_js(map(), kGraph + " && " + kGraph + ".data[0].lat.length === 7"));
    app_->filters().tribal()->setChecked(true);
    ASSERT_TRUE(
        testing::wait_for_js(map(), kGraph + " && " + kGraph + ".data[0].lat.length === 0"));
    ASSERT_TRUE(testing::wait_until([&] { return told > 0; }, 10000, "the message"));

    EXPECT_EQ(app_->filters().count_label()->text(), "Number of Communities in Dataset: 0");
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(text.contains(app_->page_cache().folder())) << text.toStdString();
    EXPECT_TRUE(text.contains("No space left on device")) << text.toStdString();
    // The log on the full folder took the failures (these were meant, and go with the folder).
    QFile log(data_.temp().debug_log());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll().count("page write failed: Cannot write page "), 4);
}

// ---------------------------------------------------------------------------------------------
// Live pages: the radar follows a sweep without going blank, a click draws the overlay over the
// kept points, and a resize redraws the map once.

// Twenty tracts on a grid over the middle of the country, each with a score so that its radar
// shape differs.
std::vector<FixtureTract> grid_tracts() {
    std::vector<FixtureTract> tracts;
    for (int i = 0; i < 20; ++i) {
        char fips[16], county[32];
        std::snprintf(fips, sizeof fips, "010%02d0001%02d", 2 * i + 1, i);
        std::snprintf(county, sizeof county, "County %d", i);
        FixtureTract t = alabama_tract(fips, county, 33.0 + 3.0 * (i / 5), -112.0 + 7.0 * (i % 5));
        t.scores = {{"Tornado", 5.0 * i}};
        tracts.push_back(t);
    }
    return tracts;
}

// Counts the frames the page paints from now on, and those whose chart is not a drawn radar with
// its twenty axes. The counts live in the page: a reload loses them.
const QString kCountRadarFrames =
    "window.radarFrames = {painted: 0, blank: 0}; (function count() {"
    " var el = document.querySelector('.plotly-graph-div');"
    " var drawn = el && el.querySelectorAll('.scatterlayer .trace').length > 0 && " +
    testing::kRadarAxes +
    " === 20; window.radarFrames.painted++; if (!drawn) window.radarFrames.blank++;"
    " requestAnimationFrame(count); })(); 1";

// Notes, per painted frame, how long the map shows no tract points; the longest such stretch is
// window.mapFrames.longestHidden (ms).
const QString kTimeHiddenPoints =
    "window.mapFrames = {painted: 0, longestHidden: 0}; (function watch() {"
    " var frames = window.mapFrames, now = performance.now();"
    " var points = Array.from(document.querySelectorAll('.scatterlayer g.trace.scattergeo'))"
    ".filter(function(g) { return g.__data__[0].trace.index === 0; })[0];"
    " var shown = points && points.querySelector('path.point');"
    " frames.painted++; if (shown) frames.hiddenSince = undefined;"
    " else if (frames.hiddenSince === undefined) frames.hiddenSince = now;"
    " else frames.longestHidden = Math.max(frames.longestHidden, now - frames.hiddenSince);"
    " requestAnimationFrame(watch); })(); 1";

class LivePagesTest : public InteractionTest {
  protected:
    LivePagesTest() : InteractionTest(grid_tracts()) {}
};

TEST_F(LivePagesTest, SweepOfTwentyHoversKeepsTheRadarDrawnAndEndsOnTheLastThenTheBaseline) {
    ASSERT_TRUE(exposed_);
    ASSERT_TRUE(map_ready());
    ASSERT_TRUE(testing::wait_for_js(radar(), kGraph + " && " + testing::kRadarAxes + " === 20"));
    testing::run_js(radar(), kCountRadarFrames);

    testing::mouse_move(map(), QPoint(5, 5));
    for (int i = 0; i < 20; ++i) {
        const FixtureTract t = grid_tracts()[std::size_t((i * 7) % 20)];
        const QPoint point = testing::centre_of(map(), point_at(t.lat, t.lon, 0));
        ASSERT_GE(point.x(), 0) << t.fips;
        testing::mouse_move(map(), point);
        QTest::qWait(40);
    }
    const std::string last = "Hover: County " + std::to_string((19 * 7) % 20) + ", Alabama";
    ASSERT_TRUE(testing::wait_for_js(radar(), kGraph + ".data[" + kGraph +
                                                  ".data.length - 1].name === '" +
                                                  QString::fromStdString(last) + "'"));
    EXPECT_TRUE(radar_page().contains(QString::fromStdString("\"" + last + "\"")));
    EXPECT_GT(radar_renders_, 1);

    // Off the points: the baseline.
    for (int step = 1; step <= 5; ++step) {
        testing::mouse_move(map(), QPoint(5, 5 + 10 * step));
        QTest::qWait(100);
    }
    ASSERT_TRUE(testing::wait_for_js(radar(), kGraph + ".data.length === 1 && " + kGraph +
                                                  ".data[0].name === 'Baseline'"));
    const QString frames = testing::js_json(radar(), "window.radarFrames");
    EXPECT_TRUE(frames.contains("\"blank\":0")) << frames.toStdString();
    EXPECT_FALSE(frames.contains("\"painted\":0")) << frames.toStdString();
}

TEST_F(LivePagesTest, ClickDrawsTheOverlayAFreshLoadDrawsWithoutHidingThePoints) {
    ASSERT_TRUE(exposed_);
    ASSERT_TRUE(map_ready());
    testing::run_js(map(), kTimeHiddenPoints);
    testing::run_js(map(), testing::kMarkTractPoints);
    const FixtureTract t = grid_tracts()[12];
    const QPoint point = testing::centre_of(map(), point_at(t.lat, t.lon, 0));
    ASSERT_GE(point.x(), 0);
    testing::mouse_move(map(), QPoint(5, 5));
    testing::mouse_click(map(), point);
    ASSERT_TRUE(settle_until([&] { return !app_->controller().selection().fips().empty(); }));
    ASSERT_TRUE(testing::wait_for_js(map(), kGraph + ".data[1].lat.length === 1"));
    QTest::qWait(500);
    EXPECT_EQ(testing::js_json(map(), testing::kTractPointsKept).toStdString(), "[20,20]");
    const QString frames = testing::js_json(map(), "window.mapFrames");
    EXPECT_TRUE(frames.contains("\"longestHidden\":0")) << frames.toStdString();

    // A fresh load of the written page, of the same size, drawn with the live overlay.
    testing::PageHarness fresh;
    fresh.view().resize(map()->size());
    QFile written(QDir(app_->page_cache().folder()).filePath("map_plotly.html"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    ASSERT_TRUE(fresh.load(written.readAll().toStdString()));
    ASSERT_TRUE(fresh.wait_for(kGraph + " && " + kGraph + "._fullLayout"));
    fresh.js("Plotly.newPlot(" + kGraph + ", " + testing::js_json(map(), kGraph + ".data") + ", " +
             kGraph + ".layout, " + kGraph + "._context); 1");
    const QString live_drawing = testing::js_json(map(), testing::kMapDrawing);
    const QString fresh_drawing = fresh.json(testing::kMapDrawing);
    EXPECT_EQ(fresh
                  .js("(" + testing::kDrawingDifference + ")(" + live_drawing + ", " +
                      fresh_drawing + ")")
                  .toString()
                  .toStdString(),
              "");
}

TEST_F(LivePagesTest, ResizeInFourStepsRedrawsTheMapOnceAndItAnswersAfterwards) {
    ASSERT_TRUE(exposed_);
    ASSERT_TRUE(map_ready());
    testing::run_js(map(), testing::kNoteResizes);
    testing::run_js(map(), "window.redraws = 0; " + kGraph +
                               ".on('plotly_afterplot', function() { window.redraws++; }); 1");
    for (int step = 1; step <= 4; ++step) {
        app_->resize(1300 - 60 * step, 900 - 40 * step);
        QTest::qWait(150);
    }
    const int width = map()->width();
    ASSERT_TRUE(
        testing::wait_for_js(map(), kGraph + "._fullLayout.width === " + QString::number(width)));
    QTest::qWait(1000);
    // One redraw for the steps, 300 ms after the last; more only where the page saw them pause.
    const testing::RedrawsOwed owed = testing::redraws_owed(map(), 300);
    const int redraws = testing::run_js(map(), "window.redraws").toInt();
    EXPECT_GE(redraws, owed.least) << owed.resizes.toStdString();
    EXPECT_LE(redraws, owed.most) << owed.resizes.toStdString();

    const FixtureTract t = grid_tracts()[3];
    const QPoint point = testing::centre_of(map(), point_at(t.lat, t.lon, 0));
    testing::mouse_move(map(), QPoint(5, 5));
    testing::mouse_click(map(), point);
    ASSERT_TRUE(settle_until([&] { return !app_->controller().selection().fips().empty(); }));
    EXPECT_EQ(app_->controller().selection().fips(), std::vector<std::string>{t.fips});
}

// The menu's zoom to the filtered communities moves the drawn points to the padded extent of the
// tracts in place: the page is not loaded again and no point is made anew.
TEST_F(LivePagesTest, ZoomToTheFilteredCommunitiesMovesTheKeptPoints) {
    ASSERT_TRUE(exposed_);
    ASSERT_TRUE(map_ready());
    testing::run_js(map(), testing::kMarkTractPoints);
    const int maps_before = map_renders_;
    app_->controller().on_zoom_to_filtered();
    // Latitudes 33 to 42 and longitudes -112 to -84, each padded by a tenth of its span.
    ASSERT_TRUE(testing::wait_for_js(
        map(), "(function() { var g = " + kGraph +
                   "._fullLayout.geo; function near(a, b) { return Math.abs(a - b) < 1e-9; }"
                   " return near(g.lataxis.range[0], 32.1) && near(g.lataxis.range[1], 42.9) &&"
                   " near(g.lonaxis.range[0], -114.8) && near(g.lonaxis.range[1], -81.2); })()"));
    QTest::qWait(300);
    EXPECT_EQ(testing::js_json(map(), testing::kTractPointsKept).toStdString(), "[20,20]");
    EXPECT_EQ(map_renders_, maps_before);
    EXPECT_EQ(testing::difference_from_fresh_drawing(map()).toStdString(), "");
}

// A tract chosen in its selector is shown selected on the new map, with its circle, and the map
// goes to it: both the overlay and the zoom reach the page that the choice loads.
TEST_F(LivePagesTest, ATractChosenInItsListIsMarkedAndTheMapGoesThere) {
    ASSERT_TRUE(exposed_);
    ASSERT_TRUE(map_ready());
    const FixtureTract t = grid_tracts()[7];
    app_->filters().tract()->setCurrentText(QString::fromStdString(t.fips));
    ASSERT_EQ(app_->controller().selection().fips(), std::vector<std::string>{t.fips});
    ASSERT_TRUE(testing::wait_for_js(
        map(),
        "(function() { var el = " + kGraph +
            "; if (!el || !el._fullLayout ||"
            " !el._fullLayout.geo || !el.data[1] || el.data[1].lat.length !== 1) return false;"
            " var g = el._fullLayout.geo; function near(a, b) { return Math.abs(a - b) < 1e-9; }"
            " return near(g.lataxis.range[0], " +
            QString::number(t.lat - 0.25) + ") && near(g.lataxis.range[1], " +
            QString::number(t.lat + 0.25) + ") && near(g.lonaxis.range[0], " +
            QString::number(t.lon - 0.25) + ") && near(g.lonaxis.range[1], " +
            QString::number(t.lon + 0.25) + "); })()"))
        << "the overlay of the chosen tract and the map zoomed to it";
    EXPECT_EQ(testing::js_json(map(), "[" + kGraph + ".data[1].lat, " + kGraph + ".data[1].lon]")
                  .toStdString(),
              "[[" + QString::number(t.lat).toStdString() + "],[" +
                  QString::number(t.lon).toStdString() + "]]");
}

// A data file whose texts hold markup and script: the views show them as text and neither page
// runs any of it.
TEST(HostileDataInEngine, MarkupInTheDataStaysText) {
    const std::string county = "</script><script>window.__pwned=1</script>";
    const std::string state = "<img src=x onerror=\"window.__pwned=2\">";
    FixtureTract hostile = alabama_tract("01001000100", county.c_str(), 32.5, -86.6);
    hostile.state = "Alabama";
    hostile.abbrev = state;
    hostile.zips = {"<b>36003</b>", "\u2028'\\"};
    hostile.scores = {{"Hail", 95}};
    FixtureTract twin = alabama_tract("01003000100", "Baldwin\u2029<i>x</i>", 30.7, -97.7);
    hostile.twins = {"01003000100"};
    testing::FixtureFolder data(
        {hostile, twin}, R"({"Hail": {"mitigations": ["<b>Seal</b>: <script>x()</script>"]}})");
    MainWindow app(data.path());
    app.resize(1300, 900);
    app.show();
    ASSERT_TRUE(testing::wait_for_chart(app.map().view()));
    EXPECT_EQ(testing::run_js(app.map().view(), "String(window.__pwned)").toString(), "undefined");
    // The hover text of the point holds the county escaped for plotly's markup, which draws it
    // as written.
    EXPECT_EQ(
        testing::run_js(app.map().view(), kGraph + ".data[0].text[0]").toString().toStdString(),
        chart_text(county) + ", Alabama<br>Tract: 01001000100<br>Composite Risk: no data");

    app.controller().on_click_fips("01001000100");
    EXPECT_EQ(app.detail().title()->textFormat(), Qt::PlainText);
    EXPECT_EQ(app.detail().title()->text().toStdString(),
              "Hazard and Mitigations Table \u2014 " + county + ", Alabama (Tract 01001000100)");
    const QString community =
        static_cast<QTextEdit*>(app.detail().tabs()->widget(0))->toPlainText();
    EXPECT_TRUE(community.contains(QString::fromStdString("County: " + county)));
    EXPECT_TRUE(community.contains("ZIP(s): 36003\n")); // digits only, markup gone
    EXPECT_TRUE(community.contains(QString::fromStdString("01003000100, Baldwin")));
    auto* table = qobject_cast<QTableWidget*>(app.detail().tabs()->widget(1));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->item(0, 1)->text(), "<b>Seal</b>");
    EXPECT_EQ(table->item(0, 2)->text(), "<script>x()</script>");

    ASSERT_TRUE(testing::wait_for_js(
        app.radar().view(), kGraph + " && " + kGraph + ".data[0].name.indexOf('Selected') === 0"));
    EXPECT_EQ(testing::run_js(app.radar().view(), "String(window.__pwned)").toString(),
              "undefined");
    // The county is longer than the legend shows: the hover's name has it whole.
    EXPECT_EQ(
        testing::run_js(app.radar().view(), kGraph + ".data[0].meta").toString().toStdString(),
        "Selected: " + chart_text(county) + ", Alabama");
    const std::string shown_county = county.substr(0, kLegendPlaceCharacters - 1) + "\u2026";
    EXPECT_EQ(
        testing::run_js(app.radar().view(), kGraph + ".data[0].name").toString().toStdString(),
        "Selected: " + chart_text(shown_county) + ", Alabama");
    ASSERT_TRUE(testing::wait_for_js(app.radar().view(), kGraph + ".querySelector('.legendtext')"));
    EXPECT_EQ(
        testing::run_js(app.radar().view(), kGraph + ".querySelector('.legendtext').textContent")
            .toString()
            .toStdString(),
        "Selected: " + shown_county + ", Alabama");
    // The live map page took the overlay without running anything either.
    ASSERT_TRUE(testing::wait_for_js(app.map().view(), kGraph + ".data[1].lat.length === 1"));
    EXPECT_EQ(testing::run_js(app.map().view(), "String(window.__pwned)").toString(), "undefined");
}

} // namespace
} // namespace velmora
