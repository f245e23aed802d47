#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "community/duckdb_session.h"
#include "community/regular_file.h"

namespace velmora {

// The query that reads every column of a Parquet file in file order ($1 is the file's path), and
// the names the file gives its columns.
struct ReadQuery {
    std::string sql;
    std::vector<std::string> names;
};

// "SELECT <each column by position, cast where needed> FROM read_parquet(...)" for the file.
// Throws std::runtime_error when the names do not match the columns or two are equal.
ReadQuery read_query(DuckDbSession& session, const RegularFile& file);

// What the file's footer says it holds: its rows, and the values of each leaf column (one per
// list element, and one per missing or empty list).
struct FileCounts {
    std::size_t rows = 0;
    std::vector<std::size_t> leaf_values;
};

// The counts of the file's footer, each at most what the file's size allows (see kMaxReserved).
FileCounts file_counts(DuckDbSession& session, const RegularFile& file);

} // namespace velmora
