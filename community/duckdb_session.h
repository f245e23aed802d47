#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <duckdb.h>

namespace velmora {

// A data chunk destroyed with the object, so a throw while its rows are read leaves nothing behind.
struct DuckDbChunkDeleter {
    void operator()(duckdb_data_chunk chunk) const { duckdb_destroy_data_chunk(&chunk); }
};
using OwnedDuckDbChunk =
    std::unique_ptr<std::remove_pointer_t<duckdb_data_chunk>, DuckDbChunkDeleter>;

// A DuckDB query result, destroyed with the object.
class DuckDbResult {
  public:
    DuckDbResult() = default;
    explicit DuckDbResult(duckdb_result result) : result_(result), owned_(true) {}
    DuckDbResult(DuckDbResult&& other) noexcept;
    DuckDbResult& operator=(DuckDbResult&& other) noexcept;
    DuckDbResult(const DuckDbResult&) = delete;
    DuckDbResult& operator=(const DuckDbResult&) = delete;
    ~DuckDbResult();

    duckdb_result* get() { return &result_; }
    idx_t column_count() { return duckdb_column_count(&result_); }
    std::string column_name(idx_t column) { return duckdb_column_name(&result_, column); }
    // The next chunk of rows, or nullptr after the last; the caller destroys it. Throws
    // std::runtime_error when the query failed on the way: a streamed result can fail after
    // its first chunks, and must not pass for a shorter one.
    duckdb_data_chunk fetch_chunk();

    // Cells of a materialized result (query, not stream), for tools and tests that read a few
    // values: the text form or the number of a cell, nothing for NULL.
    idx_t row_count() { return duckdb_row_count(&result_); }
    std::optional<std::string> text(idx_t row, idx_t column);
    std::optional<double> number(idx_t row, idx_t column);

  private:
    duckdb_result result_{};
    bool owned_ = false;
};

// An in-memory DuckDB database with one connection, closed with the object. Failures throw
// std::runtime_error with the first line of DuckDB's message (the rest repeats our query).
class DuckDbSession {
  public:
    DuckDbSession();
    ~DuckDbSession();
    DuckDbSession(const DuckDbSession&) = delete;
    DuckDbSession& operator=(const DuckDbSession&) = delete;

    // Runs statements whose result is not needed.
    void run(const std::string& sql);
    // Runs a query with texts bound to $1, $2, ..., so they never become SQL, and gives its
    // whole result.
    DuckDbResult query(const std::string& sql, const std::vector<std::string>& parameters = {});
    // The same as a streaming result: chunks come as the scan produces them, so the rows are
    // never held twice.
    DuckDbResult stream(const std::string& sql, const std::vector<std::string>& parameters = {});

    duckdb_connection connection() const { return con_; }

  private:
    duckdb_prepared_statement prepare(const std::string& sql,
                                      const std::vector<std::string>& parameters);

    duckdb_database db_ = nullptr;
    duckdb_connection con_ = nullptr;
};

// An identifier in double quotes, inner quotes doubled: any column name becomes one name.
std::string quote_identifier(std::string_view name);
// A string literal in single quotes, inner quotes doubled, for the places where DuckDB takes no
// parameter (such as the target file of COPY).
std::string quote_literal(std::string_view text);

} // namespace velmora
