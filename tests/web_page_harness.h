#pragma once

// A web view for page tests: its own profile whose request interceptor blocks and counts every
// request that would leave the machine, the real web channel with a bridge that records the
// page's calls, pages loaded by file URL from a temporary folder, and helpers to run scripts,
// wait for conditions and send real mouse input.
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QObject>
#include <QPoint>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <QWheelEvent>

#include "tests/watchdog.h"

namespace velmora::testing {

// The chart element of a plotly.js page.
inline const QString kGraph = "document.querySelector('.plotly-graph-div')";

// The number of axis labels a radar chart has drawn (20 on a drawn radar page).
inline const QString kRadarAxes =
    "Array.from(document.querySelectorAll('.plotly-graph-div .angularaxistick')).filter("
    "function(t) { return t.textContent; }).length";

// The markers and lines a map page has drawn, as JSON-like values: per scattergeo trace group in
// drawing order, its trace index, each point's position, shape, style and display, and each
// line's path.
inline const QString kMapDrawing = R"((function() {
    var el = document.querySelector('.plotly-graph-div');
    return Array.from(el.querySelectorAll('.scatterlayer g.trace.scattergeo')).map(function(g) {
        return {
            trace: g.__data__[0].trace.index,
            points: Array.from(g.querySelectorAll('path.point')).map(function(p) {
                var t = /translate\(([^,]+),([^)]+)\)/.exec(p.getAttribute('transform') || '');
                return [t ? Number(t[1]) : null, t ? Number(t[2]) : null, p.getAttribute('d'),
                        p.getAttribute('style'), p.getAttribute('display')];
            }),
            lines: Array.from(g.querySelectorAll('path.js-line')).map(function(p) {
                return p.getAttribute('d');
            })
        };
    });
})())";

// A script function: the first difference between two map drawings (positions and path numbers
// within a hundredth of a pixel), or an empty text when they draw the same.
inline const QString kDrawingDifference = R"(function(a, b) {
    function near(x, y) { return x === y || Math.abs(x - y) < 0.01; }
    function numbers(d) { return (d || '').split(/[^-0-9.e]+/).filter(String).map(Number); }
    if (a.length !== b.length) return 'trace groups ' + a.length + ' vs ' + b.length;
    for (var i = 0; i < a.length; i++) {
        var ga = a[i], gb = b[i], where = 'trace ' + ga.trace;
        if (ga.trace !== gb.trace) return 'group ' + i + ' is trace ' + ga.trace + ' vs ' + gb.trace;
        if (ga.points.length !== gb.points.length)
            return where + ': ' + ga.points.length + ' vs ' + gb.points.length + ' points';
        for (var j = 0; j < ga.points.length; j++) {
            var p = ga.points[j], q = gb.points[j];
            if (!near(p[0], q[0]) || !near(p[1], q[1]) || p[2] !== q[2] || p[3] !== q[3] ||
                p[4] !== q[4])
                return where + ' point ' + j + ': ' + JSON.stringify(p) + ' vs ' + JSON.stringify(q);
        }
        if (ga.lines.length !== gb.lines.length) return where + ': line count';
        for (j = 0; j < ga.lines.length; j++) {
            var na = numbers(ga.lines[j]), nb = numbers(gb.lines[j]);
            if (na.length !== nb.length || na.some(function(x, k) { return !near(x, nb[k]); }))
                return where + ' line ' + j + ': ' + ga.lines[j] + ' vs ' + gb.lines[j];
        }
    }
    return '';
})";

// The difference between what the map in the view draws now and what plotly.js draws from
// scratch for the same figure and view (Plotly.newPlot with the page's data, layout and
// config); empty when they are the same. The view then shows the fresh drawing.
inline QString difference_from_fresh_drawing(QWebEngineView* view);

// Marks the tract points (trace 0) drawn now, to tell later whether they were kept.
inline const QString kMarkTractPoints =
    "Array.from(document.querySelectorAll('.scatterlayer g.trace.scattergeo')).filter("
    "function(g) { return g.__data__[0].trace.index === 0; })[0].querySelectorAll('path.point')"
    ".forEach(function(p) { p.markedBefore = true; }), 1";
// How many tract points drawn now were drawn when they were marked, and how many there are.
inline const QString kTractPointsKept =
    "(function() { var g = Array.from(document.querySelectorAll('.scatterlayer "
    "g.trace.scattergeo')).filter(function(g) { return g.__data__[0].trace.index === 0; })[0];"
    " var points = Array.from(g.querySelectorAll('path.point')); return [points.filter("
    "function(p) { return p.markedBefore; }).length, points.length]; })()";

// Stands in for the application's bridge: records each call as "hover:{fips}", "click:{fips}",
// "unhover" or "clear".
class RecordingBridge : public QObject {
    Q_OBJECT
  public:
    QStringList calls;
    QStringList calls_of(const QString& kind) const { return calls.filter(kind); }

  public slots:
    void hoverFips(const QString& fips) { calls << "hover:" + fips; }
    void clickFips(const QString& fips) { calls << "click:" + fips; }
    void unhoverFips() { calls << "unhover"; }
    void clearSelections() { calls << "clear"; }
};

// Lets the page read local files, data URLs and Qt resources; blocks and counts everything else.
class OfflineInterceptor : public QWebEngineUrlRequestInterceptor {
  public:
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QString scheme = info.requestUrl().scheme();
        if (scheme == "file" || scheme == "data" || scheme == "qrc") return;
        info.block(true);
        std::lock_guard<std::mutex> lock(mutex_);
        blocked_ << info.requestUrl().toString();
    }
    QStringList blocked() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return blocked_;
    }

  private:
    mutable std::mutex mutex_;
    QStringList blocked_;
};

// Scripts and input for any web view, the application's own included.

// What a wait or a script reports when it gives up: the time it waited and what for.
inline ::testing::AssertionResult gave_up(int timeout_ms, const QString& what) {
    return ::testing::AssertionFailure()
           << "gave up after " << timeout_ms / 1000.0 << " s waiting for " << what.toStdString();
}

// The start of a script, to name it in a message.
inline QString script_start(const QString& script) {
    return script.size() <= 160 ? script : script.left(160) + "...";
}

// The answer of a script run in the view's page (JSON-like values come back as QVariant; a
// script that throws answers an invalid value), or nothing when no answer came in time. The
// answer may arrive after the wait gave up, or never when the page is replaced, so the callback
// keeps its own state.
inline std::optional<QVariant> answer_of(QWebEngineView* view, const QString& script,
                                         int timeout_ms) {
    struct Answer {
        QEventLoop loop;
        QVariant value;
        bool done = false;
    };
    const WaitingFor step("the answer of the script " + script_start(script).toStdString());
    auto answer = std::make_shared<Answer>();
    view->page()->runJavaScript(script, [answer](const QVariant& value) {
        answer->value = value;
        answer->done = true;
        answer->loop.quit();
    });
    QTimer::singleShot(timeout_ms, &answer->loop, &QEventLoop::quit);
    if (!answer->done) answer->loop.exec();
    if (!answer->done) return std::nullopt;
    return answer->value;
}

// The result of a script run in the view's page; a failure of the test, naming the script, and
// an invalid value when no answer came in time.
inline QVariant run_js(QWebEngineView* view, const QString& script, int timeout_ms = 20000) {
    const std::optional<QVariant> answer = answer_of(view, script, timeout_ms);
    if (answer) return *answer;
    ADD_FAILURE()
        << gave_up(timeout_ms, "the answer of the script " + script_start(script)).message();
    return QVariant();
}

// The expression's value as compact JSON text.
inline QString js_json(QWebEngineView* view, const QString& expression) {
    return run_js(view, "JSON.stringify(" + expression + ")").toString();
}

// Processes events until the condition holds; a failure naming `what` when time runs out.
template <class Condition>
::testing::AssertionResult wait_until(Condition condition, int timeout_ms, const QString& what) {
    const WaitingFor step(what.toStdString());
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() >= timeout_ms) return gave_up(timeout_ms, what);
        QTest::qWait(50);
    }
    return ::testing::AssertionSuccess();
}

// Polls a script until it gives true; a failure naming the condition when time runs out. A
// page that does not answer (busy, or being replaced) counts as not yet true.
inline ::testing::AssertionResult wait_for_js(QWebEngineView* view, const QString& condition,
                                              int timeout_ms = 30000) {
    QElapsedTimer waited;
    waited.start();
    const auto holds = [&] {
        // A page replaced meanwhile never answers: ask again after a while.
        const int left = int(std::clamp<qint64>(timeout_ms - waited.elapsed(), 1, 5000));
        const std::optional<QVariant> answer = answer_of(view, "!!(" + condition + ")", left);
        return answer && answer->toBool();
    };
    return wait_until(holds, timeout_ms, "the page condition " + script_start(condition));
}

// Whether the view's chart has drawn: plotly.js set up the graph element and its layers.
inline ::testing::AssertionResult wait_for_chart(QWebEngineView* view, int timeout_ms = 60000) {
    return wait_for_js(view,
                       "document.querySelector('.plotly-graph-div') && "
                       "document.querySelector('.plotly-graph-div')._fullLayout && "
                       "document.querySelectorAll('.plotly-graph-div .main-svg').length > 0",
                       timeout_ms);
}

// Notes the time of each resize event the page sees, on the page's own clock.
inline const QString kNoteResizes =
    "window.resizes = []; window.addEventListener('resize', function() {"
    " window.resizes.push(performance.now()); }); 1";

// How many redraws a page owes that redraws `settle_ms` after the last of a run of resize events,
// for the events noted by kNoteResizes: a pause of 1.5 times that starts a new run, a pause of
// 0.8 times it may (the page's timer and the next event race), a shorter one does not. Steps a
// little apart make one run; a busy machine may deliver them with longer pauses.
struct RedrawsOwed {
    int least = 1, most = 1;
    QString resizes; // the noted times, for a message
};
inline RedrawsOwed redraws_owed(QWebEngineView* view, double settle_ms) {
    RedrawsOwed owed;
    const QVariantList gaps = run_js(view, "window.resizes.slice(1).map(function(t, i) {"
                                           " return t - window.resizes[i]; })")
                                  .toList();
    for (const QVariant& gap : gaps) {
        owed.least += gap.toDouble() >= 1.5 * settle_ms;
        owed.most += gap.toDouble() >= 0.8 * settle_ms;
    }
    owed.resizes = js_json(view, "window.resizes");
    return owed;
}

// Real input, as the user's pointer gives it: trusted events in the page.
inline QWidget* input_target(QWebEngineView* view) {
    return view->focusProxy() ? view->focusProxy() : view;
}
inline void mouse_move(QWebEngineView* view, QPoint pos) {
    QWidget* target = input_target(view);
    QMouseEvent move(QEvent::MouseMove, pos, target->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QTest::qWait(30);
}
inline void mouse_click(QWebEngineView* view, QPoint pos) {
    mouse_move(view, pos);
    QTest::mousePress(input_target(view), Qt::LeftButton, Qt::NoModifier, pos);
    QTest::qWait(30);
    QTest::mouseRelease(input_target(view), Qt::LeftButton, Qt::NoModifier, pos);
    QTest::qWait(30);
}

// A drag with the left button held, in a few steps.
inline void mouse_drag(QWebEngineView* view, QPoint from, QPoint to) {
    QWidget* target = input_target(view);
    mouse_move(view, from);
    QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 8; ++step) {
        const QPoint at = from + (to - from) * step / 8;
        QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &move);
        QTest::qWait(30);
    }
    QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, to);
    QTest::qWait(30);
}

// A turn of the mouse wheel at a position (120 per notch; positive away from the user).
inline void mouse_wheel(QWebEngineView* view, QPoint pos, int delta) {
    QWidget* target = input_target(view);
    QWheelEvent wheel(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &wheel);
    QTest::qWait(30);
}

// The centre of the first element an expression finds, in view coordinates; (-1, -1) if none.
inline QPoint centre_of(QWebEngineView* view, const QString& element_expression) {
    const QVariantList xy =
        run_js(view, "(function(){var e = " + element_expression +
                         "; if (!e) return [-1, -1]; var r = e.getBoundingClientRect();"
                         " return [r.left + r.width / 2, r.top + r.height / 2];})()")
            .toList();
    if (xy.size() != 2) return {-1, -1};
    return {qRound(xy[0].toDouble()), qRound(xy[1].toDouble())};
}

inline QString difference_from_fresh_drawing(QWebEngineView* view) {
    const QString live = js_json(view, kMapDrawing);
    run_js(view, "(function() { var el = document.querySelector('.plotly-graph-div');"
                 " Plotly.newPlot(el, el.data, el.layout, el._context); return 1; })()");
    const QString fresh = js_json(view, kMapDrawing);
    if (live.isEmpty() || fresh.isEmpty()) return "no drawing";
    return run_js(view, "(" + kDrawingDifference + ")(" + live + ", " + fresh + ")").toString();
}

class PageHarness {
  public:
    PageHarness() : profile_(std::make_unique<QWebEngineProfile>()) {
        const WaitingFor step("the test's web view to be made and shown");
        profile_->setUrlRequestInterceptor(&interceptor);
        page_ = std::make_unique<QWebEnginePage>(profile_.get());
        // A file page may then reach for remote URLs, so any attempt meets the interceptor
        // instead of being refused before it.
        page_->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
        channel_.registerObject("bridge", &bridge);
        page_->setWebChannel(&channel_);
        view_ = std::make_unique<QWebEngineView>();
        view_->setPage(page_.get());
        view_->resize(1000, 700);
        view_->show();
        exposed_ = QTest::qWaitForWindowExposed(view_.get());
    }
    ~PageHarness() {
        const WaitingFor step("the test's web view, page and profile to be destroyed");
        view_.reset();
        page_.reset();
        profile_.reset();
    }

    QWebEngineView& view() { return *view_; }
    // Whether the window system showed the view (mouse input needs it).
    bool exposed() const { return exposed_; }

    // The path of a file in the temporary folder.
    QString path_of(const QString& name) const { return dir_.filePath(name); }

    // Writes a page into the temporary folder; its path, or an empty text when it failed.
    QString write(const std::string& html, const QString& name = "page.html") {
        const QString path = path_of(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return QString();
        file.write(html.data(), qint64(html.size()));
        return path;
    }

    // Writes the page into the temporary folder and loads it; a failure naming the page when
    // the load failed or did not finish in time.
    ::testing::AssertionResult load(const std::string& html, const QString& name = "page.html",
                                    int timeout_ms = 60000) {
        const QString path = write(html, name);
        if (path.isEmpty())
            return ::testing::AssertionFailure() << "cannot write " << name.toStdString();
        std::optional<bool> finished;
        auto connection = QObject::connect(page_.get(), &QWebEnginePage::loadFinished,
                                           [&](bool ok) { finished = ok; });
        view_->load(QUrl::fromLocalFile(path));
        ::testing::AssertionResult done =
            wait_until([&] { return finished.has_value(); }, timeout_ms, "the load of " + name);
        QObject::disconnect(connection);
        if (done && !*finished)
            return ::testing::AssertionFailure()
                   << "the load of " << name.toStdString() << " failed";
        return done;
    }

    // The result of a script run in the page (JSON-like values come back as QVariant).
    QVariant js(const QString& script, int timeout_ms = 20000) {
        return run_js(view_.get(), script, timeout_ms);
    }

    // The script's result as compact JSON text.
    QString json(const QString& expression) { return js_json(view_.get(), expression); }

    // Polls a script until it gives true.
    ::testing::AssertionResult wait_for(const QString& condition, int timeout_ms = 30000) {
        return wait_for_js(view_.get(), condition, timeout_ms);
    }

    // Processes events for a while, so that asynchronous channel calls can arrive.
    void settle(int ms = 300) { QTest::qWait(ms); }

    QWidget* input_target() { return velmora::testing::input_target(view_.get()); }
    void mouse_move(QPoint pos) { velmora::testing::mouse_move(view_.get(), pos); }
    void mouse_click(QPoint pos) { velmora::testing::mouse_click(view_.get(), pos); }

    // Points at `pos` with the real pointer until the script `read` gives a text `wanted`
    // accepts, left in `last`. A redraw of the page (as after a resize) takes a hover label
    // away, so the pointer comes again after each second without the label.
    template <class Wanted>
    ::testing::AssertionResult hover_until(QPoint pos, const QString& read, Wanted wanted,
                                           QString& last, int timeout_ms = 30000) {
        QElapsedTimer since_pointed;
        const auto point = [&] {
            mouse_move(QPoint(5, 5));
            mouse_move(pos);
            since_pointed.start();
        };
        point();
        return wait_until(
            [&] {
                last = js(read).toString();
                if (wanted(last)) return true;
                if (since_pointed.elapsed() > 1000) point();
                return false;
            },
            timeout_ms, "the hover label under the pointer");
    }

    // The centre of the first element an expression finds, in view coordinates.
    QPoint centre_of(const QString& element_expression) {
        return velmora::testing::centre_of(view_.get(), element_expression);
    }

    RecordingBridge bridge;
    OfflineInterceptor interceptor;

  private:
    QTemporaryDir dir_;
    std::unique_ptr<QWebEngineProfile> profile_;
    std::unique_ptr<QWebEnginePage> page_;
    QWebChannel channel_;
    std::unique_ptr<QWebEngineView> view_;
    bool exposed_ = false;
};

} // namespace velmora::testing
