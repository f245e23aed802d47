#pragma once

#include "tools/tract_layout.h"

#include <cstddef>
#include <string>

namespace velmora::datagen {

// The files the application reads, relative to its data folder.
inline constexpr char kTractTableFile[] = "geo_data_slim.parquet";
inline constexpr char kBoundaryFile[] = "us_states_territories.geojson";
inline constexpr char kFilterIconFile[] = "icons/F_NB.png";

struct GeneratorOptions {
    std::string out_dir;
    std::string atlas_path;          // us-atlas counties-10m.json
    std::string knowledge_base_path; // mitigation_knowledge_base.json
    bool small = false;              // a few counties only, for tests
};

struct GenerationSummary {
    std::size_t tract_rows = 0;
};

// Paths in the source tree, fixed at build time.
std::string default_atlas_path();
std::string default_knowledge_base_path();

// Eight counties of California, Florida, Oklahoma, Puerto Rico and Guam, 40 tracts each.
Coverage small_coverage();

// Writes the three files into options.out_dir (created if missing). The same options always
// give the same bytes.
GenerationSummary generate_sample_data(const GeneratorOptions& options);

} // namespace velmora::datagen
