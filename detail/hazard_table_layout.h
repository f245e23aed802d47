#pragma once

#include <set>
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
    bool no_data = false;               // the one "No data" row
};

HazardTableLayout hazard_table_layout(const GroupedMitigations& grouped,
                                      const NormLabelSet& selected_systems,
                                      const NormLabelSet& selected_subsystems);

// The one row of a hazard table when the knowledge base has nothing for the hazard key: "No
// data", an empty cell and "No mitigation rows found for: {key}".
HazardTableLayout no_data_hazard_table_layout(const std::string& hazard_key);

// The rows a hazard's table shows under the header filters: the "No data" row when the knowledge
// base has nothing for the hazard, else the rows of the subsystems the filters keep (matched by
// normalized label). The hazard tabs and the report both take their tables from here, so the
// window and the report always show the same rows.
HazardTableLayout hazard_table_rows(const std::string& hazard_key,
                                    const GroupedMitigations& grouped,
                                    const NormLabelSet& selected_systems,
                                    const NormLabelSet& selected_subsystems);

// One header filter of the hazard tables: the texts checked in its checklist, as the checklist
// showed them, and their normalized labels, by which the tables' names are matched. An empty
// filter keeps everything.
struct HeaderFilter {
    std::vector<std::string> texts; // in code point order
    NormLabelSet labels;
    bool empty() const { return labels.empty(); }
};
HeaderFilter header_filter(const std::set<std::string>& checked);

// The two header filters, shared by every hazard table.
struct HeaderFilters {
    HeaderFilter systems, subsystems;
};

// "Systems: Power Delivery; Subsystems: Switchgear, Transformers", naming the filters in force;
// empty when none is.
std::string header_filters_text(const HeaderFilters& filters);

// What a table left without rows by the header filters says in place of them.
std::string no_rows_note(const HeaderFilters& filters);

// The boxes of the checklist dialog: texts kept as given, blank ones and exact repeats dropped,
// in code point order.
std::vector<std::string> checklist_candidates(const std::vector<std::string>& items);

} // namespace velmora
