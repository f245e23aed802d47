#pragma once

#include <string_view>
#include <vector>

namespace velmora {

// A measure the map's points can be coloured by: its name (menu item, colour bar title, hover
// text) and its column; "None" has no column and leaves the points light grey.
struct ColourMeasure {
    std::string_view name;
    std::string_view column;
};

inline constexpr ColourMeasure kNoColour{"None", {}};

// "None", "Composite Risk", the eighteen hazards in catalogue order and "Electrical
// Reliability", each scored 0 to 100.
const std::vector<ColourMeasure>& colour_measures();

} // namespace velmora
