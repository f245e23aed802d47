// Timing figures for the start-up path, one "name: value unit" line each. Run it from the build
// folder after the sample data is made, or give the data folder as the first argument.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "community/community_loader.h"
#include "community/parquet_reader.h"
#include "mitigation/grouping.h"
#include "mitigation/hazard_table.h"

namespace {

using Clock = std::chrono::steady_clock;

double elapsed_ms(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

velmora::LoadedCommunityData load(const std::string& path) {
    const velmora::LogFn quiet = [](velmora::LogParts) {};
    return velmora::load_community_data(path, quiet, [&](const std::optional<std::string>& json) {
        velmora::load_embedded_hazard_table(json, quiet);
    });
}

// A 1 MB hand-written style cell: "Subsystem: a, b (c, d); e, ..." with every tenth text repeated.
std::string mitigation_cell() {
    std::string cell = "Transformers: ";
    for (int i = 0; cell.size() < (1u << 20); ++i)
        cell += "raise pad " + std::to_string(i % 10 == 9 ? i - 9 : i) +
                (i % 3 ? " (flood, wind), " : "; ");
    return cell;
}

} // namespace

int main(int argc, char** argv) {
    const std::filesystem::path data_dir =
        argc > 1 ? std::filesystem::path(argv[1])
                 : std::filesystem::canonical("/proc/self/exe").parent_path() / "data";
    const std::string parquet = (data_dir / "geo_data_slim.parquet").string();
    if (!std::filesystem::exists(parquet)) {
        std::fprintf(stderr, "no sample data at %s\n", parquet.c_str());
        return 1;
    }
    // The two reads alternate so that both see the same machine load.
    constexpr int kRuns = 7;
    std::size_t rows = 0;
    velmora::LoadedCommunityData data;
    std::vector<double> duckdb_times, load_times;
    for (int i = 0; i < kRuns; ++i) {
        duckdb_times.push_back(
            elapsed_ms([&] { rows = velmora::read_parquet_with_duckdb_only(parquet); }));
        load_times.push_back(elapsed_ms([&] { data = load(parquet); }));
    }
    const double duckdb_ms = median(duckdb_times), load_ms = median(load_times);

    std::printf("file_rows: %zu rows\n", rows);
    std::printf("loaded_tracts: %zu rows\n", data.geo_data.row_count());
    std::printf("duckdb_read_time: %.1f ms\n", duckdb_ms);
    std::printf("community_load_time: %.1f ms\n", load_ms);
    std::printf("load_to_duckdb_ratio: %.2f x\n", load_ms / duckdb_ms);
    std::printf("community_table_memory: %.1f MB\n",
                double(data.geo_data.memory_bytes()) / (1024.0 * 1024.0));

    const velmora::Value cell = velmora::Value::text(mitigation_cell());
    std::vector<double> grouping_times;
    std::size_t mitigations = 0;
    for (int i = 0; i < kRuns; ++i)
        grouping_times.push_back(elapsed_ms(
            [&] { mitigations = velmora::group_mitigations(cell).begin()->mitigations.size(); }));
    std::printf("group_1mb_mitigation_text: %.1f ms\n", median(grouping_times));
    std::printf("group_1mb_mitigation_count: %zu mitigations\n", mitigations);
    return 0;
}
