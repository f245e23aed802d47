#pragma once

// What the benchmark sections share: timing, the sample data loaded as the application loads
// it, and a folder for written pages.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "community/community_loader.h"
#include "map/territory_outlines.h"

namespace velmora::bench {

inline double elapsed_ms(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline double median_ms(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(elapsed_ms(work));
    return median(times);
}

struct SamplePageData {
    LoadedCommunityData data;
    TerritoryOutlines outlines;
    std::filesystem::path tract_file;
    std::filesystem::path boundary_file;
};

// The sample data in `data_dir`; nothing (and a line on standard error) when it is not there.
inline std::optional<SamplePageData> load_sample_page_data(const std::filesystem::path& data_dir) {
    const std::filesystem::path parquet = data_dir / "geo_data_slim.parquet";
    if (!std::filesystem::exists(parquet)) {
        std::fprintf(stderr, "no sample data at %s\n", parquet.c_str());
        return std::nullopt;
    }
    const LogFn quiet = [](LogParts) {};
    SamplePageData sample;
    sample.data = load_community_data(parquet.string(), quiet, [](const auto&) {});
    sample.tract_file = parquet;
    sample.boundary_file = data_dir / "us_states_territories.geojson";
    sample.outlines = load_territory_outlines(sample.boundary_file.string());
    return sample;
}

// A fresh folder under the temporary folder for a benchmark's files.
inline std::filesystem::path output_folder(const std::string& name) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(folder);
    return folder;
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(text.data(), std::streamsize(text.size()));
}

// A text given as pieces, written one after the other.
inline void write_file(const std::filesystem::path& path,
                       const std::vector<std::string_view>& pieces) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (std::string_view piece : pieces)
        out.write(piece.data(), std::streamsize(piece.size()));
}

// The sections of velmora-bench; each prints its figures and tells whether it could run.
bool run_load_figures(const std::filesystem::path& data_dir);
bool run_twin_figures(const std::filesystem::path& data_dir);
// Runs velmora-import, which lives beside the benchmark.
bool run_import_figures();
bool run_page_figures(const SamplePageData& sample);
bool run_window_figures(const std::filesystem::path& resource_dir);
// The window's live pages in the engine; needs the sample data under resource_dir/data.
bool run_live_page_figures(const std::filesystem::path& resource_dir,
                           const std::optional<std::filesystem::path>& screenshot_dir);
bool run_engine_figures(const SamplePageData& sample,
                        const std::optional<std::filesystem::path>& screenshot_dir);
// The CSV export, the community report (kept in screenshot_dir when given) and Find.
bool run_export_figures(const SamplePageData& sample,
                        const std::optional<std::filesystem::path>& screenshot_dir);

} // namespace velmora::bench
