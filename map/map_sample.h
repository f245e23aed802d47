#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "community/community_table.h"

namespace velmora {

// A map drawn without WebGL keeps at most this many sampled tracts so that the page stays
// responsive; with WebGL it draws every tract.
inline constexpr std::size_t kMapMaxPoints = 40000;
inline constexpr std::uint64_t kMapSampleSeed = 0;

// The rows of the table whose STATE is one of the allowed places; the table itself when it has
// no STATE column.
CommunityTable keep_allowed_states(const CommunityTable& table);

// Positions (0..n-1) of the map table's rows to draw, in drawing order: all rows, or a sample of
// `limit` in table order; then the Puerto Rico rows the sample missed, each tract once.
std::vector<std::uint32_t> rows_to_draw(const CommunityTable& map_table,
                                        std::size_t limit = kMapMaxPoints);

// `count` distinct positions out of 0..n-1, uniformly at random, in ascending order. The
// generator (std::mt19937_64) and the reduction to a range are fixed by the C++ standard and
// this code, so a seed gives the same positions on every platform and in every run.
std::vector<std::uint32_t> sample_positions(std::size_t n, std::size_t count, std::uint64_t seed);

} // namespace velmora
