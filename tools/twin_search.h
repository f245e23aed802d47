#pragma once

#include "tools/geo.h"
#include "tools/hazard_model.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace velmora::datagen {

// How many twins a tract keeps unless asked otherwise.
inline constexpr std::size_t kDefaultTwinCount = 5;

struct Twin {
    std::size_t row;
    double correlation;
    double distance_km; // NaN when either position is missing
};

// The risk twins of every row among the other rows. profiles[r]: the 18 hazard scores of row r
// in catalogue order, NaN = missing (a missing score counts as 0 in the profile only); points[r]:
// its position (NaN lat/lon = missing). Similarity is the Pearson correlation of two profiles;
// correlations that agree to 12 decimals count as equal, so ties (an affine copy ties with its
// original) go by row, which is tract code order when rows are in TRACTFIPS order. Returns per
// row up to per_row twins, best first; a row whose 18 values are all equal has none and is
// nobody's twin; no twin has a correlation <= 0. Distances are great-circle. threads 0 = the
// machine's cores. Exact: a blocked float matrix product of the standardised profiles keeps a
// shortlist per row, which is ranked again in double; a row whose shortlist cannot be shown
// complete is ranked in double against every row.
std::vector<std::vector<Twin>>
find_twins(const std::vector<std::array<double, kHazardCount>>& profiles,
           const std::vector<LonLat>& points, std::size_t per_row, unsigned threads = 0);

// What find_twins computes, in words, for a data file's provenance.
std::string twin_definition(std::size_t per_row);

// The threads find_twins uses when given 0: the cores this process may run on.
unsigned twin_search_threads();

// Great-circle distance, NaN when either position is missing.
double twin_distance_km(LonLat a, LonLat b);

} // namespace velmora::datagen
