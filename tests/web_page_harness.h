#pragma once

// A web view for page tests: its own profile whose request interceptor blocks and counts every
// request that would leave the machine, the real web channel with a bridge that records the
// page's calls, pages loaded by file URL from a temporary folder, and helpers to run scripts,
// wait for conditions and send real mouse input.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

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

namespace velmora::testing {

// The chart element of a plotly.js page.
inline const QString kGraph = "document.querySelector('.plotly-graph-div')";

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

// The result of a script run in the view's page (JSON-like values come back as QVariant); an
// invalid value when no answer came in time. The answer may arrive after the wait gave up, or
// never when the page is replaced, so the callback keeps its own state.
inline QVariant run_js(QWebEngineView* view, const QString& script, int timeout_ms = 20000) {
    struct Answer {
        QEventLoop loop;
        QVariant value;
        bool done = false;
    };
    auto answer = std::make_shared<Answer>();
    view->page()->runJavaScript(script, [answer](const QVariant& value) {
        answer->value = value;
        answer->done = true;
        answer->loop.quit();
    });
    QTimer::singleShot(timeout_ms, &answer->loop, &QEventLoop::quit);
    if (!answer->done) answer->loop.exec();
    return answer->value;
}

// The expression's value as compact JSON text.
inline QString js_json(QWebEngineView* view, const QString& expression) {
    return run_js(view, "JSON.stringify(" + expression + ")").toString();
}

// Polls a script until it gives true.
inline bool wait_for_js(QWebEngineView* view, const QString& condition, int timeout_ms = 30000) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeout_ms) {
        if (run_js(view, "!!(" + condition + ")").toBool()) return true;
        QTest::qWait(50);
    }
    return false;
}

// Whether the view's chart has drawn: plotly.js set up the graph element and its layers.
inline bool wait_for_chart(QWebEngineView* view, int timeout_ms = 60000) {
    return wait_for_js(view,
                       "document.querySelector('.plotly-graph-div') && "
                       "document.querySelector('.plotly-graph-div')._fullLayout && "
                       "document.querySelectorAll('.plotly-graph-div .main-svg').length > 0",
                       timeout_ms);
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

class PageHarness {
  public:
    PageHarness() : profile_(std::make_unique<QWebEngineProfile>()) {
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
        view_.reset();
        page_.reset();
        profile_.reset();
    }

    QWebEngineView& view() { return *view_; }
    // Whether the window system showed the view (mouse input needs it).
    bool exposed() const { return exposed_; }

    // Writes the page into the temporary folder and loads it; true when the load succeeded.
    bool load(const std::string& html, const QString& name = "page.html") {
        const QString path = dir_.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.write(html.data(), qint64(html.size()));
        file.close();
        QEventLoop loop;
        bool ok = false;
        auto connection = QObject::connect(page_.get(), &QWebEnginePage::loadFinished,
                                           [&](bool finished) { ok = finished, loop.quit(); });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        view_->load(QUrl::fromLocalFile(path));
        loop.exec();
        QObject::disconnect(connection);
        return ok;
    }

    // The result of a script run in the page (JSON-like values come back as QVariant).
    QVariant js(const QString& script, int timeout_ms = 20000) {
        return run_js(view_.get(), script, timeout_ms);
    }

    // The script's result as compact JSON text.
    QString json(const QString& expression) { return js_json(view_.get(), expression); }

    // Polls a script until it gives true.
    bool wait_for(const QString& condition, int timeout_ms = 30000) {
        return wait_for_js(view_.get(), condition, timeout_ms);
    }

    // Processes events for a while, so that asynchronous channel calls can arrive.
    void settle(int ms = 300) { QTest::qWait(ms); }

    QWidget* input_target() { return velmora::testing::input_target(view_.get()); }
    void mouse_move(QPoint pos) { velmora::testing::mouse_move(view_.get(), pos); }
    void mouse_click(QPoint pos) { velmora::testing::mouse_click(view_.get(), pos); }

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
