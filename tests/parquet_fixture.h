#pragma once

#include <stdexcept>
#include <string>

#include <duckdb.h>

namespace velmora::testing {

// Writes the result of a SELECT to a Parquet file through DuckDB, so each test shows its data
// as a small readable query.
inline void write_parquet(const std::string& path, const std::string& select_sql) {
    duckdb_database db;
    duckdb_connection con;
    if (duckdb_open(nullptr, &db) != DuckDBSuccess) throw std::runtime_error("duckdb_open");
    duckdb_connect(db, &con);
    std::string quoted;
    for (char c : path)
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    const std::string sql = "COPY (" + select_sql + ") TO '" + quoted + "' (FORMAT parquet)";
    duckdb_result result;
    const bool ok = duckdb_query(con, sql.c_str(), &result) == DuckDBSuccess;
    const std::string error = ok ? "" : duckdb_result_error(&result);
    duckdb_destroy_result(&result);
    duckdb_disconnect(&con);
    duckdb_close(&db);
    if (!ok) throw std::runtime_error(error);
}

} // namespace velmora::testing
