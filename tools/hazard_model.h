#pragma once

#include "community/reference_tables.h"
#include "tools/site.h"

#include <array>
#include <optional>
#include <vector>

namespace velmora::datagen {

// Scores come one per hazard of the catalogue (HAZARDS), in its order.
inline constexpr int kHazardCount = int(HAZARDS.size());

using Score = std::optional<double>; // 0..100, or missing
using HazardScores = std::array<Score, kHazardCount>;

// Percentile-like scores per tract: each hazard's exposure field (hotspots where the hazard
// really strikes, broad gradients, coasts and rivers, smooth noise) ranked over the tracts it
// reaches; 0 where it does not reach; a few percent missing.
std::vector<HazardScores> score_hazards(const std::vector<Site>& sites);

// Percentiles 0..100 with two decimals among the positive values (ties by position), 0 for the
// others: how every score column is scaled.
std::vector<double> percentiles(const std::vector<double>& raw);

} // namespace velmora::datagen
