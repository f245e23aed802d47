/*
 * Turns each placed tract into a Site for the risk models: a broad area from its state's FIPS
 * code, the distance to the nearest atlas shore point and the water that point faces, the distance
 * to the nearest listed river, and an urbanization score. Sites come out in the same order as the
 * tracts.
 */
#include "tools/site.h"

#include "tools/places.h"
#include "tools/spatial_index.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace velmora::datagen {

namespace {

Area area_of(const StateFacts& state) {
    const std::string fips = state.fips;
    if (fips == "02") return Area::Alaska;
    if (fips == "15") return Area::Hawaii;
    if (fips == "72" || fips == "78") return Area::Caribbean;
    if (fips == "60" || fips == "66" || fips == "69") return Area::PacificIslands;
    return Area::Conus;
}

Shore shore_of(LonLat p) {
    // The tests run in order, so a point east of 100 degrees or south of the equator counts as
    // Pacific islands before any later box is tried.
    if (p.lon > 100 || p.lat < 0) return Shore::PacificIslands;
    if (p.lon < -129 && p.lat > 50) return Shore::Alaska;
    if (p.lon < -150 && p.lat < 25) return Shore::Hawaii;
    if (p.lon > -68 && p.lat < 19) return Shore::Caribbean;
    if (p.lon < -115) return Shore::Pacific;
    // For example, (-90, 29) lies in the first Gulf box, while (-80.5, 25.5) fails both boxes and
    // faces the Atlantic.
    const bool gulf = (p.lat < 30.8 && p.lon < -81.9) || (p.lat < 26.0 && p.lon < -80.9);
    return gulf ? Shore::Gulf : Shore::Atlantic;
}

double river_km(LonLat p) {
    double nearest = kFarKm;
    for (const River& river : rivers())
        nearest = std::min(nearest, polyline_distance_km(p, river.course));
    return nearest;
}

} // namespace

std::vector<Site> describe_sites(const Atlas& atlas, const std::vector<PlacedTract>& tracts) {
    const NearestPoint shore(atlas.shore);
    std::vector<Site> sites;
    sites.reserve(tracts.size());
    for (const PlacedTract& tract : tracts) {
        Site site;
        site.at = tract.at;
        site.area = area_of(*tract.state);
        const NearestPoint::Hit hit = shore.find(tract.at, kFarKm);
        site.shore_km = hit.km;
        // With no shore point within kFarKm, the distance stays at kFarKm and the facing falls
        // back to Atlantic.
        site.shore = hit.index >= 0 ? shore_of(atlas.shore[hit.index]) : Shore::Atlantic;
        site.river_km = river_km(tract.at);
        site.urban = urbanization(tract.at);
        sites.push_back(site);
    }
    return sites;
}

} // namespace velmora::datagen
