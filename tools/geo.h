#pragma once

#include <vector>

namespace velmora::datagen {

// Mean Earth radius (IUGG), used for every great-circle distance in the sample data.
inline constexpr double kEarthRadiusKm = 6371.0088;
inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kKmPerDegreeLat = 110.57;
inline constexpr double kKmPerDegreeLonAtEquator = 111.32;

inline double radians(double degrees) {
    return degrees * kPi / 180.0;
}

struct LonLat {
    double lon = 0;
    double lat = 0;
};

struct Box {
    double min_lon = 1e9, min_lat = 1e9, max_lon = -1e9, max_lat = -1e9;

    void extend(LonLat p);
    bool contains(LonLat p) const {
        return p.lon >= min_lon && p.lon <= max_lon && p.lat >= min_lat && p.lat <= max_lat;
    }
    LonLat centre() const { return {(min_lon + max_lon) / 2, (min_lat + max_lat) / 2}; }
};

using Ring = std::vector<LonLat>;
// The first ring is the outline, the others are holes.
using Polygon = std::vector<Ring>;

// One region's outline: any number of polygons, each with holes.
struct Shape {
    std::vector<Polygon> polygons;

    // Even-odd rule over all rings, so holes and separate parts need no special case.
    bool contains(LonLat p) const;
    Box box() const;
    double area_km2() const;
};

double haversine_km(LonLat a, LonLat b);

// Fast planar distance, good to a few percent below ~1000 km; for model fields, not for output.
double local_km(LonLat a, LonLat b);

double polygon_area_km2(const Polygon& polygon);
Box ring_box(const Ring& ring);

// Distance from a point to the nearest segment of a polyline, e.g. a river's course.
double polyline_distance_km(LonLat p, const std::vector<LonLat>& line);

} // namespace velmora::datagen
