/*
 * Provides geometry on longitude/latitude points: point-in-shape tests, bounding boxes,
 * approximate areas and distances. Shape methods loop over polygons and their rings and pass the
 * work to the ring helpers. In each polygon the first ring is treated as the outline and later
 * rings as holes.
 */
#include "tools/geo.h"

#include <algorithm>
#include <cmath>

namespace velmora::datagen {

namespace {

bool ring_crossed(const Ring& ring, LonLat p) {
    bool crossed = false;
    // Even-odd ray cast: each edge that straddles the point's latitude and crosses east of the
    // point toggles the result. j trails i so that the last-to-first edge is included.
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const LonLat& a = ring[i];
        const LonLat& b = ring[j];
        if ((a.lat > p.lat) != (b.lat > p.lat) &&
            p.lon < (b.lon - a.lon) * (p.lat - a.lat) / (b.lat - a.lat) + a.lon)
            crossed = !crossed;
    }
    return crossed;
}

double ring_area_km2(const Ring& ring) {
    double twice_area = 0;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        // Each edge's longitude span is scaled by the cosine of its mean latitude, so a degree of
        // longitude counts for less away from the equator. The absolute value makes the result
        // independent of winding direction.
        const double scale = std::cos(radians((ring[i].lat + ring[j].lat) / 2));
        twice_area += (ring[j].lon - ring[i].lon) * scale * (ring[j].lat + ring[i].lat);
    }
    return std::abs(twice_area) / 2 * kKmPerDegreeLonAtEquator * kKmPerDegreeLat;
}

} // namespace

void Box::extend(LonLat p) {
    min_lon = std::min(min_lon, p.lon);
    max_lon = std::max(max_lon, p.lon);
    min_lat = std::min(min_lat, p.lat);
    max_lat = std::max(max_lat, p.lat);
}

bool Shape::contains(LonLat p) const {
    bool inside = false;
    for (const Polygon& polygon : polygons)
        for (const Ring& ring : polygon)
            if (ring_crossed(ring, p)) inside = !inside;
    return inside;
}

Box Shape::box() const {
    Box box;
    for (const Polygon& polygon : polygons)
        for (const LonLat& p : polygon.front())
            box.extend(p);
    return box;
}

double Shape::area_km2() const {
    double area = 0;
    for (const Polygon& polygon : polygons)
        area += polygon_area_km2(polygon);
    return area;
}

double polygon_area_km2(const Polygon& polygon) {
    double area = ring_area_km2(polygon.front());
    for (std::size_t i = 1; i < polygon.size(); ++i)
        area -= ring_area_km2(polygon[i]);
    // Holes are subtracted from the outline, and a negative result is floored at 0.
    return std::max(area, 0.0);
}

Box ring_box(const Ring& ring) {
    Box box;
    for (const LonLat& p : ring)
        box.extend(p);
    return box;
}

double haversine_km(LonLat a, LonLat b) {
    const double dlat = radians(b.lat - a.lat);
    const double dlon = radians(b.lon - a.lon);
    const double h = std::sin(dlat / 2) * std::sin(dlat / 2) +
                     std::cos(radians(a.lat)) * std::cos(radians(b.lat)) * std::sin(dlon / 2) *
                         std::sin(dlon / 2);
    // Clamping at 1 keeps asin defined when rounding pushes h slightly above 1.
    return 2 * kEarthRadiusKm * std::asin(std::min(1.0, std::sqrt(h)));
}

double local_km(LonLat a, LonLat b) {
    // Uses a flat approximation with a's latitude setting the longitude scale, so swapping two
    // points at different latitudes changes the result.
    const double dx = (b.lon - a.lon) * kKmPerDegreeLonAtEquator * std::cos(radians(a.lat));
    const double dy = (b.lat - a.lat) * kKmPerDegreeLat;
    return std::sqrt(dx * dx + dy * dy);
}

double polyline_distance_km(LonLat p, const std::vector<LonLat>& line) {
    // Points are projected to kilometres around p, which puts p at the origin, and each segment's
    // nearest point is found by clamping t to 0..1. With fewer than two points no segment is
    // checked and the result is 1e9.
    const double x_scale = kKmPerDegreeLonAtEquator * std::cos(radians(p.lat));
    double best = 1e18;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const double ax = (line[i].lon - p.lon) * x_scale,
                     ay = (line[i].lat - p.lat) * kKmPerDegreeLat;
        const double bx = (line[i + 1].lon - p.lon) * x_scale,
                     by = (line[i + 1].lat - p.lat) * kKmPerDegreeLat;
        const double dx = bx - ax, dy = by - ay;
        const double length2 = dx * dx + dy * dy;
        const double t = length2 > 0 ? std::clamp(-(ax * dx + ay * dy) / length2, 0.0, 1.0) : 0.0;
        const double cx = ax + t * dx, cy = ay + t * dy;
        best = std::min(best, cx * cx + cy * cy);
    }
    return std::sqrt(best);
}

} // namespace velmora::datagen
