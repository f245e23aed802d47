#pragma once

// A web view for page tests: its own profile whose request interceptor blocks and counts every
// request that would leave the machine, the real web channel with a bridge that records the
// page's calls, pages loaded by file URL from a temporary folder, and helpers to run scripts,
// wait for conditions and send real mouse input.
#include <atomic>
#include <memory>
#include <mutex>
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
        QEventLoop loop;
        QVariant result;
        bool done = false;
        page_->runJavaScript(script, [&](const QVariant& value) {
            result = value, done = true;
            loop.quit();
        });
        QTimer::singleShot(timeout_ms, &loop, &QEventLoop::quit);
        if (!done) loop.exec();
        return result;
    }

    // The script's result as compact JSON text (the script should return JSON.stringify(...)).
    QString json(const QString& expression) {
        return js("JSON.stringify(" + expression + ")").toString();
    }

    // Polls a script until it gives true.
    bool wait_for(const QString& condition, int timeout_ms = 30000) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < timeout_ms) {
            if (js("!!(" + condition + ")").toBool()) return true;
            QTest::qWait(50);
        }
        return false;
    }

    // Processes events for a while, so that asynchronous channel calls can arrive.
    void settle(int ms = 300) { QTest::qWait(ms); }

    // Real input, as the user's pointer gives it: trusted events in the page.
    QWidget* input_target() { return view_->focusProxy() ? view_->focusProxy() : view_.get(); }
    void mouse_move(QPoint pos) {
        QWidget* target = input_target();
        QMouseEvent move(QEvent::MouseMove, pos, target->mapToGlobal(pos), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &move);
        QTest::qWait(30);
    }
    void mouse_click(QPoint pos) {
        mouse_move(pos);
        QTest::mousePress(input_target(), Qt::LeftButton, Qt::NoModifier, pos);
        QTest::qWait(30);
        QTest::mouseRelease(input_target(), Qt::LeftButton, Qt::NoModifier, pos);
        QTest::qWait(30);
    }

    // The centre of the first element a selector finds, in view coordinates; (-1, -1) if none.
    QPoint centre_of(const QString& element_expression) {
        const QVariantList xy = js("(function(){var e = " + element_expression +
                                   "; if (!e) return [-1, -1]; var r = e.getBoundingClientRect();"
                                   " return [r.left + r.width / 2, r.top + r.height / 2];})()")
                                    .toList();
        if (xy.size() != 2) return {-1, -1};
        return {qRound(xy[0].toDouble()), qRound(xy[1].toDouble())};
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
