/*
 * Builds the side-by-side comparison of the selected tracts. Each selected tract that the lookup
 * finds becomes a column, and each measure from measure_columns becomes a row with one cell per
 * kept tract. A cell reads a number from the measure's column, shows it to one decimal or as the
 * missing text, and is marked by the measure's rule. tracts_ordered_by gives an ordering of
 * positions without moving any cells, and tab_separated turns rows of text into spreadsheet text.
 */
#include "detail/comparison_table.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "community/community_loader.h"
#include "community/number_text.h"
#include "community/reference_tables.h"
#include "community/text.h"

namespace velmora {

namespace {

// How a measure's values are marked: by the hazard score limit, by the reliability threshold, or
// not at all.
enum class Mark { Score, Reliability, None };

// A measure the comparison shows: its row name, the column it reads and how it is marked.
struct MeasureColumn {
    std::string_view label, column;
    Mark mark;
};

std::vector<MeasureColumn> measure_columns() {
    // The radar's names for the composite risk and the reliability index, first and last of
    // its axes.
    std::vector<MeasureColumn> columns = {
        {NRI_names.front(), RADAR_COLUMNS.front(), Mark::Score},
        {NRI_names.back(), RADAR_COLUMNS.back(), Mark::Reliability},
        {"SAIDI", "SAIDI", Mark::None},
        {"SAIFI", "SAIFI", Mark::None},
        {"CAIDI", "CAIDI", Mark::None}};
    // The hazard rows follow the five fixed measures, one per entry of HAZARDS, in its order.
    for (const Hazard& hazard : HAZARDS)
        columns.push_back({hazard.label, hazard.score_column, Mark::Score});
    return columns;
}

// A score equal to hazard_limit is marked, but a reliability index equal to RELIABILITY_THRESHOLD
// is not, because only Reliability uses a strict comparison.
bool marked(Mark mark, double value) {
    switch (mark) {
    case Mark::Score:
        return value >= hazard_limit;
    case Mark::Reliability:
        return value > RELIABILITY_THRESHOLD;
    case Mark::None:
        break;
    }
    // Mark::None, and any value outside the enum, falls through to unmarked.
    return false;
}

ComparisonCell cell_of(const TractRow& row, const MeasureColumn& compared) {
    const double value = coerce_number(row.get(compared.column));
    // An unreadable value keeps NaN so that ordering can put it last, and it is never marked.
    if (std::isnan(value)) return {value, std::string(kMissingComparisonText), false};
    return {value, display_text(value, 1), marked(compared.mark, value)};
}

ComparedTract compared_tract(const std::string& fips, const TractRow& row,
                             const SelectionModel& selection) {
    // County and state code start empty and are filled from the row below.
    ComparedTract tract{fips, "", "", selection.color_map().at(fips), selection.color_of(fips)};
    tract.county = std::string(trim(row.text("COUNTY")));
    tract.state_code = std::string(trim(row.text("STATEABBRV")));
    // When STATEABBRV is blank, the STATE name is converted to its code; a name with no known code
    // is kept as written.
    if (tract.state_code.empty()) {
        const std::string state(trim(row.text("STATE")));
        tract.state_code = std::string(state_code_of_name(state).value_or(state));
    }
    return tract;
}

} // namespace

std::string compared_place(const ComparedTract& tract) {
    const std::string county = tract.county.empty() ? "" : bidi_isolated(tract.county);
    // When one part is empty, the other is returned alone with no comma. For example, an empty
    // county with state "TX" gives "TX".
    if (county.empty() || tract.state_code.empty()) return county + tract.state_code;
    return county + ", " + tract.state_code;
}

ComparisonTable comparison_table(const SelectionModel& selection, const RowLookup& lookup) {
    ComparisonTable table;
    std::vector<TractRow> rows;
    // A tract without a row is skipped before either list grows, so table.tracts[i] and each
    // measure's cells[i] describe the same tract.
    for (const std::string& fips : selection.fips()) {
        std::optional<TractRow> row = lookup(Value::text(fips));
        if (!row) continue;
        table.tracts.push_back(compared_tract(fips, *row, selection));
        rows.push_back(std::move(*row));
    }
    for (const MeasureColumn& compared : measure_columns()) {
        ComparisonMeasure measure{std::string(compared.label), std::string(compared.column), {}};
        for (const TractRow& row : rows)
            measure.cells.push_back(cell_of(row, compared));
        table.measures.push_back(std::move(measure));
    }
    return table;
}

std::vector<std::size_t> tracts_ordered_by(const ComparisonMeasure& measure, bool descending) {
    std::vector<std::size_t> order(measure.cells.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    // stable_sort keeps selection order among equal values. When either value is NaN, a goes first
    // only if a is a number and b is NaN, so two NaNs stay in selection order. For example, values
    // 3, NaN, 5 sorted descending give positions 2, 0, 1.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const double x = measure.cells[a].value, y = measure.cells[b].value;
        if (std::isnan(x) || std::isnan(y)) return !std::isnan(x) && std::isnan(y);
        return descending ? x > y : x < y;
    });
    return order;
}

std::string tab_separated(const std::vector<std::vector<std::string>>& rows) {
    std::string out;
    for (const std::vector<std::string>& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            // Tabs go only between cells, so no row ends in a tab. Every row, the last included,
            // ends in a line feed, and no rows give the empty text.
            if (c) out += '\t';
            for (char ch : row[c])
                out += ch == '\t' || ch == '\n' || ch == '\r' ? ' ' : ch;
        }
        out += '\n';
    }
    return out;
}

} // namespace velmora
