#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "community/community_table.h"
#include "map/map_colour.h"
#include "map/map_point_texts.h"
#include "map/map_positions.h"
#include "map/territory_outlines.h"
#include "web/json_writer.h"
#include "web/page_text.h"

namespace velmora {

inline constexpr const char* kMapPageFile = "map_plotly.html";

struct MapPage {
    PageText html; // the whole page, as pieces
    // The figure as the page's draw function takes it: traces, layout, config and the extra
    // object (the sample a map without WebGL draws, the number of tracts, the colouring).
    std::string figure_arguments;
    // The same figure as the live page's update function takes it: trace 0 names its tracts by
    // storage row, the page holding their texts from its file; no sample.
    std::string update_arguments;
    // The same points' colouring as the page's recolour function takes it: the points' revision
    // (which the extra object names too) and the colouring.
    std::string recolour_arguments;
    CommunityTable map_table; // the table after the allowed-states step
    // The positions of a figure that draws points; nullopt for the empty figure, after which
    // the previous positions stay in force.
    std::optional<MapPositions> positions;
};

// The map page of a table, without the view: keeps the allowed states and writes the page with
// every tract point that has a position, the positions of those a map without WebGL draws (a
// reproducible sample of at most kMapMaxPoints plus every Puerto Rico tract), the empty selection
// overlays, the outlines and the page script. `outlines` is nullptr when no boundary file was
// loaded. `point_texts`, when given and made from the table's columns, supply the tract points'
// texts; otherwise they are made for the drawn rows. The points carry the values of `colour` when
// it names a column.
MapPage build_map_page(const CommunityTable& table, const TerritoryOutlines* outlines,
                       const MapPointTexts* point_texts = nullptr,
                       const ColourMeasure& colour = kNoColour);

} // namespace velmora
