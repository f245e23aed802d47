/*
 * Turns the state of the filter controls into a narrowed CommunityTable and builds the selector
 * lists. apply_filters copies the table and narrows the copy one active filter at a time, each
 * through keep_rows with a per-row test, so the filters combine as AND and each later step sees
 * only the rows kept so far. rows_of_place reuses the same place tests to limit the ZIP and tract
 * lists. column_list and zip_list walk the table's rows through storage_row, and
 * sorted_with_sentinel sorts and dedups the texts and puts the sentinel first.
 */
#include "filter/filters.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace velmora {

// Box 0 is Tribal and boxes 1 to HAZARDS.size() are hazards[box - 1]. The next number and every
// higher one all give reliability.
bool& check_box(FilterState& state, std::size_t box) {
    if (box == 0) return state.tribal;
    if (box <= HAZARDS.size()) return state.hazards[box - 1];
    return state.reliability;
}

namespace {

// Whether a cell reads as the given text: a text cell compares itself, any other present cell
// its text form (a code stored as a number matches what its selector list shows).
bool cell_is_text(const Column& column, std::uint32_t row, std::string_view text) {
    // A null cell matches no text, not even an empty one.
    if (column.is_null(row)) return false;
    if (column.type() == Column::Type::Text) return column.text(row) == text;
    return column.text_form(row) == text;
}

bool list_contains_text(const Column& column, std::uint32_t row, std::string_view text) {
    if (const Column::ListData* lists = column.list_data()) {
        // A missing list matches nothing. The elements of row r are the child rows from offsets[r]
        // up to, but not including, offsets[r + 1].
        if (!lists->valid[row]) return false;
        for (std::uint32_t i = lists->offsets[row]; i < lists->offsets[row + 1]; ++i) {
            const Column& child = *lists->child;
            const bool match = child.type() == Column::Type::Text
                                   ? !child.is_null(i) && child.text(i) == text
                                   : child.text_form(i) == text;
            if (match) return true;
        }
        return false;
    }
    // Without list storage, only a generic-value cell that holds a sequence can match, and it is
    // tested item by item through to_text.
    if (column.type() != Column::Type::Values) return false;
    const Value cell = column.cell(row);
    if (!cell.is_sequence()) return false;
    return std::any_of(cell.items().begin(), cell.items().end(),
                       [&](const Value& item) { return to_text(item) == text; });
}

// True, or the number 1; a missing value or a text never is.
bool is_true(const Column& column, std::uint32_t row) {
    // 1.0 passes, but 2, "1" and a missing cell do not.
    const Value cell = column.cell(row);
    if (cell.is_bool()) return cell.as_bool();
    return cell.is_number() && cell.as_number() == 1;
}

CommunityTable keep_text(const CommunityTable& table, std::string_view column_name,
                         std::string_view text) {
    const Column* column = table.column(column_name);
    // An absent column leaves the table as it is, so the filter keeps every row.
    if (!column) return table;
    return table.keep_rows([&](std::uint32_t r) { return cell_is_text(*column, r, text); });
}

CommunityTable keep_zip(const CommunityTable& table, std::string_view zip) {
    const Column* zips = table.column("ZCTA5CE20");
    if (!zips) return table;
    return table.keep_rows([&](std::uint32_t r) { return list_contains_text(*zips, r, zip); });
}

// Keeps rows whose number in the column is strictly above the limit; a missing number never is.
CommunityTable keep_above(const CommunityTable& table, const Column& column, double limit) {
    return table.keep_rows([&](std::uint32_t r) { return column.number(r) > limit; });
}

std::vector<std::string> sorted_with_sentinel(std::string_view sentinel,
                                              std::vector<std::string> values) {
    std::sort(values.begin(), values.end()); // byte order of UTF-8 is code point order
    values.erase(std::unique(values.begin(), values.end()), values.end());
    values.insert(values.begin(), std::string(sentinel));
    return values;
}

std::vector<std::string> column_list(const CommunityTable& table, std::string_view column_name,
                                     std::string_view sentinel) {
    std::vector<std::string> values;
    if (const Column* column = table.column(column_name)) {
        values.reserve(table.row_count());
        // seen holds views into the column's own texts, so text cells are deduplicated before they
        // are copied. Other cells are pushed every time, and sorted_with_sentinel removes their
        // repeats.
        std::unordered_set<std::string_view> seen;
        for (std::size_t i = 0; i < table.row_count(); ++i) {
            // The column is indexed by storage row, not by the position i in table order.
            const std::uint32_t r = table.storage_row(i);
            if (column->is_null(r)) continue;
            if (column->type() == Column::Type::Text) {
                if (seen.insert(column->text(r)).second) values.emplace_back(column->text(r));
            } else {
                values.push_back(column->text_form(r));
            }
        }
    }
    return sorted_with_sentinel(sentinel, std::move(values));
}

} // namespace

CommunityTable apply_filters(const CommunityTable& table, const FilterState& filters,
                             const FilterThresholds& thresholds, bool base_only) {
    // Each step replaces out with a narrower table, and every column is looked up in out, not in
    // the input table.
    CommunityTable out = table;
    if (filters.state != kAllStates) out = keep_text(out, "STATE", filters.state);
    // base_only stops after the state filter, which gives the rows used for the county, ZIP and
    // tract lists of a state.
    if (base_only) return out;
    if (filters.county != kNoChoice) out = keep_text(out, "COUNTY", filters.county);
    if (filters.zip != kNoChoice) out = keep_zip(out, filters.zip);
    if (filters.tract != kNoChoice) out = keep_text(out, "TRACTFIPS", filters.tract);
    if (filters.tribal) {
        if (const Column* tribal = out.column("Tribal"))
            out = out.keep_rows([&](std::uint32_t r) { return is_true(*tribal, r); });
    }
    for (std::size_t h = 0; h < HAZARDS.size(); ++h) {
        if (!filters.hazards[h]) continue;
        const Column* scores = out.column(HAZARDS[h].score_column);
        // An absent score column empties the table. An absent Tribal or RELB_INDEX column instead
        // skips that filter.
        out = scores ? keep_above(out, *scores, thresholds.hazard_limit) : out.select_rows({});
    }
    if (filters.reliability) {
        if (const Column* reliability = out.column("RELB_INDEX"))
            out = keep_above(out, *reliability, thresholds.reliability_threshold);
    }
    return out;
}

CommunityTable rows_of_place(const CommunityTable& table, std::string_view state,
                             std::string_view county, std::string_view zip) {
    // Only place texts apply here: the tract and the check boxes are ignored.
    CommunityTable out = table;
    if (state != kAllStates) out = keep_text(out, "STATE", state);
    if (county != kNoChoice) out = keep_text(out, "COUNTY", county);
    if (zip != kNoChoice) out = keep_zip(out, zip);
    return out;
}

std::vector<std::string> state_list(const CommunityTable& table) {
    return column_list(table, "STATE", kAllStates);
}

std::vector<std::string> county_list(const CommunityTable& table) {
    return column_list(table, "COUNTY", kNoChoice);
}

std::vector<std::string> tract_list(const CommunityTable& table) {
    return column_list(table, "TRACTFIPS", kNoChoice);
}

std::vector<std::string> zip_list(const CommunityTable& table) {
    // No seen set is used here, because sorted_with_sentinel removes repeated codes.
    std::vector<std::string> values;
    if (const Column* zips = table.column("ZCTA5CE20")) {
        for (std::size_t i = 0; i < table.row_count(); ++i)
            for_each_zip_code(*zips, table.storage_row(i),
                              [&](std::string code) { values.push_back(std::move(code)); });
    }
    return sorted_with_sentinel(kNoChoice, std::move(values));
}

} // namespace velmora
