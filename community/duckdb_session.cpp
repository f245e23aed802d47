/*
 * Wraps DuckDB's C API in objects that release their handles when destroyed and throw
 * std::runtime_error on failure. DuckDbSession opens an in-memory database with one connection.
 * run executes plain SQL. query and stream first go through prepare, which binds every parameter
 * as text, then hand the raw duckdb_result to checked. checked takes ownership before testing for
 * success, so the result is destroyed even when it throws. A DuckDbResult owns its result until it
 * is moved from, and cells or chunks are read from it.
 */
#include "community/duckdb_session.h"

#include <stdexcept>
#include <utility>

namespace velmora {

namespace {

// DuckDB's message without the excerpt of our own query that follows its first line.
std::string first_line(const char* message) {
    // A null message gets a fixed text, so substr always has a string. When there is no newline,
    // find returns npos and substr keeps the whole text.
    const std::string text = message ? message : "DuckDB failed without a message";
    return text.substr(0, text.find('\n'));
}

// Wraps text in the quote character and doubles each inner one, e.g. a"b with a double quote
// becomes "a""b".
std::string quoted(std::string_view text, char quote) {
    std::string out(1, quote);
    for (const char c : text) {
        if (c == quote) out += quote;
        out += c;
    }
    return out + quote;
}

DuckDbResult checked(duckdb_result& result, bool ok) {
    // Ownership is taken before the error check, so a failed result is still destroyed when the
    // exception leaves.
    DuckDbResult owned(result);
    if (!ok) throw std::runtime_error(first_line(duckdb_result_error(owned.get())));
    return owned;
}

} // namespace

// The moved-from object keeps a copy of the handle but loses ownership, so only this object
// destroys it.
DuckDbResult::DuckDbResult(DuckDbResult&& other) noexcept
    : result_(other.result_), owned_(std::exchange(other.owned_, false)) {}

DuckDbResult& DuckDbResult::operator=(DuckDbResult&& other) noexcept {
    if (this != &other) {
        // Releases the result held before taking over the other's. The self-check keeps a
        // self-move from destroying the result it would then keep.
        if (owned_) duckdb_destroy_result(&result_);
        result_ = other.result_;
        owned_ = std::exchange(other.owned_, false);
    }
    return *this;
}

DuckDbResult::~DuckDbResult() {
    if (owned_) duckdb_destroy_result(&result_);
}

duckdb_data_chunk DuckDbResult::fetch_chunk() {
    duckdb_data_chunk chunk = duckdb_fetch_chunk(result_);
    // A null chunk means either the end of the rows or a failure, and only a non-null error
    // message tells them apart.
    if (!chunk) {
        if (const char* error = duckdb_result_error(&result_))
            throw std::runtime_error(first_line(error));
    }
    return chunk;
}

std::optional<std::string> DuckDbResult::text(idx_t row, idx_t column) {
    // DuckDB's value accessors take the column before the row, the reverse of this method's
    // parameters.
    if (duckdb_value_is_null(&result_, column, row)) return std::nullopt;
    char* value = duckdb_value_varchar(&result_, column, row);
    // The text is copied before duckdb_free releases DuckDB's allocation.
    std::string out = value ? value : "";
    duckdb_free(value);
    return out;
}

std::optional<double> DuckDbResult::number(idx_t row, idx_t column) {
    if (duckdb_value_is_null(&result_, column, row)) return std::nullopt;
    return duckdb_value_double(&result_, column, row);
}

DuckDbSession::DuckDbSession() {
    if (duckdb_open(nullptr, &db_) != DuckDBSuccess)
        throw std::runtime_error("DuckDB could not be started");
    // The database is closed here because the destructor does not run when a constructor throws.
    if (duckdb_connect(db_, &con_) != DuckDBSuccess) {
        duckdb_close(&db_);
        throw std::runtime_error("DuckDB connection failed");
    }
}

DuckDbSession::~DuckDbSession() {
    duckdb_disconnect(&con_);
    duckdb_close(&db_);
}

void DuckDbSession::run(const std::string& sql) {
    duckdb_result result;
    const bool ok = duckdb_query(con_, sql.c_str(), &result) == DuckDBSuccess;
    // The returned result is dropped at once, so it is destroyed right away, after checked has
    // thrown on failure.
    checked(result, ok);
}

DuckDbResult DuckDbSession::query(const std::string& sql,
                                  const std::vector<std::string>& parameters) {
    duckdb_prepared_statement stmt = prepare(sql, parameters);
    duckdb_result result;
    const bool ok = duckdb_execute_prepared(stmt, &result) == DuckDBSuccess;
    // The statement is freed before the check; any execution error is then read from the result.
    duckdb_destroy_prepare(&stmt);
    return checked(result, ok);
}

DuckDbResult DuckDbSession::stream(const std::string& sql,
                                   const std::vector<std::string>& parameters) {
    duckdb_prepared_statement stmt = prepare(sql, parameters);
    duckdb_pending_result pending = nullptr;
    const bool started = duckdb_pending_prepared_streaming(stmt, &pending) == DuckDBSuccess;
    duckdb_destroy_prepare(&stmt);
    if (!started) {
        // The message is copied before the pending handle that holds it is destroyed.
        const std::string error = first_line(duckdb_pending_error(pending));
        duckdb_destroy_pending(&pending);
        throw std::runtime_error(error);
    }
    duckdb_result result;
    const bool ok = duckdb_execute_pending(pending, &result) == DuckDBSuccess;
    duckdb_destroy_pending(&pending);
    return checked(result, ok);
}

duckdb_prepared_statement DuckDbSession::prepare(const std::string& sql,
                                                 const std::vector<std::string>& parameters) {
    duckdb_prepared_statement stmt = nullptr;
    if (duckdb_prepare(con_, sql.c_str(), &stmt) != DuckDBSuccess) {
        // The error is read before the statement is destroyed, since the message belongs to the
        // statement.
        const std::string error = first_line(duckdb_prepare_error(stmt));
        duckdb_destroy_prepare(&stmt);
        throw std::runtime_error(error);
    }
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        // DuckDB numbers parameters from 1, so element i binds to $(i+1). The explicit length lets
        // texts containing NUL characters bind whole.
        if (duckdb_bind_varchar_length(stmt, i + 1, parameters[i].data(), parameters[i].size()) !=
            DuckDBSuccess) {
            duckdb_destroy_prepare(&stmt);
            throw std::runtime_error("DuckDB could not bind parameter " + std::to_string(i + 1));
        }
    }
    return stmt;
}

std::string quote_identifier(std::string_view name) {
    return quoted(name, '"');
}

std::string quote_literal(std::string_view text) {
    return quoted(text, '\'');
}

} // namespace velmora
