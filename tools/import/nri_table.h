#pragma once

#include "tools/import/import_types.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace velmora::importer {

inline constexpr double kMissing = std::nan("");

// One tract of FEMA's National Risk Index table, as the data file needs it.
struct NriTract {
    std::size_t line = 0;
    std::string tractfips;    // 11 digits
    std::string state;        // name, from the postal code through the application's table
    std::string state_postal; // STATEABBRV
    std::string county;       // the label: unique within the state
    std::string county_name;  // NRI's bare COUNTY
    std::string county_kind;  // COUNTYTYPE ("City", "County", ...), may be empty
    std::string county_code;  // STCOFIPS, five digits
    double expected_loss = kMissing;
    std::array<double, kHazardCount> scores{}; // NaN = missing
};

struct NriTable {
    std::vector<NriTract> tracts; // in file order
    RejectList rejects{"nri", {}};
    std::size_t rows_read = 0;
    std::size_t apostrophes_removed = 0; // leading "'" of a code saved as text by a spreadsheet
    std::size_t no_loss_scores = 0; // empty scores rated "No Expected Annual Losses", read as 0
    std::size_t names_with_county_type = 0; // tracts whose COUNTY got its COUNTYTYPE appended
    std::string version;                    // NRI_VER
    std::size_t columns = 0;
};

// Reads the tract table with every column as text and casts the ones the data file needs. Throws
// std::runtime_error for what makes the table unusable: a missing column, another delimiter than
// the comma, a ten-digit tract code (zeros lost in a spreadsheet), a duplicate tract, more than
// 1 % of rows rejected. Rows with an unusable value go to the rejects with their line.
NriTable read_nri_table(const std::string& path, Progress& progress);

// The tract vintage of an NRI_VER text: the 2023 release moved to the 2020 tracts.
Vintage nri_vintage(const std::string& version);

} // namespace velmora::importer
