#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QPixmap>
#include <QString>

#include "community/community_loader.h"
#include "community/community_table.h"
#include "community/log_line.h"
#include "community/reference_tables.h"
#include "community/tract_lookup.h"
#include "mitigation/hazard_table.h"

class QWebEngineView;

namespace velmora {

// The main window: owns the community data, the selection and the widgets for the life of the
// process, and wires the controls to the logic of each role.
class MyApp : public QMainWindow {
    Q_OBJECT

  public:
    // Builds the window over the data files under resource_dir (by default the program's own
    // folder). Throws std::runtime_error when start-up cannot go on.
    explicit MyApp(const QString& resource_dir = QString());

    // Start-up services.
    QString resource_path(std::initializer_list<QString> components) const;
    QPixmap _load_icon(const QString& file_name) const;
    void _render_html_to_view(QWebEngineView* view, const QString& file_name,
                              const std::string& html_text);
    void _log(LogParts parts) const;

    // Replaces the table of the latest refresh; lookups try it before the full table.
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

    // State, read by the views and by tests.
    std::set<std::string> _sel_systems, _sel_subsystems;
    QString _cache_dir;
    int hazard_limit = 0;
    double RELIABILITY_THRESHOLD = 0;
    bool _draw_baseline_when_empty = false;
    std::vector<std::string> selected_fips;
    std::optional<CommunityTable> _current_df;
    std::map<std::string, std::vector<std::string>> _current_twins_by_parent;
    std::vector<std::string> _palette;
    std::map<std::string, int> _selected_color_map;

    std::vector<std::string> NRI_names;
    std::map<std::string, std::string> HAZARD_ALIASES;
    CommunityTable geo_data;
    PositionMap _map_fips_to_latlon_all;
    HazardTable hazard_df;
    Value _mitig_ontology;

  private:
    void _load_data();

    QString resource_dir_;
    TractLookup tract_lookup_;
};

} // namespace velmora
