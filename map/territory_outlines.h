#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "community/value.h"

namespace velmora {

class JsonWriter;

// The Puerto Rico features of the boundary file, kept for every map figure.
struct TerritoryOutlines {
    Value geojson;                // {"type": "FeatureCollection", "features": [...]}
    std::vector<std::string> ids; // one trimmed code per kept feature, in file order
    std::string featureidkey;     // "properties.STUSPS" or "properties.STATEFP"
};

// Reads the boundary file (GeoJSON) and keeps its Puerto Rico features. The key is chosen from
// the first feature's properties alone: STUSPS (code "PR") when it has one, else STATEFP (code
// "72"). A kept feature without an id gets its code as id. Throws std::runtime_error with a
// description on any failure: unreadable file, not JSON, no features, neither key.
TerritoryOutlines load_territory_outlines(const std::string& path);
// The same from the file's text.
TerritoryOutlines read_territory_outlines(std::string_view geojson);

// Appends the outline traces to a figure's trace array: the 50 states and DC from plotly's own
// "USA-states" shapes, then Puerto Rico from `outlines` when it holds at least one feature.
// Transparent fills, dark-grey borders, no colour bar, no hover.
void write_outline_traces(JsonWriter& traces, const TerritoryOutlines* outlines);

} // namespace velmora
