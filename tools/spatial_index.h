#pragma once

#include "tools/geo.h"

#include <unordered_map>
#include <vector>

namespace velmora::datagen {

// Finds which region of a list of shapes holds a point, through a one-degree grid of their
// bounding boxes.
class RegionLocator {
  public:
    explicit RegionLocator(const std::vector<const Shape*>& shapes);
    // Index into the shapes given, or -1 outside all of them.
    int find(LonLat p) const;

  private:
    std::vector<const Shape*> shapes_;
    std::vector<Box> boxes_;
    std::unordered_map<long, std::vector<int>> cells_;
};

// Nearest of a fixed set of points, through a one-degree grid.
class NearestPoint {
  public:
    explicit NearestPoint(std::vector<LonLat> points);
    struct Hit {
        int index = -1; // -1 when no point lies within the search radius
        double km = 0;
    };
    Hit find(LonLat p, double max_km) const;

  private:
    std::vector<LonLat> points_;
    std::unordered_map<long, std::vector<int>> cells_;
};

} // namespace velmora::datagen
