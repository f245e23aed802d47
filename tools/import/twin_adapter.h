#pragma once

#include "tools/twin_search.h"

#include <array>
#include <cstddef>
#include <vector>

namespace velmora::datagen {

// profiles[r]: the 18 hazard scores of candidate row r in catalogue order, NaN = missing (0 in
// the profile); points[r]: its position (NaN = missing). Per row up to per_row twins, best
// first, ties by row; a flat profile has none and is nobody's twin; no twin with a correlation
// <= 0; the distance is NaN when either position is missing. threads 0 = the machine's cores.
std::vector<std::vector<Twin>>
find_twins(const std::vector<std::array<double, kHazardCount>>& profiles,
           const std::vector<LonLat>& points, std::size_t per_row, unsigned threads = 0);

} // namespace velmora::datagen
