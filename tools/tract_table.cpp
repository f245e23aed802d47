/*
 * Writes the tract table to Parquet by way of an in-memory DuckDB table. table_columns fixes each
 * column's name and kind, and tract_cells and metadata_cells build one row of cells in that same
 * order. ChunkAppender copies those cells into DuckDB data chunks and hands each full chunk to an
 * appender. write_tract_table creates the table, appends every tract and then one metadata row,
 * closes the appender and copies the table out. Cells point at the caller's strings and vectors,
 * so each row only has to live until add returns.
 */
#include "tools/tract_table.h"

#include "community/duckdb_session.h"
#include "community/reference_tables.h"

#include <cmath>
#include <stdexcept>
#include <variant>

namespace velmora::datagen {

namespace {

// A Kind sets both the SQL type in CREATE TABLE (sql_type) and the type of the chunk's vector
// (logical_type), so the two switches must stay in step.
enum class Kind { Text, Double, Bool, TextList, DoubleList };

struct ColumnSpec {
    std::string name;
    Kind kind;
};

// The column order here must match the cell order of tract_cells and metadata_cells, or values
// land under the wrong names. There are eight leading columns and ten trailing ones, so the width
// is 18 plus the number of HAZARDS entries.
std::vector<ColumnSpec> table_columns() {
    std::vector<ColumnSpec> columns = {{"TRACTFIPS", Kind::Text},     {"STATE", Kind::Text},
                                       {"STATEABBRV", Kind::Text},    {"COUNTY", Kind::Text},
                                       {"ZCTA5CE20", Kind::TextList}, {"_lat", Kind::Double},
                                       {"_lon", Kind::Double},        {"EAL_SCORE", Kind::Double}};
    // One score column per HAZARDS entry, in that order. tract_cells pushes row.hazards in its own
    // order, which has to be the same.
    for (const Hazard& hazard : HAZARDS)
        columns.push_back({std::string(hazard.score_column), Kind::Double});
    const std::vector<ColumnSpec> tail = {{"RELB_INDEX", Kind::Double},
                                          {"SAIDI", Kind::Double},
                                          {"SAIFI", Kind::Double},
                                          {"CAIDI", Kind::Double},
                                          {"Tribal", Kind::Bool},
                                          {"twin_tracts", Kind::TextList},
                                          {"corr_scores", Kind::DoubleList},
                                          {"distances_km", Kind::DoubleList},
                                          {"type", Kind::Text},
                                          {"mitigation_json", Kind::Text}};
    columns.insert(columns.end(), tail.begin(), tail.end());
    return columns;
}

// One cell; monostate is NULL.
using Cell = std::variant<std::monostate, const std::string*, double, bool,
                          const std::vector<std::string>*, const std::vector<double>*>;

// A Score that tests false becomes NULL; otherwise the cell holds its value as a double.
Cell score_cell(const Score& score) {
    return score ? Cell(*score) : Cell();
}

// These have static lifetime, so cells may point at them from any row. Every tract row gets the
// empty text as its type.
const std::string kEmptyText;
const std::string kMetadataType = "mitigation_data";

// Each text or list cell points into row rather than copying it. put_cell reads it within add, so
// row must outlive only that call.
std::vector<Cell> tract_cells(const SampleTract& row) {
    std::vector<Cell> cells = {
        &row.tractfips, &row.state, &row.state_postal, &row.county,
        &row.zips,      row.lat,    row.lon,           score_cell(row.expected_loss)};
    for (const Score& score : row.hazards)
        cells.push_back(score_cell(score));
    // For a tract row, type is the empty text and mitigation_json is NULL; only the metadata row
    // fills those two.
    const std::vector<Cell> tail = {row.reliability,
                                    score_cell(row.saidi_minutes),
                                    score_cell(row.saifi),
                                    score_cell(row.caidi_minutes),
                                    row.tribal,
                                    &row.twin_tracts,
                                    &row.twin_correlations,
                                    &row.twin_distances_km,
                                    &kEmptyText,
                                    Cell()};
    cells.insert(cells.end(), tail.begin(), tail.end());
    return cells;
}

// All NULL but the last two columns, type and mitigation_json.
std::vector<Cell> metadata_cells(const std::string& knowledge_base_json, std::size_t width) {
    // Default cells are monostate, that is NULL. width comes from table_columns, so it is always
    // at least 18 and both indexes are valid.
    std::vector<Cell> cells(width);
    cells[width - 2] = &kMetadataType;
    cells[width - 1] = &knowledge_base_json;
    return cells;
}

// The caller owns the returned type. For lists, the element type is destroyed once the list type
// has been built from it.
duckdb_logical_type logical_type(Kind kind) {
    auto scalar = [](Kind k) {
        return duckdb_create_logical_type(k == Kind::Text || k == Kind::TextList
                                              ? DUCKDB_TYPE_VARCHAR
                                          : k == Kind::Bool ? DUCKDB_TYPE_BOOLEAN
                                                            : DUCKDB_TYPE_DOUBLE);
    };
    if (kind != Kind::TextList && kind != Kind::DoubleList) return scalar(kind);
    duckdb_logical_type element = scalar(kind);
    duckdb_logical_type list = duckdb_create_list_type(element);
    duckdb_destroy_logical_type(&element);
    return list;
}

// The final return is reached only for a value outside the enum.
const char* sql_type(Kind kind) {
    switch (kind) {
    case Kind::Text:
        return "VARCHAR";
    case Kind::Double:
        return "DOUBLE";
    case Kind::Bool:
        return "BOOLEAN";
    case Kind::TextList:
        return "VARCHAR[]";
    case Kind::DoubleList:
        return "DOUBLE[]";
    }
    return "";
}

// Columns are joined with ", " and the first one gets no separator, giving CREATE TABLE tracts
// (TRACTFIPS VARCHAR, STATE VARCHAR, ...) with names passed through quote_identifier.
std::string create_table_sql(const std::vector<ColumnSpec>& columns) {
    std::string sql = "CREATE TABLE tracts (";
    for (std::size_t c = 0; c < columns.size(); ++c)
        sql +=
            (c ? ", " : "") + quote_identifier(columns[c].name) + " " + sql_type(columns[c].kind);
    return sql + ")";
}

// Appends one list to a LIST vector's child and returns its entry.
template <typename Item, typename Put>
duckdb_list_entry append_list(duckdb_vector list, const std::vector<Item>& items, Put put) {
    // All rows of a chunk share one child vector, so each list is written after the ones before
    // it. For example, a first row with 3 zips gets entry {0, 3} and a second row with 2 gets {3,
    // 2}.
    const idx_t offset = duckdb_list_vector_get_size(list);
    duckdb_list_vector_reserve(list, offset + items.size());
    duckdb_vector child = duckdb_list_vector_get_child(list);
    for (std::size_t i = 0; i < items.size(); ++i)
        put(child, offset + i, items[i]);
    // Growing the child's size here is what makes the next list start after this one.
    duckdb_list_vector_set_size(list, offset + items.size());
    return {offset, items.size()};
}

void put_text(duckdb_vector vector, idx_t row, const std::string& text) {
    duckdb_vector_assign_string_element_len(vector, row, text.data(), text.size());
}

void put_double(duckdb_vector vector, idx_t row, double value) {
    static_cast<double*>(duckdb_vector_get_data(vector))[row] = value;
}

// The validity mask must be made writable before any row can be marked NULL.
void set_null(duckdb_vector vector, idx_t row) {
    duckdb_vector_ensure_validity_writable(vector);
    duckdb_validity_set_row_invalid(duckdb_vector_get_validity(vector), row);
}

// A list element that is NaN (a twin distance without a position) is stored as missing.
void put_list_double(duckdb_vector vector, idx_t row, double value) {
    if (std::isnan(value))
        set_null(vector, row);
    else
        put_double(vector, row, value);
}

// Each alternative writes the vector's data in its own layout, so a cell must sit in a column of
// the matching Kind.
void put_cell(duckdb_vector vector, idx_t row, const Cell& cell) {
    struct Put {
        duckdb_vector vector;
        idx_t row;
        void operator()(std::monostate) const { set_null(vector, row); }
        void operator()(const std::string* text) const { put_text(vector, row, *text); }
        void operator()(double value) const { put_double(vector, row, value); }
        void operator()(bool value) const {
            static_cast<bool*>(duckdb_vector_get_data(vector))[row] = value;
        }
        void operator()(const std::vector<std::string>* items) const {
            static_cast<duckdb_list_entry*>(duckdb_vector_get_data(vector))[row] =
                append_list(vector, *items, put_text);
        }
        void operator()(const std::vector<double>* items) const {
            static_cast<duckdb_list_entry*>(duckdb_vector_get_data(vector))[row] =
                append_list(vector, *items, put_list_double);
        }
    };
    std::visit(Put{vector, row}, cell);
}

// Rows go in through data chunks of the standard vector size, the fastest way in.
class ChunkAppender {
  public:
    ChunkAppender(DuckDbSession& db, const std::vector<ColumnSpec>& columns) {
        for (const ColumnSpec& column : columns)
            types_.push_back(logical_type(column.kind));
        // nullptr selects the default schema. The tracts table must already exist, which is why
        // write_tract_table runs create_table_sql first.
        if (duckdb_appender_create(db.connection(), nullptr, "tracts", &appender_) != DuckDBSuccess)
            throw std::runtime_error("DuckDB appender could not be created");
        chunk_ = duckdb_create_data_chunk(types_.data(), types_.size());
    }
    ~ChunkAppender() {
        duckdb_destroy_data_chunk(&chunk_);
        duckdb_appender_destroy(&appender_);
        for (duckdb_logical_type& type : types_)
            duckdb_destroy_logical_type(&type);
    }
    ChunkAppender(const ChunkAppender&) = delete;
    ChunkAppender& operator=(const ChunkAppender&) = delete;

    // cells must have one entry per column, and size_ is the row within the current chunk. With N
    // rows per chunk, 2N+1 rows give two flushes from add and one from finish.
    void add(const std::vector<Cell>& cells) {
        for (std::size_t c = 0; c < cells.size(); ++c)
            put_cell(duckdb_data_chunk_get_vector(chunk_, c), size_, cells[c]);
        if (++size_ == duckdb_vector_size()) flush_chunk();
    }
    // Call once, after the last add. Closing reports append errors as an exception before the
    // table is copied.
    void finish() {
        if (size_ > 0) flush_chunk();
        if (duckdb_appender_close(appender_) != DuckDBSuccess)
            throw std::runtime_error(std::string("DuckDB append: ") +
                                     duckdb_appender_error(appender_));
    }

  private:
    // The chunk is rebuilt rather than reused, so the next rows start with empty list children and
    // no NULL marks left by earlier rows.
    void flush_chunk() {
        duckdb_data_chunk_set_size(chunk_, size_);
        if (duckdb_append_data_chunk(appender_, chunk_) != DuckDBSuccess)
            throw std::runtime_error(std::string("DuckDB append: ") +
                                     duckdb_appender_error(appender_));
        duckdb_destroy_data_chunk(&chunk_);
        chunk_ = duckdb_create_data_chunk(types_.data(), types_.size());
        size_ = 0;
    }

    std::vector<duckdb_logical_type> types_;
    duckdb_appender appender_ = nullptr;
    duckdb_data_chunk chunk_ = nullptr;
    idx_t size_ = 0;
};

} // namespace

void write_tract_table(const std::string& path, const std::vector<SampleTract>& tracts,
                       const std::string& knowledge_base_json, const Provenance& provenance) {
    const std::vector<ColumnSpec> columns = table_columns();
    DuckDbSession db;
    // Set before anything else, so the table building and the COPY all run on one thread.
    db.run("SET threads = 1");
    db.run(create_table_sql(columns));
    {
        ChunkAppender appender(db, columns);
        for (const SampleTract& tract : tracts)
            appender.add(tract_cells(tract));
        // The metadata row always comes last, after every tract.
        appender.add(metadata_cells(knowledge_base_json, columns.size()));
        appender.finish();
    }
    // quote_literal turns the path into a SQL string, and provenance_copy_option adds its option
    // beside the format and compression.
    db.run("COPY tracts TO " + quote_literal(path) + " (FORMAT parquet, COMPRESSION zstd, " +
           provenance_copy_option(provenance) + ")");
}

} // namespace velmora::datagen
