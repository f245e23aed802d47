/*
 * Builds and queries a sparse table of hazard records. hazard_table_from_records numbers the
 * record fields as columns in order of first appearance and keeps only each row's present cells,
 * then moves a "hazard" field into the row keys. The constructor flattens all rows into one cell
 * array with start offsets and keeps row and column numbers sorted by name, so lookups are binary
 * searches. The with_ methods leave the table alone and rebuild a new one from rows().
 */
#include "mitigation/hazard_table.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <unordered_map>

namespace velmora {

namespace {

constexpr std::uint32_t kNoColumn = UINT32_MAX;

// Columns named in order of first appearance, each found by hash.
class ColumnNames {
  public:
    // emplace leaves the map unchanged for a known name, so names_ grows only for new names and
    // names_[n] is always the name numbered n.
    std::uint32_t index_of(const std::string& name) {
        const auto [at, added] = index_.emplace(name, std::uint32_t(names_.size()));
        if (added) names_.push_back(name);
        return at->second;
    }
    std::uint32_t find(const std::string& name) const {
        const auto at = index_.find(name);
        return at == index_.end() ? kNoColumn : at->second;
    }
    // index_ stays intact, so find still works after this, but index_of must not be called again.
    std::vector<std::string> take() { return std::move(names_); }

  private:
    std::vector<std::string> names_;
    std::unordered_map<std::string, std::uint32_t> index_;
};

// The rows' keys become the text of their "hazard" cell, and that column leaves the table.
void rekey_by_hazard_field(std::vector<std::string>& keys, std::vector<std::string>& columns,
                           std::vector<HazardTable::Row>& rows, std::uint32_t hazard) {
    // The hazard cell's value becomes the key and the cell is erased. Every later column number
    // drops by one, so the cells still match the names after the hazard name is erased at the end.
    // Example: with hazard = 1, cells at columns 0, 1, 3 become 0, 2. A row without a hazard cell
    // gets the text of a default Value.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        Value key;
        auto& row = rows[r];
        for (auto cell = row.begin(); cell != row.end();) {
            if (cell->column == hazard) {
                key = cell->value;
                cell = row.erase(cell);
                continue;
            }
            if (cell->column > hazard) --cell->column;
            ++cell;
        }
        keys[r] = to_text(key);
    }
    columns.erase(columns.begin() + hazard);
}

// Numbers 0..n-1 ordered by the names they stand for; equal names keep their order.
std::vector<std::uint32_t> numbers_by_name(const std::vector<std::string>& names) {
    std::vector<std::uint32_t> numbers(names.size());
    for (std::size_t i = 0; i < numbers.size(); ++i)
        numbers[i] = std::uint32_t(i);
    // Example: names {"wind", "flood", "wind"} give {1, 0, 2}. The stable sort keeps 0 before 2
    // among equal names.
    std::stable_sort(numbers.begin(), numbers.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return names[a] < names[b]; });
    return numbers;
}

// The first number in `sorted` whose name is `name`.
std::optional<std::uint32_t> find_by_name(const std::vector<std::uint32_t>& sorted,
                                          const std::vector<std::string>& names,
                                          std::string_view name) {
    // Thanks to that stable order, lower_bound lands on the lowest number among equal names, which
    // is the first row with that key.
    const auto at =
        std::lower_bound(sorted.begin(), sorted.end(), name,
                         [&](std::uint32_t i, std::string_view n) { return names[i] < n; });
    if (at == sorted.end() || names[*at] != name) return std::nullopt;
    return *at;
}

} // namespace

HazardTable::HazardTable(std::vector<std::string> keys, std::vector<std::string> columns,
                         std::vector<Row> rows)
    : keys_(std::move(keys)), columns_(std::move(columns)) {
    // Row r's cells are cells_[row_start_[r], row_start_[r+1]); rows of 2 and 3 cells give {0, 2,
    // 5}. Each row is sorted by column so that cell() can binary-search it.
    row_start_.reserve(rows.size() + 1);
    row_start_.push_back(0);
    for (Row& row : rows) {
        std::sort(row.begin(), row.end(),
                  [](const Cell& a, const Cell& b) { return a.column < b.column; });
        std::move(row.begin(), row.end(), std::back_inserter(cells_));
        row_start_.push_back(std::uint32_t(cells_.size()));
    }
    // Uses the members, because the moved-from parameters are empty.
    rows_by_key_ = numbers_by_name(keys_);
    columns_by_name_ = numbers_by_name(columns_);
}

std::vector<HazardTable::Row> HazardTable::rows() const {
    std::vector<Row> rows(keys_.size());
    for (std::size_t r = 0; r < rows.size(); ++r)
        rows[r].assign(cells_.begin() + row_start_[r], cells_.begin() + row_start_[r + 1]);
    return rows;
}

std::optional<std::uint32_t> HazardTable::column_number(std::string_view name) const {
    return find_by_name(columns_by_name_, columns_, name);
}

bool HazardTable::has_column(std::string_view name) const {
    return column_number(name).has_value();
}

const Value* HazardTable::cell(std::string_view key, std::string_view column) const {
    const std::optional<std::uint32_t> c = column_number(column);
    const std::optional<std::uint32_t> r = find_by_name(rows_by_key_, keys_, key);
    if (!c || !r) return nullptr;
    const auto end = cells_.begin() + row_start_[*r + 1];
    // Binary search within row r's slice. A row with no cell in the column, or whose cell is
    // missing, gives nullptr.
    const auto at = std::lower_bound(
        cells_.begin() + row_start_[*r], end, *c,
        [](const Cell& cell, std::uint32_t number) { return cell.column < number; });
    if (at == end || at->column != *c || at->value.is_missing()) return nullptr;
    return &at->value;
}

HazardTable HazardTable::with_column_renamed(std::string_view from, const std::string& to) const {
    const std::optional<std::uint32_t> c = column_number(from);
    // The table is also unchanged when from equals to, since to is then taken. Renaming keeps the
    // column's position, so the cells need no change.
    if (!c || has_column(to)) return *this;
    std::vector<std::string> columns = columns_;
    columns[*c] = to;
    return HazardTable(keys_, std::move(columns), rows());
}

HazardTable HazardTable::with_column_filled(const std::string& name, const Value& value) const {
    if (has_column(name)) return *this;
    std::vector<std::string> columns = columns_;
    columns.push_back(name);
    std::vector<Row> rows = this->rows();
    for (Row& row : rows)
        row.push_back({std::uint32_t(columns_.size()), value});
    return HazardTable(keys_, std::move(columns), std::move(rows));
}

HazardTable hazard_table_from_records(const Value& records) {
    if (!records.is_map())
        throw std::runtime_error("mitigation data is not a map of hazard records");
    std::vector<std::string> keys;
    std::vector<HazardTable::Row> rows;
    ColumnNames columns;
    keys.reserve(records.entries().size());
    rows.reserve(records.entries().size());
    for (const auto& [key, record] : records.entries()) {
        keys.push_back(to_text(key));
        HazardTable::Row& row = rows.emplace_back();
        for (const auto& [field, value] : record.entries()) {
            // Every field gets a number even when its value is null-like, so a field that is null
            // in every record still becomes a column with no cells.
            const std::uint32_t column = columns.index_of(to_text(field));
            if (!value.is_null_like()) row.push_back({column, value});
        }
    }
    // find must run before take, which empties the names.
    const std::uint32_t hazard = columns.find("hazard");
    std::vector<std::string> names = columns.take();
    if (hazard != kNoColumn) rekey_by_hazard_field(keys, names, rows, hazard);
    return HazardTable(std::move(keys), std::move(names), std::move(rows));
}

} // namespace velmora
