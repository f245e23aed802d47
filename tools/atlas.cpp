/*
 * Reads a TopoJSON file of US boundaries into states and counties with polygon shapes, plus a list
 * of sea-facing outline points and a shore flag on each county. decode_arcs turns the shared
 * quantized arc table into degrees once. assemble_regions then builds each region's rings by
 * stitching arcs together by index. mark_shore reuses the same arc table and the raw county
 * geometries to find arcs that only one county uses. mark_shore reads atlas.counties and the
 * county geometries by the same position, so it must run before anything reorders the counties;
 * label_counties_apart runs last and only changes names.
 */
#include "tools/atlas.h"
#include "community/regular_file.h"
#include "tools/json_file.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <rapidjson/document.h>

namespace velmora::datagen {

namespace {

using Arcs = std::vector<Ring>;

// Arcs are delta-encoded integers in a quantized grid; the transform maps them to degrees.
Arcs decode_arcs(const rapidjson::Document& topo) {
    // An arc's first pair is an absolute grid position and each later pair is a step from the
    // previous one, so x and y accumulate as integers and only the running sum is scaled. Example:
    // scale 0.5, translate 10 and deltas [3,4],[1,-2] give the points (11.5, 12) and then (12,
    // 11).
    const auto& transform = topo["transform"];
    const double sx = transform["scale"][0].GetDouble(), sy = transform["scale"][1].GetDouble();
    const double tx = transform["translate"][0].GetDouble();
    const double ty = transform["translate"][1].GetDouble();
    Arcs arcs;
    for (const auto& arc : topo["arcs"].GetArray()) {
        Ring points;
        long x = 0, y = 0;
        for (const auto& delta : arc.GetArray()) {
            x += delta[0].GetInt64();
            y += delta[1].GetInt64();
            points.push_back({x * sx + tx, y * sy + ty});
        }
        arcs.push_back(std::move(points));
    }
    return arcs;
}

// A negative index ~i stands for arc i walked backwards.
std::size_t arc_number(int index) {
    // Example: -1 gives arc 0 and -3 gives arc 2; the sign only tells assemble_ring to reverse its
    // copy of the arc.
    return index >= 0 ? index : ~index;
}

// Builds one closed ring from a list of signed arc indexes; each arc is copied before any
// reversal, so the shared arc table is never changed.
Ring assemble_ring(const rapidjson::Value& indexes, const Arcs& arcs, bool continue_west) {
    Ring ring;
    for (const auto& entry : indexes.GetArray()) {
        const int index = entry.GetInt();
        Ring piece = arcs[arc_number(index)];
        if (index < 0) std::reverse(piece.begin(), piece.end());
        // Consecutive arcs share their joining point.
        ring.insert(ring.end(), piece.begin() + (ring.empty() ? 0 : 1), piece.end());
    }
    // One ring of Illinois ends a grid step away from its start.
    if (ring.front().lon != ring.back().lon || ring.front().lat != ring.back().lat)
        ring.push_back(ring.front());
    // With continue_west every positive longitude moves 360 degrees west, so 179.5 becomes -180.5
    // and the ring stays on one side of the antimeridian; wrapped_lon undoes this.
    if (continue_west)
        for (LonLat& p : ring)
            p.lon = p.lon > 0 ? p.lon - 360 : p.lon;
    return ring;
}

// TopoJSON polygons are lists of rings; a MultiPolygon is a list of those.
Shape assemble_shape(const rapidjson::Value& geometry, const Arcs& arcs, bool continue_west) {
    // Any type other than "Polygon" is read as a MultiPolygon, which has one more level of
    // nesting.
    const std::string type = geometry["type"].GetString();
    const auto& nested = geometry["arcs"];
    auto polygon_of = [&](const rapidjson::Value& rings) {
        Polygon polygon;
        for (const auto& ring : rings.GetArray())
            polygon.push_back(assemble_ring(ring, arcs, continue_west));
        return polygon;
    };
    Shape shape;
    if (type == "Polygon")
        shape.polygons.push_back(polygon_of(nested));
    else
        for (const auto& rings : nested.GetArray())
            shape.polygons.push_back(polygon_of(rings));
    return shape;
}

// Walks arbitrarily nested arc arrays depth-first and calls visit on each integer index, whatever
// the geometry type.
template <typename Visit> void for_each_arc_index(const rapidjson::Value& nested, Visit visit) {
    if (nested.IsInt()) {
        visit(nested.GetInt());
        return;
    }
    for (const auto& item : nested.GetArray())
        for_each_arc_index(item, visit);
}

std::vector<Region> assemble_regions(const rapidjson::Value& collection, const Arcs& arcs,
                                     bool continue_alaska_west) {
    std::vector<Region> regions;
    for (const auto& geometry : collection["geometries"].GetArray()) {
        Region region;
        region.fips = geometry["id"].GetString();
        region.name = geometry["properties"]["name"].GetString();
        // A code starting with "02" marks Alaska; only those regions are shifted west, and only
        // when the caller asks for it.
        const bool alaskan = region.fips.rfind("02", 0) == 0;
        region.shape = assemble_shape(geometry, arcs, continue_alaska_west && alaskan);
        regions.push_back(std::move(region));
    }
    return regions;
}

// Outer county edges run along the sea, the Great Lakes and the land borders with Canada and
// Mexico; only the first faces hurricanes, storm surge and tsunamis. The borders are told apart
// by where they run.
bool on_land_border_or_lake(LonLat p) {
    // Each flag is a latitude/longitude box, and a point inside any box is left off the shore. All
    // boxes lie at negative longitudes, so Aleutian points with positive published longitudes are
    // never excluded. Example: (-100, 29) lies south of 32.75 and west of -97.9, so it counts as
    // the Mexico border.
    const bool forty_ninth_parallel =
        p.lat > 48.9 && p.lat < 49.1 && p.lon > -123.3 && p.lon < -95.1;
    const bool rainy_river = p.lat > 48.0 && p.lon > -95.4 && p.lon < -89.4;
    const bool great_lakes = p.lat > 41.0 && p.lat < 49.5 && p.lon > -93.0 && p.lon < -74.6;
    const bool quebec_new_brunswick = p.lat > 44.95 && p.lon > -75.0 && p.lon < -67.3;
    const bool mexico =
        p.lat < 32.75 && p.lon > -117.05 && p.lon < -97.3 && (p.lon < -97.9 || p.lat < 26.05);
    const bool yukon = p.lat > 60.0 && p.lon > -141.1 && p.lon < -140.9;
    return forty_ninth_parallel || rainy_river || great_lakes || quebec_new_brunswick || mexico ||
           yukon;
}

// An arc that only one county uses lies on the outline of the country.
void mark_shore(const rapidjson::Value& counties, const Arcs& arcs, Atlas& atlas) {
    // The first pass counts how many references, in either direction, each arc gets across all
    // county geometries.
    std::vector<int> uses(arcs.size(), 0);
    const auto& geometries = counties["geometries"];
    for (const auto& geometry : geometries.GetArray())
        for_each_arc_index(geometry["arcs"], [&](int index) { ++uses[arc_number(index)]; });
    for (std::size_t c = 0; c < atlas.counties.size(); ++c) {
        Region& county = atlas.counties[c];
        const bool alaskan = county.fips.rfind("02", 0) == 0;
        // Geometry c is read beside atlas.counties[c]; this relies on assemble_regions keeping the
        // order of the geometries.
        for_each_arc_index(geometries[c]["arcs"], [&](int index) {
            if (uses[arc_number(index)] != 1) return;
            for (LonLat p : arcs[arc_number(index)]) {
                // The border test runs on published longitudes, before the Alaska shift below.
                // That shift matches the one assemble_ring applied to the county shapes.
                if (on_land_border_or_lake(p)) continue;
                if (alaskan && p.lon > 0) p.lon -= 360;
                // A county is marked on_shore only if at least one of its single-use points
                // survives the border test.
                atlas.shore.push_back(p);
                county.on_shore = true;
            }
        });
    }
}

} // namespace

Atlas load_atlas(const std::string& topojson_path) {
    const rapidjson::Document topo =
        parse_json_object(read_whole_file(topojson_path), topojson_path);
    const Arcs arcs = decode_arcs(topo);
    const auto& objects = topo["objects"];
    Atlas atlas;
    // States keep published longitudes while counties are continued west, so state and county
    // shapes differ in Alaska.
    atlas.states = assemble_regions(objects["states"], arcs, false);
    atlas.counties = assemble_regions(objects["counties"], arcs, true);
    mark_shore(objects["counties"], arcs, atlas);
    label_counties_apart(atlas.counties);
    return atlas;
}

// Counts the counties for each (state code, name) pair, and every county whose pair occurs twice
// or more gets a suffix. Example: codes 24510 and 24005 with the same name become "... City"
// (because "510" compares at or above "500") and "... County". A code that is not five characters
// long is always labelled County.
void label_counties_apart(std::vector<Region>& counties) {
    std::map<std::pair<std::string, std::string>, int> uses; // (state code, name) -> counties
    for (const Region& county : counties)
        ++uses[{county.fips.substr(0, 2), county.name}];
    for (Region& county : counties) {
        if (uses[{county.fips.substr(0, 2), county.name}] < 2) continue;
        const bool independent_city =
            county.fips.size() == 5 && county.fips.compare(2, 3, "500") >= 0;
        county.name += independent_city ? " City" : " County";
    }
}

double wrapped_lon(double lon) {
    // Only values below -180 are moved, so -180.5 returns 179.5; published longitudes pass through
    // unchanged.
    return lon < -180 ? lon + 360 : lon;
}

} // namespace velmora::datagen
