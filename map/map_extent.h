#pragma once

#include <optional>
#include <string>

#include "community/community_table.h"

namespace velmora {

// The map ranges that show a set of tracts, in degrees, as Plotly's geo.lataxis.range and
// geo.lonaxis.range take them.
struct MapRanges {
    double lat_min, lat_max;
    double lon_min, lon_max;
};

// The padding of the map page's box zoom (zoomToSelection in web/map_page.js): each axis gets
// max(0.25 degrees, 10 % of its span) on both sides, so a single tract still shows its
// surroundings.
inline constexpr double kZoomMinPaddingDegrees = 0.25;
inline constexpr double kZoomPaddingShare = 0.10;

// The ranges of the map zoomed to the tracts of the table (those that pass the filters): the
// extent of every row whose _lat and _lon are both finite, padded as the box zoom pads; nothing
// when no row has a position.
std::optional<MapRanges> filtered_extent(const CommunityTable& table);

// The script that sets the live map page's ranges, as its box zoom does.
std::string zoom_script(const MapRanges& ranges);

} // namespace velmora
