#include "web/live_page.h"

#include <utility>

#include <QWebEnginePage>
#include <QWebEngineView>

#include "web/plotly_page.h"

namespace velmora {

LivePage::LivePage(QWebEngineView* view, Loader loader)
    : QObject(view), view_(view), loader_(std::move(loader)) {
    connect(view, &QWebEngineView::loadFinished, this, &LivePage::on_load_finished);
    connect(view->page(), &QWebEnginePage::renderProcessTerminated, this,
            &LivePage::on_render_process_ended);
}

LivePage& LivePage::of(QWebEngineView* view, const Loader& loader) {
    if (auto* live = view->findChild<LivePage*>(QString(), Qt::FindDirectChildrenOnly))
        return *live;
    return *new LivePage(view, loader);
}

void LivePage::show(const QString& file_name, const QString& update_script) {
    const bool shows_this_page =
        loading_ ? requested_file_ == file_name : live_file_ == file_name && !file_name.isEmpty();
    if (update_script.isEmpty() || !shows_this_page) {
        load_fresh(file_name);
        return;
    }
    request({file_name, update_script});
}

void LivePage::run(const QString& script) {
    if (!loading_ && live_file_.isEmpty()) return;
    request({QString(), script});
}

void LivePage::request(Request request) {
    if (!loading_ && !script_running_) {
        start(std::move(request));
        return;
    }
    // A newer page makes what waits for the older one pointless; a script without a page
    // changes the page as it will be, after what waits already.
    if (!request.file_name.isEmpty()) waiting_.clear();
    waiting_.push_back(std::move(request));
}

void LivePage::start_next() {
    if (waiting_.empty()) return;
    Request next = std::move(waiting_.front());
    waiting_.pop_front();
    start(std::move(next));
}

void LivePage::start(Request request) {
    if (!view_) return;
    script_running_ = true;
    const unsigned generation = page_generation_;
    const QString script = request.script;
    QPointer<LivePage> self(this);
    view_->page()->runJavaScript(
        script, [self, generation, request = std::move(request)](const QVariant& answer) {
            if (self && generation == self->page_generation_) self->finished(request, answer);
        });
}

void LivePage::finished(const Request& request, const QVariant& answer) {
    script_running_ = false;
    if (answer.toString() == QString::fromUtf8(kPageDrawn.data(), int(kPageDrawn.size()))) {
        emit drawn(request.file_name, true);
    } else if (!request.file_name.isEmpty()) {
        // The file holds the newest page of that name, so the load shows what any waiting
        // request would. It starts from the event loop, not from inside the answer: a page
        // being destroyed answers its waiting scripts with nothing, and its view must not start
        // a load then (this object, a child of the view, is gone by the time the loop runs).
        load_fresh(request.file_name, Deferred::yes);
        return;
    }
    start_next();
}

void LivePage::load_fresh(const QString& file_name, Deferred deferred) {
    ++page_generation_;
    script_running_ = false;
    waiting_.clear();
    loading_ = true;
    live_file_.clear();
    requested_file_ = file_name;
    // The engine may drop a load started while its previous one is still under way, and finish
    // the older page instead (seen when the old page had drawn but not yet ended loading): the
    // view would then keep the older map. So the newest page waits for that load to end.
    if (view_loading_) {
        load_waits_ = true;
        return;
    }
    const unsigned generation = page_generation_;
    const auto load = [this, generation] {
        if (generation == page_generation_) start_load();
    };
    if (deferred == Deferred::yes)
        QMetaObject::invokeMethod(this, load, Qt::QueuedConnection);
    else
        load();
}

void LivePage::start_load() {
    if (!view_) return;
    view_loading_ = true;
    loader_(*view_, requested_file_);
}

void LivePage::on_load_finished(bool ok) {
    view_loading_ = false;
    if (load_waits_) {
        load_waits_ = false;
        start_load();
        return;
    }
    // A load replaced by a newer one may end as failed before the newer one ends well; the
    // newer one then makes its page live.
    loading_ = false;
    live_file_ = ok ? requested_file_ : QString();
    if (ok) emit drawn(requested_file_, false);
    if (waiting_.empty()) return;
    if (ok)
        start_next();
    else if (!waiting_.front().file_name.isEmpty())
        load_fresh(waiting_.front().file_name);
}

void LivePage::on_render_process_ended() {
    // Nothing is live any more: the next page loads fresh.
    ++page_generation_;
    script_running_ = false;
    loading_ = false;
    view_loading_ = false;
    load_waits_ = false;
    live_file_.clear();
}

} // namespace velmora
