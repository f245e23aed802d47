/*
 * Makes a named web view whose local pages may load remote addresses.
 */
#include "web/web_view.h"

#include <QWebEngineSettings>
#include <QWebEngineView>

namespace velmora {

QWebEngineView* make_web_view(const QString& name) {
    auto* view = new QWebEngineView;
    view->setObjectName(name);
    view->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    return view;
}

} // namespace velmora
