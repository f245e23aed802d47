// Chart images saved from the map and radar toolbars: the user picks the file, the engine
// writes it.
#include "app/downloads.h"

#include <exception>

#include <QFileInfo>
#include <QPointer>
#include <QWebEngineDownloadItem>

#include "export/save_file_dialog.h"

namespace velmora {

QString download_start_name(const QString& suggested) {
    return suggested.isEmpty() ? QString("plot.png") : suggested;
}

QString download_target_path(const QString& chosen, const QString& suggested) {
    const QString png = ".png";
    if (!chosen.toLower().endsWith(png) && suggested.toLower().endsWith(png)) return chosen + png;
    return chosen;
}

void save_chart_image(QWebEngineDownloadItem* requested, QWidget* parent, const LogFn& log) {
    // The save dialog runs its own event loop; the download is looked at again only if the
    // engine still has it afterwards.
    const QPointer<QWebEngineDownloadItem> download(requested);
    try {
        // The name the page asked for; downloadFileName() may already carry the engine's " (1)"
        // for a name taken in its default folder.
        const QString suggested = download_start_name(download->suggestedFileName());
        const QString target = ask_save_path(
            parent, {"Save file", suggested, "PNG Image (*.png);;All Files (*)"},
            [&](const QString& chosen) { return download_target_path(chosen, suggested); });
        if (!download) return;
        if (target.isEmpty()) {
            download->cancel();
            return;
        }
        // Directory and file name together are the whole path (setPath() is deprecated).
        const QFileInfo file(target);
        download->setDownloadDirectory(file.absolutePath());
        download->setDownloadFileName(file.fileName());
        download->accept();
    } catch (const std::exception& e) {
        log({"download handler failed:", e});
        if (download) download->cancel();
    }
}

} // namespace velmora
