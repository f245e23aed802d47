#include "community/parquet_reader.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include <duckdb.h>

#include "community/duckdb_session.h"
#include "community/parquet_footer.h"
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

// Reservations follow the counts a file's footer states, which a damaged file can overstate;
// beyond this many values a column grows as it fills. Nor does a file get room for more values
// than kMaxValuesPerByte per byte it holds: real files store a value in a few bytes, and a
// column of one repeated value that does better only grows as it fills.
constexpr std::size_t kMaxReserved = std::size_t(1) << 27;
constexpr std::size_t kMaxValuesPerByte = 64;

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

    // The number of leaf columns (values stored in the file) under this one.
    std::size_t leaf_count() const {
        if (children_.empty()) return 1;
        std::size_t count = 0;
        for (const auto& child : children_)
            count += child->leaf_count();
        return count;
    }

    // Reserves room for `rows` values of this column, and for the elements of its lists as many
    // as the file says its leaf columns hold (leaf_values, in file order from `leaf` on), so
    // that appending never moves what it has stored.
    void reserve(std::size_t rows, const std::vector<std::size_t>& leaf_values, std::size_t& leaf) {
        rows = std::min(rows, kMaxReserved);
        switch (type_) {
        case DUCKDB_TYPE_BOOLEAN:
            bools_.values.reserve(rows);
            break;
        case DUCKDB_TYPE_FLOAT:
        case DUCKDB_TYPE_DOUBLE:
            doubles_.reserve(rows);
            prefer_huge_pages(doubles_.data(), doubles_.capacity() * sizeof(double));
            break;
        case DUCKDB_TYPE_VARCHAR:
        case DUCKDB_TYPE_BLOB:
            texts_.reserve(rows);
            break;
        case DUCKDB_TYPE_LIST:
        case DUCKDB_TYPE_MAP:
            lists_.offsets.reserve(rows + 1);
            prefer_huge_pages(lists_.offsets.data(),
                              lists_.offsets.capacity() * sizeof(std::uint32_t));
            lists_.valid.reserve(rows);
            // A leaf holds one value per element, and one for each missing or empty list.
            for (auto& child : children_)
                child->reserve(leaf_values[leaf], leaf_values, leaf);
            return;
        case DUCKDB_TYPE_STRUCT:
            valid_.reserve(rows);
            for (auto& child : children_)
                child->reserve(rows, leaf_values, leaf);
            return;
        default:
            ints_.values.reserve(rows);
            prefer_huge_pages(ints_.values.data(), ints_.values.capacity() * sizeof(std::int64_t));
            ints_.valid.reserve(rows);
        }
        ++leaf;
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
        case DUCKDB_TYPE_BLOB:
            append_texts(static_cast<const duckdb_string_t*>(data), validity, offset, count);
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
            shrink_slack(bools_.values);
            return std::make_shared<const Column>(std::move(bools_));
        case DUCKDB_TYPE_FLOAT:
        case DUCKDB_TYPE_DOUBLE:
            shrink_slack(doubles_);
            return std::make_shared<const Column>(std::move(doubles_));
        case DUCKDB_TYPE_VARCHAR:
        case DUCKDB_TYPE_BLOB:
            return texts_.finish();
        case DUCKDB_TYPE_LIST:
            shrink_slack(lists_.offsets);
            shrink_slack(lists_.valid);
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

    // Ill-formed UTF-8 sequences replaced in this column's texts, its parts' included.
    std::size_t replaced_sequences() const {
        std::size_t count = replaced_;
        for (const auto& child : children_)
            count += child->replaced_sequences();
        return count;
    }

  private:
    // DuckDB has checked that texts are UTF-8. Byte arrays are texts that a writer did not mark
    // as such (or whose mark was taken away so that DuckDB hands them over unchecked):
    // ill-formed sequences become U+FFFD.
    void append_texts(const duckdb_string_t* strings, const uint64_t* validity, idx_t offset,
                      idx_t count) {
        std::vector<std::string_view> texts(count);
        std::unique_ptr<bool[]> present(new bool[count]);
        std::vector<std::string> replaced; // texts that differ from their bytes, never moved
        if (type_ == DUCKDB_TYPE_BLOB) replaced.reserve(count);
        for (idx_t i = 0; i < count; ++i) {
            present[i] = is_valid(validity, offset + i);
            if (!present[i]) continue;
            texts[i] = string_at(strings[offset + i]);
            if (type_ == DUCKDB_TYPE_BLOB && !is_valid_utf8(texts[i])) {
                replaced.emplace_back();
                replaced_ += append_valid_utf8(replaced.back(), texts[i]);
                texts[i] = replaced.back();
            }
        }
        texts_.add_all(texts.data(), present.get(), count);
    }

    void append_doubles(const double* values, const uint64_t* validity, idx_t offset, idx_t count) {
        const std::size_t start = doubles_.size();
        doubles_.insert(doubles_.end(), values + offset, values + offset + count);
        if (!validity) return;
        for (idx_t r = offset; r < offset + count; ++r)
            if (!is_valid(validity, r)) doubles_[start + (r - offset)] = kMissingNumber;
    }

    // A map is stored like a list of key and value pairs. The elements of consecutive lists
    // mostly lie one after another in the child vector; each such run is appended at once.
    void append_lists(duckdb_vector vector, const duckdb_list_entry* entries,
                      const uint64_t* validity, idx_t offset, idx_t count) {
        duckdb_vector child = duckdb_list_vector_get_child(vector);
        idx_t run_begin = 0, run_end = 0;
        for (idx_t r = offset; r < offset + count; ++r) {
            const bool valid = is_valid(validity, r);
            const idx_t length = valid ? entries[r].length : 0;
            if (length > 0) {
                if (entries[r].offset != run_end) {
                    append_elements(child, run_begin, run_end - run_begin);
                    run_begin = run_end = entries[r].offset;
                }
                run_end += length;
            }
            lists_.offsets.push_back(next_offset(lists_.offsets.back(), length));
            lists_.valid.push_back(valid);
        }
        append_elements(child, run_begin, run_end - run_begin);
    }

    void append_elements(duckdb_vector child, idx_t offset, idx_t count) {
        if (count == 0) return;
        if (type_ == DUCKDB_TYPE_MAP) {
            for (std::size_t part = 0; part < 2; ++part)
                children_[part]->append(duckdb_struct_vector_get_child(child, part), offset, count);
        } else {
            children_[0]->append(child, offset, count);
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
        shrink_slack(ints_.values);
        shrink_slack(ints_.valid);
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
    std::vector<bool> valid_;  // structures
    std::size_t replaced_ = 0; // ill-formed UTF-8 sequences in byte arrays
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

// A column that cannot be held; reading it again would not help.
struct ColumnRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Converts the chunks of a streamed read column by column on worker threads while the reading
// thread fetches the next ones (DuckDB decodes ahead on threads of its own). One worker at a
// time appends a column's chunks, in order; a worker that is done with a column takes whichever
// column has chunks waiting, so the work spreads whatever the columns cost. A chunk is destroyed
// once every column has it, and at most kChunksHeld are held. Workers never throw: a column's
// failure is kept and rethrown on the reading thread.
class ParallelConversion {
  public:
    ParallelConversion(std::vector<ColumnCollector>& collectors,
                       const std::vector<std::string>& names, unsigned workers)
        : collectors_(collectors), names_(names), next_chunk_(collectors.size(), 0),
          busy_(collectors.size(), false), columns_(collectors.size()),
          failures_(collectors.size()) {
        try {
            for (unsigned i = 0; i < workers && i < collectors.size(); ++i)
                workers_.emplace_back([this] {
                    try {
                        work(true);
                    } catch (...) {
                        // Claiming a task can fail to allocate: the conversion fails, the
                        // thread ends quietly.
                        fail(std::nullopt, std::current_exception());
                    }
                });
        } catch (const std::system_error&) {
            // Fewer threads than asked for; with none the reading thread converts.
        }
    }

    ~ParallelConversion() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        work_ready_.notify_all();
        for (std::thread& worker : workers_)
            worker.join();
        for (duckdb_data_chunk chunk : chunks_)
            duckdb_destroy_data_chunk(&chunk);
    }

    ParallelConversion(const ParallelConversion&) = delete;
    ParallelConversion& operator=(const ParallelConversion&) = delete;

    // Takes a fetched chunk over; waits while too many are held.
    void add(duckdb_data_chunk chunk) {
        std::unique_lock<std::mutex> lock(mutex_);
        chunks_.push_back(chunk);
        ++received_;
        release_converted_chunks(); // at once when there is no column
        if (workers_.empty()) {
            lock.unlock();
            work(false);
            lock.lock();
        } else {
            work_ready_.notify_all();
            space_free_.wait(lock, [&] { return chunks_.size() < kChunksHeld || failed_; });
        }
        if (failed_) rethrow_first_failure();
    }

    // Waits until every column is converted and gives the columns; throws the failure of the
    // first column that failed.
    std::vector<ColumnPtr> finish() {
        std::unique_lock<std::mutex> lock(mutex_);
        fetching_done_ = true;
        if (workers_.empty()) {
            lock.unlock();
            work(false);
            lock.lock();
        }
        work_ready_.notify_all();
        all_done_.wait(lock, [&] { return finished_ == columns_.size() || failed_; });
        if (failed_) rethrow_first_failure();
        return columns_;
    }

  private:
    static constexpr std::size_t kChunksHeld = 16;

    struct Task {
        std::size_t column;
        std::size_t first_chunk; // the chunk number of chunks.front()
        std::vector<duckdb_data_chunk> chunks;
        bool finish; // all chunks appended: build the column
    };

    // Runs tasks until there are none left: a worker waits for more until every column is
    // built (or the conversion stops); the reading thread, when there are no workers, returns as
    // soon as nothing waits.
    void work(bool worker) {
        std::unique_lock<std::mutex> lock(mutex_);
        while (true) {
            std::optional<Task> task = next_task();
            if (!task && worker) {
                work_ready_.wait(lock, [&] {
                    task = next_task();
                    return task || stopping_ || failed_ || finished_ == columns_.size();
                });
            }
            if (!task) return;
            lock.unlock();
            run(*task);
            lock.lock();
            busy_[task->column] = false;
            next_chunk_[task->column] = task->first_chunk + task->chunks.size();
            if (task->finish) ++finished_;
            release_converted_chunks();
            space_free_.notify_one();
            work_ready_.notify_all();
            if (finished_ == columns_.size() || failed_) all_done_.notify_all();
        }
    }

    // Under the lock: the column furthest behind that has chunks waiting (or is complete and
    // not yet built), claimed for this worker.
    std::optional<Task> next_task() {
        if (stopping_ || failed_) return std::nullopt;
        std::optional<std::size_t> pick;
        for (std::size_t c = 0; c < collectors_.size(); ++c) {
            if (busy_[c] || columns_[c]) continue;
            const bool waiting = next_chunk_[c] < received_;
            if (!waiting && !fetching_done_) continue;
            if (!pick || next_chunk_[c] < next_chunk_[*pick]) pick = c;
        }
        if (!pick) return std::nullopt;
        const std::size_t c = *pick;
        Task task{c, next_chunk_[c], {}, fetching_done_};
        for (std::size_t k = next_chunk_[c]; k < received_; ++k)
            task.chunks.push_back(chunks_[k - first_held_]);
        busy_[c] = true;
        return task;
    }

    void run(const Task& task) {
        ColumnCollector& collector = collectors_[task.column];
        try {
            for (duckdb_data_chunk chunk : task.chunks)
                collector.append(duckdb_data_chunk_get_vector(chunk, task.column), 0,
                                 duckdb_data_chunk_get_size(chunk));
            if (task.finish) columns_[task.column] = collector.finish();
        } catch (const ColumnTooLarge& e) {
            fail(task.column,
                 std::make_exception_ptr(ColumnRefused("column \"" + names_[task.column] +
                                                       "\" is too large: " + e.what())));
        } catch (...) {
            fail(task.column, std::current_exception());
        }
    }

    // Keeps a failure (of a column, or of the work itself) and wakes every waiting thread.
    void fail(std::optional<std::size_t> column, std::exception_ptr failure) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            (column ? failures_[*column] : work_failure_) = std::move(failure);
            failed_ = true;
        }
        work_ready_.notify_all();
        space_free_.notify_all();
        all_done_.notify_all();
    }

    // Under the lock: destroys the chunks every column has appended.
    void release_converted_chunks() {
        const std::size_t done = next_chunk_.empty()
                                     ? received_
                                     : *std::min_element(next_chunk_.begin(), next_chunk_.end());
        while (first_held_ < done) {
            duckdb_destroy_data_chunk(&chunks_.front());
            chunks_.pop_front();
            ++first_held_;
        }
    }

    [[noreturn]] void rethrow_first_failure() {
        for (const std::exception_ptr& failure : failures_)
            if (failure) std::rethrow_exception(failure);
        if (work_failure_) std::rethrow_exception(work_failure_);
        throw std::logic_error("conversion failed without a failure");
    }

    std::vector<ColumnCollector>& collectors_;
    const std::vector<std::string>& names_;
    std::mutex mutex_;
    std::condition_variable work_ready_, space_free_, all_done_;
    std::deque<duckdb_data_chunk> chunks_;
    std::size_t first_held_ = 0; // the chunk number of chunks_.front()
    std::size_t received_ = 0;
    std::vector<std::size_t> next_chunk_; // per column: the first chunk not yet appended
    std::vector<bool> busy_;
    std::vector<ColumnPtr> columns_;
    std::size_t finished_ = 0;
    std::vector<std::exception_ptr> failures_; // by column: the first column's is told
    std::exception_ptr work_failure_;
    bool fetching_done_ = false, failed_ = false, stopping_ = false;
    std::vector<std::thread> workers_; // last: started after everything they use
};

// What the file's footer says it holds: its rows, and the values of each leaf column (one per
// list element, and one per missing or empty list).
struct FileCounts {
    std::size_t rows = 0;
    std::vector<std::size_t> leaf_values;
};

FileCounts file_counts(DuckDbSession& session, const RegularFile& file) {
    const std::string source = file.descriptor_path();
    const double most =
        double(std::min(kMaxReserved / kMaxValuesPerByte, file.size()) * kMaxValuesPerByte);
    auto count = [&](std::optional<double> n) {
        return std::size_t(std::clamp(n.value_or(0), 0.0, most));
    };
    FileCounts counts;
    DuckDbResult rows = session.query("SELECT num_rows FROM parquet_file_metadata($1)", {source});
    if (rows.row_count() == 1) counts.rows = count(rows.number(0, 0));
    DuckDbResult leaves = session.query("SELECT sum(num_values) FROM parquet_metadata($1) GROUP "
                                        "BY column_id ORDER BY column_id",
                                        {source});
    for (idx_t r = 0; r < leaves.row_count(); ++r)
        counts.leaf_values.push_back(count(leaves.number(r, 0)));
    return counts;
}

// Reserves each column's room from the file's counts. Leaves are matched in order, so only when
// the columns as read have as many leaves as the file.
void reserve_as_the_file_says(const FileCounts& counts, std::vector<ColumnCollector>& collectors) {
    std::size_t leaf_total = 0;
    for (const ColumnCollector& collector : collectors)
        leaf_total += collector.leaf_count();
    if (leaf_total != counts.leaf_values.size()) return;
    std::size_t leaf = 0;
    for (ColumnCollector& collector : collectors)
        collector.reserve(counts.rows, counts.leaf_values, leaf);
}

ParquetTable read_columns(const RegularFile& file, unsigned conversion_threads) {
    DuckDbSession session;
    const ReadQuery query = read_query(session, file);
    // Before the stream starts: another query on the session would end it.
    const FileCounts counts = file_counts(session, file);
    DuckDbResult read = session.stream(query.sql, {file.descriptor_path()});
    const idx_t column_count = read.column_count();
    std::vector<ColumnCollector> collectors;
    collectors.reserve(column_count);
    for (idx_t c = 0; c < column_count; ++c) {
        const LogicalType type(duckdb_column_logical_type(read.get(), c));
        collectors.emplace_back(type.get());
    }
    reserve_as_the_file_says(counts, collectors);
    std::size_t rows = 0;
    std::vector<ColumnPtr> converted;
    {
        ParallelConversion conversion(collectors, query.names, conversion_threads);
        while (duckdb_data_chunk chunk = read.fetch_chunk()) {
            rows += duckdb_data_chunk_get_size(chunk);
            conversion.add(chunk);
        }
        converted = conversion.finish();
    }
    ParquetTable out;
    std::vector<std::pair<std::string, ColumnPtr>> columns;
    for (idx_t c = 0; c < column_count; ++c) {
        columns.emplace_back(query.names[c], std::move(converted[c]));
        out.replaced_sequences.push_back(collectors[c].replaced_sequences());
    }
    out.table = CommunityTable::from_columns(std::move(columns), rows);
    return out;
}

} // namespace

unsigned machine_threads() {
    return std::max(1u, std::thread::hardware_concurrency());
}

ParquetTable read_parquet_file(const RegularFile& file, unsigned conversion_threads) {
    try {
        return read_columns(file, conversion_threads);
    } catch (const ColumnRefused& e) {
        fail(file, e.what());
    } catch (const std::runtime_error& e) {
        // DuckDB refuses a whole file over one ill-formed text; the same file with its texts
        // unmarked hands their bytes over. Any other failure fails the second read as well, and
        // is told as the first read met it.
        std::optional<RegularFile> unmarked;
        try {
            if (const auto bytes = parquet_without_text_annotations(file.read_all()))
                unmarked = RegularFile::in_memory(file.path(), *bytes);
        } catch (const std::runtime_error&) {
        }
        if (!unmarked) fail(file, e.what());
        try {
            return read_columns(*unmarked, conversion_threads);
        } catch (const std::runtime_error&) {
            fail(file, e.what());
        }
    }
}

CommunityTable read_parquet_table(const std::string& path) {
    const std::optional<RegularFile> file = RegularFile::open(path);
    if (!file) throw std::runtime_error("Cannot read " + path + ": No such file or directory");
    return read_parquet_file(*file, machine_threads()).table;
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
