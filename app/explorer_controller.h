#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <QObject>
#include <QString>

#include "app/dialog_gate.h"
#include "community/community_table.h"
#include "community/log_line.h"
#include "community/tract_lookup.h"
#include "detail/detail_block.h"
#include "detail/detail_view.h"
#include "detail/selection_model.h"
#include "filter/filter_view.h"
#include "filter/place_list_cache.h"
#include "map/map_page.h"
#include "map/map_positions.h"
#include "map/map_view.h"
#include "radar/radar_view.h"

namespace velmora {

struct AppData;

// Keeps the order of the steps that follow each event: a filter change and the refresh cycle, a
// state or county change, a tract chosen in its selector, Reset, a click on a tract, a hover and
// its end, Clear Selected Tracts, a tract removed from the selection, and a header filter. It owns
// what crosses the panes (the row lookup, the current filtered table, the map's positions, the
// selection and the header filters) and talks to the panes through their views.
//
// Calls from the pages wait while a dialog runs its own event loop (see DialogGate).
class ExplorerController : public QObject {
    Q_OBJECT

  public:
    struct Views {
        FilterView& filters;
        MapView& map;
        RadarView& radar;
        DetailView& detail;
    };

    ExplorerController(const AppData& data, Views views, LogFn log, QObject* parent = nullptr);

    // Fills the selectors with the full table's lists and runs the first refresh.
    void start();
    // Goes on with other data, from the start: the selection and the header filters are
    // emptied, the map colouring kept. The data must outlive the controller or the next call.
    void replace_data(const AppData& data);
    const AppData& data() const { return *data_; }

    // Runs a dialog of the window's own; page calls wait until it has returned.
    template <class Dialog> decltype(auto) run_dialog(Dialog&& dialog) {
        return gate_.run_dialog(std::forward<Dialog>(dialog));
    }

    const SelectionModel& selection() const { return selection_; }
    // The table of the latest refresh, after the map kept the allowed places; none before it.
    const std::optional<CommunityTable>& current_table() const { return current_; }
    const NormLabelSet& selected_systems() const { return header_filters_.systems.labels; }
    const NormLabelSet& selected_subsystems() const { return header_filters_.subsystems.labels; }
    const ColourMeasure& map_colour() const { return map_colour_; }
    // A tract's row: in the current table first, then in the full table.
    std::optional<TractRow> row_for_fips(const Value& fips) const;
    const TractLookup& lookup() const { return lookup_; }
    // What the filter controls say now.
    FilterState filter_state() const { return views_.filters.filter_state(); }

  public slots:
    // What follows each event. A step that fails throws: the window's wiring catches and logs it
    // (guarded_connect), and the page calls are guarded here, since they may run later, once a
    // dialog has returned.
    //
    // The user's changes of the filter controls.
    void on_filter_changed();
    void on_state_changed();
    void on_county_changed();
    void on_zip_changed();
    void on_tract_changed(const QString& text);
    void on_reset();
    // A click on a hazard table's header: a checklist narrows every hazard table at once.
    void on_hazard_tab_header_clicked(const QString& hazard_label, int column);
    // A place found by name: its selectors are set one after another, each followed by what
    // the user's own change of it runs.
    void on_place_found(const PlaceChoice& place);
    // The live map zoomed to the tracts of the current table; nothing when none has a position.
    void on_zoom_to_filtered();
    // The map's points coloured by a measure from now on (kNoColour: light grey), in place,
    // keeping the selection drawn on it.
    void on_colour_chosen(const ColourMeasure& measure);
    // Calls from the pages.
    void on_click_fips(const QString& fips);
    void on_hover_fips(const QString& fips);
    void on_unhover_fips();
    void on_clear_selected_tracts();
    // A tract taken out of the comparison.
    void on_remove_from_selection(const QString& fips);

  signals:
    // An event has run its steps: the table, the selection or the filters may have changed.
    void changed();
    // Other data is in use from now on; what was made from the old data is out of date.
    void dataReplaced();

  private:
    // Emits changed() when it goes out of scope, also by an exception.
    auto changed_at_end();
    // A page call: held while a dialog runs, then guarded.
    template <class Step> void page_call(const char* what, Step step);

    // The table the filter controls select now (with base_only, the chosen state's rows).
    CommunityTable apply_filters(bool base_only = false) const;
    void refresh();
    void state_changed();
    void county_changed();
    void tract_changed(const std::string& text);
    void reset();
    void click(const std::string& fips);
    void clear_selection();
    void remove_from_selection(const std::string& fips);
    // The title, twins and tabs of a selected tract; false when it has no row.
    bool describe(const std::string& fips);
    // The detail title naming no tract over this Community Data text alone.
    void describe_none(const char* community_html);
    void header_clicked(const std::string& hazard_label, int column);
    void place_found(const PlaceChoice& place);

    void refresh_dependent_options(const CommunityTable& table);
    void refresh_zip_only();
    void refresh_tract_only();
    void set_current(std::optional<CommunityTable> table);
    // A live map takes the new page in place, its selection overlay emptied or kept. Returns the
    // table the map keeps (the allowed places), which a refresh makes the current table; a redraw
    // of the current table keeps it as it is.
    enum class Overlay { emptied, kept };
    CommunityTable render_map(const CommunityTable& table, Overlay overlay = Overlay::emptied);
    void render_radar(const std::optional<TractRow>& hover_row = std::nullopt);
    void update_map_selected_overlay();
    void render_comparison();
    DetailSources detail_sources() const;
    // The Community Data tab and one hazard tab per top hazard of the tract.
    void show_detail(const DetailBlock& block);
    void clear_header_filters();
    // The map goes to the place the user chose, when it names one.
    void zoom_to_place(const PlaceChoice& place);

    const AppData* data_;
    Views views_;
    LogFn log_;
    DialogGate gate_;
    TractLookup lookup_;
    std::optional<CommunityTable> current_;
    MapPositions map_positions_;
    // Every tract's map point texts, made with the first map and joined by every later one.
    std::optional<MapPointTexts> map_point_texts_;
    ColourMeasure map_colour_ = kNoColour;
    bool fresh_map_ = false; // the next map page is loaded, not taken in place
    PlaceListCache place_lists_;
    SelectionModel selection_;
    HeaderFilters header_filters_;
    // The display labels of the hazard tabs shown now, in their order.
    std::vector<std::string> shown_hazards_;
    // The tract the detail block describes; empty when it describes none.
    std::string described_fips_;
};

} // namespace velmora
