#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "community/community_table.h"
#include "map/map_positions.h"
#include "map/territory_outlines.h"

namespace velmora {

// The map keeps at most this many sampled tracts so that the page stays responsive.
inline constexpr std::size_t kMapMaxPoints = 40000;
inline constexpr std::uint64_t kMapSampleSeed = 0;
inline constexpr const char* kMapPageFile = "map_plotly.html";

struct MapPage {
    std::string html;         // the whole page text
    CommunityTable map_table; // the table after the allowed-states step (_current_df)
    // The positions (_map_fips_to_latlon) of a figure that draws points; nullopt for the empty
    // figure, after which the previous positions stay in force.
    std::optional<MapPositions> positions;
};

// _render_map without the view: keeps the allowed states, picks the rows to draw (a reproducible
// sample of at most kMapMaxPoints plus every Puerto Rico tract), and writes the page with the
// tract points, the empty selection overlays, the outlines and the page script. `outlines` is
// nullptr when no boundary file was loaded.
MapPage build_map_page(const CommunityTable& table, const TerritoryOutlines* outlines);

// The rows of the table whose STATE is one of the allowed places; the table itself when it has
// no STATE column.
CommunityTable keep_allowed_states(const CommunityTable& table);

// Positions (0..n-1) of the map table's rows to draw, in drawing order: all rows, or a sample of
// kMapMaxPoints in table order; then the Puerto Rico rows the sample missed, each tract once.
std::vector<std::uint32_t> rows_to_draw(const CommunityTable& map_table);

// `count` distinct positions out of 0..n-1, uniformly at random, in ascending order. The
// generator (std::mt19937_64) and the reduction to a range are fixed by the C++ standard and
// this code, so a seed gives the same positions on every platform and in every run.
std::vector<std::uint32_t> sample_positions(std::size_t n, std::size_t count, std::uint64_t seed);

} // namespace velmora
