#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QPointer>

#include "community/log_line.h"
#include "detail/comparison_table.h"

class QAction;
class QMainWindow;
class QMenu;

namespace velmora {

class ExplorerController;
class CommunityReportJob;
class FindIndex;
class SaveFolder;
struct SaveQuestion;

// The menu bar: File (open a data folder, export the communities or the selected tracts as CSV,
// save the community report, quit), View (find a place, zoom the map to the filtered communities)
// and Help (about, keyboard shortcuts). An item that cannot act now is disabled; each one's
// dialogs run through the controller, so page calls wait for them. The community report is made
// on a worker thread while a progress dialog runs beside the window; one report at a time. A save
// that succeeded says so in
// the status bar.
class PlannerMenus : public QObject {
  public:
    // open_data_folder asks for a folder and opens it.
    PlannerMenus(QMainWindow* window, ExplorerController& controller, SaveFolder& save_folder,
                 LogFn log, std::function<void()> open_data_folder);
    ~PlannerMenus() override;

  private:
    void export_csv();
    void export_selected();
    // The selected tracts side by side, as the Compare tab shows them.
    ComparisonTable comparison() const;
    void save_report();
    void report_finished(const QString& path, bool written, const QString& error);
    void find_place();
    void show_about();
    void show_shortcuts();
    // Enables what can act on the current table and selection.
    void add_colour_menu(QMenu* menu);
    void update_actions();
    // The save dialog's answer, with the suffix added to a name without; empty when cancelled.
    QString ask_path(const SaveQuestion& question, const QString& suffix);
    // One message box and one log line for a save that failed.
    void tell_failure(const QString& what, const std::string& reason);

    QMainWindow* window_;
    ExplorerController& controller_;
    SaveFolder& save_folder_;
    LogFn log_;
    std::unique_ptr<FindIndex> find_index_; // built on the first Find of the data in use
    QAction* export_csv_;
    QAction* export_selected_;
    QAction* save_report_;
    QAction* zoom_;
    QPointer<CommunityReportJob> report_job_; // while a report is being made
};

} // namespace velmora
