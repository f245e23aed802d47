#include "map/selection_overlay.h"

#include <array>

#include "community/reference_tables.h"
#include "community/tract_colour.h"
#include "web/json_writer.h"
#include "web/plotly_page.h"

namespace velmora {

namespace {

// The items of a JavaScript array literal, joined by a separator.
class ArrayItems {
  public:
    explicit ArrayItems(std::string_view separator) : separator_(separator) {}
    void add(std::string_view item) {
        if (!text_.empty()) text_ += separator_;
        text_ += item;
    }
    const std::string& text() const { return text_; }

  private:
    std::string_view separator_;
    std::string text_;
};

constexpr std::string_view kBlankSeparated = ", ";
constexpr std::string_view kCommaOnly = ",";

std::string quoted_colour(std::string_view colour) {
    return "'" + std::string(colour) + "'";
}

// One link trace: pairs of points from a tract to a twin, a null after each pair so that the line
// breaks between pairs.
struct LinkBucket {
    ArrayItems lat{kCommaOnly}, lon{kCommaOnly};
    void add(const LatLon& from, const LatLon& to) {
        for (const LatLon* p : {&from, &to}) {
            lat.add(js_number(p->lat));
            lon.add(js_number(p->lon));
        }
        lat.add("null");
        lon.add("null");
    }
};

constexpr int kFirstOverlayTrace = 1; // "Selected overlay"
constexpr int kOverlayTraces =
    2 + int(_palette.size()); // and "Twins overlay", "Links 0".."Links 9"

// One attribute of the update: a value per overlay trace, in trace order; `undefined` leaves the
// trace's attribute as it is.
using TraceValues = std::array<std::string, kOverlayTraces>;

TraceValues unchanged() {
    TraceValues values;
    values.fill("undefined");
    return values;
}

void add_attribute(std::string& script, std::string_view name, const TraceValues& values,
                   bool last = false) {
    script += "        '";
    script += name;
    script += "': [";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) script += ", ";
        script += values[i];
    }
    script += last ? "]\n" : "],\n";
}

std::string bracketed(const ArrayItems& items) {
    return "[" + items.text() + "]";
}

} // namespace

std::string overlay_script(const OverlaySelection& selection) {
    ArrayItems selected_lat(kBlankSeparated), selected_lon(kBlankSeparated),
        selected_colours(kBlankSeparated);
    ArrayItems twin_lat(kCommaOnly), twin_lon(kCommaOnly), twin_colours(kBlankSeparated),
        twin_fips(kBlankSeparated), twin_hover(kBlankSeparated);
    std::array<LinkBucket, _palette.size()> links;

    for (const std::string& fips : selection.selected_fips) {
        std::optional<LatLon> position = selection.map_positions.find(fips);
        if (!position)
            if (const LatLon* known = selection.all_positions.find(fips)) position = *known;
        if (!position) continue;
        const int index = color_index_for_fips(fips, selection.selected_color_map);
        const std::string colour = quoted_colour(_palette[std::size_t(index)]);
        selected_lat.add(js_number(position->lat));
        selected_lon.add(js_number(position->lon));
        selected_colours.add(colour);

        const auto twins = selection.twins_by_parent.find(fips);
        if (twins == selection.twins_by_parent.end()) continue;
        const std::size_t shown = std::min(twins->second.size(), kMaxTwinsDrawn);
        for (std::size_t i = 0; i < shown; ++i) {
            const std::string& twin = twins->second[i];
            const LatLon* twin_position = selection.all_positions.find(twin);
            if (!twin_position) continue;
            twin_lat.add(js_number(twin_position->lat));
            twin_lon.add(js_number(twin_position->lon));
            twin_colours.add(colour);
            twin_fips.add(script_json_string(twin));
            twin_hover.add(script_json_string("Risk Twin<br>Tract: " + chart_text(twin)));
            links[std::size_t(index)].add(*position, *twin_position);
        }
    }

    // Trace 1 the selected tracts, trace 2 their twins, trace 3 + i the links of colour i.
    TraceValues lat = unchanged(), lon = unchanged(), colour = unchanged(),
                customdata = unchanged(), hover = unchanged(), hoverinfo = unchanged();
    lat[0] = bracketed(selected_lat), lon[0] = bracketed(selected_lon);
    colour[0] = bracketed(selected_colours);
    lat[1] = bracketed(twin_lat), lon[1] = bracketed(twin_lon);
    colour[1] = bracketed(twin_colours);
    customdata[1] = bracketed(twin_fips), hover[1] = bracketed(twin_hover);
    hoverinfo[1] = "'text'";
    for (std::size_t i = 0; i < links.size(); ++i)
        lat[2 + i] = bracketed(links[i].lat), lon[2 + i] = bracketed(links[i].lon);

    // One call for all twelve traces: each restyle redraws the map, so twelve calls would take
    // twelve times as long. The page projects the positions when it draws with WebGL. The page's
    // fast path keeps the tract points drawn meanwhile. The script's answer says whether the page
    // took it.
    std::string script = "(function() {\n"
                         "    var el = document.getElementsByClassName('plotly-graph-div')[0];\n"
                         "    if (!el) { return 'no chart'; }\n"
                         "    if (!window.Plotly || !window.velmoraMap) { return 'no chart'; }\n"
                         "    var update = {\n";
    add_attribute(script, "lat", lat);
    add_attribute(script, "lon", lon);
    add_attribute(script, "marker.color", colour);
    add_attribute(script, "customdata", customdata);
    add_attribute(script, "text", hover);
    add_attribute(script, "hoverinfo", hoverinfo, true);
    script += "    };\n"
              "    velmoraMap.restyle(el, update, [";
    for (int i = 0; i < kOverlayTraces; ++i)
        script += (i ? ", " : "") + std::to_string(kFirstOverlayTrace + i);
    script += "]);\n"
              "    return '";
    script += kPageDrawn;
    script += "';\n"
              "})();\n";
    return script;
}

} // namespace velmora
