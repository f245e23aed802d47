#include "community/parquet_reader.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sched.h>

#include <duckdb.h>

#include "community/column_collector.h"
#include "community/duckdb_session.h"
#include "community/duckdb_types.h"
#include "community/parallel_conversion.h"
#include "community/parquet_footer.h"
#include "community/parquet_query.h"

namespace velmora {

namespace {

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
    // DuckDB starts a thread per core of the machine; under a narrower core limit (taskset, a
    // container) they would only take turns with each other and with the conversion.
    session.run("SET threads = " + std::to_string(machine_threads()));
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
    // The cores this process may run on (taskset, a container's CPU set), not all the machine has.
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) == 0) return std::max(1, CPU_COUNT(&cores));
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
