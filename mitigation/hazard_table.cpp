#include "mitigation/hazard_table.h"

#include <algorithm>
#include <stdexcept>

namespace velmora {

namespace {

constexpr std::uint32_t kNoColumn = UINT32_MAX;

// Columns named in order of first appearance, each found by hash.
class ColumnNames {
  public:
    std::uint32_t index_of(const std::string& name) {
        const auto [at, added] = index_.emplace(name, std::uint32_t(names_.size()));
        if (added) names_.push_back(name);
        return at->second;
    }
    std::uint32_t find(const std::string& name) const {
        const auto at = index_.find(name);
        return at == index_.end() ? kNoColumn : at->second;
    }
    std::vector<std::string> take() { return std::move(names_); }

  private:
    std::vector<std::string> names_;
    std::unordered_map<std::string, std::uint32_t> index_;
};

// The rows' keys become the text of their "hazard" cell, and that column leaves the table.
void rekey_by_hazard_field(std::vector<std::string>& keys, std::vector<std::string>& columns,
                           std::vector<HazardTable::Row>& rows, std::uint32_t hazard) {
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

} // namespace

HazardTable::HazardTable(std::vector<std::string> keys, std::vector<std::string> columns,
                         std::vector<Row> rows)
    : keys_(std::move(keys)), columns_(std::move(columns)), rows_(std::move(rows)) {
    for (std::size_t c = 0; c < columns_.size(); ++c)
        column_index_.emplace(columns_[c], std::uint32_t(c));
    for (std::size_t r = 0; r < keys_.size(); ++r)
        first_row_.emplace(keys_[r], std::uint32_t(r));
    for (Row& row : rows_)
        std::sort(row.begin(), row.end(),
                  [](const Cell& a, const Cell& b) { return a.column < b.column; });
}

bool HazardTable::has_column(std::string_view name) const {
    return column_index_.count(std::string(name)) > 0;
}

const Value* HazardTable::cell(std::string_view key, std::string_view column) const {
    const auto c = column_index_.find(std::string(column));
    const auto r = first_row_.find(std::string(key));
    if (c == column_index_.end() || r == first_row_.end()) return nullptr;
    const Row& row = rows_[r->second];
    const auto at = std::lower_bound(
        row.begin(), row.end(), c->second,
        [](const Cell& cell, std::uint32_t column) { return cell.column < column; });
    if (at == row.end() || at->column != c->second || at->value.is_missing()) return nullptr;
    return &at->value;
}

HazardTable HazardTable::with_column_renamed(std::string_view from, const std::string& to) const {
    if (!has_column(from) || has_column(to)) return *this;
    std::vector<std::string> columns = columns_;
    columns[column_index_.at(std::string(from))] = to;
    return HazardTable(keys_, std::move(columns), rows_);
}

HazardTable HazardTable::with_column_filled(const std::string& name, const Value& value) const {
    if (has_column(name)) return *this;
    std::vector<std::string> columns = columns_;
    columns.push_back(name);
    std::vector<Row> rows = rows_;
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
            const std::uint32_t column = columns.index_of(to_text(field));
            if (!value.is_null_like()) row.push_back({column, value});
        }
    }
    const std::uint32_t hazard = columns.find("hazard");
    std::vector<std::string> names = columns.take();
    if (hazard != kNoColumn) rekey_by_hazard_field(keys, names, rows, hazard);
    return HazardTable(std::move(keys), std::move(names), std::move(rows));
}

} // namespace velmora
