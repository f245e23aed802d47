/*
 * Computes the padded box around the positions of the table's current rows, and the script that
 * asks the map page to zoom to that box.
 */
#include "map/map_extent.h"

#include <algorithm>
#include <cmath>

#include "community/number_text.h"

namespace velmora {

std::optional<MapRanges> filtered_extent(const CommunityTable& table) {
    const Column* lats = table.column("_lat");
    const Column* lons = table.column("_lon");
    if (!lats || !lons) return std::nullopt;
    std::optional<MapRanges> extent;
    for (std::size_t i = 0; i < table.row_count(); ++i) {
        const std::uint32_t row = table.storage_row(i);
        const double lat = lats->number(row), lon = lons->number(row);
        if (!std::isfinite(lat) || !std::isfinite(lon)) continue;
        // The first finite position starts the box; later ones widen it.
        if (!extent) {
            extent = MapRanges{lat, lat, lon, lon};
            continue;
        }
        extent->lat_min = std::min(extent->lat_min, lat);
        extent->lat_max = std::max(extent->lat_max, lat);
        extent->lon_min = std::min(extent->lon_min, lon);
        extent->lon_max = std::max(extent->lon_max, lon);
    }
    // No row with a finite latitude and longitude gives no extent.
    if (!extent) return std::nullopt;
    // Each axis is padded by the larger of a fixed minimum and a share of its span, so a single
    // point (span 0) still gets a box of kZoomMinPaddingDegrees on each side.
    const double lat_pad =
        std::max(kZoomMinPaddingDegrees, (extent->lat_max - extent->lat_min) * kZoomPaddingShare);
    const double lon_pad =
        std::max(kZoomMinPaddingDegrees, (extent->lon_max - extent->lon_min) * kZoomPaddingShare);
    return MapRanges{extent->lat_min - lat_pad, extent->lat_max + lat_pad,
                     extent->lon_min - lon_pad, extent->lon_max + lon_pad};
}

std::string zoom_script(const MapRanges& ranges) {
    // The script returns 'no map' when the page has not set window.velmoraMap, otherwise whatever
    // zoomTo returns.
    return "(function () { if (!window.velmoraMap) return 'no map'; return velmoraMap.zoomTo(" +
           double_text(ranges.lat_min) + ", " + double_text(ranges.lat_max) + ", " +
           double_text(ranges.lon_min) + ", " + double_text(ranges.lon_max) + "); })();";
}

} // namespace velmora
