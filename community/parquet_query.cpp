#include "community/parquet_query.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <unordered_set>

#include "community/column_collector.h"
#include "community/duckdb_types.h"
#include "community/text.h"

namespace velmora {

namespace {

// The options that make read_parquet read exactly the one file: no key=value folder of the path
// becomes a column, no column is merged by name, binary stays binary.
constexpr const char* kReadOptions =
    "binary_as_string = false, hive_partitioning = false, union_by_name = false";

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

} // namespace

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

} // namespace velmora
