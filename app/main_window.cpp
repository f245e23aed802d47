/*
 * Builds the main window in this order: the four panes and their layout, then one web channel
 * carrying the bridge to both web views, then the data, the controller over the data and panes,
 * the menus and connections, and last start(). Actions from the filter and detail panes reach the
 * controller through guarded_connect, while bridge calls go straight to controller slots that
 * guard them and may hold them. Another data folder is loaded in full before anything changes, so
 * a failed load keeps the old data. A filter on the splitter's resizes keeps the map's share until
 * the user drags the handle.
 */
#include "app/main_window.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "app/downloads.h"
#include "app/explorer_controller.h"
#include "app/guarded_connect.h"
#include "app/page_cache.h"
#include "app/planner_menus.h"
#include "app/startup.h"
#include "app/window_fit.h"
#include "detail/detail_pane.h"
#include "export/save_file_dialog.h"
#include "filter/filter_panel.h"
#include "map/bridge.h"
#include "map/map_pane.h"
#include "radar/radar_page.h"
#include "radar/radar_pane.h"

namespace velmora {

// data_folder_ is made from resources_, which is declared before it, so the member order must stay
// as it is.
MainWindow::MainWindow(const QString& resource_dir)
    : resources_(resource_dir.isEmpty() ? resource_folder() : resource_dir),
      data_folder_(resources_.data()), cache_(new PageCache(system_temp_folder(), this)),
      save_folder_(std::make_unique<SaveFolder>()) {
    setWindowTitle("Velmora");
    filters_ = new FilterPanel;
    radar_ = new RadarPane(*cache_);
    map_ = new MapPane(*cache_);
    detail_ = new DetailPane([this] { return data_folder_.load_icon(kFilterIconName); });
    // Adding the panes to the layouts reparents them, so the window's widget tree owns and deletes
    // them.
    build_layout();

    bridge_ = new Bridge(this);
    // One channel carrying the bridge is set on both web pages, so the map and radar scripts call
    // the same object.
    auto* channel = new QWebChannel(this);
    channel->registerObject("bridge", bridge_);
    map_->view()->page()->setWebChannel(channel);
    radar_->view()->page()->setWebChannel(channel);

    // A load that throws ends construction here; main then prints the error as one line and
    // returns 1.
    data_ = std::make_unique<const AppData>(load_app_data(data_folder_, cache_->logger()));
    show_provenance();
    // The controller keeps references to the data and the four panes; controller_ is declared
    // after data_, so it is destroyed before the data it reads.
    controller_ = std::make_unique<ExplorerController>(
        *data_, ExplorerController::Views{*filters_, *map_, *radar_, *detail_}, cache_->logger());
    menus_ = new PlannerMenus(this, *controller_, *save_folder_, cache_->logger(),
                              [this] { choose_data_folder(); });
    connect_panes();
    controller_->start();
}

// Defined here, where the types held through unique_ptr are complete; the header only declares
// them.
MainWindow::~MainWindow() = default;

void MainWindow::show_provenance() {
    setWindowTitle(window_title(data_->provenance));
    radar_->set_data_sources(data_sources_html(data_->provenance));
}

void MainWindow::choose_data_folder() {
    // The folder dialog runs through the gate, so bridge calls that arrive during its own event
    // loop wait for it; an empty path means it was cancelled, and nothing changes.
    const QString folder = controller_->run_dialog([&] {
        return QFileDialog::getExistingDirectory(this, "Open Data Folder", data_folder_.path(),
                                                 QFileDialog::ShowDirsOnly |
                                                     QFileDialog::DontUseNativeDialog);
    });
    if (!folder.isEmpty()) open_data_folder(folder);
}

bool MainWindow::open_data_folder(const QString& folder) {
    const DataFolder chosen(QDir(folder).absolutePath());
    std::unique_ptr<const AppData> loaded;
    try {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // The guard restores the cursor when the try block is left, before the catch runs, so the
        // warning box never shows the wait cursor.
        const auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
        loaded = std::make_unique<const AppData>(load_opened_data_folder(chosen, cache_->logger()));
    } catch (const std::exception& e) {
        cache_->log({"Open Data Folder failed:", e});
        controller_->run_dialog([&] {
            return warn_plainly(this, "Open Data Folder",
                                "The folder " + chosen.path() +
                                    " cannot be used as the data folder; the window keeps the "
                                    "data it has.\n\n" +
                                    QString::fromStdString(one_line(e.what())));
        });
        return false;
    }
    // The old data lives until the controller has let go of it.
    const std::unique_ptr<const AppData> old = std::exchange(data_, std::move(loaded));
    // This is set only after a successful load, so the next Open Data Folder dialog starts in the
    // folder now in use.
    data_folder_ = chosen;
    show_provenance();
    controller_->replace_data(*data_);
    return true;
}

// Filters and radar above with the count under them, then the map and the detail block, in a
// splitter: the halves keep their heights whatever the texts in them, and the upper half scrolls
// when it is given less than it needs. On a screen smaller than the content needs, the content
// scrolls instead of being squeezed.
void MainWindow::build_layout() {
    auto* top_row = new QHBoxLayout;
    top_row->setObjectName("top_row");
    top_row->setSpacing(4);
    top_row->setContentsMargins(0, 0, 0, 0);
    top_row->addWidget(filters_);
    top_row->addWidget(radar_, 1);
    auto* upper = new QWidget;
    upper->setObjectName("upper_half");
    auto* upper_block = new QVBoxLayout(upper);
    upper_block->setSpacing(8);
    upper_block->setContentsMargins(0, 0, 0, 0);
    upper_block->addLayout(top_row);
    upper_block->addWidget(filters_->count_label());
    auto* upper_scroll = new QScrollArea;
    upper_scroll->setObjectName("upper_scroll");
    upper_scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area is resizable, so the upper half always fills it and scrollbars appear only
    // when its size hint exceeds the space it is given.
    upper_scroll->setWidgetResizable(true);
    upper_scroll->setWidget(upper);

    auto* lower = new QWidget;
    lower->setObjectName("lower_half");
    auto* bottom_row = new QHBoxLayout(lower);
    bottom_row->setObjectName("bottom_row");
    bottom_row->setSpacing(8);
    bottom_row->setContentsMargins(0, 0, 0, 0);
    bottom_row->addWidget(map_, 2);
    bottom_row->addWidget(detail_, 2);

    splitter_ = new QSplitter(Qt::Vertical);
    splitter_->setObjectName("main_splitter");
    splitter_->setChildrenCollapsible(false);
    splitter_->addWidget(upper_scroll);
    splitter_->addWidget(lower);
    // A larger window gives its new height to the map.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    // Any drag of the handle ends the automatic split for the rest of the run.
    connect(splitter_, &QSplitter::splitterMoved, this, [this] { split_by_user_ = true; });
    splitter_->installEventFilter(this);

    auto* central = new QWidget;
    central->setObjectName("central");
    auto* root = new QVBoxLayout(central);
    root->setObjectName("root");
    root->setSpacing(8);
    root->setContentsMargins(8, 8, 8, 8);
    root->addWidget(splitter_);

    auto* scroll = new QScrollArea;
    scroll->setObjectName("central_scroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(central);
    setCentralWidget(scroll);
    // There from the start, so the first save's message does not move the panes.
    statusBar()->setObjectName("status_bar");

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The window size comes from the screen's free area, the content's minimum size hint and
        // the title bar height.
        const WindowFit fit = fit_window(screen->availableGeometry(), central->minimumSizeHint(),
                                         style()->pixelMetric(QStyle::PM_TitleBarHeight));
        setGeometry(fit.geometry);
        setMinimumSize(fit.minimum);
    }
}

// Each new height of the splitter is split again, before the splitter lays its halves out.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == splitter_ && event->type() == QEvent::Resize) split_for_map();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::split_for_map() {
    if (split_by_user_) return;
    const int total = splitter_->height();
    const int handle = splitter_->handleWidth();
    // widget(0) is the upper scroll area added first in build_layout, so the split uses the size
    // hint of its content, not of the scroll area.
    const auto* upper = static_cast<const QScrollArea*>(splitter_->widget(0))->widget();
    const int upper_height =
        upper_split_height(total, height(), upper->sizeHint().height(), handle);
    // The lower half takes what is left after the handle, and max keeps it from going negative;
    // for example, a total of 800 with a handle of 6 and an upper half of 300 gives the map 494.
    splitter_->setSizes({upper_height, std::max(0, total - handle - upper_height)});
}

void MainWindow::connect_panes() {
    ExplorerController* c = controller_.get();
    // Each connection uses the controller as its context, so it is dropped when the controller is
    // destroyed, and every action gets its label and the logger.
    const auto step = [this, c](auto* sender, auto signal, const char* what, auto action) {
        guarded_connect(sender, signal, c, what, cache_->logger(), action);
    };
    step(filters_, &FilterPanel::filterChanged, "filter change", [c] { c->on_filter_changed(); });
    step(filters_, &FilterPanel::stateChanged, "state change", [c] { c->on_state_changed(); });
    step(filters_, &FilterPanel::countyChanged, "county change", [c] { c->on_county_changed(); });
    step(filters_, &FilterPanel::zipChanged, "ZIP change", [c] { c->on_zip_changed(); });
    step(filters_, &FilterPanel::tractChanged, "tract change",
         [c](const QString& text) { c->on_tract_changed(text); });
    step(filters_, &FilterPanel::resetClicked, "reset", [c] { c->on_reset(); });
    step(detail_, &DetailPane::headerClicked, "hazard table header",
         [c](const QString& hazard, int column) {
             c->on_hazard_tab_header_clicked(hazard, column);
         });
    step(detail_, &DetailPane::removeFromSelection, "remove from selection",
         [c](const QString& fips) { c->on_remove_from_selection(fips); });

    // The page calls are guarded by the controller, which may hold them for a while.
    connect(bridge_, &Bridge::tractClicked, c, &ExplorerController::on_click_fips);
    connect(bridge_, &Bridge::tractHovered, c, &ExplorerController::on_hover_fips);
    connect(bridge_, &Bridge::hoverEnded, c, &ExplorerController::on_unhover_fips);
    connect(bridge_, &Bridge::clearRequested, c, &ExplorerController::on_clear_selected_tracts);

    // Both views share the application's default profile, so one hook serves both charts. The
    // engine writes each image into the page cache folder first, which only we can write.
    const ChartDownloads downloads{
        this,
        *save_folder_,
        cache_->folder(),
        cache_->logger(),
        [this](const QString& path) { show_saved(*statusBar(), "the chart image", path); },
        [this](const std::string& reason) {
            // The warning runs through the gate, so page calls wait while the box is open.
            controller_->run_dialog(
                [&] { warn_plainly(this, "Save file", QString::fromStdString(reason)); });
        }};
    guarded_connect(map_->view()->page()->profile(), &QWebEngineProfile::downloadRequested, this,
                    "chart image download", cache_->logger(),
                    [this, downloads](QWebEngineDownloadItem* download) {
                        // Saving is held in the gate as well, so page calls wait while it may show
                        // a dialog of its own.
                        controller_->run_dialog([&] { save_chart_image(download, downloads); });
                    });
    // Told from the main loop once the step that failed has ended, never in its midst.
    connect(
        cache_, &PageCache::writeFailed, this,
        [this](const QString& message) {
            controller_->run_dialog([&] { warn_plainly(this, "Velmora", message); });
        },
        Qt::QueuedConnection);
}

} // namespace velmora
