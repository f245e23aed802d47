#pragma once

// What the page benchmarks share: the sample data loaded as the application loads it, the
// boundary file's outlines, and a folder for the written pages.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "community/community_loader.h"
#include "map/territory_outlines.h"

namespace velmora::bench {

struct SamplePageData {
    LoadedCommunityData data;
    TerritoryOutlines outlines;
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

} // namespace velmora::bench
