#include "community/value_ranges.h"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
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

// The doubles of a numeric column with those outside the range at the table's rows made NaN;
// null when none is outside.
ColumnPtr ranged_doubles(const CommunityTable& table, const Column& column, const ValueRange& range,
                         std::size_t& count, unsigned threads) {
    const std::vector<double>* values = column.doubles();
    if (!values) return nullptr;
    const std::vector<std::uint32_t> outside = collect_positions(
        table.row_count(), threads,
        [&](std::size_t i) { return is_outside((*values)[table.storage_row(i)], range); },
        [&](std::size_t i) { return table.storage_row(i); });
    if (outside.empty()) return nullptr;
    count += outside.size();
    std::vector<double> out = *values;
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

// A list column stored as offsets into a child column: the child with its elements outside the
// range made missing (NaN for doubles, a missing value otherwise).
ColumnPtr ranged_list_child(const CommunityTable& table, const Column::ListData& lists,
                            const ValueRange& range, std::size_t& count, unsigned threads) {
    const Column& child = *lists.child;
    const std::vector<double>* doubles = child.doubles();
    const std::vector<RowRange> ranges = split_rows(table.row_count(), threads);
    std::vector<std::vector<std::uint32_t>> parts(ranges.size());
    for_each_range(ranges, [&](std::size_t part, RowRange rows) {
        for (std::size_t i = rows.begin; i < rows.end; ++i) {
            const std::uint32_t r = table.storage_row(i);
            if (!lists.valid[r]) continue;
            for (std::uint32_t e = lists.offsets[r]; e < lists.offsets[r + 1]; ++e) {
                const double value = doubles ? (*doubles)[e] : coerce_number(child.cell(e));
                if (is_outside(value, range)) parts[part].push_back(e);
            }
        }
    });
    const std::vector<std::uint32_t> outside = concatenated(std::move(parts));
    if (outside.empty()) return nullptr;
    count += outside.size();
    Column::ListData out = lists;
    if (doubles) {
        std::vector<double> values = *doubles;
        for (const std::uint32_t e : outside)
            values[e] = kNaN;
        out.child = std::make_shared<const Column>(std::move(values));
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

// A list column, stored with a child column or as list values, with its elements outside the
// range made missing; null when none is outside.
ColumnPtr ranged_list_column(const CommunityTable& table, const Column& column,
                             const ValueRange& range, std::size_t& count, unsigned threads) {
    if (const Column::ListData* lists = column.list_data())
        return ranged_list_child(table, *lists, range, count, threads);
    if (column.type() != Column::Type::Values) return nullptr;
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
    RangedTable out;
    for (const ValueRange& range : ranges) {
        const Column* column = table.column(range.column);
        if (!column) continue;
        ColumnPtr ranged =
            range.per_list_element
                ? ranged_list_column(table, *column, range, out.values_set_missing, threads)
                : ranged_doubles(table, *column, range, out.values_set_missing, threads);
        if (ranged) table = table.with_column(std::string(range.column), std::move(ranged));
    }
    out.table = std::move(table);
    return out;
}

} // namespace velmora
