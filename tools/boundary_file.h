#pragma once

#include "tools/atlas.h"

#include <string>

namespace velmora::datagen {

// A GeoJSON FeatureCollection of the states and territories with STUSPS, STATEFP and NAME,
// coordinates to five decimals (about a metre).
void write_boundary_file(const std::string& path, const Atlas& atlas);

} // namespace velmora::datagen
