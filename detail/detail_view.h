#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "detail/comparison_table.h"
#include "detail/hazard_table_layout.h"
#include "mitigation/synthetic_systems.h"

namespace velmora {

// What one hazard tab shows.
struct HazardTab {
    std::string label;        // the hazard's display label, the tab's title
    std::string key;          // the knowledge base's name for it
    HazardTableLayout layout; // the table's rows, after the header filters
    HeaderFilters filters;    // in force: marked in the header, named when no row is left
};

// What the controller asks of the detail block.
class DetailView {
  public:
    virtual ~DetailView() = default;
    // The title above the tabs, as plain text.
    virtual void show_title(const std::string& title) = 0;
    // One "Community Data" tab with this text and nothing else.
    virtual void show_text(const std::string& html) = 0;
    // The "Community Data" tab with this text, then one tab per hazard, the first tab current.
    virtual void show_tract(const std::string& community_html,
                            const std::vector<HazardTab>& hazards) = 0;
    // Rebuilds the tab of each hazard in its place, those still shown, and makes the tab of
    // `current_label` current.
    virtual void replace_hazard_tabs(const std::vector<HazardTab>& hazards,
                                     const std::string& current_label) = 0;
    // The "Compare" tab, the last of the block, with the selected tracts side by side; it stays
    // when the other tabs are rebuilt.
    virtual void show_comparison(const ComparisonTable& comparison) = 0;
    // The checklist of the header filters: the checked texts when the user applies, none when
    // the dialog is left otherwise.
    virtual std::optional<std::set<std::string>>
    ask_checklist(const std::string& title, const std::vector<std::string>& items,
                  const NormLabelSet& preselected) = 0;
};

} // namespace velmora
