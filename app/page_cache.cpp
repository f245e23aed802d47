/*
 * Writes each page into the cache folder and publishes the same bytes to a PageServer, then points
 * the view at the server's address for that name, so the view loads from memory. A failed write is
 * logged and reported through writeFailed only once until a later write succeeds, and the page is
 * still published and shown. The server is a child of this object and is held by the view's loader
 * through a QPointer, so a load asked for after the server is gone leaves the view as it is.
 */
#include "app/page_cache.h"

#include <exception>

#include <QPointer>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "app/cache_files.h"
#include "app/page_server.h"
#include "app/startup.h"
#include "web/live_page.h"
#include "web/page_text.h"

namespace velmora {

PageCache::PageCache(const QString& temp_folder, QObject* parent)
    : QObject(parent), server_(new PageServer(QWebEngineProfile::defaultProfile(), this)) {
    const PageCacheFolder made = make_page_cache_folder(temp_folder);
    folder_ = made.path;
    // folder_ is set before this line because the note goes to the debug log inside that folder.
    if (!made.note.empty()) log({made.note});
}

void PageCache::log(LogParts parts) const {
    append_to_cache_file(folder_, "debug_twins.txt", join_log_parts(parts) + "\n");
}

LogFn PageCache::logger() const {
    // The function captures this, so it must not be called once the cache is destroyed.
    return [this](LogParts parts) { log(parts); };
}

void PageCache::show(QWebEngineView* view, const QString& file_name, const PageText& page,
                     const QString& update_script) {
    try {
        write_cache_file(folder_, file_name, page.pieces());
        failure_told_ = false;
    } catch (const std::exception& e) {
        log({"page write failed:", e});
        if (!failure_told_) {
            failure_told_ = true;
            emit writeFailed(QString::fromStdString(e.what()) +
                             "\n\nThe window goes on showing the map and the radar chart; the "
                             "page files in that folder are not up to date until a page can be "
                             "written there again.");
        }
    }
    QByteArray bytes;
    // Reserved to the whole page size so appending the pieces does not reallocate.
    bytes.reserve(int(page.size()));
    for (std::string_view piece : page.pieces())
        bytes.append(piece.data(), int(piece.size()));
    // Published before the view is told, since the view's load asks the server for this name.
    server_->publish(file_name, std::move(bytes));
    live_page(view).show(file_name, update_script);
    emit pageShown(file_name);
}

void PageCache::run(QWebEngineView* view, const QString& script) {
    live_page(view).run(script);
}

LivePage& PageCache::live_page(QWebEngineView* view) {
    return LivePage::of(view, [server = QPointer<PageServer>(server_)](QWebEngineView& target,
                                                                       const QString& file_name) {
        // server turns null once the PageServer is deleted; the view then keeps what it shows.
        if (server) target.setUrl(server->address(file_name));
    });
}

} // namespace velmora
