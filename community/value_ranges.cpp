#include "community/value_ranges.h"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "community/community_loader.h"
#include "community/reference_tables.h"
#include "community/row_ranges.h"

namespace velmora {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kLargest = std::numeric_limits<double>::max();

bool is_outside(double value, const ValueRange& range) {
    return !std::isnan(value) && !(value >= range.min && value <= range.max);
}

// The doubles with those at the outside positions made NaN.
ColumnPtr doubles_without(const std::vector<double>& values,
                          const std::vector<std::uint32_t>& outside) {
    std::vector<double> out = values;
    for (const std::uint32_t r : outside)
        out[r] = kNaN;
    return std::make_shared<const Column>(std::move(out));
}

// The elements of a list, with numbers outside the range made missing; none when nothing is.
std::optional<std::vector<Value>> ranged_items(const std::vector<Value>& items,
                                               const ValueRange& range, std::size_t& count) {
    std::optional<std::vector<Value>> out;
    for (std::size_t e = 0; e < items.size(); ++e) {
        if (!is_outside(coerce_number(items[e]), range)) continue;
        if (!out) out = items;
        (*out)[e] = Value::missing();
        ++count;
    }
    return out;
}

// A list column stored as offsets into a child column: the child with the elements at the
// outside positions made missing (NaN for doubles, a missing value otherwise).
ColumnPtr list_without(const Column::ListData& lists, const std::vector<std::uint32_t>& outside) {
    const Column& child = *lists.child;
    Column::ListData out = lists;
    if (const std::vector<double>* doubles = child.doubles()) {
        out.child = doubles_without(*doubles, outside);
    } else {
        std::vector<Value> values(child.size());
        for (std::size_t e = 0; e < values.size(); ++e)
            values[e] = child.cell(e);
        for (const std::uint32_t e : outside)
            values[e] = Value::missing();
        out.child = std::make_shared<const Column>(std::move(values));
    }
    return std::make_shared<const Column>(std::move(out));
}

// A ranged column whose rows are checked over row ranges: a column of doubles (positions are its
// rows) or a list column with a child column (positions are the child's elements).
struct RangeCheck {
    const ValueRange* range;
    const Column* column;

    // Appends the positions outside the range among the table's rows [begin, end).
    void find_outside(const CommunityTable& table, RowRange rows,
                      std::vector<std::uint32_t>& outside) const {
        if (const std::vector<double>* values = column->doubles()) {
            for (std::size_t i = rows.begin; i < rows.end; ++i) {
                const std::uint32_t r = table.storage_row(i);
                if (is_outside((*values)[r], *range)) outside.push_back(r);
            }
            return;
        }
        const Column::ListData& lists = *column->list_data();
        const Column& child = *lists.child;
        const std::vector<double>* doubles = child.doubles();
        for (std::size_t i = rows.begin; i < rows.end; ++i) {
            const std::uint32_t r = table.storage_row(i);
            if (!lists.valid[r]) continue;
            for (std::uint32_t e = lists.offsets[r]; e < lists.offsets[r + 1]; ++e) {
                const double value = doubles ? (*doubles)[e] : coerce_number(child.cell(e));
                if (is_outside(value, *range)) outside.push_back(e);
            }
        }
    }

    ColumnPtr without(const std::vector<std::uint32_t>& outside) const {
        if (const std::vector<double>* values = column->doubles())
            return doubles_without(*values, outside);
        return list_without(*column->list_data(), outside);
    }
};

// A list column stored as list values with its elements outside the range made missing; null
// when none is outside.
ColumnPtr ranged_list_values(const CommunityTable& table, const Column& column,
                             const ValueRange& range, std::size_t& count) {
    std::vector<Value> cells;
    for (std::size_t i = 0; i < table.row_count(); ++i) {
        const std::uint32_t r = table.storage_row(i);
        const Value cell = column.cell(r);
        if (!cell.is_sequence()) continue;
        std::optional<std::vector<Value>> items = ranged_items(cell.items(), range, count);
        if (!items) continue;
        if (cells.empty()) {
            cells.resize(column.size());
            for (std::size_t s = 0; s < cells.size(); ++s)
                cells[s] = column.cell(s);
        }
        cells[r] = Value::list(std::move(*items));
    }
    return cells.empty() ? nullptr : std::make_shared<const Column>(std::move(cells));
}

} // namespace

const std::vector<ValueRange>& value_ranges() {
    static const std::vector<ValueRange> ranges = [] {
        std::vector<ValueRange> out = {
            {"_lat", -90, 90, false},
            {"_lon", -180, 180, false},
            {"EAL_SCORE", 0, 100, false},
        };
        for (const Hazard& hazard : HAZARDS)
            out.push_back({hazard.score_column, 0, 100, false});
        // The tract's reliability index and its county's outage duration, outage frequency and
        // duration per outage: none is negative, none has an upper bound.
        for (const char* name : {"RELB_INDEX", "SAIDI", "SAIFI", "CAIDI"})
            out.push_back({name, 0, kLargest, false});
        out.push_back({"corr_scores", -1, 1, true});
        out.push_back({"distances_km", 0, kLargest, true});
        return out;
    }();
    return ranges;
}

RangedTable set_out_of_range_missing(CommunityTable table, const std::vector<ValueRange>& ranges,
                                     unsigned threads) {
    // The columns checked by row range are checked in one pass: a thread started per column
    // would cost more than the checks.
    std::vector<RangeCheck> checks;
    std::vector<std::pair<const ValueRange*, const Column*>> list_values;
    for (const ValueRange& range : ranges) {
        const Column* column = table.column(range.column);
        if (!column) continue;
        if (!range.per_list_element ? column->doubles() != nullptr : column->list_data() != nullptr)
            checks.push_back({&range, column});
        else if (range.per_list_element && column->type() == Column::Type::Values)
            list_values.emplace_back(&range, column);
    }
    const std::vector<RowRange> row_ranges = split_rows(table.row_count(), threads);
    // outside[part][check]: the positions outside the check's range among the part's rows.
    std::vector<std::vector<std::vector<std::uint32_t>>> outside(
        row_ranges.size(), std::vector<std::vector<std::uint32_t>>(checks.size()));
    for_each_range(row_ranges, [&](std::size_t part, RowRange rows) {
        for (std::size_t c = 0; c < checks.size(); ++c) {
            std::vector<std::uint32_t> found; // stored once at the end (see row_ranges.h)
            checks[c].find_outside(table, rows, found);
            outside[part][c] = std::move(found);
        }
    });

    RangedTable out;
    std::vector<std::pair<std::string, ColumnPtr>> ranged;
    for (std::size_t c = 0; c < checks.size(); ++c) {
        std::vector<std::vector<std::uint32_t>> parts(row_ranges.size());
        for (std::size_t part = 0; part < row_ranges.size(); ++part)
            parts[part] = std::move(outside[part][c]);
        const std::vector<std::uint32_t> positions = concatenated(std::move(parts));
        if (positions.empty()) continue;
        out.values_set_missing += positions.size();
        ranged.emplace_back(checks[c].range->column, checks[c].without(positions));
    }
    for (const auto& [range, column] : list_values)
        if (ColumnPtr column_ranged =
                ranged_list_values(table, *column, *range, out.values_set_missing))
            ranged.emplace_back(range->column, std::move(column_ranged));
    for (auto& [name, column] : ranged)
        table = table.with_column(name, std::move(column));
    out.table = std::move(table);
    return out;
}

} // namespace velmora
