/*
 * Builds the window in a fixed order: the page cache folder and territory outlines, the tunables
 * copied from namespace constants, the widget builders, the download hook and a web channel shared
 * by both views, then the data, lists, controls and first refresh. Each page is written into the
 * cache folder and shown through the view's LivePage before pageRendered is emitted.
 */
#include "app/my_app.h"

#include <exception>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "app/cache_files.h"
#include "app/startup.h"
#include "community/regular_file.h"
#include "map/bridge.h"
#include "web/live_page.h"

namespace velmora {

MyApp::MyApp(const QString& resource_dir)
    : resource_dir_(resource_dir.isEmpty() ? resource_folder() : resource_dir) {
    setWindowTitle("Velmora");
    setGeometry(80, 60, 1300, 900);

    const PageCacheFolder cache = make_page_cache_folder(system_temp_folder());
    _cache_dir = cache.path;
    // _cache_dir is set first because _log appends to a file in it; a non-empty note is logged as
    // one line.
    if (!cache.note.empty()) _log({cache.note});
    _load_territory_outlines();

    // The member shares the namespace constant's name, so the constant is reached by its qualified
    // name; the same holds for the threshold and the palette.
    hazard_limit = velmora::hazard_limit;
    RELIABILITY_THRESHOLD = velmora::RELIABILITY_THRESHOLD;

    _draw_baseline_when_empty = true;

    _palette.assign(velmora::_palette.begin(), velmora::_palette.end());

    _build_skeleton();
    _build_filters();
    _build_radar();
    _build_map_and_side();

    connect(map_view->page()->profile(), &QWebEngineProfile::downloadRequested, this,
            &MyApp::_on_download_requested);

    bridge = new Bridge(this, this);
    channel = new QWebChannel(this);
    channel->registerObject("bridge", bridge);
    map_view->page()->setWebChannel(channel);
    radar_view->page()->setWebChannel(channel);

    // The data comes after the widgets and the channel, since the first refresh renders into both
    // views.
    _load_data();
    _prepare_lists();
    _initialize_controls();
    _filter_and_refresh();
}

QString MyApp::resource_path(std::initializer_list<QString> components) const {
    QString path = resource_dir_;
    for (const QString& component : components)
        path = QDir(path).filePath(component);
    return path;
}

QPixmap MyApp::_load_icon(const QString& file_name) const {
    QPixmap icon;
    try {
        // Read as a regular file only, so a FIFO in its place cannot stall the window.
        const QString path = resource_path({"data", "icons", file_name});
        if (const auto file = RegularFile::open(QFile::encodeName(path).toStdString()))
            icon.loadFromData(QByteArray::fromStdString(file->read_all()));
    } catch (const std::exception&) {
        // a missing or unreadable icon is a null pixmap
    }
    return icon;
}

void MyApp::_render_html_to_view(QWebEngineView* view, const QString& file_name,
                                 const std::string& html_text, const std::string& update_script) {
    _render_html_to_view(view, file_name, std::vector<std::string_view>{html_text}, update_script);
}

void MyApp::_render_html_to_view(QWebEngineView* view, const QString& file_name,
                                 const std::vector<std::string_view>& page_pieces,
                                 const std::string& update_script) {
    // The file is written before the view is touched, so a write that throws leaves the view
    // showing what it showed.
    write_cache_file(_cache_dir, file_name, page_pieces);
    _live_page(view).show(file_name, QString::fromStdString(update_script));
    emit pageRendered(file_name);
}

LivePage& MyApp::_live_page(QWebEngineView* view) {
    // The loader, used for a fresh load, points the view at the file's canonical path in the cache
    // folder.
    return LivePage::of(view, [this](QWebEngineView& target, const QString& file_name) {
        const QString path = QDir(_cache_dir).filePath(file_name);
        target.setUrl(QUrl::fromLocalFile(QFileInfo(path).canonicalFilePath()));
    });
}

void MyApp::_log(LogParts parts) const {
    append_to_cache_file(_cache_dir, "debug_twins.txt", join_log_parts(parts) + "\n");
}

} // namespace velmora
