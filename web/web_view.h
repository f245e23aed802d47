#pragma once

#include <functional>
#include <string>

#include <QString>

class QWebEngineView;

namespace velmora {

// A web view for one of the window's pages: local pages may reach remote addresses (the pages
// need none; the setting is the one the views always had).
QWebEngineView* make_web_view(const QString& name);

// Writes a page into the page cache under its file name and shows it in the view; the window's
// page cache does both.
using ShowPage =
    std::function<void(QWebEngineView* view, const QString& file_name, const std::string& html)>;

} // namespace velmora
