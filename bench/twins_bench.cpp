// The risk-twin search over the sample's profiles: the tracts the application shows, their 18
// hazard scores and positions, five twins each, on the cores this process may use.
#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <limits>
#include <vector>

#include "bench/bench_common.h"
#include "community/reference_tables.h"
#include "tools/twin_search.h"

namespace {

double process_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

} // namespace

bool velmora::bench::run_twin_figures(const std::filesystem::path& data_dir) {
    using namespace velmora::datagen;
    const std::filesystem::path parquet = data_dir / "geo_data_slim.parquet";
    if (!std::filesystem::exists(parquet)) {
        std::fprintf(stderr, "no sample data at %s\n", parquet.c_str());
        return false;
    }
    const LoadedCommunityData data = load_community_data(
        parquet.string(), [](LogParts) {}, [](const auto&) {});
    const CommunityTable& table = data.geo_data;
    std::vector<std::array<double, kHazardCount>> profiles(table.row_count());
    std::vector<LonLat> points(table.row_count());
    const Column* lat = table.column("_lat");
    const Column* lon = table.column("_lon");
    for (int h = 0; h < kHazardCount; ++h) {
        const Column* scores = table.column(HAZARDS[h].score_column);
        for (std::size_t i = 0; i < table.row_count(); ++i)
            profiles[i][h] = scores ? scores->number(table.storage_row(i))
                                    : std::numeric_limits<double>::quiet_NaN();
    }
    for (std::size_t i = 0; i < table.row_count(); ++i)
        points[i] = {lon->number(table.storage_row(i)), lat->number(table.storage_row(i))};

    const unsigned threads = twin_search_threads();
    std::size_t twins = 0;
    std::vector<double> wall_ms, cpu_ms;
    for (int run = 0; run < 3; ++run) {
        const double cpu_start = process_cpu_ms();
        wall_ms.push_back(elapsed_ms([&] {
            twins = 0;
            for (const auto& row : find_twins(profiles, points, kDefaultTwinCount))
                twins += row.size();
        }));
        cpu_ms.push_back(process_cpu_ms() - cpu_start);
    }
    std::printf("twins_rows: %zu rows\n", profiles.size());
    std::printf("twins_found: %zu twins\n", twins);
    std::printf("twins_threads: %u threads\n", threads);
    std::printf("twins_85k_time: %.2f s\n", median(wall_ms) / 1000);
    // The processor time over the threads: on a machine busy with other work the wall time
    // grows with the load; this divided by the threads is the wall time on idle cores.
    std::printf("twins_85k_cpu_time_per_thread: %.2f s\n", median(cpu_ms) / 1000 / threads);
    return true;
}
