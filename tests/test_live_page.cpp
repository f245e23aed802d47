// A view's live page in the real web engine: the first page and any other page load fresh, a
// newer page of the same name is drawn in place by its script, a page that does not take the
// script is loaded fresh, and while a script or a load runs the newest page request waits with
// the scripts asked for after it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <QSignalSpy>
#include <QUrl>

#include "tests/web_page_harness.h"
#include "web/live_page.h"

namespace velmora {
namespace {

using testing::PageHarness;

// A page that shows `text` and keeps the list of update scripts that ran on it.
std::string page_showing(const std::string& text) {
    return "<!DOCTYPE html><html><body><p id=\"shown\">" + text +
           "</p><script>window.ran = [];</script></body></html>";
}

// An update script that shows `text`, notes `id` and answers `answer` (a script expression).
QString update(const QString& text, int id, const QString& answer = "'drawn'") {
    return QString("(function() { window.ran.push(%1); document.getElementById('shown')"
                   ".textContent = '%2'; return %3; })()")
        .arg(id)
        .arg(text)
        .arg(answer);
}

class LivePageTest : public ::testing::Test {
  protected:
    LivePageTest()
        : live_(&harness_.view(),
                [this](QWebEngineView& view, const QString& file_name) {
                    loaded_ << file_name;
                    view.setUrl(QUrl::fromLocalFile(harness_.path_of(file_name)));
                }),
          drawn_(&live_, &LivePage::drawn) {}

    // Writes the page file, as the application does before it shows a page.
    void write(const QString& name, const std::string& text) {
        ASSERT_FALSE(harness_.write(page_showing(text), name).isEmpty());
    }
    // Waits for the next drawn signal not yet looked at; whether it came and was in place.
    ::testing::AssertionResult next_drawn(bool* in_place = nullptr) {
        ::testing::AssertionResult came = testing::wait_until(
            [&] { return drawn_.count() > seen_; }, 30000, "the next drawn signal");
        if (!came) return came;
        if (in_place) *in_place = drawn_.at(seen_).at(1).toBool();
        ++seen_;
        return came;
    }
    // A live page "a.html" showing "1", loaded fresh.
    void live_page() {
        write("a.html", "1");
        live_.show("a.html", update("1", 1));
        bool in_place = true;
        ASSERT_TRUE(next_drawn(&in_place));
        ASSERT_FALSE(in_place);
        ASSERT_EQ(live_.live_file(), "a.html");
        harness_.js("window.marker = 'still here'");
    }
    QString shown() {
        return harness_.js("document.getElementById('shown').textContent").toString();
    }
    QString ran() { return harness_.json("window.ran"); }
    QString marker() { return harness_.js("String(window.marker)").toString(); }

    PageHarness harness_;
    QStringList loaded_;
    LivePage live_;
    QSignalSpy drawn_;
    int seen_ = 0;
};

TEST_F(LivePageTest, FirstPageLoadsFreshThenUpdatesDrawInPlace) {
    live_page();
    EXPECT_EQ(loaded_, QStringList({"a.html"}));
    EXPECT_EQ(ran(), "[]"); // the first page's script never ran: the load showed it

    write("a.html", "2");
    live_.show("a.html", update("2", 2));
    bool in_place = false;
    ASSERT_TRUE(next_drawn(&in_place));
    EXPECT_TRUE(in_place);
    EXPECT_EQ(loaded_, QStringList({"a.html"}));
    EXPECT_EQ(shown(), "2");
    EXPECT_EQ(marker(), "still here");

    // Another page, or no script, loads fresh.
    write("b.html", "3");
    live_.show("b.html", update("3", 3));
    ASSERT_TRUE(next_drawn(&in_place));
    EXPECT_FALSE(in_place);
    write("b.html", "4");
    live_.show("b.html", QString());
    ASSERT_TRUE(next_drawn(&in_place));
    EXPECT_FALSE(in_place);
    EXPECT_EQ(loaded_, QStringList({"a.html", "b.html", "b.html"}));
    EXPECT_EQ(shown(), "4");
    EXPECT_EQ(ran(), "[]");
}

TEST_F(LivePageTest, APageThatDoesNotTakeTheScriptIsLoadedFresh) {
    const struct {
        const char* name;
        QString script;
    } cases[] = {
        {"not ready", update("x", 9, "'not ready'")},
        {"throws", "(function() { throw new Error('no chart'); })()"},
        {"answers nothing", "window.ran.push(9)"},
        {"syntax error", "(function() {"},
    };
    live_page();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        harness_.js("window.marker = 'still here'");
        const int loads = loaded_.size();
        write("a.html", c.name);
        live_.show("a.html", c.script);
        bool in_place = true;
        ASSERT_TRUE(next_drawn(&in_place));
        EXPECT_FALSE(in_place);
        EXPECT_EQ(loaded_.size(), loads + 1);
        EXPECT_EQ(shown(), c.name); // the file as written
        EXPECT_EQ(marker(), "undefined");
        EXPECT_EQ(live_.live_file(), "a.html");
    }
}

TEST_F(LivePageTest, WhileAnUpdateRunsTheNewestPageAndTheScriptsAfterItWait) {
    live_page();
    // The first update keeps the page busy for a while; three more arrive meanwhile.
    live_.show("a.html", "(function() { var until = Date.now() + 400; while (Date.now() < until) "
                         "{} window.ran.push(1); return 'drawn'; })()");
    for (int id = 2; id <= 4; ++id)
        live_.show("a.html", update(QString::number(id), id));
    live_.run("(function() { window.ran.push(5); return 'drawn'; })()");
    ASSERT_TRUE(harness_.wait_for("window.ran.length === 3", 10000));
    harness_.settle();
    EXPECT_EQ(ran(), "[1,4,5]");
    EXPECT_EQ(shown(), "4");
    EXPECT_EQ(loaded_, QStringList({"a.html"}));
    EXPECT_EQ(marker(), "still here");
}

// The overlay and the zoom asked for one after the other while a page loads both run on it, in
// their order.
TEST_F(LivePageTest, ScriptsAskedForDuringALoadAllRunInTheirOrder) {
    write("a.html", "1");
    live_.show("a.html", QString());
    live_.run("window.ran.push('overlay'); 'drawn'");
    live_.run("window.ran.push('zoom'); 'drawn'");
    ASSERT_TRUE(harness_.wait_for("window.ran && window.ran.length === 2"));
    harness_.settle();
    EXPECT_EQ(ran(), "[\"overlay\",\"zoom\"]");
    EXPECT_EQ(loaded_, QStringList({"a.html"}));
}

TEST_F(LivePageTest, RequestsDuringALoadWaitForItAndTheNewestRuns) {
    write("a.html", "1");
    live_.show("a.html", QString());
    live_.run("window.ran.push('overlay'); 'drawn'");
    live_.show("a.html", update("2", 2));
    live_.show("a.html", update("3", 3));
    bool in_place = true;
    ASSERT_TRUE(next_drawn(&in_place));
    EXPECT_FALSE(in_place);
    ASSERT_TRUE(next_drawn(&in_place));
    EXPECT_TRUE(in_place);
    EXPECT_EQ(ran(), "[3]");
    EXPECT_EQ(shown(), "3");
    EXPECT_EQ(loaded_, QStringList({"a.html"}));
}

TEST_F(LivePageTest, ALoadReplacedByANewerOneStillEndsLive) {
    write("a.html", "1");
    live_.show("a.html", QString());
    live_.show("a.html", QString());
    write("a.html", "2");
    live_.show("a.html", QString());
    ASSERT_TRUE(harness_.wait_for("document.getElementById('shown') && "
                                  "document.getElementById('shown').textContent === '2'"));
    harness_.settle();
    EXPECT_EQ(live_.live_file(), "a.html");
    live_.show("a.html", update("3", 3));
    ASSERT_TRUE(harness_.wait_for("window.ran.length === 1"));
    EXPECT_EQ(ran(), "[3]");
    // The newest page waited for the first load to end; the one between them never loaded.
    EXPECT_EQ(loaded_.size(), 2);
}

// The engine may drop a load started while the previous one is still under way and finish the
// older page instead, so a newer page is handed to the view only once the load before it ended.
TEST_F(LivePageTest, ANewerPageLoadsOnceTheLoadUnderWayHasEnded) {
    write("a.html", "old");
    write("b.html", "new");
    live_.show("a.html", QString());
    live_.show("b.html", QString());
    EXPECT_EQ(loaded_, QStringList{"a.html"}) << "a second load while the first is under way";
    bool in_place = true;
    ASSERT_TRUE(next_drawn(&in_place));
    EXPECT_FALSE(in_place);
    EXPECT_EQ(drawn_.at(seen_ - 1).at(0).toString().toStdString(), "b.html");
    EXPECT_EQ(loaded_, (QStringList{"a.html", "b.html"}));
    EXPECT_EQ(shown().toStdString(), "new");
    EXPECT_EQ(live_.live_file().toStdString(), "b.html");
    harness_.settle();
    EXPECT_EQ(drawn_.count(), seen_) << "a drawn signal for the page that was replaced";
}

// A script that keeps the page busy for a while, then answers `answer`.
QString busy(const QString& answer) {
    return "(function() { var until = Date.now() + 400; while (Date.now() < until) {} return " +
           answer + "; })()";
}

// A fresh load replaces the page a script runs on: what that page answers afterwards is not the
// new page's answer, and what waited for the old page is dropped with it.
TEST_F(LivePageTest, AFreshLoadLeavesTheReplacedPageAndWhatWaitedForIt) {
    const struct {
        const char* name;
        QString old_answer;
    } cases[] = {
        {"the old page drew", "'drawn'"},
        {"the old page did not take the script", "'not ready'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        live_page();
        live_.show("a.html", busy(c.old_answer));
        live_.run("(function() { window.ran.push('old overlay'); return 'drawn'; })()");
        write("b.html", "new");
        live_.show("b.html", QString());
        bool in_place = true;
        ASSERT_TRUE(next_drawn(&in_place));
        EXPECT_FALSE(in_place);
        EXPECT_EQ(drawn_.at(seen_ - 1).at(0).toString().toStdString(), "b.html");
        harness_.settle(800);
        EXPECT_EQ(drawn_.count(), seen_) << "a drawn signal from the replaced page";
        EXPECT_EQ(shown().toStdString(), "new");
        EXPECT_EQ(ran().toStdString(), "[]");
        EXPECT_EQ(live_.live_file().toStdString(), "b.html");
        EXPECT_EQ(loaded_.back().toStdString(), "b.html");

        // The new page is live: its own update draws in place.
        write("b.html", "newer");
        live_.show("b.html", update("newer", 7));
        ASSERT_TRUE(next_drawn(&in_place));
        EXPECT_TRUE(in_place);
        EXPECT_EQ(ran().toStdString(), "[7]");
    }
}

TEST_F(LivePageTest, ScriptsWithoutAPageAreDropped) {
    live_.run("window.ran = ['too early']; 'drawn'");
    live_page();
    EXPECT_EQ(ran(), "[]");
    live_.run("(function() { window.ran.push('overlay'); return 'drawn'; })()");
    ASSERT_TRUE(next_drawn());
    EXPECT_EQ(drawn_.at(seen_ - 1).at(0).toString(), QString());
    EXPECT_EQ(ran(), "[\"overlay\"]");
}

TEST(LivePageLifetime, AViewDestroyedWhileAnUpdateRunsEndsQuietly) {
    // The view owns its page, as the application's views do. The page, destroyed with it,
    // answers its running script with nothing; that must not start a load in the view being
    // destroyed.
    QTemporaryDir dir;
    QFile file(dir.filePath("a.html"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(page_showing("1").c_str());
    file.close();
    auto view = std::make_unique<QWebEngineView>();
    view->resize(400, 300);
    view->show();
    auto* live = new LivePage(view.get(), [&](QWebEngineView& target, const QString& name) {
        target.setUrl(QUrl::fromLocalFile(dir.filePath(name)));
    });
    QSignalSpy drawn(live, &LivePage::drawn);
    live->show("a.html", QString());
    ASSERT_TRUE(drawn.wait(30000));
    live->show("a.html", "(function() { var until = Date.now() + 2000; while (Date.now() < until) "
                         "{} return 'drawn'; })()");
    QTest::qWait(100);
    view.reset();
    QTest::qWait(500);
}

} // namespace
} // namespace velmora
