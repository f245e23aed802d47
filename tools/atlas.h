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

// The counties as load_atlas gives them, with every name unique within its state.
Atlas load_atlas(const std::string& topojson_path);

// Where two counties of a state share a name (a county and the independent city of the same
// name: Baltimore, St. Louis, Richmond in Virginia, ...), the names get the county type as the
// National Risk Index writes it: "Baltimore City" for the city (county codes 500 and above are
// independent cities), "Baltimore County" for the county. Other names stay as they are.
void label_counties_apart(std::vector<Region>& counties);

// Longitude in [-180, 180] for points stored in the counties' continued longitudes.
double wrapped_lon(double lon);

} // namespace velmora::datagen
