#pragma once

#include "tools/geo.h"

#include <string>
#include <vector>

namespace velmora::datagen {

struct Region {
    std::string fips; // 2-digit state or 5-digit county code
    std::string name;
    Shape shape;
    bool on_shore = false; // counties only: part of the outline faces the sea
};

// The us-atlas boundaries, decoded from TopoJSON.
struct Atlas {
    // Longitudes as published (the Aleutians west of the antimeridian are positive).
    std::vector<Region> states;
    // Longitudes of Alaska continued below -180 so that every county is one contiguous area.
    std::vector<Region> counties;
    // Vertices of county outlines that face the open sea (not land borders, not the Great Lakes),
    // in the counties' longitudes.
    std::vector<LonLat> shore;
};

Atlas load_atlas(const std::string& topojson_path);

// Longitude in [-180, 180] for points stored in the counties' continued longitudes.
double wrapped_lon(double lon);

} // namespace velmora::datagen
