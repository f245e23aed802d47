#pragma once

#include <string_view>
#include <vector>

#include "community/reference_tables.h"

namespace velmora {

// A measure the map's points can be coloured by: its name (menu item, colour bar title, hover
// text) and its column; "None" has no column and leaves the points light grey.
struct ColourMeasure {
    std::string_view name;
    std::string_view column;
};

inline constexpr ColourMeasure kNoColour{"None", {}};
// The composite risk score, which every tract's hover text shows whatever the colouring.
inline constexpr ColourMeasure kCompositeRisk{NRI_names[0], RADAR_COLUMNS[0]};

// "None", "Composite Risk", the eighteen hazards in catalogue order and "Electrical
// Reliability", each scored 0 to 100.
const std::vector<ColourMeasure>& colour_measures();

} // namespace velmora
