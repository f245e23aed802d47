#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <duckdb.h>

#include "community/column.h"
#include "community/value.h"

namespace velmora {

// Reservations follow the counts a file's footer states, which a damaged file can overstate;
// beyond this many values a column grows as it fills. Nor does a file get room for more values
// than kMaxValuesPerByte per byte it holds: real files store a value in a few bytes, and a
// column of one repeated value that does better only grows as it fills.
constexpr std::size_t kMaxReserved = std::size_t(1) << 27;
constexpr std::size_t kMaxValuesPerByte = 64;

// Collects the values of one column, or of the elements of a list, across chunks, and stores
// them by type.
class ColumnCollector {
  public:
    explicit ColumnCollector(duckdb_logical_type type);

    // The number of leaf columns (values stored in the file) under this one.
    std::size_t leaf_count() const;

    // Reserves room for `rows` values of this column, and for the elements of its lists as many
    // as the file says its leaf columns hold (leaf_values, in file order from `leaf` on), so
    // that appending never moves what it has stored.
    void reserve(std::size_t rows, const std::vector<std::size_t>& leaf_values, std::size_t& leaf);

    // Appends rows [offset, offset + count) of the vector.
    void append(duckdb_vector vector, idx_t offset, idx_t count);

    ColumnPtr finish();

    // Ill-formed UTF-8 sequences replaced in this column's texts, its parts' included.
    std::size_t replaced_sequences() const;

  private:
    // DuckDB has checked that texts are UTF-8. Byte arrays are texts that a writer did not mark
    // as such (or whose mark was taken away so that DuckDB hands them over unchecked):
    // ill-formed sequences become U+FFFD.
    void append_texts(const duckdb_string_t* strings, const uint64_t* validity, idx_t offset,
                      idx_t count);

    void append_doubles(const double* values, const uint64_t* validity, idx_t offset, idx_t count);

    // A map is stored like a list of key and value pairs. The elements of consecutive lists
    // mostly lie one after another in the child vector; each such run is appended at once.
    void append_lists(duckdb_vector vector, const duckdb_list_entry* entries,
                      const uint64_t* validity, idx_t offset, idx_t count);

    void append_elements(duckdb_vector child, idx_t offset, idx_t count);

    void append_integer(void* data, idx_t r, bool valid);

    // Whole numbers, or values when some lie beyond the 64-bit range and stay doubles.
    ColumnPtr finish_integers();

    ColumnPtr finish_structs();

    ColumnPtr finish_maps();

    duckdb_type type_;
    std::vector<std::unique_ptr<ColumnCollector>> children_;
    std::vector<Value> field_names_;
    std::vector<bool> valid_;  // structures
    std::size_t replaced_ = 0; // ill-formed UTF-8 sequences in byte arrays
    std::vector<double> doubles_;
    Column::IntData ints_;
    std::vector<std::pair<std::size_t, double>> beyond_int64_;
    Column::BoolData bools_;
    TextColumnBuilder texts_;
    Column::ListData lists_;
};

} // namespace velmora
