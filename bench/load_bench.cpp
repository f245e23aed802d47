// Timing and memory figures of the start-up path: the data file read against DuckDB's own read on
// two cores and on all of them, the peak memory of both reads, the table's memory, and metadata
// texts and cells of a megabyte.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fstream>
#include <malloc.h>
#include <sched.h>

#include "bench/bench_common.h"
#include "community/community_loader.h"
#include "community/duckdb_session.h"
#include "community/parquet_reader.h"
#include "mitigation/grouping.h"
#include "mitigation/mitigation_data.h"

namespace {

const velmora::LogFn kQuiet = [](velmora::LogParts) {};

using velmora::bench::elapsed_ms;
using velmora::bench::median;

double megabytes(double bytes) {
    return bytes / (1024.0 * 1024.0);
}

// Confines the calling thread, and every thread started after it (DuckDB's and the loader's),
// to the first `cores` cores it may run on; gives the others back when it ends.
class CoreLimit {
  public:
    explicit CoreLimit(int cores) {
        sched_getaffinity(0, sizeof before_, &before_);
        cpu_set_t limited;
        CPU_ZERO(&limited);
        for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < cores; ++cpu) {
            if (!CPU_ISSET(cpu, &before_)) continue;
            CPU_SET(cpu, &limited);
            ++kept;
        }
        sched_setaffinity(0, sizeof limited, &limited);
    }
    ~CoreLimit() { sched_setaffinity(0, sizeof before_, &before_); }
    CoreLimit(const CoreLimit&) = delete;
    CoreLimit& operator=(const CoreLimit&) = delete;

  private:
    cpu_set_t before_;
};

// A "VmRSS"-style line of /proc/self/status, in bytes.
double status_bytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) * 1024;
    return 0;
}

// How far the process's resident memory rose above where it stood while `work` ran: the kernel's
// high-water mark is reset first (and the heap's free memory given back, so that it is not
// counted as already there).
double peak_memory_growth(const std::function<void()>& work) {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const double start = status_bytes("VmRSS");
    work();
    return status_bytes("VmHWM") - start;
}

// Bytes the heap holds in use.
double heap_bytes() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

velmora::LoadedCommunityData load(const std::string& path) {
    velmora::EmbeddedMitigation embedded;
    return velmora::load_community_data(path, kQuiet, [&](const std::optional<std::string>& json) {
        velmora::read_embedded_mitigation(json, embedded, kQuiet);
    });
}

// The mitigation data of a metadata text, as start-up builds it.
velmora::MitigationData load_mitigation(const std::string& text) {
    velmora::EmbeddedMitigation embedded;
    velmora::read_embedded_mitigation(text, embedded, kQuiet);
    return velmora::load_mitigation_data(std::move(embedded), {"bench", "/nonexistent"}, kQuiet);
}

// A metadata text of at least `bytes` bytes, or of `records` records, each record with a field
// of its own: the shape whose table is widest.
std::string records_with_distinct_fields(std::size_t records, std::size_t bytes) {
    std::string text = "{";
    for (std::size_t i = 0; i < records || text.size() < bytes; ++i) {
        const std::string n = std::to_string(i);
        text +=
            (i ? ", \"" : "\"") + ("hazard " + n) + "\": {\"field " + n + "\": [\"m" + n + "\"]}";
    }
    return text + "}";
}

void report_metadata_figures() {
    const std::string twenty_thousand = records_with_distinct_fields(20000, 0);
    const std::string one_megabyte = records_with_distinct_fields(0, 1 << 20);
    std::printf("metadata_20000_records_time: %.1f ms\n",
                elapsed_ms([&] { load_mitigation(twenty_thousand); }));
    std::printf("metadata_1mb_time: %.1f ms\n", elapsed_ms([&] { load_mitigation(one_megabyte); }));
    double before = heap_bytes();
    const velmora::MitigationData held = load_mitigation(one_megabyte);
    std::printf("metadata_1mb_memory: %.1f MB\n", megabytes(heap_bytes() - before));
    // The densest text: one record whose field holds a list of one-digit numbers.
    std::string numbers = "{\"Hail\": {\"mitigations\": [0";
    while (numbers.size() < (1 << 20))
        numbers += ",1";
    numbers += "]}}";
    before = heap_bytes();
    const velmora::MitigationData dense = load_mitigation(numbers);
    std::printf("metadata_1mb_number_list_memory: %.1f MB\n", megabytes(heap_bytes() - before));

    // A list cell of 1 MB in the literal notation: a set of distinct numbers.
    std::string cell = "{";
    for (int i = 0; cell.size() < (1 << 20); ++i)
        cell += std::to_string(i) + ", ";
    cell += "}";
    std::size_t elements = 0;
    std::printf("list_cell_1mb_time: %.1f ms\n", elapsed_ms([&] {
                    elements = velmora::coerce_list(velmora::Value::text(cell)).size();
                }));
    if (elements == 0 || held.hazard_df.row_count() == 0 || dense.hazard_df.row_count() == 0)
        std::printf("unexpected: empty result\n");
}

// A 1 MB hand-written style cell: "Subsystem: a, b (c, d); e, ..." with every tenth text repeated.
std::string mitigation_cell() {
    std::string cell = "Transformers: ";
    for (int i = 0; cell.size() < (1u << 20); ++i)
        cell += "raise pad " + std::to_string(i % 10 == 9 ? i - 9 : i) +
                (i % 3 ? " (flood, wind), " : "; ");
    return cell;
}

// The sample file ten times over: each copy of a tract gets a code of its own (11 digits, from
// the tract's number and the copy's), and its twins the codes of the same copy, so that texts
// repeat as in a file of that many tracts. The metadata row stays once. Twins are renumbered by
// a join: a lookup in a map of 85,000 codes per element takes minutes.
void write_ten_times_file(const std::string& sample, const std::string& out) {
    velmora::DuckDbSession db;
    db.run("CREATE TEMP TABLE source AS SELECT *, row_number() OVER () AS source_row FROM "
           "read_parquet(" +
           velmora::quote_literal(sample) + ")");
    db.run("CREATE TEMP TABLE tract_number AS SELECT TRACTFIPS AS code, min(source_row) AS n "
           "FROM source WHERE type IS DISTINCT FROM 'mitigation_data' GROUP BY TRACTFIPS");
    db.run("CREATE TEMP TABLE twin_numbers AS SELECT source_row, list(n ORDER BY position) AS "
           "twins FROM (SELECT source_row, unnest(twin_tracts) AS twin, "
           "generate_subscripts(twin_tracts, 1) AS position FROM source) LEFT JOIN tract_number "
           "ON code = twin GROUP BY source_row");
    auto copy_code = [](const std::string& number) {
        return "lpad((k * 1000000 + " + number + ")::VARCHAR, 11, '0')";
    };
    db.run("COPY (SELECT s.* EXCLUDE (source_row) REPLACE (CASE WHEN k = 0 THEN s.TRACTFIPS ELSE " +
           copy_code("t.n") +
           " END AS TRACTFIPS, CASE WHEN k = 0 OR w.twins IS NULL THEN s.twin_tracts ELSE "
           "list_transform(w.twins, x -> " +
           copy_code("x") +
           ") END AS twin_tracts) FROM source s LEFT JOIN tract_number t ON t.code = s.TRACTFIPS "
           "LEFT JOIN twin_numbers w USING (source_row), range(10) copies(k) WHERE k = 0 OR "
           "s.type IS DISTINCT FROM 'mitigation_data' ORDER BY k, s.source_row) TO " +
           velmora::quote_literal(out) + " (FORMAT parquet)");
}

constexpr int kRuns = 7;

struct LoadFigures {
    double duckdb_ms;
    double load_ms;
    std::size_t file_rows;
    velmora::LoadedCommunityData data;
};

// DuckDB's own read of the file against our load of it. The two alternate so that both see the
// same machine load.
LoadFigures time_load(const std::string& parquet, int runs) {
    LoadFigures figures{};
    std::vector<double> duckdb_times, load_times;
    for (int i = 0; i < runs; ++i) {
        duckdb_times.push_back(elapsed_ms(
            [&] { figures.file_rows = velmora::read_parquet_with_duckdb_only(parquet); }));
        load_times.push_back(elapsed_ms([&] { figures.data = load(parquet); }));
    }
    figures.duckdb_ms = median(duckdb_times);
    figures.load_ms = median(load_times);
    return figures;
}

// The load against DuckDB's read on this many cores, of the sample file and of ten times it.
void report_load_figures(const std::string& parquet, const std::string& ten_times, int cores,
                         const char* suffix) {
    const CoreLimit limit(cores);
    const int used = int(velmora::machine_threads());
    std::printf("load_cores_%s: %d cores\n", suffix, used);
    const LoadFigures once = time_load(parquet, kRuns);
    std::printf("file_rows_%s: %zu rows\n", suffix, once.file_rows);
    std::printf("loaded_tracts_%s: %zu rows\n", suffix, once.data.geo_data.row_count());
    std::printf("duckdb_read_time_%s: %.1f ms\n", suffix, once.duckdb_ms);
    std::printf("community_load_time_%s: %.1f ms\n", suffix, once.load_ms);
    std::printf("load_to_duckdb_ratio_%s: %.2f x\n", suffix, once.load_ms / once.duckdb_ms);

    const LoadFigures tenfold = time_load(ten_times, 5);
    std::printf("loaded_10x_tracts_%s: %zu rows\n", suffix, tenfold.data.geo_data.row_count());
    std::printf("duckdb_read_10x_time_%s: %.1f ms\n", suffix, tenfold.duckdb_ms);
    std::printf("community_load_10x_time_%s: %.1f ms\n", suffix, tenfold.load_ms);
    std::printf("load_10x_to_duckdb_ratio_%s: %.2f x\n", suffix,
                tenfold.load_ms / tenfold.duckdb_ms);
}

} // namespace

bool velmora::bench::run_load_figures(const std::filesystem::path& data_dir) {
    const std::string parquet = (data_dir / "geo_data_slim.parquet").string();
    if (!std::filesystem::exists(parquet)) {
        std::fprintf(stderr, "no sample data at %s\n", parquet.c_str());
        return false;
    }
    const std::string ten_times =
        (output_folder("velmora-bench-load") / "geo_10x.parquet").string();
    write_ten_times_file(parquet, ten_times);
    report_load_figures(parquet, ten_times, int(velmora::machine_threads()), "allcores");
    report_load_figures(parquet, ten_times, 2, "2cores");

    std::printf("community_table_memory: %.1f MB\n",
                megabytes(double(load(parquet).geo_data.memory_bytes())));
    std::size_t file_rows = 0, tracts = 0;
    const double duckdb_peak =
        peak_memory_growth([&] { file_rows = velmora::read_parquet_with_duckdb_only(ten_times); });
    const double load_peak =
        peak_memory_growth([&] { tracts = load(ten_times).geo_data.row_count(); });
    std::printf("file_10x_rows: %zu rows\n", file_rows);
    std::printf("duckdb_read_10x_peak_memory: %.1f MB\n", megabytes(duckdb_peak));
    std::printf("community_load_10x_peak_memory: %.1f MB\n", megabytes(load_peak));
    std::printf("load_10x_to_duckdb_peak_memory_ratio: %.2f x\n", load_peak / duckdb_peak);
    if (tracts == 0) std::printf("unexpected: no tract loaded\n");
    std::filesystem::remove(ten_times);
    report_metadata_figures();

    const velmora::Value cell = velmora::Value::text(mitigation_cell());
    std::vector<double> grouping_times;
    std::size_t mitigations = 0;
    for (int i = 0; i < kRuns; ++i)
        grouping_times.push_back(elapsed_ms(
            [&] { mitigations = velmora::group_mitigations(cell).begin()->mitigations.size(); }));
    std::printf("group_1mb_mitigation_text: %.1f ms\n", median(grouping_times));
    std::printf("group_1mb_mitigation_count: %zu mitigations\n", mitigations);
    return true;
}
