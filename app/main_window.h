#pragma once

#include <memory>

#include <QMainWindow>

class QSplitter;

#include "app/app_data.h"
#include "app/resource_folder.h"

namespace velmora {

class Bridge;
class DetailPane;
class ExplorerController;
class FilterPanel;
class MapPane;
class PageCache;
class PlannerMenus;
class RadarPane;
class SaveFolder;

// The main window: the filters and the radar chart above, the count of communities, the map and
// the detail block below, the two halves in a splitter the user can move. It builds the panes,
// loads the data, hands both to the controller and connects them; the orders of steps are the
// controller's. It owns the data in use, which another data folder may replace while it runs.
class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    // Builds the window over the data files under resource_dir (by default the program's own
    // folder). Throws std::runtime_error when start-up cannot go on.
    explicit MainWindow(const QString& resource_dir = QString());
    ~MainWindow() override;

    const ResourceFolder& resources() const { return resources_; }
    const DataFolder& data_folder() const { return data_folder_; }
    // Goes on with the data of another folder (see load_opened_data_folder); true when it did.
    // A folder that cannot be used is named with the file and the reason in a message box, and
    // the window keeps what it had.
    bool open_data_folder(const QString& folder);
    const AppData& data() const { return *data_; }
    PageCache& page_cache() const { return *cache_; }
    ExplorerController& controller() const { return *controller_; }
    FilterPanel& filters() const { return *filters_; }
    RadarPane& radar() const { return *radar_; }
    MapPane& map() const { return *map_; }
    DetailPane& detail() const { return *detail_; }
    Bridge& bridge() const { return *bridge_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build_layout();
    // Asks for a data folder and opens it.
    void choose_data_folder();
    // The title and the Tool Info panel name where the data in use comes from.
    void show_provenance();
    void connect_panes();
    // Gives the map at least half the window's height, until the user moves the splitter.
    void split_for_map();

    ResourceFolder resources_;
    DataFolder data_folder_;
    PageCache* cache_;
    std::unique_ptr<SaveFolder> save_folder_; // where the save dialogs of this run open
    FilterPanel* filters_;
    RadarPane* radar_;
    MapPane* map_;
    DetailPane* detail_;
    Bridge* bridge_;
    std::unique_ptr<const AppData> data_;
    std::unique_ptr<ExplorerController> controller_;
    PlannerMenus* menus_ = nullptr;
    // Filters and radar above, map and detail below.
    QSplitter* splitter_ = nullptr;
    bool split_by_user_ = false;
};

} // namespace velmora
