/*
 * Builds the File, View and Help menus on the main window and ties each item through
 * guarded_connect to a step named for the log. Dialogs run through controller_.run_dialog.
 * update_actions sets the enabled states on each changed signal and when a report starts or ends.
 * Saves ask for a path, write, and on failure log and warn; on success the status bar names what
 * was saved. The Find index is built lazily and dropped on dataReplaced, and one
 * CommunityReportJob at a time is held in report_job_ until it finishes.
 */
#include "app/planner_menus.h"

#include <QAction>
#include <QActionGroup>
#include <QDate>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>

#include "app/app_data.h"
#include "app/explorer_controller.h"
#include "app/guarded_connect.h"
#include "community/number_text.h"
#include "community/reference_tables.h"
#include "export/communities_csv.h"
#include "export/community_report.h"
#include "export/community_report_job.h"
#include "export/save_file_dialog.h"
#include "export/selected_tracts_csv.h"
#include "filter/filter_description.h"
#include "find/find_dialog.h"
#include "find/find_index.h"
#include "map/map_colour.h"
#include "radar/radar_page.h"

namespace velmora {

namespace {

// The default empty sequence leaves the item without a shortcut.
QAction* add_action(QMenu* menu, const QString& text, const QKeySequence& shortcut = {}) {
    QAction* action = menu->addAction(text);
    action->setShortcut(shortcut);
    return action;
}

// "1 community", "85,235 communities".
QString counted(std::size_t count, const char* one, const char* many) {
    // Only a count of exactly 1 takes the singular; 0 reads as "0 communities".
    return QString::fromStdString(grouped_count(count)) + " " + (count == 1 ? one : many);
}

constexpr const char* kShortcutsHtml =
    "<table cellspacing=\"6\">"
    "<tr><td>Ctrl+E</td><td>Export Communities as CSV</td></tr>"
    "<tr><td>Ctrl+P</td><td>Save Community Report</td></tr>"
    "<tr><td>Ctrl+F</td><td>Find Tract, ZIP or County</td></tr>"
    "<tr><td>Ctrl+0</td><td>Zoom Map to Filtered Communities</td></tr>"
    "<tr><td>Alt+R</td><td>Reset the filters</td></tr>"
    "<tr><td>Ctrl+Q</td><td>Quit</td></tr>"
    "</table>";

} // namespace

// The window is the QObject parent, so the menus are deleted with it.
PlannerMenus::PlannerMenus(QMainWindow* window, ExplorerController& controller,
                           SaveFolder& save_folder, LogFn log,
                           std::function<void()> open_data_folder)
    : QObject(window), window_(window), controller_(controller), save_folder_(save_folder),
      log_(std::move(log)) {
    QMenu* file = window->menuBar()->addMenu("&File");
    QAction* open_folder = add_action(file, "&Open Data Folder\u2026");
    file->addSeparator();
    // The actions kept as members are the ones update_actions enables and disables; the other
    // items are never disabled here.
    export_csv_ = add_action(file, "&Export Communities as CSV\u2026", QKeySequence("Ctrl+E"));
    export_selected_ = add_action(file, "Export &Selected Tracts as CSV\u2026");
    save_report_ = add_action(file, "Save Community &Report\u2026", QKeySequence("Ctrl+P"));
    file->addSeparator();
    QAction* quit = add_action(file, "&Quit", QKeySequence::Quit);

    QMenu* view = window->menuBar()->addMenu("&View");
    QAction* find = add_action(view, "&Find Tract, ZIP or County\u2026", QKeySequence::Find);
    zoom_ = add_action(view, "&Zoom Map to Filtered Communities", QKeySequence("Ctrl+0"));
    add_colour_menu(view->addMenu("&Colour Map by"));

    QMenu* help = window->menuBar()->addMenu("&Help");
    QAction* about = add_action(help, "&About Velmora");
    QAction* shortcuts = add_action(help, "&Keyboard Shortcuts");

    // Wires an action to a step under the name what, logged through log_; step may be any callable
    // and is taken by value.
    const auto item = [this](QAction* action, const char* what, auto step) {
        guarded_connect(action, &QAction::triggered, this, what, log_, step);
    };
    item(open_folder, "Open Data Folder", std::move(open_data_folder));
    item(export_csv_, "Export Communities as CSV", [this] { export_csv(); });
    item(export_selected_, "Export Selected Tracts as CSV", [this] { export_selected(); });
    item(save_report_, "Save Community Report", [this] { save_report(); });
    // Quit alone bypasses guarded_connect: it only closes the window.
    connect(quit, &QAction::triggered, window, &QMainWindow::close);
    item(find, "Find", [this] { find_place(); });
    item(zoom_, "zoom", [this] { controller_.on_zoom_to_filtered(); });
    item(about, "About", [this] { show_about(); });
    item(shortcuts, "Keyboard Shortcuts", [this] { show_shortcuts(); });
    connect(&controller, &ExplorerController::changed, this, &PlannerMenus::update_actions);
    // The index was built from the old geo_data; dropping it makes the next Find build one from
    // the new data.
    connect(&controller, &ExplorerController::dataReplaced, this, [this] { find_index_.reset(); });
    // Sets the starting states before any changed signal arrives.
    update_actions();
}

PlannerMenus::~PlannerMenus() = default;

// One checkable item per measure; the checked one colours the map for the rest of the run.
void PlannerMenus::add_colour_menu(QMenu* menu) {
    // Parented to the menu so it is deleted with it; exclusivity keeps a single measure checked.
    auto* choices = new QActionGroup(menu);
    choices->setExclusive(true);
    for (const ColourMeasure& measure : colour_measures()) {
        // Each item's mnemonic is its first letter (Alt+C, C steps through the C's).
        QAction* item =
            menu->addAction("&" + QString::fromUtf8(measure.name.data(), int(measure.name.size())));
        item->setCheckable(true);
        // The item whose name matches the controller's current colour starts checked.
        item->setChecked(measure.name == controller_.map_colour().name);
        choices->addAction(item);
        // measure is captured by copy, so each item keeps its own measure after the loop moves on.
        guarded_connect(item, &QAction::triggered, this, "map colour", log_,
                        [this, measure] { controller_.on_colour_chosen(measure); });
    }
}

void PlannerMenus::update_actions() {
    // A missing table and a table of zero rows both disable export and zoom.
    const bool rows = controller_.current_table() && controller_.current_table()->row_count() > 0;
    export_csv_->setEnabled(rows);
    zoom_->setEnabled(rows);
    const bool selected = !controller_.selection().fips().empty();
    export_selected_->setEnabled(selected);
    // Save Report stays disabled while report_job_ is non-null; the QPointer also turns null if
    // the job object is deleted.
    save_report_->setEnabled(selected && !report_job_);
}

ComparisonTable PlannerMenus::comparison() const {
    return comparison_table(controller_.selection(),
                            [this](const Value& code) { return controller_.row_for_fips(code); });
}

void PlannerMenus::tell_failure(const QString& what, const std::string& reason) {
    log_({what.toStdString() + " failed:", reason});
    // Logged before the box opens, so the line is written whether or not the user reads the box.
    controller_.run_dialog([&] { warn_plainly(window_, what, QString::fromStdString(reason)); });
}

QString PlannerMenus::ask_path(const SaveQuestion& question, const QString& suffix) {
    return controller_.run_dialog([&] {
        return ask_save_path(window_, question, save_folder_, [&](const QString& chosen) {
            // Each name the dialog yields passes through path_with_suffix with the given suffix
            // before it is returned.
            return path_with_suffix(chosen, suffix);
        });
    });
}

void PlannerMenus::export_csv() {
    // Checked before the dialog, so no dialog opens when there is nothing to export.
    if (!controller_.current_table()) return;
    const QString path =
        ask_path({"Export Communities as CSV", "communities.csv", "CSV files (*.csv)"}, "csv");
    // An empty path means the dialog was cancelled; nothing is written.
    if (path.isEmpty()) return;
    const RowLookup lookup = [this](const Value& code) { return controller_.row_for_fips(code); };
    const CommunityTable& table = *controller_.current_table();
    // A set result carries the reason; it goes to the log and a warning, and the status bar is
    // left alone.
    if (const auto error = save_communities_csv(path, table, lookup)) {
        tell_failure("Export Communities as CSV", *error);
        return;
    }
    show_saved(*window_->statusBar(), counted(table.row_count(), "community", "communities"), path);
}

void PlannerMenus::export_selected() {
    const QString path = ask_path(
        {"Export Selected Tracts as CSV", "selected_tracts.csv", "CSV files (*.csv)"}, "csv");
    if (path.isEmpty()) return;
    // Built after the dialog closes, so the file holds the selection at the time of saving.
    const ComparisonTable selected = comparison();
    if (const auto error = save_selected_tracts_csv(path, selected)) {
        tell_failure("Export Selected Tracts as CSV", *error);
        return;
    }
    show_saved(*window_->statusBar(), counted(selected.tracts.size(), "tract", "tracts"), path);
}

void PlannerMenus::save_report() {
    const QString path =
        ask_path({"Save Community Report", "community_report.pdf", "PDF files (*.pdf)"}, "pdf");
    if (path.isEmpty()) return;
    const SelectionModel& selection = controller_.selection();
    CommunityReportInput input;
    // A lookup of the report's own: a lookup indexes its tables on first use, and the window
    // goes on using its own meanwhile.
    const AppData& data = controller_.data();
    // Set up like the window's lookup, then moved into the input so the job owns it.
    TractLookup lookup(data.geo_data);
    lookup.set_current(controller_.current_table());
    input.tracts = report_tracts(selection.fips(), lookup,
                                 [&](const std::string& fips) { return selection.color_of(fips); });
    input.lookup = std::move(lookup);
    input.comparison = comparison();
    input.mitigation = {data.hazard_df, data.ontology};
    // The hazard limit and the reliability threshold are passed as the numbers the filter
    // description states.
    input.filters = filter_description(controller_.filter_state(),
                                       {double(hazard_limit), RELIABILITY_THRESHOLD});
    input.selected_systems = controller_.selected_systems();
    input.selected_subsystems = controller_.selected_subsystems();
    input.date = QDate::currentDate();
    input.data_sources_html = data_sources_html(data.provenance);
    // Only provenance marked as sample adds the page note; missing provenance adds none.
    if (data.provenance && data.provenance->sample) input.page_note = kSampleDataNote;
    input.log = log_;
    // Parented to the window; report_job_ is set before update_actions runs, so Save Report is
    // disabled while the job runs.
    report_job_ = new CommunityReportJob(window_, path, std::move(input));
    connect(report_job_, &CommunityReportJob::finished, this,
            [this, path](bool written, const QString& error) {
                report_finished(path, written, error);
            });
    report_job_->start();
    update_actions();
}

void PlannerMenus::report_finished(const QString& path, bool written, const QString& error) {
    // deleteLater because this runs from the job's own finished signal; deleting the sender at
    // once would destroy it while it is still emitting.
    report_job_->deleteLater();
    // Cleared before update_actions so Save Report is enabled again while a selection exists.
    report_job_ = nullptr;
    update_actions();
    // Three outcomes: written, failed with an error text, or neither, which is reported as
    // cancelled.
    if (written)
        show_saved(*window_->statusBar(), "the community report", path);
    else if (!error.isEmpty())
        tell_failure("Save Community Report", error.toStdString());
    else
        window_->statusBar()->showMessage("The community report was cancelled; nothing was saved.");
}

void PlannerMenus::find_place() {
    // Built on the first Find from the data in use and kept until dataReplaced resets it.
    if (!find_index_) find_index_ = std::make_unique<FindIndex>(controller_.data().geo_data);
    const std::optional<FindSuggestion> found = controller_.run_dialog([&] {
        return FindDialog::choose(
            window_, [this](const std::string& typed) { return find_index_->suggest(typed); },
            log_);
    });
    // No suggestion chosen means nothing changes.
    if (found) controller_.on_place_found(found->place);
}

void PlannerMenus::show_about() {
    controller_.run_dialog([&] {
        // The about text is the version HTML around the data sources of the provenance in use.
        QMessageBox::about(
            window_, "About Velmora",
            QString::fromStdString(version_html(data_sources_html(controller_.data().provenance))));
    });
}

void PlannerMenus::show_shortcuts() {
    // Goes through run_dialog like every other dialog here, so page calls wait for it.
    controller_.run_dialog(
        [&] { QMessageBox::information(window_, "Keyboard Shortcuts", kShortcutsHtml); });
}

} // namespace velmora
