#pragma once

#include "tools/atlas.h"
#include "tools/places.h"

#include <string>
#include <vector>

namespace velmora::datagen {

struct PlacedTract {
    std::string fips; // 5-digit county code + 6-digit tract code
    int county = 0;   // index into Atlas::counties
    const StateFacts* state = nullptr;
    LonLat at; // in the counties' longitudes (see Atlas::counties)
    std::vector<std::string> zips;
};

// Which counties get tracts: every county of the states in the table with the states' real
// counts, or a few named counties with a fixed count each.
struct Coverage {
    std::vector<std::string> county_fips; // all counties when empty
    int tracts_per_county = 0;            // with county_fips
};

// Tracts in TRACTFIPS order, each placed inside its county.
std::vector<PlacedTract> lay_out_tracts(const Atlas& atlas, const Coverage& coverage);

// How built-up a place is, from the same metro spreads that place the tracts: 0 in open country,
// about 0.2 in a small city's centre, 1 in the heart of the largest metros.
double urbanization(LonLat p);

} // namespace velmora::datagen
