/*
 * Reads a GeoJSON boundary file, keeps only its Puerto Rico features, and writes borders-only
 * choropleth traces for the map figure. read_territory_outlines picks the property key from the
 * first feature, keeps the features whose code under that key matches, and fills a
 * TerritoryOutlines. write_outline_traces then appends a trace for the states and, when at least
 * one feature was kept, a second trace built from that geojson, ids and featureidkey.
 */
#include "map/territory_outlines.h"

#include <stdexcept>
#include <string_view>

#include "community/json_reader.h"
#include "community/reference_tables.h"
#include "community/regular_file.h"
#include "web/json_writer.h"

namespace velmora {

namespace {

// A feature's properties; a missing or non-object value counts as no properties.
const Value* properties_of(const Value& feature) {
    // A properties value that is present but not an object is treated as absent, so has_property
    // and code_of see no keys on that feature.
    const Value* properties = feature.find("properties");
    return properties && properties->is_map() ? properties : nullptr;
}

bool has_property(const Value* properties, std::string_view key) {
    return properties && properties->find(key);
}

// The code's text form is trimmed, so " 72 " matches; a feature without properties or without the
// key gives an empty code and is never kept.
std::string code_of(const Value& feature, std::string_view key) {
    const Value* properties = properties_of(feature);
    const Value* code = properties ? properties->find(key) : nullptr;
    return code ? std::string(trim(to_text(*code))) : std::string();
}

Value with_id(const Value& feature, const std::string& code) {
    // An existing id is left untouched, even when it differs from the code.
    if (feature.find("id")) return feature;
    ValueEntries entries = feature.entries();
    entries.emplace_back(Value::text("id"), Value::text(code));
    return Value::map(std::move(entries));
}

// Both colour-scale stops are fully transparent, so the zero z values fill nothing and only the
// dark-grey borders show.
void write_transparent_outline_style(JsonWriter& w) {
    w.member("showscale", false);
    w.key("colorscale");
    w.start_array();
    for (int stop : {0, 1}) {
        w.start_array();
        w.integer(stop);
        w.string("rgba(0,0,0,0)");
        w.end_array();
    }
    w.end_array();
    w.key("marker");
    w.start_object();
    w.key("line");
    w.start_object();
    w.member("color", "rgb(60,60,60)");
    w.member("width", 1.2);
    w.end_object();
    w.end_object();
    w.member("hoverinfo", "skip");
}

// Plotly pairs each location with one z value, so count must equal the number of locations written
// just before.
void write_zeros(JsonWriter& w, std::size_t count) {
    w.key("z");
    w.start_array();
    for (std::size_t i = 0; i < count; ++i)
        w.integer(0);
    w.end_array();
}

} // namespace

TerritoryOutlines load_territory_outlines(const std::string& path) {
    return read_territory_outlines(read_whole_file(path));
}

TerritoryOutlines read_territory_outlines(std::string_view geojson) {
    const JsonResult parsed = read_json(geojson);
    if (!parsed.ok()) throw std::runtime_error(parsed.error);
    const Value& root = parsed.value;
    if (!root.is_map()) throw std::runtime_error("GeoJSON is not a JSON object.");

    const Value* features = root.find("features");
    if (features && !features->is_sequence())
        throw std::runtime_error("GeoJSON features is not a list.");
    if (features && features->items().empty()) throw std::runtime_error("GeoJSON has no features.");

    // A file without features counts as one feature without properties.
    const Value* first_properties = features ? properties_of(features->items().front()) : nullptr;
    std::string key, kept_code;
    // Only the first feature decides the key; later features lacking it yield empty codes and are
    // dropped. When features is absent, first_properties is null and this falls through to the
    // throw, so the loop below never sees a null features.
    if (has_property(first_properties, "STUSPS")) {
        key = "STUSPS", kept_code = "PR";
    } else if (has_property(first_properties, "STATEFP")) {
        key = "STATEFP", kept_code = "72";
    } else {
        throw std::runtime_error("GeoJSON missing STUSPS/STATEFP in properties.");
    }

    TerritoryOutlines outlines;
    std::vector<Value> kept;
    for (const Value& feature : features->items()) {
        std::string code = code_of(feature, key);
        // For example, under STATEFP a feature whose code is "72" is kept and one with "06" is
        // skipped.
        if (code != kept_code) continue;
        kept.push_back(with_id(feature, code));
        outlines.ids.push_back(std::move(code));
    }
    // The collection may hold no features when none matched; ids is then empty and
    // write_outline_traces skips the second trace.
    outlines.geojson = Value::map({{Value::text("type"), Value::text("FeatureCollection")},
                                   {Value::text("features"), Value::list(std::move(kept))}});
    outlines.featureidkey = "properties." + key;
    return outlines;
}

void write_outline_traces(JsonWriter& w, const TerritoryOutlines* outlines) {
    w.start_object();
    w.member("type", "choropleth");
    w.key("locations");
    w.start_array();
    for (std::string_view state : US_STATES)
        w.string(state);
    w.end_array();
    write_zeros(w, US_STATES.size());
    w.member("locationmode", "USA-states");
    write_transparent_outline_style(w);
    w.end_object();

    // The states trace above is written on every call; the Puerto Rico trace needs kept ids and a
    // key, otherwise the map shows states only.
    if (!outlines || outlines->ids.empty() || outlines->featureidkey.empty()) return;
    w.start_object();
    w.member("type", "choropleth");
    w.key("geojson");
    w.value(outlines->geojson);
    w.member("featureidkey", outlines->featureidkey);
    w.key("locations");
    w.start_array();
    for (const std::string& id : outlines->ids)
        w.string(id);
    w.end_array();
    write_zeros(w, outlines->ids.size());
    write_transparent_outline_style(w);
    w.end_object();
}

} // namespace velmora
