#include "community/parquet_reader.h"

#include <limits>
#include <memory>
#include <stdexcept>
#include <unordered_set>
#include <utility>
#include <vector>

#include <duckdb.h>

#include "community/duckdb_session.h"
#include "community/text.h"

namespace velmora {

namespace {

constexpr double kMissingNumber = std::numeric_limits<double>::quiet_NaN();

// The options that make read_parquet read exactly the one file: no key=value folder of the path
// becomes a column, no column is merged by name, binary stays binary.
constexpr const char* kReadOptions =
    "binary_as_string = false, hive_partitioning = false, union_by_name = false";

// Owns a logical type.
class LogicalType {
  public:
    explicit LogicalType(duckdb_logical_type type) : type_(type) {}
    ~LogicalType() { duckdb_destroy_logical_type(&type_); }
    LogicalType(const LogicalType&) = delete;
    LogicalType& operator=(const LogicalType&) = delete;
    duckdb_logical_type get() const { return type_; }
    duckdb_type id() const { return duckdb_get_type_id(type_); }

  private:
    duckdb_logical_type type_;
};

std::string struct_field_name(duckdb_logical_type type, idx_t field) {
    char* name = duckdb_struct_type_child_name(type, field);
    std::string out = name ? name : "";
    duckdb_free(name);
    return valid_utf8(out);
}

// The SQL type a column of this type is read as: the types the collector stores as they are,
// decimals and 128-bit integers as doubles, fixed-size arrays as lists, nested types with their
// parts mapped alike, and every other type as its text. `cast` is set when that differs.
std::string readable_type(duckdb_logical_type type, bool& cast) {
    switch (duckdb_get_type_id(type)) {
    case DUCKDB_TYPE_BOOLEAN:
        return "BOOLEAN";
    case DUCKDB_TYPE_TINYINT:
        return "TINYINT";
    case DUCKDB_TYPE_SMALLINT:
        return "SMALLINT";
    case DUCKDB_TYPE_INTEGER:
        return "INTEGER";
    case DUCKDB_TYPE_BIGINT:
        return "BIGINT";
    case DUCKDB_TYPE_UTINYINT:
        return "UTINYINT";
    case DUCKDB_TYPE_USMALLINT:
        return "USMALLINT";
    case DUCKDB_TYPE_UINTEGER:
        return "UINTEGER";
    case DUCKDB_TYPE_UBIGINT:
        return "UBIGINT";
    case DUCKDB_TYPE_FLOAT:
        return "FLOAT";
    case DUCKDB_TYPE_DOUBLE:
        return "DOUBLE";
    case DUCKDB_TYPE_VARCHAR:
        return "VARCHAR";
    case DUCKDB_TYPE_BLOB:
        return "BLOB";
    case DUCKDB_TYPE_DECIMAL:
    case DUCKDB_TYPE_HUGEINT:
    case DUCKDB_TYPE_UHUGEINT:
        cast = true;
        return "DOUBLE";
    case DUCKDB_TYPE_LIST: {
        const LogicalType child(duckdb_list_type_child_type(type));
        return readable_type(child.get(), cast) + "[]";
    }
    case DUCKDB_TYPE_ARRAY: {
        cast = true;
        const LogicalType child(duckdb_array_type_child_type(type));
        return readable_type(child.get(), cast) + "[]";
    }
    case DUCKDB_TYPE_STRUCT: {
        std::string sql = "STRUCT(";
        for (idx_t f = 0; f < duckdb_struct_type_child_count(type); ++f) {
            const LogicalType field(duckdb_struct_type_child_type(type, f));
            sql += (f ? ", " : "") + quote_identifier(struct_field_name(type, f)) + " " +
                   readable_type(field.get(), cast);
        }
        return sql + ")";
    }
    case DUCKDB_TYPE_MAP: {
        const LogicalType key(duckdb_map_type_key_type(type));
        const LogicalType value(duckdb_map_type_value_type(type));
        return "MAP(" + readable_type(key.get(), cast) + ", " + readable_type(value.get(), cast) +
               ")";
    }
    default:
        cast = true;
        return "VARCHAR";
    }
}

bool is_valid(const uint64_t* validity, idx_t r) {
    return !validity || ((validity[r / 64] >> (r % 64)) & 1);
}

// DuckDB keeps texts of up to 12 bytes inside the value and longer ones behind a pointer.
std::string_view string_at(const duckdb_string_t& s) {
    const std::uint32_t length = s.value.inlined.length;
    return {length <= 12 ? s.value.inlined.inlined : s.value.pointer.ptr, length};
}

// Collects the values of one column, or of the elements of a list, across chunks, and stores
// them by type.
class ColumnCollector {
  public:
    explicit ColumnCollector(duckdb_logical_type type) : type_(duckdb_get_type_id(type)) {
        if (type_ == DUCKDB_TYPE_LIST) {
            const LogicalType child(duckdb_list_type_child_type(type));
            children_.push_back(std::make_unique<ColumnCollector>(child.get()));
        } else if (type_ == DUCKDB_TYPE_STRUCT) {
            for (idx_t f = 0; f < duckdb_struct_type_child_count(type); ++f) {
                const LogicalType field(duckdb_struct_type_child_type(type, f));
                children_.push_back(std::make_unique<ColumnCollector>(field.get()));
                field_names_.push_back(Value::text(struct_field_name(type, f)));
            }
        } else if (type_ == DUCKDB_TYPE_MAP) {
            const LogicalType key(duckdb_map_type_key_type(type));
            const LogicalType value(duckdb_map_type_value_type(type));
            children_.push_back(std::make_unique<ColumnCollector>(key.get()));
            children_.push_back(std::make_unique<ColumnCollector>(value.get()));
        }
    }

    // Appends rows [offset, offset + count) of the vector.
    void append(duckdb_vector vector, idx_t offset, idx_t count) {
        const uint64_t* validity = duckdb_vector_get_validity(vector);
        void* data = duckdb_vector_get_data(vector);
        switch (type_) {
        case DUCKDB_TYPE_BOOLEAN:
            for (idx_t r = offset; r < offset + count; ++r)
                bools_.values.push_back(
                    is_valid(validity, r) ? std::int8_t(static_cast<bool*>(data)[r]) : -1);
            break;
        case DUCKDB_TYPE_FLOAT:
            for (idx_t r = offset; r < offset + count; ++r)
                doubles_.push_back(is_valid(validity, r) ? double(static_cast<float*>(data)[r])
                                                         : kMissingNumber);
            break;
        case DUCKDB_TYPE_DOUBLE:
            append_doubles(static_cast<const double*>(data), validity, offset, count);
            break;
        case DUCKDB_TYPE_VARCHAR:
            for (idx_t r = offset; r < offset + count; ++r) {
                if (is_valid(validity, r))
                    texts_.add(string_at(static_cast<duckdb_string_t*>(data)[r]));
                else
                    texts_.add_missing();
            }
            break;
        case DUCKDB_TYPE_BLOB:
            rows_ += count;
            break;
        case DUCKDB_TYPE_LIST:
        case DUCKDB_TYPE_MAP:
            append_lists(vector, static_cast<duckdb_list_entry*>(data), validity, offset, count);
            break;
        case DUCKDB_TYPE_STRUCT:
            for (std::size_t f = 0; f < children_.size(); ++f)
                children_[f]->append(duckdb_struct_vector_get_child(vector, f), offset, count);
            for (idx_t r = offset; r < offset + count; ++r)
                valid_.push_back(is_valid(validity, r));
            break;
        default:
            for (idx_t r = offset; r < offset + count; ++r)
                append_integer(data, r, is_valid(validity, r));
        }
    }

    ColumnPtr finish() {
        switch (type_) {
        case DUCKDB_TYPE_BOOLEAN:
            bools_.values.shrink_to_fit();
            return std::make_shared<const Column>(std::move(bools_));
        case DUCKDB_TYPE_FLOAT:
        case DUCKDB_TYPE_DOUBLE:
            doubles_.shrink_to_fit();
            return std::make_shared<const Column>(std::move(doubles_));
        case DUCKDB_TYPE_VARCHAR:
            return texts_.finish();
        case DUCKDB_TYPE_BLOB:
            return std::make_shared<const Column>(std::vector<Value>(rows_));
        case DUCKDB_TYPE_LIST:
            lists_.offsets.shrink_to_fit();
            lists_.valid.shrink_to_fit();
            lists_.child = children_[0]->finish();
            return std::make_shared<const Column>(std::move(lists_));
        case DUCKDB_TYPE_MAP:
            return finish_maps();
        case DUCKDB_TYPE_STRUCT:
            return finish_structs();
        default:
            return finish_integers();
        }
    }

  private:
    void append_doubles(const double* values, const uint64_t* validity, idx_t offset, idx_t count) {
        const std::size_t start = doubles_.size();
        doubles_.insert(doubles_.end(), values + offset, values + offset + count);
        if (!validity) return;
        for (idx_t r = offset; r < offset + count; ++r)
            if (!is_valid(validity, r)) doubles_[start + (r - offset)] = kMissingNumber;
    }

    // A map is stored like a list of key and value pairs.
    void append_lists(duckdb_vector vector, const duckdb_list_entry* entries,
                      const uint64_t* validity, idx_t offset, idx_t count) {
        duckdb_vector child = duckdb_list_vector_get_child(vector);
        for (idx_t r = offset; r < offset + count; ++r) {
            const bool valid = is_valid(validity, r);
            const idx_t length = valid ? entries[r].length : 0;
            if (type_ == DUCKDB_TYPE_MAP) {
                for (std::size_t part = 0; part < 2; ++part)
                    children_[part]->append(duckdb_struct_vector_get_child(child, part),
                                            entries[r].offset, length);
            } else if (length > 0) {
                children_[0]->append(child, entries[r].offset, length);
            }
            lists_.offsets.push_back(next_offset(lists_.offsets.back(), length));
            lists_.valid.push_back(valid);
        }
    }

    void append_integer(void* data, idx_t r, bool valid) {
        std::int64_t value = 0;
        if (valid) {
            switch (type_) {
            case DUCKDB_TYPE_TINYINT:
                value = static_cast<std::int8_t*>(data)[r];
                break;
            case DUCKDB_TYPE_SMALLINT:
                value = static_cast<std::int16_t*>(data)[r];
                break;
            case DUCKDB_TYPE_INTEGER:
                value = static_cast<std::int32_t*>(data)[r];
                break;
            case DUCKDB_TYPE_UTINYINT:
                value = static_cast<std::uint8_t*>(data)[r];
                break;
            case DUCKDB_TYPE_USMALLINT:
                value = static_cast<std::uint16_t*>(data)[r];
                break;
            case DUCKDB_TYPE_UINTEGER:
                value = static_cast<std::uint32_t*>(data)[r];
                break;
            case DUCKDB_TYPE_UBIGINT: {
                const std::uint64_t u = static_cast<std::uint64_t*>(data)[r];
                if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
                    beyond_int64_.emplace_back(ints_.values.size(), double(u));
                else
                    value = std::int64_t(u);
                break;
            }
            default:
                value = static_cast<std::int64_t*>(data)[r];
            }
        }
        ints_.values.push_back(value);
        ints_.valid.push_back(valid);
    }

    // Whole numbers, or values when some lie beyond the 64-bit range and stay doubles.
    ColumnPtr finish_integers() {
        ints_.values.shrink_to_fit();
        ints_.valid.shrink_to_fit();
        if (beyond_int64_.empty()) return std::make_shared<const Column>(std::move(ints_));
        const Column whole(std::move(ints_));
        std::vector<Value> values(whole.size());
        for (std::size_t r = 0; r < values.size(); ++r)
            values[r] = whole.cell(r);
        for (const auto& [row, d] : beyond_int64_)
            values[row] = Value::number(d);
        return std::make_shared<const Column>(std::move(values));
    }

    ColumnPtr finish_structs() {
        std::vector<ColumnPtr> fields;
        for (auto& child : children_)
            fields.push_back(child->finish());
        std::vector<Value> values(valid_.size());
        for (std::size_t r = 0; r < values.size(); ++r) {
            if (!valid_[r]) continue;
            ValueEntries entries;
            for (std::size_t f = 0; f < fields.size(); ++f)
                entries.emplace_back(field_names_[f], fields[f]->cell(r));
            values[r] = Value::map(std::move(entries));
        }
        return std::make_shared<const Column>(std::move(values));
    }

    ColumnPtr finish_maps() {
        const ColumnPtr keys = children_[0]->finish();
        const ColumnPtr items = children_[1]->finish();
        std::vector<Value> values(lists_.valid.size());
        for (std::size_t r = 0; r < values.size(); ++r) {
            if (!lists_.valid[r]) continue;
            ValueEntries entries;
            for (auto i = lists_.offsets[r]; i < lists_.offsets[r + 1]; ++i)
                entries.emplace_back(keys->cell(i), items->cell(i));
            values[r] = Value::map(std::move(entries));
        }
        return std::make_shared<const Column>(std::move(values));
    }

    duckdb_type type_;
    std::vector<std::unique_ptr<ColumnCollector>> children_;
    std::vector<Value> field_names_;
    std::vector<bool> valid_; // structures
    std::size_t rows_ = 0;    // binary cells
    std::vector<double> doubles_;
    Column::IntData ints_;
    std::vector<std::pair<std::size_t, double>> beyond_int64_;
    Column::BoolData bools_;
    TextColumnBuilder texts_;
    Column::ListData lists_;
};

// The names of the file's columns as the file writes them. (DuckDB's own names differ where two
// names are equal apart from letter case: it renames the second.)
std::vector<std::string> file_column_names(DuckDbSession& session, const std::string& source) {
    DuckDbResult schema =
        session.query("SELECT name, num_children FROM parquet_schema($1)", {source});
    std::vector<std::string> names;
    // Rows are the schema tree depth first; the root's children are the columns.
    std::size_t pending = 0; // elements of the current column's subtree still to skip
    for (idx_t row = 1; row < schema.row_count(); ++row) {
        const std::size_t children = std::size_t(schema.number(row, 1).value_or(0));
        if (pending == 0)
            names.push_back(valid_utf8(schema.text(row, 0).value_or("")));
        else
            --pending;
        pending += children;
    }
    return names;
}

struct ReadQuery {
    std::string sql;
    std::vector<std::string> names;
};

// "SELECT <each column by position, cast where needed> FROM read_parquet(...)" for the file.
ReadQuery read_query(DuckDbSession& session, const RegularFile& file) {
    const std::string source = file.descriptor_path();
    const std::string scan = "read_parquet($1, " + std::string(kReadOptions) + ")";
    DuckDbResult schema = session.query("SELECT * FROM " + scan + " LIMIT 0", {source});
    ReadQuery query{"SELECT ", file_column_names(session, source)};
    const idx_t n = schema.column_count();
    if (query.names.size() != n)
        throw std::runtime_error("the column names of the file do not match its columns");
    std::unordered_set<std::string> seen;
    for (const std::string& name : query.names)
        if (!seen.insert(name).second)
            throw std::runtime_error("two columns are named \"" + name + "\"");
    for (idx_t c = 0; c < n; ++c) {
        const LogicalType type(duckdb_column_logical_type(schema.get(), c));
        bool cast = false;
        const std::string target = readable_type(type.get(), cast);
        const std::string column = "#" + std::to_string(c + 1);
        query.sql += (c ? ", " : "") + (cast ? "CAST(" + column + " AS " + target + ")" : column);
    }
    if (n == 0) query.sql += "*";
    query.sql += " FROM " + scan;
    return query;
}

// DuckDB names the file by the path we gave it; the message names it as the user knows it.
[[noreturn]] void fail(const RegularFile& file, std::string why) {
    const std::string given = file.descriptor_path();
    for (std::size_t at = why.find(given); at != std::string::npos; at = why.find(given, at)) {
        const std::size_t end = at + given.size();
        if (end < why.size() && why[end] >= '0' && why[end] <= '9') {
            at = end;
            continue;
        }
        why.replace(at, given.size(), file.path());
        at += file.path().size();
    }
    throw std::runtime_error("Cannot read " + file.path() + " as Parquet: " + why);
}

CommunityTable read_columns(const RegularFile& file) {
    DuckDbSession session;
    const ReadQuery query = read_query(session, file);
    DuckDbResult read = session.stream(query.sql, {file.descriptor_path()});
    const idx_t column_count = read.column_count();
    std::vector<ColumnCollector> collectors;
    collectors.reserve(column_count);
    for (idx_t c = 0; c < column_count; ++c) {
        const LogicalType type(duckdb_column_logical_type(read.get(), c));
        collectors.emplace_back(type.get());
    }
    std::size_t rows = 0;
    while (duckdb_data_chunk chunk = read.fetch_chunk()) {
        const idx_t size = duckdb_data_chunk_get_size(chunk);
        for (idx_t c = 0; c < column_count; ++c) {
            try {
                collectors[c].append(duckdb_data_chunk_get_vector(chunk, c), 0, size);
            } catch (const ColumnTooLarge& e) {
                duckdb_destroy_data_chunk(&chunk);
                throw std::runtime_error("column \"" + query.names[c] +
                                         "\" is too large: " + e.what());
            }
        }
        rows += size;
        duckdb_destroy_data_chunk(&chunk);
    }
    std::vector<std::pair<std::string, ColumnPtr>> columns;
    for (idx_t c = 0; c < column_count; ++c)
        columns.emplace_back(query.names[c], collectors[c].finish());
    return CommunityTable::from_columns(std::move(columns), rows);
}

} // namespace

CommunityTable read_parquet_table(const RegularFile& file) {
    try {
        return read_columns(file);
    } catch (const std::runtime_error& e) {
        fail(file, e.what());
    }
}

CommunityTable read_parquet_table(const std::string& path) {
    const std::optional<RegularFile> file = RegularFile::open(path);
    if (!file) throw std::runtime_error("Cannot read " + path + ": No such file or directory");
    return read_parquet_table(*file);
}

std::size_t read_parquet_with_duckdb_only(const std::string& path) {
    const std::optional<RegularFile> file = RegularFile::open(path);
    if (!file) throw std::runtime_error("Cannot read " + path + ": No such file or directory");
    DuckDbSession session;
    DuckDbResult read = session.query(read_query(session, *file).sql, {file->descriptor_path()});
    std::size_t rows = 0;
    while (duckdb_data_chunk chunk = read.fetch_chunk()) {
        rows += duckdb_data_chunk_get_size(chunk);
        duckdb_destroy_data_chunk(&chunk);
    }
    return rows;
}

} // namespace velmora
