// Chart images saved from the map and radar toolbars: the user picks the file, the engine
// writes the image, the safe save puts it in place.
#include "app/downloads.h"

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QPointer>
#include <QTemporaryDir>
#include <QWebEngineDownloadItem>
#include <QWidget>

#include "export/atomic_save.h"
#include "export/save_file_dialog.h"

namespace velmora {

namespace {

// The engine's finished download, copied to the target and its private folder removed.
void place_download(QWebEngineDownloadItem& download, QTemporaryDir& staging, const QString& target,
                    const ChartDownloads& downloads) {
    if (download.state() == QWebEngineDownloadItem::DownloadCancelled) return;
    std::optional<std::string> error;
    if (download.state() == QWebEngineDownloadItem::DownloadCompleted) {
        QFile image(QDir(download.downloadDirectory()).filePath(download.downloadFileName()));
        if (!image.open(QIODevice::ReadOnly))
            throw std::runtime_error("the image the engine wrote cannot be read: " +
                                     image.errorString().toStdString());
        const QByteArray bytes = image.readAll();
        error = save_atomically(target, [&](QIODevice& file) {
            if (file.write(bytes) != bytes.size())
                throw std::runtime_error(file.errorString().toStdString());
        });
    } else {
        error = "Could not write " + target.toStdString() + ": " +
                download.interruptReasonString().toStdString();
    }
    staging.remove();
    if (!error) {
        downloads.saved(target);
        return;
    }
    downloads.log({"chart image not saved:", *error});
    downloads.failed(*error);
}

} // namespace

QString download_start_name(const QString& suggested) {
    return suggested.isEmpty() ? QString("plot.png") : suggested;
}

QString download_target_path(const QString& chosen, const QString& suggested) {
    const QString png = ".png";
    if (!chosen.toLower().endsWith(png) && suggested.toLower().endsWith(png)) return chosen + png;
    return chosen;
}

void save_chart_image(QWebEngineDownloadItem* requested, const ChartDownloads& downloads) {
    // The save dialog runs its own event loop; the download is looked at again only if the
    // engine still has it afterwards.
    const QPointer<QWebEngineDownloadItem> download(requested);
    try {
        // The name the page asked for; downloadFileName() may already carry the engine's " (1)"
        // for a name taken in its default folder.
        const QString suggested = download_start_name(download->suggestedFileName());
        const QString target = ask_save_path(
            downloads.parent, {"Save file", suggested, "PNG Image (*.png);;All Files (*)"},
            downloads.folder,
            [&](const QString& chosen) { return download_target_path(chosen, suggested); });
        if (!download) return;
        if (target.isEmpty()) {
            download->cancel();
            return;
        }
        auto staging = std::make_shared<QTemporaryDir>(downloads.staging_root + "/download-XXXXXX");
        if (!staging->isValid())
            throw std::runtime_error("no folder for the download: " +
                                     staging->errorString().toStdString());
        download->setDownloadDirectory(staging->path());
        download->setDownloadFileName(QFileInfo(target).fileName());
        // Ends with the window: the image is not put in place after the window has gone.
        QObject::connect(download.data(), &QWebEngineDownloadItem::finished, downloads.parent,
                         [item = download.data(), staging, target, downloads] {
                             try {
                                 place_download(*item, *staging, target, downloads);
                             } catch (const std::exception& e) {
                                 staging->remove();
                                 downloads.log({"chart image not saved:", e});
                                 downloads.failed(e.what());
                             }
                         });
        download->accept();
    } catch (const std::exception& e) {
        downloads.log({"download handler failed:", e});
        if (download) download->cancel();
    }
}

} // namespace velmora
