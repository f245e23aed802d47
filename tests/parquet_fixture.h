#pragma once

#include <string>

#include "community/duckdb_session.h"

namespace velmora::testing {

// Writes the result of a SELECT to a Parquet file through DuckDB, so each test shows its data
// as a small readable query.
inline void write_parquet(const std::string& path, const std::string& select_sql) {
    DuckDbSession session;
    session.run("COPY (" + select_sql + ") TO " + quote_literal(path) + " (FORMAT parquet)");
}

} // namespace velmora::testing
