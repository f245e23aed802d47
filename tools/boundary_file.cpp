/*
 * Writes the atlas states as a GeoJSON FeatureCollection. write_boundary_file sorts pointers to
 * the states by code and streams each one through write_feature. write_feature looks the state up
 * in the places table for its postal code, code and name. write_geometry then picks Polygon or
 * MultiPolygon based on the drawable polygons. Output goes straight to the file through a
 * rapidjson writer, with no document held in memory.
 */
#include "tools/boundary_file.h"

#include "tools/places.h"

#include <rapidjson/ostreamwrapper.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace velmora::datagen {

namespace {

using JsonWriter = rapidjson::Writer<rapidjson::OStreamWrapper>;

// Each point becomes a [lon, lat] pair, the GeoJSON coordinate order.
void write_ring(JsonWriter& json, const Ring& ring) {
    json.StartArray();
    for (const LonLat& p : ring) {
        json.StartArray();
        json.Double(p.lon);
        json.Double(p.lat);
        json.EndArray();
    }
    json.EndArray();
}

void write_polygon(JsonWriter& json, const Polygon& polygon) {
    json.StartArray();
    for (const Ring& ring : polygon)
        if (ring.size() >= 4) write_ring(json, ring);
    json.EndArray();
}

// Quantization collapses a few tiny islands into out-and-back lines; a GeoJSON ring needs four
// positions, so those are left out.
std::vector<const Polygon*> drawable_polygons(const Shape& shape) {
    std::vector<const Polygon*> polygons;
    for (const Polygon& polygon : shape.polygons)
        if (polygon.front().size() >= 4) polygons.push_back(&polygon);
    return polygons;
}

void write_geometry(JsonWriter& json, const Shape& shape) {
    const std::vector<const Polygon*> polygons = drawable_polygons(shape);
    // Exactly one drawable polygon is written as a Polygon; none or several give a MultiPolygon,
    // so a state with no drawable polygon gets an empty coordinates array.
    const bool single = polygons.size() == 1;
    json.StartObject();
    json.Key("type");
    json.String(single ? "Polygon" : "MultiPolygon");
    json.Key("coordinates");
    if (single) {
        write_polygon(json, *polygons.front());
    } else {
        json.StartArray();
        for (const Polygon* polygon : polygons)
            write_polygon(json, *polygon);
        json.EndArray();
    }
    json.EndObject();
}

void write_feature(JsonWriter& json, const Region& state) {
    const StateFacts* facts = find_state(state.fips);
    // An unknown code aborts the whole write and leaves a partly written file.
    if (!facts) throw std::runtime_error("unknown state code " + state.fips);
    json.StartObject();
    json.Key("type");
    json.String("Feature");
    json.Key("properties");
    json.StartObject();
    json.Key("STUSPS");
    json.String(facts->postal);
    json.Key("STATEFP");
    json.String(facts->fips);
    json.Key("NAME");
    const std::string_view name = state_name(*facts);
    // Passing the length explicitly lets the string_view be written without a terminating null.
    json.String(name.data(), rapidjson::SizeType(name.size()));
    json.EndObject();
    json.Key("geometry");
    write_geometry(json, state.shape);
    json.EndObject();
}

} // namespace

void write_boundary_file(const std::string& path, const Atlas& atlas) {
    std::vector<const Region*> states;
    for (const Region& state : atlas.states)
        states.push_back(&state);
    // Sorting pointers orders the features by code without copying shapes or changing the atlas.
    std::sort(states.begin(), states.end(),
              [](const Region* a, const Region* b) { return a->fips < b->fips; });

    std::ofstream out(path, std::ios::binary);
    if (!out) throw std::runtime_error("cannot write " + path);
    rapidjson::OStreamWrapper stream(out);
    JsonWriter json(stream);
    // Doubles are cut to at most five decimal places in the output.
    json.SetMaxDecimalPlaces(5);
    json.StartObject();
    json.Key("type");
    json.String("FeatureCollection");
    json.Key("features");
    json.StartArray();
    for (const Region* state : states)
        write_feature(json, *state);
    json.EndArray();
    json.EndObject();
    // Flushing before the check turns buffered write errors into an exception instead of losing
    // them when the stream closes.
    out.flush();
    if (!out) throw std::runtime_error("cannot write " + path);
}

} // namespace velmora::datagen
