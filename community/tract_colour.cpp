/*
 * Picks a palette colour for a tract: its index in the selection map when present, else a hash of
 * its code. The map is only read.
 */
#include "community/tract_colour.h"

#include <functional>

#include "community/reference_tables.h"

namespace velmora {

namespace {

constexpr int kPaletteSize = int(_palette.size());

} // namespace

int color_index_for_fips(std::string_view fips,
                         const std::map<std::string, int>& selected_color_map) {
    const auto found = selected_color_map.find(std::string(fips));
    if (found != selected_color_map.end())
        return ((found->second % kPaletteSize) + kPaletteSize) % kPaletteSize;
    return int(std::hash<std::string_view>{}(fips) % std::size_t(kPaletteSize));
}

std::string_view color_for_fips(std::string_view fips,
                                const std::map<std::string, int>& selected_color_map) {
    return _palette[std::size_t(color_index_for_fips(fips, selected_color_map))];
}

} // namespace velmora
