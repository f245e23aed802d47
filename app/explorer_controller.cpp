/*
 * Turns filter, page and detail-header events into redraws of the selectors, map, radar and detail
 * views, all read from one AppData that replace_data swaps whole. Window entries run at once under
 * a scope guard that emits changed() at their end. Page calls go through the DialogGate, so one
 * that arrives while a checklist dialog is open waits until the dialog returns. refresh is the
 * common cycle: filter, relist zips and tracts, render the map and keep its table as current_,
 * then reset the detail, radar and comparison. Selection lives in selection_; header_filters_ and
 * shown_hazards_ feed the hazard tabs that are rebuilt after a header choice.
 */
#include "app/explorer_controller.h"

#include <algorithm>

#include <QScopeGuard>

#include "app/app_data.h"
#include "community/reference_tables.h"
#include "detail/community_data_tab.h"
#include "detail/detail_block.h"
#include "map/map_page.h"
#include "map/map_update_script.h"
#include "map/selection_overlay.h"
#include "mitigation/mitigation_queries.h"

namespace velmora {

namespace {

// The detail title when no tract is described.
constexpr const char* kDetailTitle = "Hazard and Mitigations Table";

// A selector's text as a place choice: its sentinel names no place.
std::string chosen(const std::string& text) {
    // kAllStates and kNoChoice both become empty, so callers test empty() alone for no place.
    return text == kAllStates || text == kNoChoice ? std::string() : text;
}

} // namespace

// The data is held by pointer, so the AppData must stay alive while this controller uses it;
// lookup_ is built over its geo_data.
ExplorerController::ExplorerController(const AppData& data, Views views, LogFn log, QObject* parent)
    : QObject(parent), data_(&data), views_(views), log_(std::move(log)), gate_(this),
      lookup_(data.geo_data) {}

auto ExplorerController::changed_at_end() {
    // qScopeGuard runs the emit at scope exit, so an early return, such as the one in
    // on_zoom_to_filtered, still emits.
    return qScopeGuard([this] { emit changed(); });
}

template <class Step> void ExplorerController::page_call(const char* what, Step step) {
    // The guard is created inside the held call, so changed() is emitted when the step actually
    // runs, not when it was queued.
    gate_.run_or_hold([this, what, step = std::move(step)] {
        const auto told = changed_at_end();
        run_guarded(what, log_, step);
    });
}

// What was derived from the old data goes with it, and the calls the old pages left waiting with
// it: they name the old data's tracts. The map is loaded afresh, at the new data's extent.
void ExplorerController::replace_data(const AppData& data) {
    data_ = &data;
    gate_.drop_held();
    lookup_ = TractLookup(data.geo_data);
    current_.reset();
    map_positions_ = MapPositions{};
    map_point_texts_.reset();
    place_lists_ = PlaceListCache{};
    selection_ = SelectionModel{};
    header_filters_ = HeaderFilters{};
    shown_hazards_.clear();
    // render_map reads this flag and passes no in-place script, so show_map loads the page whole.
    fresh_map_ = true;
    emit dataReplaced();
    start();
}

void ExplorerController::start() {
    const CommunityTable& geo = data_->geo_data;
    // The selectors start with the lists of the whole data, before any filter.
    views_.filters.show_start({state_list(geo), county_list(geo), zip_list(geo), tract_list(geo)});
    refresh();
    emit changed();
}

std::optional<TractRow> ExplorerController::row_for_fips(const Value& fips) const {
    return lookup_.row_for_fips(fips);
}

CommunityTable ExplorerController::apply_filters(bool base_only) const {
    // state_changed passes base_only as true to build the lists of places that depend on the
    // state.
    return velmora::apply_filters(data_->geo_data, views_.filters.filter_state(),
                                  {double(hazard_limit), RELIABILITY_THRESHOLD}, base_only);
}

// ---------------------------------------------------------------------------------------------
// Entries

// Each entry tells the listeners once it has run, also when a step of it failed midway.

void ExplorerController::on_filter_changed() {
    const auto told = changed_at_end();
    refresh();
}

void ExplorerController::on_state_changed() {
    const auto told = changed_at_end();
    state_changed();
    // The zoom runs even for "All", which chosen turns into no place, so zoom_to_place then moves
    // nothing.
    zoom_to_place({filter_state().state, "", "", ""});
}

void ExplorerController::on_county_changed() {
    const auto told = changed_at_end();
    county_changed();
    const FilterState now = filter_state();
    if (!chosen(now.county).empty()) zoom_to_place({now.state, now.county, "", ""});
}

void ExplorerController::on_zip_changed() {
    const auto told = changed_at_end();
    refresh();
    const FilterState now = filter_state();
    if (!chosen(now.zip).empty()) zoom_to_place({now.state, now.county, now.zip, ""});
}

void ExplorerController::on_tract_changed(const QString& text) {
    const auto told = changed_at_end();
    tract_changed(text.toStdString());
    // The tract is zoomed to alone, without the state or county fields.
    zoom_to_place({"", "", "", text.toStdString()});
}

void ExplorerController::on_reset() {
    const auto told = changed_at_end();
    reset();
}

void ExplorerController::on_hazard_tab_header_clicked(const QString& hazard_label, int column) {
    const auto told = changed_at_end();
    header_clicked(hazard_label.toStdString(), column);
}

void ExplorerController::on_place_found(const PlaceChoice& place) {
    const auto told = changed_at_end();
    place_found(place);
    // A found tract is zoomed to by itself; otherwise the zoom covers every field the place names.
    zoom_to_place(place.tract.empty() ? place : PlaceChoice{"", "", "", place.tract});
}

void ExplorerController::on_zoom_to_filtered() {
    const auto told = changed_at_end();
    // Before any refresh has set current_, there is no table to measure.
    if (!current_) return;
    if (const std::optional<MapRanges> ranges = filtered_extent(*current_))
        views_.map.zoom_to(*ranges);
}

void ExplorerController::on_colour_chosen(const ColourMeasure& measure) {
    const auto told = changed_at_end();
    map_colour_ = measure;
    // Overlay::kept asks the in-place script to keep the selection drawing; the returned table is
    // not stored, since the filter has not changed.
    if (current_) render_map(*current_, Overlay::kept);
}

void ExplorerController::on_click_fips(const QString& fips) {
    // Page events go through page_call and wait while a dialog runs; the window's own controls run
    // at once.
    page_call("click", [this, fips] { click(fips.toStdString()); });
}

void ExplorerController::on_hover_fips(const QString& fips) {
    page_call("hover", [this, fips] {
        // A hover over a code with no row leaves the radar as it was.
        if (const std::optional<TractRow> row = row_for_fips(Value::text(fips.toStdString())))
            render_radar(row);
    });
}

void ExplorerController::on_unhover_fips() {
    page_call("end of hover", [this] { render_radar(); });
}

void ExplorerController::on_clear_selected_tracts() {
    page_call("clear selection", [this] { clear_selection(); });
}

void ExplorerController::on_remove_from_selection(const QString& fips) {
    const auto told = changed_at_end();
    remove_from_selection(fips.toStdString());
}

// ---------------------------------------------------------------------------------------------
// The refresh cycle

void ExplorerController::refresh() {
    // The table the map reports back, not the filtered table, becomes current_. The detail returns
    // to the empty text, while the selection stays for the radar and the comparison.
    const CommunityTable table = apply_filters();
    views_.filters.show_count(table.row_count());
    refresh_zip_only();
    refresh_tract_only();
    set_current(render_map(table));
    describe_none(EMPTY_COMMUNITY_DATA_HTML);
    render_radar();
    render_comparison();
}

void ExplorerController::state_changed() {
    // Counties, zips and tracts are relisted for the new state before refresh redraws.
    refresh_dependent_options(apply_filters(true));
    refresh();
}

void ExplorerController::county_changed() {
    refresh_zip_only();
    refresh_tract_only();
    refresh();
}

// The map shows the filtered table, then the chosen tract is selected on it as a click on it
// would select it, alone, with its circle, twins and links.
void ExplorerController::tract_changed(const std::string& text) {
    // An empty text or the sentinel names no tract, so the plain refresh clears the detail
    // instead.
    if (text.empty() || text == kNoChoice) {
        refresh();
        return;
    }
    // Unlike refresh, this does not reset the detail or the radar; click describes the tract and
    // redraws when the tract has a row.
    set_current(render_map(apply_filters()));
    selection_.deselect_all();
    click(text);
}

// Each program-made change runs the step a user's change of that control runs: the state back to
// "All" and each checked box cleared run a refresh of their own.
void ExplorerController::reset() {
    selection_.deselect_all();
    if (views_.filters.filter_state().state != kAllStates) {
        views_.filters.choose(PlaceField::State, std::string(kAllStates));
        state_changed();
    }
    // The dependent lists go back to the whole data whether or not the state changed.
    refresh_dependent_options(data_->geo_data);
    for (std::size_t box = 0; box < kCheckBoxCount; ++box) {
        // The filter state is read again on each pass, after the previous uncheck and refresh.
        FilterState state = views_.filters.filter_state();
        if (!check_box(state, box)) continue;
        views_.filters.uncheck(box);
        refresh();
    }
    // A final refresh runs even when nothing was changed, so reset always redraws.
    refresh();
    clear_header_filters();
}

void ExplorerController::place_found(const PlaceChoice& place) {
    // Each field below the state is compared with the selector's value at that moment, because
    // choosing a state or county can change the fields below it.
    const FilterState before = views_.filters.filter_state();
    if (!place.state.empty() && place.state != before.state) {
        views_.filters.choose(PlaceField::State, place.state);
        state_changed();
    }
    if (!place.county.empty() && place.county != views_.filters.filter_state().county) {
        views_.filters.choose(PlaceField::County, place.county);
        county_changed();
    }
    if (!place.zip.empty() && place.zip != views_.filters.filter_state().zip) {
        views_.filters.choose(PlaceField::Zip, place.zip);
        refresh();
    }
    if (!place.tract.empty()) {
        views_.filters.choose(PlaceField::Tract, place.tract);
        // tract_changed receives the selector's value as read after choose.
        tract_changed(views_.filters.filter_state().tract);
    }
}

void ExplorerController::refresh_dependent_options(const CommunityTable& table) {
    views_.filters.show_places_of_state(county_list(table), zip_list(table), tract_list(table));
}

void ExplorerController::refresh_zip_only() {
    const FilterState state = views_.filters.filter_state();
    // place_lists_ is reset by replace_data, so lists from the old data are not reused.
    views_.filters.show_zips(place_lists_.zips(data_->geo_data, state.state, state.county));
}

void ExplorerController::refresh_tract_only() {
    const FilterState state = views_.filters.filter_state();
    views_.filters.show_tracts(
        place_lists_.tracts(data_->geo_data, state.state, state.county, state.zip));
}

// The extent of the place's tracts, whatever the check boxes keep: the tract alone when one is
// given. A place of no name (every selector at its sentinel) moves nothing.
void ExplorerController::zoom_to_place(const PlaceChoice& place) {
    FilterState where;
    bool named = false;
    // take copies a field only when chosen finds a name, and then records that something was
    // named.
    const auto take = [&named](const std::string& text, std::string& field) {
        if (chosen(text).empty()) return;
        field = text;
        named = true;
    };
    take(place.state, where.state);
    take(place.county, where.county);
    take(place.zip, where.zip);
    take(place.tract, where.tract);
    if (!named) return;
    const CommunityTable tracts = velmora::apply_filters(
        data_->geo_data, where, {double(hazard_limit), RELIABILITY_THRESHOLD});
    // filtered_extent gives nothing for a place with no tracts, and then the view stays where it
    // is.
    if (const std::optional<MapRanges> ranges = filtered_extent(tracts))
        views_.map.zoom_to(*ranges);
}

void ExplorerController::set_current(std::optional<CommunityTable> table) {
    // current_ keeps a copy while the lookup takes the moved table, so both hold the same rows.
    current_ = table;
    lookup_.set_current(std::move(table));
}

// ---------------------------------------------------------------------------------------------
// Map and radar

// The map page is written whole every time; a live map takes it in place by a script.
CommunityTable ExplorerController::render_map(const CommunityTable& table, Overlay overlay) {
    // The point texts are built once from the whole data and reused until replace_data resets
    // them.
    if (!map_point_texts_) map_point_texts_.emplace(data_->geo_data);
    MapPage page = build_map_page(table, data_->outlines ? &*data_->outlines : nullptr,
                                  &*map_point_texts_, map_colour_);
    // Positions are replaced only when the page produced them; otherwise the earlier ones stay for
    // the overlay.
    if (page.positions) map_positions_ = std::move(*page.positions);
    // After the first render since start or replace_data, a script lets the live map update in
    // place, and the overlay flag tells it whether to keep the selection drawing.
    const std::string in_place =
        fresh_map_ ? std::string() : map_update_script(page, overlay == Overlay::kept);
    fresh_map_ = false;
    views_.map.show_map(page.html, in_place, page.map_table.row_count());
    return std::move(page.map_table);
}

void ExplorerController::render_radar(const std::optional<TractRow>& hover_row) {
    // With no hover row, the radar draws the selected tracts, or a baseline when none are
    // selected.
    views_.radar.show_radar(radar_traces(
        selection_.fips(),
        [this](const std::string& fips) { return row_for_fips(Value::text(fips)); },
        [this](const std::string& fips) { return selection_.color_of(fips); }, hover_row,
        /*draw_baseline_when_empty=*/true));
}

void ExplorerController::update_map_selected_overlay() {
    // The overlay joins the selection's codes, colours and twins with the positions from the last
    // map render and the data's tract points.
    views_.map.draw_overlay(
        overlay_script({selection_.fips(), selection_.color_map(), selection_.twins_by_parent(),
                        map_positions_, data_->positions}));
}

// ---------------------------------------------------------------------------------------------
// Selection

void ExplorerController::click(const std::string& fips) {
    // select runs before describe, so a code with no row stays selected while nothing is redrawn.
    selection_.select(fips);
    if (!describe(fips)) return;
    render_radar();
    update_map_selected_overlay();
    render_comparison();
}

void ExplorerController::describe_none(const char* community_html) {
    views_.detail.show_title(kDetailTitle);
    views_.detail.show_text(community_html);
    // With shown_hazards_ empty, a later header click rebuilds no tabs.
    shown_hazards_.clear();
    described_fips_.clear();
}

bool ExplorerController::describe(const std::string& fips) {
    const std::optional<TractRow> row = row_for_fips(Value::text(fips));
    if (!row) return false;
    const DetailBlock block = detail_block(*row, detail_sources());
    views_.detail.show_title(block.title);
    // Twins come from the row's twins_topN field and are resolved through the same lookup.
    selection_.show_twins_of(fips, row->get("twins_topN"),
                             [this](const Value& code) { return row_for_fips(code); });
    show_detail(block);
    // described_fips_ is set only after a successful description, and remove_from_selection
    // compares against it.
    described_fips_ = fips;
    return true;
}

void ExplorerController::clear_selection() {
    selection_.clear();
    describe_none(CLEARED_COMMUNITY_DATA_HTML);
    render_radar();
    // With no current table yet, the map shows the whole data; the table render_map returns is not
    // stored.
    render_map(current_ ? *current_ : data_->geo_data);
    clear_header_filters();
    render_comparison();
}

// The others keep their colours. When the tract described goes, the latest selected of the
// others with a row is described in its place, or the cleared text when none is left.
void ExplorerController::remove_from_selection(const std::string& fips) {
    // A false result means the code was not selected, and then nothing is redrawn.
    if (!selection_.remove(fips)) return;
    if (fips == described_fips_) {
        const std::vector<std::string>& left = selection_.fips();
        // Passing describe as the predicate from rbegin finds and shows the replacement in one
        // pass, stopping at the first code that has a row.
        if (std::none_of(left.rbegin(), left.rend(),
                         [this](const std::string& code) { return describe(code); }))
            describe_none(CLEARED_COMMUNITY_DATA_HTML);
    }
    render_radar();
    update_map_selected_overlay();
    render_comparison();
}

void ExplorerController::clear_header_filters() {
    header_filters_ = HeaderFilters{};
}

// ---------------------------------------------------------------------------------------------
// Detail block

void ExplorerController::render_comparison() {
    views_.detail.show_comparison(
        comparison_table(selection_, [this](const Value& code) { return row_for_fips(code); }));
}

DetailSources ExplorerController::detail_sources() const {
    // header_filters_ is passed on each call, so blocks and tabs built from these sources follow
    // the latest header choice.
    return {lookup_, data_->hazard_df, data_->ontology, header_filters_, hazard_limit, log_};
}

void ExplorerController::show_detail(const DetailBlock& block) {
    // The labels are recorded so header_clicked can rebuild exactly the tabs now shown.
    shown_hazards_.clear();
    for (const HazardTab& tab : block.hazards)
        shown_hazards_.push_back(tab.label);
    views_.detail.show_tract(block.community_html, block.hazards);
}

void ExplorerController::header_clicked(const std::string& hazard_label, int column) {
    // The tab label becomes the key with which the ontology and the hazard table are queried.
    const std::string key = hazard_lookup_name(hazard_label);
    if (column == 0) {
        // The checklist runs inside run_dialog, so page calls that arrive during its event loop
        // wait and cannot rebuild the table whose header opened it.
        const auto checked = gate_.run_dialog([&] {
            return views_.detail.ask_checklist(
                "Filter Systems at Risk",
                systems_for_hazard_synthetic(key, data_->ontology, data_->hazard_df, log_),
                selected_systems());
        });
        // A cancelled dialog leaves the filters and the tabs unchanged.
        if (!checked) return;
        header_filters_.systems = header_filter(*checked);
        // A new systems choice clears the subsystem filter, because the subsystem options depend
        // on the selected systems.
        header_filters_.subsystems = HeaderFilter{};
    } else if (column == 1) {
        const auto checked = gate_.run_dialog([&] {
            return views_.detail.ask_checklist(
                "Filter Subsystems at Risk",
                assets_for_hazard_and_systems(key, selected_systems(), data_->ontology,
                                              data_->hazard_df, log_),
                selected_subsystems());
        });
        if (!checked) return;
        header_filters_.subsystems = header_filter(*checked);
    } else {
        // Other columns have no filter.
        return;
    }
    // Every hazard tab shown follows the choice at once, as the report does.
    std::vector<HazardTab> tabs;
    const DetailSources sources = detail_sources();
    for (const std::string& label : shown_hazards_)
        tabs.push_back(hazard_tab(label, sources));
    views_.detail.replace_hazard_tabs(tabs, hazard_label);
}

} // namespace velmora
