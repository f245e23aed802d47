#pragma once

#include <cstddef>
#include <string>

#include "map/map_extent.h"
#include "web/page_text.h"

namespace velmora {

// What the controller asks of the map.
class MapView {
  public:
    virtual ~MapView() = default;
    // Shows a new map page of `tract_count` tracts (written as map_plotly.html): on a live map
    // page that draws with WebGL in place by `in_place_script`, else by a fresh load.
    virtual void show_map(const PageText& page, const std::string& in_place_script,
                          std::size_t tract_count) = 0;
    // Runs the selection overlay script on the map page shown now.
    virtual void draw_overlay(const std::string& script) = 0;
    // Sets the live map's ranges, as a box zoom does.
    virtual void zoom_to(const MapRanges& ranges) = 0;
};

} // namespace velmora
