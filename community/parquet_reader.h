#pragma once

#include <cstddef>
#include <string>

#include "community/community_table.h"
#include "community/regular_file.h"

namespace velmora {

// Reads every column and row of a Parquet file, in file order, through DuckDB. The file is read
// as the one file it is: pattern characters or key=value folders in its path change nothing, and
// columns keep the names the file gives them (also names that differ only in letter case; two
// columns of exactly the same name are refused).
//
// Truth values, whole numbers, doubles and texts keep their types; decimals become doubles;
// lists (of any element type) become lists, structures and maps become maps; dates, times and
// the other scalar types become their text; binary cells (a byte array without the string
// annotation) are not texts and are read as missing values. Throws std::runtime_error naming the
// file when it cannot be read as Parquet or a column is too large to hold.
CommunityTable read_parquet_table(const RegularFile& file);
CommunityTable read_parquet_table(const std::string& path);

// Reads the same columns into DuckDB's own whole result and only walks it, the reference for the
// cost of our read. Returns the number of rows.
std::size_t read_parquet_with_duckdb_only(const std::string& path);

} // namespace velmora
