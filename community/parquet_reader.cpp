#include "community/parquet_reader.h"

#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include <duckdb.h>

namespace velmora {

namespace {

// DuckDB's message without the excerpt of our own query that follows its first line.
std::string first_line(const char* message) {
    const std::string text = message ? message : "DuckDB failed without a message";
    return text.substr(0, text.find('\n'));
}

// An in-memory DuckDB database with one connection.
class DuckDbSession {
  public:
    DuckDbSession() {
        if (duckdb_open(nullptr, &db_) != DuckDBSuccess)
            throw std::runtime_error("DuckDB could not be started");
        if (duckdb_connect(db_, &con_) != DuckDBSuccess) {
            duckdb_close(&db_);
            throw std::runtime_error("DuckDB connection failed");
        }
    }
    ~DuckDbSession() {
        duckdb_disconnect(&con_);
        duckdb_close(&db_);
    }
    DuckDbSession(const DuckDbSession&) = delete;
    DuckDbSession& operator=(const DuckDbSession&) = delete;

    // Runs a query with one text parameter bound to $1, so the text never becomes SQL, and
    // gives its whole result.
    duckdb_result query(const std::string& sql, const std::string& param) {
        duckdb_prepared_statement stmt = prepare(sql, param);
        duckdb_result result;
        const bool ok = duckdb_execute_prepared(stmt, &result) == DuckDBSuccess;
        duckdb_destroy_prepare(&stmt);
        return checked(result, ok);
    }

    // The same as a streaming result: chunks come as the scan produces them, so the rows are
    // never held twice.
    duckdb_result stream(const std::string& sql, const std::string& param) {
        duckdb_prepared_statement stmt = prepare(sql, param);
        duckdb_pending_result pending = nullptr;
        const bool started = duckdb_pending_prepared_streaming(stmt, &pending) == DuckDBSuccess;
        duckdb_destroy_prepare(&stmt);
        if (!started) {
            std::string error = first_line(duckdb_pending_error(pending));
            duckdb_destroy_pending(&pending);
            throw std::runtime_error(error);
        }
        duckdb_result result;
        const bool ok = duckdb_execute_pending(pending, &result) == DuckDBSuccess;
        duckdb_destroy_pending(&pending);
        return checked(result, ok);
    }

  private:
    duckdb_prepared_statement prepare(const std::string& sql, const std::string& param) {
        duckdb_prepared_statement stmt = nullptr;
        if (duckdb_prepare(con_, sql.c_str(), &stmt) != DuckDBSuccess) {
            std::string error = first_line(duckdb_prepare_error(stmt));
            duckdb_destroy_prepare(&stmt);
            throw std::runtime_error(error);
        }
        duckdb_bind_varchar(stmt, 1, param.c_str());
        return stmt;
    }

    static duckdb_result checked(duckdb_result& result, bool ok) {
        if (!ok) {
            std::string error = first_line(duckdb_result_error(&result));
            duckdb_destroy_result(&result);
            throw std::runtime_error(error);
        }
        return result;
    }

    duckdb_database db_ = nullptr;
    duckdb_connection con_ = nullptr;
};

// Owns a query result.
struct ResultGuard {
    duckdb_result result;
    ~ResultGuard() { duckdb_destroy_result(&result); }
};

std::string quote_identifier(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

bool is_primitive(duckdb_type t) {
    switch (t) {
    case DUCKDB_TYPE_BOOLEAN:
    case DUCKDB_TYPE_TINYINT:
    case DUCKDB_TYPE_SMALLINT:
    case DUCKDB_TYPE_INTEGER:
    case DUCKDB_TYPE_BIGINT:
    case DUCKDB_TYPE_UTINYINT:
    case DUCKDB_TYPE_USMALLINT:
    case DUCKDB_TYPE_UINTEGER:
    case DUCKDB_TYPE_FLOAT:
    case DUCKDB_TYPE_DOUBLE:
    case DUCKDB_TYPE_VARCHAR:
        return true;
    default:
        return false;
    }
}

bool is_numeric_to_cast(duckdb_type t) {
    return t == DUCKDB_TYPE_DECIMAL || t == DUCKDB_TYPE_HUGEINT || t == DUCKDB_TYPE_UHUGEINT ||
           t == DUCKDB_TYPE_UBIGINT;
}

// The select expression that reads a column in a type the converter handles.
std::string select_expression(const std::string& name, duckdb_logical_type type) {
    const duckdb_type id = duckdb_get_type_id(type);
    const std::string col = quote_identifier(name);
    if (is_primitive(id)) return col;
    if (is_numeric_to_cast(id)) return "CAST(" + col + " AS DOUBLE) AS " + col;
    if (id == DUCKDB_TYPE_LIST) {
        duckdb_logical_type child = duckdb_list_type_child_type(type);
        const duckdb_type child_id = duckdb_get_type_id(child);
        duckdb_destroy_logical_type(&child);
        if (is_primitive(child_id)) return col;
        if (is_numeric_to_cast(child_id)) return "CAST(" + col + " AS DOUBLE[]) AS " + col;
    }
    return "CAST(" + col + " AS VARCHAR) AS " + col;
}

// Collects the values of one column (or list child) across chunks.
class ColumnCollector {
  public:
    explicit ColumnCollector(duckdb_logical_type type) : type_(duckdb_get_type_id(type)) {
        if (type_ == DUCKDB_TYPE_LIST) {
            duckdb_logical_type child = duckdb_list_type_child_type(type);
            child_ = std::make_unique<ColumnCollector>(child);
            duckdb_destroy_logical_type(&child);
        }
    }

    // Appends rows [0, count) of the vector, or only the rows from offset for list children.
    void append(duckdb_vector vector, idx_t offset, idx_t count) {
        const uint64_t* validity = duckdb_vector_get_validity(vector);
        void* data = duckdb_vector_get_data(vector);
        if (type_ == DUCKDB_TYPE_DOUBLE && !validity) {
            const double* values = static_cast<double*>(data) + offset;
            doubles_.insert(doubles_.end(), values, values + count);
            return;
        }
        for (idx_t r = offset; r < offset + count; ++r) {
            append_row(vector, data, r, is_valid(validity, r));
        }
    }

    ColumnPtr finish() {
        doubles_.shrink_to_fit();
        ints_.values.shrink_to_fit();
        bools_.values.shrink_to_fit();
        lists_.offsets.shrink_to_fit();
        switch (type_) {
        case DUCKDB_TYPE_BOOLEAN:
            return std::make_shared<const Column>(std::move(bools_));
        case DUCKDB_TYPE_FLOAT:
        case DUCKDB_TYPE_DOUBLE:
            return std::make_shared<const Column>(std::move(doubles_));
        case DUCKDB_TYPE_VARCHAR:
            return texts_.finish();
        case DUCKDB_TYPE_LIST:
            lists_.child = child_->finish();
            return std::make_shared<const Column>(std::move(lists_));
        default:
            return std::make_shared<const Column>(std::move(ints_));
        }
    }

  private:
    void append_row(duckdb_vector vector, void* data, idx_t r, bool valid) {
        switch (type_) {
        case DUCKDB_TYPE_BOOLEAN:
            bools_.values.push_back(valid ? std::int8_t(static_cast<bool*>(data)[r]) : -1);
            break;
        case DUCKDB_TYPE_FLOAT:
            doubles_.push_back(valid ? double(static_cast<float*>(data)[r]) : kMissing);
            break;
        case DUCKDB_TYPE_DOUBLE:
            doubles_.push_back(valid ? static_cast<double*>(data)[r] : kMissing);
            break;
        case DUCKDB_TYPE_VARCHAR:
            if (valid) {
                texts_.add(string_at(static_cast<duckdb_string_t*>(data)[r]));
            } else {
                texts_.add_missing();
            }
            break;
        case DUCKDB_TYPE_LIST: {
            const auto entry = static_cast<duckdb_list_entry*>(data)[r];
            if (valid)
                child_->append(duckdb_list_vector_get_child(vector), entry.offset, entry.length);
            lists_.offsets.push_back(lists_.offsets.back() +
                                     std::uint32_t(valid ? entry.length : 0));
            lists_.valid.push_back(valid);
            break;
        }
        default:
            ints_.values.push_back(valid ? integer_at(data, r) : 0);
            ints_.valid.push_back(valid);
        }
    }

    static bool is_valid(const uint64_t* validity, idx_t r) {
        return !validity || ((validity[r / 64] >> (r % 64)) & 1);
    }

    // DuckDB keeps texts of up to 12 bytes inside the value and longer ones behind a pointer.
    static std::string_view string_at(const duckdb_string_t& s) {
        const std::uint32_t length = s.value.inlined.length;
        return {length <= 12 ? s.value.inlined.inlined : s.value.pointer.ptr, length};
    }

    std::int64_t integer_at(void* data, idx_t r) const {
        switch (type_) {
        case DUCKDB_TYPE_TINYINT:
            return static_cast<std::int8_t*>(data)[r];
        case DUCKDB_TYPE_SMALLINT:
            return static_cast<std::int16_t*>(data)[r];
        case DUCKDB_TYPE_INTEGER:
            return static_cast<std::int32_t*>(data)[r];
        case DUCKDB_TYPE_UTINYINT:
            return static_cast<std::uint8_t*>(data)[r];
        case DUCKDB_TYPE_USMALLINT:
            return static_cast<std::uint16_t*>(data)[r];
        case DUCKDB_TYPE_UINTEGER:
            return static_cast<std::uint32_t*>(data)[r];
        default:
            return static_cast<std::int64_t*>(data)[r];
        }
    }

    static constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();
    duckdb_type type_;
    std::unique_ptr<ColumnCollector> child_;
    std::vector<double> doubles_;
    Column::IntData ints_;
    Column::BoolData bools_;
    TextColumnBuilder texts_;
    Column::ListData lists_;
};

// Builds "SELECT <readable columns> FROM read_parquet($1)" from the file's schema.
std::string readable_select(DuckDbSession& session, const std::string& path) {
    ResultGuard schema{session.query("SELECT * FROM read_parquet($1) LIMIT 0", path)};
    std::string sql = "SELECT ";
    const idx_t n = duckdb_column_count(&schema.result);
    for (idx_t c = 0; c < n; ++c) {
        duckdb_logical_type type = duckdb_column_logical_type(&schema.result, c);
        if (c) sql += ", ";
        sql += select_expression(duckdb_column_name(&schema.result, c), type);
        duckdb_destroy_logical_type(&type);
    }
    if (n == 0) sql += "*";
    return sql + " FROM read_parquet($1)";
}

} // namespace

CommunityTable read_parquet_table(const std::string& path) {
    DuckDbSession session;
    ResultGuard read{session.stream(readable_select(session, path), path)};
    const idx_t column_count = duckdb_column_count(&read.result);
    std::vector<ColumnCollector> collectors;
    collectors.reserve(column_count);
    for (idx_t c = 0; c < column_count; ++c) {
        duckdb_logical_type type = duckdb_column_logical_type(&read.result, c);
        collectors.emplace_back(type);
        duckdb_destroy_logical_type(&type);
    }
    std::size_t rows = 0;
    while (duckdb_data_chunk chunk = duckdb_fetch_chunk(read.result)) {
        const idx_t size = duckdb_data_chunk_get_size(chunk);
        for (idx_t c = 0; c < column_count; ++c)
            collectors[c].append(duckdb_data_chunk_get_vector(chunk, c), 0, size);
        rows += size;
        duckdb_destroy_data_chunk(&chunk);
    }
    std::vector<std::pair<std::string, ColumnPtr>> columns;
    for (idx_t c = 0; c < column_count; ++c)
        columns.emplace_back(duckdb_column_name(&read.result, c), collectors[c].finish());
    return CommunityTable::from_columns(std::move(columns), rows);
}

std::size_t read_parquet_with_duckdb_only(const std::string& path) {
    DuckDbSession session;
    ResultGuard read{session.query(readable_select(session, path), path)};
    std::size_t rows = 0;
    while (duckdb_data_chunk chunk = duckdb_fetch_chunk(read.result)) {
        rows += duckdb_data_chunk_get_size(chunk);
        duckdb_destroy_data_chunk(&chunk);
    }
    return rows;
}

} // namespace velmora
