#pragma once

#include <cstddef>
#include <string>

#include "community/community_table.h"

namespace velmora {

// Reads every column and row of a Parquet file, in file order, through DuckDB. Booleans, whole
// numbers, doubles, texts and lists of these keep their types; decimals become doubles and any
// other type is read as its DuckDB text. Throws std::runtime_error with DuckDB's message when
// the file cannot be read as Parquet.
CommunityTable read_parquet_table(const std::string& path);

// Reads the same columns into DuckDB's own whole result and only walks it, the reference for the
// cost of our read. Returns the number of rows.
std::size_t read_parquet_with_duckdb_only(const std::string& path);

} // namespace velmora
