#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "community/community_table.h"
#include "community/regular_file.h"

namespace velmora {

// A Parquet file read whole.
struct ParquetTable {
    CommunityTable table;
    // For each column, in order: the ill-formed UTF-8 sequences its texts held, each now U+FFFD.
    std::vector<std::size_t> replaced_sequences;
};

// Reads every column and row of a Parquet file, in file order, through DuckDB. The file is read
// as the one file it is: pattern characters or key=value folders in its path change nothing, and
// columns keep the names the file gives them (also names that differ only in letter case; two
// columns of exactly the same name are refused).
//
// Truth values, whole numbers, doubles and texts keep their types; decimals become doubles;
// lists (of any element type) become lists, structures and maps become maps; dates, times and
// the other scalar types become their text. Binary cells (byte arrays without the string
// annotation, as some writers store texts) are read as texts. Texts are UTF-8: an ill-formed
// sequence, which makes DuckDB refuse a whole file, becomes U+FFFD and is counted. Columns are
// converted on `conversion_threads` threads beside the reading one (with none, on the reading
// thread). Throws std::runtime_error naming the file when it cannot be read as Parquet or a
// column is too large to hold.
ParquetTable read_parquet_file(const RegularFile& file, unsigned conversion_threads);
// As many threads as this process can run at once.
unsigned machine_threads();
CommunityTable read_parquet_table(const std::string& path);

// Reads the same columns into DuckDB's own whole result and only walks it, the reference for the
// cost of our read. Returns the number of rows.
std::size_t read_parquet_with_duckdb_only(const std::string& path);

} // namespace velmora
