#pragma once

#include <array>
#include <exception>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <QMainWindow>
#include <QPixmap>
#include <QString>

#include "community/community_loader.h"
#include "community/community_table.h"
#include "community/log_line.h"
#include "community/reference_tables.h"
#include "community/tract_lookup.h"
#include "detail/community_data_tab.h"
#include "filter/filters.h"
#include "filter/place_list_cache.h"
#include "map/map_page.h"
#include "map/map_positions.h"
#include "map/territory_outlines.h"
#include "mitigation/grouping.h"
#include "mitigation/hazard_table.h"
#include "mitigation/mitigation_queries.h"
#include "mitigation/synthetic_systems.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableWidget;
class QTabWidget;
class QTextEdit;
class QVBoxLayout;
class QWebEngineDownloadItem;
class QWebChannel;
class QWebEngineView;

namespace velmora {

class Bridge;
class LivePage;

// The main window: owns the community data, the selection and the widgets for the life of the
// process, and wires the controls to the logic of each role.
//
// Only start-up may end the program on a failure: the constructor throws when it cannot go on.
// After it, every entry from the event loop (signal handlers, bridge calls) runs through
// _guarded, which logs a failure as one line of the debug log and leaves the window as it is.
class MyApp : public QMainWindow {
    Q_OBJECT

  public:
    // Builds the window over the data files under resource_dir (by default the program's own
    // folder). Throws std::runtime_error when start-up cannot go on.
    explicit MyApp(const QString& resource_dir = QString());

    // Start-up services.
    QString resource_path(std::initializer_list<QString> components) const;
    QPixmap _load_icon(const QString& file_name) const;
    // Writes the page into the page cache folder and shows it in the view: in place by
    // `update_script` when the view's live page is of that name (LivePage), else by a fresh
    // load. Throws when the file cannot be written; the view then keeps what it showed.
    void _render_html_to_view(QWebEngineView* view, const QString& file_name,
                              const std::string& html_text, const std::string& update_script = {});
    // The same for a page given as pieces (PageText::pieces()).
    void _render_html_to_view(QWebEngineView* view, const QString& file_name,
                              const std::vector<std::string_view>& page_pieces,
                              const std::string& update_script = {});
    void _log(LogParts parts) const;
    // Runs an event handler; a failure is logged as "{what} failed: {error}" and goes no further.
    template <class Handler> void _guarded(std::string_view what, Handler&& handler) noexcept;

    // The table of the latest refresh (none before the first); lookups try it before the full
    // table, so it changes only through the setter.
    const std::optional<CommunityTable>& current_df() const { return _current_df; }
    void _set_current_df(std::optional<CommunityTable> table);

    // Tract lookup and display texts.
    std::optional<TractRow> _row_for_fips(const Value& fips) const;
    std::string _fips11(const Value& v) const { return fips11(v); }
    std::string _fmt2(const Value& v) const { return fmt2(v); }
    std::string _format_zip_list(const Value& cell) const { return format_zip_list(cell); }
    std::string _format_twin_label(const Value& fips) const;
    std::string _format_selected_community_title(const TractRow& row) const {
        return format_selected_community_title(row);
    }

    // Filters and the refresh cycle.
    FilterState _filter_state() const;
    CommunityTable _apply_filters(bool base_only = false) const;
    void _prepare_lists();
    void _initialize_controls();
    void _filter_and_refresh();
    void _on_state_changed(const QString& text);
    void _on_county_changed(const QString& text);
    void _on_tract_changed(const QString& text);
    void _refresh_dependent_options(const CommunityTable& table);
    void _refresh_zip_only();
    void _refresh_tract_only();
    void _do_reset();

    // Map and radar pages.
    void _render_map(const CommunityTable& table);
    std::string _color_for_fips(const std::string& fips) const;
    void _update_map_selected_overlay_js();
    std::string _build_radar_html(const std::optional<TractRow>& hover_row = std::nullopt) const;
    void _render_radar(const std::optional<TractRow>& hover_row = std::nullopt);

    void _on_download_requested(QWebEngineDownloadItem* download);

    // Selection.
    void _on_click_fips(const QString& fips);
    void _on_hover_fips(const QString& fips);
    void _on_unhover_fips();
    void _clear_selected_tracts();

    // Detail block.
    void _show_community_text(const char* html);
    void _update_info_and_table_from_row(const TractRow& row);
    void _rebuild_selected_community_tabs(const TractRow& row, const CommunityDataTexts& texts,
                                          const std::vector<TopHazard>& top);
    QTextEdit* _make_community_data_tab(const TractRow& row, const CommunityDataTexts& texts) const;
    QTableWidget* _make_hazard_table_widget(const std::string& hazard_name);
    void _on_hazard_tab_header_clicked(QTableWidget* table, const std::string& hazard_name,
                                       int col);
    void _refresh_current_hazard_tab(QTableWidget* table, const std::string& hazard_name);
    // The texts the user checked when Apply closes the dialog; none when it is left otherwise.
    std::optional<std::set<std::string>> _multi_select_dialog(const std::string& title,
                                                              const std::vector<std::string>& items,
                                                              const NormLabelSet& selected_set);

    // Mitigation knowledge base.
    GroupedMitigations _group_mitigations(const Value& mits_obj) const {
        return group_mitigations(mits_obj);
    }
    std::string _hazard_lookup_name(std::string_view hazard_display) const {
        return hazard_lookup_name(hazard_display);
    }
    GroupedMitigations _grouped_mitigations_for_hazard(std::string_view hazard_name) const;
    std::string _norm_label(const Value& x) const { return norm_label(x); }
    std::string _asset_to_system(std::string_view asset_name) const {
        return std::string(asset_to_system(asset_name));
    }
    std::vector<std::string> _assets_for_hazard(std::string_view hazard_name) const;
    std::vector<std::string> _systems_for_hazard_synthetic(std::string_view hazard_name) const;
    std::vector<std::string>
    _assets_for_hazard_and_systems(std::string_view hazard_name,
                                   const NormLabelSet& systems_selected_norm) const;

    // State, read by the views and by tests.
    NormLabelSet _sel_systems, _sel_subsystems;
    QString _cache_dir;
    int hazard_limit = 0;
    double RELIABILITY_THRESHOLD = 0;
    bool _draw_baseline_when_empty = false;
    std::vector<std::string> selected_fips;
    std::map<std::string, std::vector<std::string>> _current_twins_by_parent;
    std::vector<std::string> _palette;
    std::map<std::string, int> _selected_color_map;
    // The Puerto Rico outline of the boundary file (its features, their codes and the feature
    // id key), or none when the file could not be used.
    std::optional<TerritoryOutlines> _territory_outlines;

    std::vector<std::string> NRI_names;
    std::map<std::string, std::string> HAZARD_ALIASES;
    CommunityTable geo_data;
    PositionMap _map_fips_to_latlon_all;
    MapPositions _map_fips_to_latlon;
    // The texts of every tract's map point, made on the first map and joined by every map.
    std::optional<MapPointTexts> _map_point_texts;
    HazardTable hazard_df;
    Value _mitig_ontology;

    // Selector lists made once from the full table after loading.
    std::vector<std::string> state_list, county_list, zip_list, tract_list;

    // Widgets, named as their controls.
    QComboBox *State = nullptr, *County = nullptr, *Zip = nullptr, *Tract = nullptr;
    QLabel *lbl_state = nullptr, *lbl_county = nullptr, *lbl_zip = nullptr, *lbl_tract = nullptr;
    QCheckBox* Tribal = nullptr;
    // The eighteen hazard check boxes in catalogue order; each is named by its field name.
    std::array<QCheckBox*, HAZARDS.size()> hazard_checkboxes{};
    QCheckBox* Reliability = nullptr;
    QPushButton* Reset = nullptr;
    QLabel* count_label = nullptr;
    QWebEngineView* radar_view = nullptr;
    QWebEngineView* map_view = nullptr;
    QLabel* haz_table_title = nullptr;
    QTabWidget* detail_tabs = nullptr;

    Bridge* bridge = nullptr;
    QWebChannel* channel = nullptr;

  signals:
    // A page was written into the page cache folder and its view pointed at it.
    void pageRendered(const QString& file_name);

  private:
    // The view's live page, which loads pages from the page cache folder.
    LivePage& _live_page(QWebEngineView* view);
    void _load_territory_outlines();
    void _build_skeleton();
    void _build_filters();
    void _build_radar();
    void _build_map_and_side();
    void _connect_filter_signals();
    void _load_data();
    // The Tribal, hazard and Reliability boxes in the order the reset unchecks them.
    std::vector<QCheckBox*> _filter_checkboxes() const;

    QString resource_dir_;
    TractLookup tract_lookup_;
    std::optional<CommunityTable> _current_df;
    PlaceListCache place_lists_;
    // Layouts made by the constructor that the builders fill.
    QGridLayout* col1 = nullptr;
    QVBoxLayout *col2 = nullptr, *col2_1 = nullptr, *col2_2 = nullptr;
    QHBoxLayout *header_row = nullptr, *row1 = nullptr, *top_row = nullptr, *bottom_row = nullptr;
};

template <class Handler> void MyApp::_guarded(std::string_view what, Handler&& handler) noexcept {
    try {
        handler();
    } catch (const std::exception& e) {
        _log({std::string(what) + " failed:", e});
    } catch (...) {
        _log({std::string(what) + " failed:", "unknown error"});
    }
}

} // namespace velmora
