#pragma once

#include <QString>

class QWebEngineView;

namespace velmora {

class PageText;

// A web view for one of the window's pages: local pages may reach remote addresses (the pages
// need none; the setting is the one the views always had).
QWebEngineView* make_web_view(const QString& name);

// Where the panes' pages go: the window's page cache writes them and brings them into a view.
class PageHost {
  public:
    virtual ~PageHost() = default;
    // Writes the page under its file name and shows it in the view: in place by `update_script`
    // when a page of that name is live in the view, else by a fresh load (see LivePage).
    virtual void show(QWebEngineView* view, const QString& file_name, const PageText& page,
                      const QString& update_script = {}) = 0;
    // Runs a script that changes the page live in the view, in turn with its updates.
    virtual void run(QWebEngineView* view, const QString& script) = 0;
};

} // namespace velmora
