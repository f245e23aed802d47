#pragma once

#include <QString>

#include "community/log_line.h"

class QWebEngineDownloadItem;
class QWidget;

namespace velmora {

// The name the save dialog starts with: the download's suggested name, "plot.png" when it has
// none.
QString download_start_name(const QString& suggested);

// Where a chart image is saved: the chosen path, with ".png" added when the suggested name ends
// with ".png" and the chosen path does not (both compared in lower case).
QString download_target_path(const QString& chosen, const QString& suggested);

// A chart image asked for by a page's toolbar: the save dialog asks where (and before replacing
// a file), then the engine writes it there; a cancelled dialog cancels the download. A failure
// is logged and cancels the download.
void save_chart_image(QWebEngineDownloadItem* download, QWidget* parent, const LogFn& log);

} // namespace velmora
