/*
 * Adds a tract to the ordered list at most once; its colour index is the count of coloured tracts
 * modulo palette_size, so the indexes cycle.
 */
#include "detail/selected_tracts.h"

#include <algorithm>

namespace velmora {

void add_selected_tract(const std::string& fips, std::vector<std::string>& selected_fips,
                        std::map<std::string, int>& selected_color_map, std::size_t palette_size) {
    if (std::find(selected_fips.begin(), selected_fips.end(), fips) == selected_fips.end())
        selected_fips.push_back(fips);
    // With a palette of 4 and four tracts coloured, the fifth gets 4 % 4 = 0.
    if (!selected_color_map.count(fips))
        selected_color_map.emplace(fips, int(selected_color_map.size() % palette_size));
}

} // namespace velmora
