#pragma once

#include <string>

#include <QObject>
#include <QString>

#include "community/log_line.h"
#include "web/web_view.h"

class QWebEngineView;

namespace velmora {

class LivePage;
class PageServer;

// The page cache folder `ostrel_cache` under the temporary folder: the pages the views show, as
// files beside them, and the debug log. It brings the pages into the views.
class PageCache : public QObject, public PageHost {
    Q_OBJECT

  public:
    // Makes the folder (see make_page_cache_folder) and serves the pages to the views of the
    // application's default web profile. Throws std::runtime_error when the folder cannot be
    // used, which ends start-up.
    explicit PageCache(const QString& temp_folder, QObject* parent = nullptr);

    const QString& folder() const { return folder_; }

    // Appends one line to the debug log: the parts joined by single spaces. A failure to write
    // is swallowed.
    void log(LogParts parts) const;
    LogFn logger() const;

    // Writes the page into the folder and shows it in the view, from memory: the view never reads
    // the file back, which another local user might have swapped. A file that cannot be written
    // is logged, and told through writeFailed the first time since a page was last written; the
    // view shows the page all the same.
    void show(QWebEngineView* view, const QString& file_name, const PageText& page,
              const QString& update_script = {}) override;
    void run(QWebEngineView* view, const QString& script) override;

  signals:
    // A page was handed to its view (and written, if it could be).
    void pageShown(const QString& file_name);
    // What to tell the user about page files that cannot be written.
    void writeFailed(const QString& message);

  private:
    LivePage& live_page(QWebEngineView* view);

    QString folder_;
    PageServer* server_;
    bool failure_told_ = false;
};

} // namespace velmora
