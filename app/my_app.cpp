#include "app/my_app.h"

#include <stdexcept>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QWebEngineView>

#include "app/startup.h"

namespace velmora {

MyApp::MyApp(const QString& resource_dir)
    : resource_dir_(resource_dir.isEmpty() ? resource_folder() : resource_dir) {
    setWindowTitle("Velmora");
    setGeometry(80, 60, 1300, 900);

    _cache_dir = make_page_cache_folder(QDir::tempPath());

    hazard_limit = velmora::hazard_limit;
    RELIABILITY_THRESHOLD = velmora::RELIABILITY_THRESHOLD;

    _draw_baseline_when_empty = true;

    _palette.assign(velmora::_palette.begin(), velmora::_palette.end());

    _load_data();
}

QString MyApp::resource_path(std::initializer_list<QString> components) const {
    QString path = resource_dir_;
    for (const QString& component : components)
        path = QDir(path).filePath(component);
    return path;
}

QPixmap MyApp::_load_icon(const QString& file_name) const {
    return QPixmap(resource_path({"data", "icons", file_name}));
}

void MyApp::_render_html_to_view(QWebEngineView* view, const QString& file_name,
                                 const std::string& html_text) {
    const QString path = QFileInfo(QDir(_cache_dir).filePath(file_name)).absoluteFilePath();
    QFile file(path);
    const bool written =
        file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
        file.write(html_text.data(), qint64(html_text.size())) == qint64(html_text.size());
    file.close();
    if (!written) throw std::runtime_error("Cannot write page " + path.toStdString());
    view->setUrl(QUrl::fromLocalFile(QFileInfo(path).canonicalFilePath()));
}

void MyApp::_log(LogParts parts) const {
    QFile file(QDir(_cache_dir).filePath("debug_twins.txt"));
    if (_cache_dir.isEmpty() || !file.open(QIODevice::Append)) return;
    const std::string line = join_log_parts(parts) + "\n";
    file.write(line.data(), qint64(line.size()));
}

} // namespace velmora
