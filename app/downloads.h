#pragma once

#include <functional>
#include <string>

#include <QString>

#include "community/log_line.h"

class QWebEngineDownloadItem;
class QWidget;

namespace velmora {

class SaveFolder;

// The name the save dialog starts with: the download's suggested name, "plot.png" when it has
// none.
QString download_start_name(const QString& suggested);

// Where a chart image is saved: the chosen path, with ".png" added when the suggested name ends
// with ".png" and the chosen path does not (both compared in lower case).
QString download_target_path(const QString& chosen, const QString& suggested);

// What the chart downloads need from the window.
struct ChartDownloads {
    QWidget* parent;      // of the save dialog; a download outliving it is not put in place
    SaveFolder& folder;   // where the save dialog opens
    QString staging_root; // a folder of ours that no one else can write
    LogFn log;
    std::function<void(const QString& path)> saved;        // the image is in place
    std::function<void(const std::string& reason)> failed; // it could not be put there
};

// A chart image asked for by a page's toolbar: the save dialog asks where (and before replacing
// a file), then the engine writes the image into a new private folder under staging_root, and
// once it is complete the image goes to its target through save_atomically, which never writes
// through a link or over a special file. A cancelled dialog cancels the download. A failure is
// logged and told through `failed`; a failure before the download was accepted cancels it.
void save_chart_image(QWebEngineDownloadItem* download, const ChartDownloads& downloads);

} // namespace velmora
