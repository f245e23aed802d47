#pragma once

#include "tools/atlas.h"
#include "tools/tract_layout.h"

#include <vector>

namespace velmora::datagen {

enum class Area { Conus, Alaska, Hawaii, Caribbean, PacificIslands };

// Which water the nearest shore faces.
enum class Shore { Atlantic, Gulf, Pacific, Alaska, Hawaii, Caribbean, PacificIslands };

// What the risk models know about a tract's place.
struct Site {
    LonLat at; // in the counties' longitudes (see Atlas::counties)
    Area area = Area::Conus;
    double shore_km = 0; // to the nearest open-sea shore, at most kFarKm
    Shore shore = Shore::Atlantic;
    double river_km = 0; // to the nearest large river, at most kFarKm
    double urban = 0;    // 0 open country .. 1 the heart of a large metro
};

// Shore and river distances stop here; nothing in the models reaches that far.
inline constexpr double kFarKm = 2000;

std::vector<Site> describe_sites(const Atlas& atlas, const std::vector<PlacedTract>& tracts);

} // namespace velmora::datagen
