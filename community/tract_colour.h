#pragma once

#include <map>
#include <string>
#include <string_view>

namespace velmora {

// The palette index of a tract: its entry in the selection's colour map, else a hash of the code
// (the same within one run) modulo the palette size. Nothing is added to the map.
int color_index_for_fips(std::string_view fips,
                         const std::map<std::string, int>& selected_color_map);

// The palette colour of a tract, by color_index_for_fips.
std::string_view color_for_fips(std::string_view fips,
                                const std::map<std::string, int>& selected_color_map);

} // namespace velmora
