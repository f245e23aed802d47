/*
 * Builds two one-degree grid indexes over lon/lat. RegionLocator files each shape's index under
 * every cell its bounding box touches, then checks box and shape for a point in that cell.
 * NearestPoint files each point under its own cell and searches rings of cells around the query.
 * Both key cells with cell_key of the floored degrees.
 */
#include "tools/spatial_index.h"

#include <algorithm>
#include <cmath>

namespace velmora::datagen {

namespace {

long cell_key(long x, long y) {
    // The key stays unique while |y| < 500, which every latitude meets: cell (-75, 40) gives
    // -74960.
    return x * 1000 + y;
}
long cell_of(double degrees) {
    return static_cast<long>(std::floor(degrees));
}

} // namespace

RegionLocator::RegionLocator(const std::vector<const Shape*>& shapes) : shapes_(shapes) {
    for (std::size_t i = 0; i < shapes_.size(); ++i) {
        const Box box = shapes_[i]->box();
        boxes_.push_back(box);
        for (long x = cell_of(box.min_lon); x <= cell_of(box.max_lon); ++x)
            for (long y = cell_of(box.min_lat); y <= cell_of(box.max_lat); ++y)
                cells_[cell_key(x, y)].push_back(static_cast<int>(i));
    }
}

int RegionLocator::find(LonLat p) const {
    const auto cell = cells_.find(cell_key(cell_of(p.lon), cell_of(p.lat)));
    if (cell == cells_.end()) return -1;
    for (int i : cell->second)
        if (boxes_[i].contains(p) && shapes_[i]->contains(p)) return i;
    return -1;
}

NearestPoint::NearestPoint(std::vector<LonLat> points) : points_(std::move(points)) {
    for (std::size_t i = 0; i < points_.size(); ++i)
        cells_[cell_key(cell_of(points_[i].lon), cell_of(points_[i].lat))].push_back(
            static_cast<int>(i));
}

// Searches square rings of cells outwards until no closer point can lie beyond the next ring.
NearestPoint::Hit NearestPoint::find(LonLat p, double max_km) const {
    // Degree widths are taken one degree poleward of the point and floored at 5 km; a narrower
    // degree means more rings and a more thorough search. The cap at 89 keeps the cosine away from
    // zero.
    const double km_per_degree_lon = std::max(
        5.0, kKmPerDegreeLonAtEquator * std::cos(radians(std::min(std::abs(p.lat) + 1.0, 89.0))));
    const long cx = cell_of(p.lon), cy = cell_of(p.lat);
    const long max_ring = static_cast<long>(max_km / km_per_degree_lon) + 1;
    Hit best;
    best.km = max_km;
    for (long ring = 0; ring <= max_ring; ++ring) {
        // The point can sit anywhere in its own cell, so cells of ring r lie at least r - 1 cell
        // widths away. Once that floor passes the best distance found, no later ring can do
        // better.
        const double ring_floor_km = (ring - 1) * std::min(km_per_degree_lon, kKmPerDegreeLat);
        if (best.index >= 0 && ring_floor_km > best.km) break;
        for (long x = cx - ring; x <= cx + ring; ++x)
            for (long y = cy - ring; y <= cy + ring; ++y) {
                // Only the border of the square is visited; inner cells were covered by earlier
                // rings.
                if (std::max(std::abs(x - cx), std::abs(y - cy)) != ring) continue;
                const auto cell = cells_.find(cell_key(x, y));
                if (cell == cells_.end()) continue;
                for (int i : cell->second) {
                    const double km = local_km(p, points_[i]);
                    // Ties go to the lower index, so the answer does not depend on cell visit
                    // order. A point must lie strictly inside max_km to be found; otherwise index
                    // stays -1 and km is max_km.
                    if (km < best.km || (km == best.km && best.index >= 0 && i < best.index)) {
                        best.km = km;
                        best.index = i;
                    }
                }
            }
    }
    return best;
}

} // namespace velmora::datagen
