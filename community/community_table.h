#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "community/column.h"
#include "community/row_ranges.h"

namespace velmora {

class TractRow;

// The table of tracts: named columns in order over shared, immutable column storage, and the
// kept rows as indices into that storage, in order. Filtering makes a new index list and never
// copies a cell; copying a table copies two pointers.
class CommunityTable {
  public:
    CommunityTable();

    std::size_t row_count() const;
    std::size_t column_count() const { return schema_->names.size(); }
    const std::vector<std::string>& column_names() const { return schema_->names; }
    bool has_column(std::string_view name) const { return column(name) != nullptr; }
    // The column of that name (storage indexed by storage row), or nullptr.
    const Column* column(std::string_view name) const;
    ColumnPtr column_ptr(std::string_view name) const;

    // Storage row of the i-th row of this table.
    std::uint32_t storage_row(std::size_t i) const {
        return rows_ ? (*rows_)[i] : std::uint32_t(i);
    }
    TractRow row(std::size_t i) const;

    // A table over the same columns keeping the given rows of this table (positions 0..n-1).
    CommunityTable select_rows(const std::vector<std::uint32_t>& positions) const;
    // A table keeping, in order, the rows for whose storage row keep(row) holds, tested over
    // ranges of rows on up to `threads` threads.
    template <class Keep> CommunityTable keep_rows(Keep keep, unsigned threads = 1) const {
        CommunityTable out = *this;
        out.rows_ = std::make_shared<const std::vector<std::uint32_t>>(collect_positions(
            row_count(), threads, [&](std::size_t i) { return keep(storage_row(i)); },
            [&](std::size_t i) { return storage_row(i); }));
        return out;
    }
    // A table with the column added at the end, or replacing the one of the same name in place.
    // The column covers every storage row.
    CommunityTable with_column(const std::string& name, ColumnPtr column) const;
    CommunityTable without_column(std::string_view name) const;
    // Number of storage rows every column covers.
    std::size_t storage_size() const { return schema_->storage_size; }

    // Bytes held by the columns and the row list.
    std::size_t memory_bytes() const;

    // A table over freshly read columns, all of storage_size rows.
    static CommunityTable from_columns(std::vector<std::pair<std::string, ColumnPtr>> columns,
                                       std::size_t storage_size);

  private:
    struct Schema {
        std::vector<std::string> names;
        std::vector<ColumnPtr> columns;
        std::size_t storage_size = 0;
    };
    std::shared_ptr<const Schema> schema_;
    std::shared_ptr<const std::vector<std::uint32_t>> rows_; // every storage row when null

    friend class TractRow;
};

// One row of a community table. It keeps the table's columns alive, so it stays valid after
// the table it came from is replaced.
class TractRow {
  public:
    TractRow(CommunityTable table, std::uint32_t storage_row)
        : table_(std::move(table)), storage_row_(storage_row) {}

    bool has(std::string_view column) const { return table_.has_column(column); }
    // The cell, or a missing value when the table has no such column.
    Value get(std::string_view column) const;
    // The text form of the cell; the empty text when the table has no such column.
    std::string text(std::string_view column) const;
    // The cell as a double; NaN when absent, missing or not a number.
    double number(std::string_view column) const;
    std::uint32_t storage_row() const { return storage_row_; }

  private:
    CommunityTable table_;
    std::uint32_t storage_row_;
};

} // namespace velmora
