#pragma once

#include <map>
#include <string>
#include <vector>

#include "community/tract_positions.h"
#include "map/map_positions.h"

namespace velmora {

// At most this many twins of a selected tract are drawn, each with a link.
inline constexpr std::size_t kMaxTwinsDrawn = 5;

// The selection as the overlay draws it.
struct OverlaySelection {
    const std::vector<std::string>& selected_fips;                          // in selection order
    const std::map<std::string, int>& selected_color_map;                   // code -> palette index
    const std::map<std::string, std::vector<std::string>>& twins_by_parent; // shown twins
    const MapPositions& map_positions;   // the last map that drew points
    const TractPositions& all_positions; // every tract of the data file
};

// The script that draws the selection on the live map page: each selected tract with a position
// as a circle in its colour, up to five twins with a known position as squares in the same
// colour, and a link from the tract to each twin in the link trace of the tract's colour. It
// replaces the arrays of traces 1 to 12 whole and answers kPageDrawn when the page took it.
std::string overlay_script(const OverlaySelection& selection);

} // namespace velmora
