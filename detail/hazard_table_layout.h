#pragma once

#include <string>
#include <vector>

#include "mitigation/grouping.h"
#include "mitigation/synthetic_systems.h"

namespace velmora {

// One filled cell of a hazard table; row_span is the number of rows the cell covers.
struct HazardTableCell {
    int row;
    int column; // 0 system, 1 subsystem, 2 mitigation
    int row_span;
    std::string text;
};

// The rows of a hazard table: one per mitigation, grouped under subsystem and system, systems in
// the order of their first kept subsystem. Empty filter sets filter nothing; a subsystem without
// mitigations takes no row.
struct HazardTableLayout {
    int row_count = 0;
    std::vector<HazardTableCell> cells; // row by row; a row's names follow its mitigation
};

HazardTableLayout hazard_table_layout(const GroupedMitigations& grouped,
                                      const NormLabelSet& selected_systems,
                                      const NormLabelSet& selected_subsystems);

// The one row of a hazard table when the knowledge base has nothing for the hazard key: "No
// data", an empty cell and "No mitigation rows found for: {key}".
HazardTableLayout no_data_hazard_table_layout(const std::string& hazard_key);

// The boxes of the checklist dialog: texts kept as given, blank ones and exact repeats dropped,
// in code point order.
std::vector<std::string> checklist_candidates(const std::vector<std::string>& items);

} // namespace velmora
