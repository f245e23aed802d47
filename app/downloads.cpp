// Chart images saved from the map and radar toolbars: the user picks the file, the engine
// writes it.
#include "app/downloads.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QWebEngineDownloadItem>

#include "app/my_app.h"

namespace velmora {

QString download_start_name(const QString& suggested) {
    return suggested.isEmpty() ? QString("plot.png") : suggested;
}

QString download_target_path(const QString& chosen, const QString& suggested) {
    const QString png = ".png";
    if (!chosen.toLower().endsWith(png) && suggested.toLower().endsWith(png)) return chosen + png;
    return chosen;
}

void MyApp::_on_download_requested(QWebEngineDownloadItem* download) {
    try {
        // The name the page asked for; downloadFileName() may already carry the engine's " (1)"
        // for a name taken in its default folder.
        const QString suggested = download_start_name(download->suggestedFileName());
        const QString chosen = QFileDialog::getSaveFileName(this, "Save file", suggested,
                                                            "PNG Image (*.png);;All Files (*)");
        if (chosen.isEmpty()) {
            download->cancel();
            return;
        }
        // Directory and file name together are the whole path (setPath() is deprecated).
        const QFileInfo target(download_target_path(chosen, suggested));
        download->setDownloadDirectory(target.absolutePath());
        download->setDownloadFileName(target.fileName());
        download->accept();
    } catch (const std::exception& e) {
        _log({"download handler failed:", e});
        download->cancel();
    }
}

} // namespace velmora
