#pragma once

#include <deque>
#include <functional>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class QWebEngineView;

namespace velmora {

// Shows generated pages in one web view and keeps the view answering while they change.
//
// A fresh load costs the engine the whole plotly.js bundle and a new chart, during which the view
// shows nothing. So once the view shows a page of a name, loaded here and finished, a newer page
// of that name is brought in by a script that changes the live page in place (the page file is
// still written by the caller, and stays what a fresh load would show). A fresh load remains the
// fallback: for the first page, while nothing of that name is live, and when the page does not
// answer the script with kPageDrawn. One script runs at a time: while it runs, or while a load
// runs, only the newest request waits and the ones it replaces are dropped.
class LivePage : public QObject {
    Q_OBJECT

  public:
    // How a page is brought into the view, given its file name in the page cache folder. The
    // one place that knows how pages reach the engine.
    using Loader = std::function<void(QWebEngineView& view, const QString& file_name)>;

    // Lives as a child of the view.
    LivePage(QWebEngineView* view, Loader loader);

    // The live page of the view, made on first use with `loader`.
    static LivePage& of(QWebEngineView* view, const Loader& loader);

    // Shows the page the file `file_name` holds now: in place by `update_script` when a page of
    // that name is live (or loading), else by a fresh load. An empty script always loads fresh.
    void show(const QString& file_name, const QString& update_script);

    // Runs a script that changes the live page without a file behind it (the map's selection
    // overlay, a zoom), as an update of show() would run: after a load or script under way. Such
    // scripts wait in their order behind the newest page request, which drops those asked for
    // before it. Dropped when no page was ever loaded; nothing falls back to a load.
    void run(const QString& script);

    // The name of the page that is live (loaded here and finished), or an empty text.
    const QString& live_file() const { return live_file_; }

  signals:
    // A request was drawn: in place by its script, or by a fresh load that finished (`in_place`
    // false). `file_name` is empty for a script of run().
    void drawn(const QString& file_name, bool in_place);

  private:
    struct Request {
        QString file_name; // empty: no file to fall back to
        QString script;
    };

    void request(Request request);
    void start(Request request);
    void start_next();
    void finished(const Request& request, const QVariant& answer);
    enum class Deferred { no, yes };
    void load_fresh(const QString& file_name, Deferred deferred = Deferred::no);
    void on_load_finished(bool ok);
    // Hands the newest requested page to the loader.
    void start_load();
    void on_render_process_ended();

    QPointer<QWebEngineView> view_;
    Loader loader_;
    QString live_file_;      // the page that finished loading, if any
    QString requested_file_; // the newest page asked for
    bool loading_ = false;
    // The view is loading a page we handed it; a newer page waits until that load has ended.
    bool view_loading_ = false;
    bool load_waits_ = false;
    bool script_running_ = false;
    // What runs next, in order: the newest page request first, if any, then the scripts
    // asked for after it.
    std::deque<Request> waiting_;
    // Counts fresh loads: the answer of a script sent to an earlier page is not for this one.
    unsigned page_generation_ = 0;
};

} // namespace velmora
