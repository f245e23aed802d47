#include "app/page_cache.h"

#include <exception>

#include <QWebEngineProfile>
#include <QWebEngineView>

#include "app/cache_files.h"
#include "app/page_server.h"
#include "app/startup.h"

namespace velmora {

PageCache::PageCache(const QString& temp_folder, QObject* parent)
    : QObject(parent), server_(new PageServer(QWebEngineProfile::defaultProfile(), this)) {
    const PageCacheFolder made = make_page_cache_folder(temp_folder);
    folder_ = made.path;
    if (!made.note.empty()) log({made.note});
}

void PageCache::log(LogParts parts) const {
    append_to_cache_file(folder_, "debug_twins.txt", join_log_parts(parts) + "\n");
}

LogFn PageCache::logger() const {
    return [this](LogParts parts) { log(parts); };
}

void PageCache::show(QWebEngineView* view, const QString& file_name, const std::string& html) {
    try {
        write_cache_file(folder_, file_name, html);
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
    view->setUrl(server_->publish(file_name, QByteArray::fromStdString(html)));
    emit pageShown(file_name);
}

} // namespace velmora
