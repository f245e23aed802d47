#pragma once

#include "tools/geo.h"
#include "tools/hazard_model.h"

#include <array>
#include <cstddef>
#include <vector>

namespace velmora::datagen {

inline constexpr int kTwinCount = 10;

struct Twin {
    std::size_t row;
    double correlation;
    double distance_km;
};

struct TwinSearch {
    std::vector<std::vector<Twin>> twins; // per row, best first
    std::size_t rescanned_rows = 0;       // rows whose float shortlist was not provably complete
};

// A tract's hazard profile for comparing tracts: its 18 scores, a missing score counting as 0.
std::array<double, kHazardCount> hazard_profile(const HazardScores& scores);

// For every row, the kTwinCount other rows whose profiles have the highest Pearson correlation
// with it, best first, ties by row (rows are in TRACTFIPS order), with the great-circle distance
// between their points. Exact over all pairs. Throws std::invalid_argument for a flat profile,
// whose correlation is undefined.
TwinSearch find_twins(const std::vector<HazardScores>& scores, const std::vector<LonLat>& points);

} // namespace velmora::datagen
