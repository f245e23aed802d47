#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "community/value.h"

namespace velmora {

// The hazard table (hazard_df): one row per hazard key, one column per record field, in order of
// first appearance. Records rarely share all fields, so each row keeps only the cells it has; a
// field the row lacks is a missing cell. Rows and columns are found through sorted lists of their
// numbers, so a table of many records with many distinct fields costs about what its cells cost.
class HazardTable {
  public:
    // A cell a row has: the position of its column and its value.
    struct Cell {
        std::uint32_t column;
        Value value;
    };
    using Row = std::vector<Cell>;

    HazardTable() = default;
    // A table of the given rows (present cells in any order, at most one per column).
    HazardTable(std::vector<std::string> keys, std::vector<std::string> columns,
                std::vector<Row> rows);

    const std::vector<std::string>& keys() const { return keys_; }
    const std::vector<std::string>& columns() const { return columns_; }
    std::size_t row_count() const { return keys_.size(); }
    bool has_rows_and_columns() const { return !keys_.empty() && !columns_.empty(); }
    bool has_column(std::string_view name) const;
    // The cell of the first row keyed by key in that column; nullptr when there is no such row
    // or column, or the cell is missing.
    const Value* cell(std::string_view key, std::string_view column) const;

    // The table with a column renamed; unchanged when there is no such column or the new name is
    // taken.
    HazardTable with_column_renamed(std::string_view from, const std::string& to) const;
    // The table with a column added at the end that holds the value in every row; unchanged when
    // the column exists.
    HazardTable with_column_filled(const std::string& name, const Value& value) const;

  private:
    std::vector<Row> rows() const;
    std::optional<std::uint32_t> column_number(std::string_view name) const;

    std::vector<std::string> keys_;
    std::vector<std::string> columns_;
    std::vector<Cell> cells_;                // the rows' cells one row after another, by column
    std::vector<std::uint32_t> row_start_;   // rows + 1 positions in cells_
    std::vector<std::uint32_t> rows_by_key_; // row numbers by key; of equal keys the first first
    std::vector<std::uint32_t> columns_by_name_;
};

// A table from a map of hazard key to record, re-keyed by a "hazard" field when the records
// carry one. A null field is a missing cell. Throws std::runtime_error when the value is not
// such a map.
HazardTable hazard_table_from_records(const Value& records);

} // namespace velmora
