#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "detail/community_data_tab.h"
#include "detail/selection_model.h"

namespace velmora {

// What a cell of the comparison shows for a missing or unreadable value.
inline constexpr std::string_view kMissingComparisonText = "\u2014";
// The tint under a marked value, on screen and on paper.
inline constexpr std::string_view kMarkedTint = "#FDE0DC";

// One selected tract, a column of the comparison: its code, its place and its selection colour.
struct ComparedTract {
    std::string fips;
    std::string county, state_code;
    int palette_index = 0;
    std::string color; // "#RRGGBB"
};

// "County, ST" of a compared tract as people read it, the county bidi-isolated so no direction
// mark in it reorders the code; the empty text when neither is known.
std::string compared_place(const ComparedTract& tract);

struct ComparisonCell {
    double value;     // NaN when missing
    std::string text; // one decimal, or kMissingComparisonText
    bool marked;      // above the measure's high-risk threshold
};

// One measure, a row of the comparison, with one cell per tract in selection order.
struct ComparisonMeasure {
    std::string label;  // as the window shows it ("Composite Risk", "SAIDI", "Hurricane")
    std::string column; // the data file's column ("EAL_SCORE")
    std::vector<ComparisonCell> cells;
};

// The selected tracts side by side: the composite risk, the electrical reliability index, SAIDI,
// SAIFI and CAIDI, then the eighteen hazard scores in catalogue order. The Compare tab, the
// report's comparison pages and the selected tracts' CSV all show this one table.
struct ComparisonTable {
    std::vector<ComparedTract> tracts;
    std::vector<ComparisonMeasure> measures;
};

// The comparison of the selected tracts with a row, in selection order; those without one are
// left out, as on the radar chart. A score is marked from the high-risk limit on, as the top
// hazards count it; the reliability index when it is above the threshold its check box keeps.
ComparisonTable comparison_table(const SelectionModel& selection, const RowLookup& lookup);

// The positions of the tracts ordered by one measure, highest first (lowest first when not
// `descending`); equal values keep selection order and missing values come last either way.
std::vector<std::size_t> tracts_ordered_by(const ComparisonMeasure& measure, bool descending);

// Rows of cells as tab-separated text for a spreadsheet: cells joined by tabs, rows ended by
// line feeds. A tab or line break inside a cell becomes a space so the grid keeps its shape.
std::string tab_separated(const std::vector<std::vector<std::string>>& rows);

} // namespace velmora
