#include "map/selection_overlay.h"

#include <array>
#include <functional>

#include "community/reference_tables.h"
#include "web/json_writer.h"

namespace velmora {

namespace {

constexpr int kPaletteSize = int(_palette.size());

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

void add_restyle(std::string& script, int trace,
                 std::initializer_list<std::pair<std::string_view, std::string>> attributes) {
    script += "    Plotly.restyle(el, {";
    bool first = true;
    for (const auto& [name, items] : attributes) {
        if (!first) script += ", ";
        first = false;
        script += "'";
        script += name;
        script += "': [";
        script += items;
        script += "]";
    }
    script += "}, [" + std::to_string(trace) + "]);\n";
}

std::string bracketed(const ArrayItems& items) {
    return "[" + items.text() + "]";
}

} // namespace

int color_index_for_fips(std::string_view fips,
                         const std::map<std::string, int>& selected_color_map) {
    const auto found = selected_color_map.find(std::string(fips));
    if (found != selected_color_map.end())
        return ((found->second % kPaletteSize) + kPaletteSize) % kPaletteSize;
    return int(std::hash<std::string_view>{}(fips) % std::size_t(kPaletteSize));
}

std::string_view color_for_fips(std::string_view fips,
                                const std::map<std::string, int>& selected_color_map) {
    return _palette[std::size_t(color_index_for_fips(fips, selected_color_map))];
}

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
            twin_hover.add(script_json_string("Risk Twin<br>Tract: " + twin));
            links[std::size_t(index)].add(*position, *twin_position);
        }
    }

    std::string script = "(function() {\n"
                         "    var el = document.getElementsByClassName('plotly-graph-div')[0];\n"
                         "    if (!el) { return; }\n"
                         "    if (!window.Plotly) { return; }\n";
    add_restyle(script, 1,
                {{"lat", bracketed(selected_lat)},
                 {"lon", bracketed(selected_lon)},
                 {"marker.color", bracketed(selected_colours)}});
    add_restyle(script, 2,
                {{"lat", bracketed(twin_lat)},
                 {"lon", bracketed(twin_lon)},
                 {"marker.color", bracketed(twin_colours)},
                 {"customdata", bracketed(twin_fips)},
                 {"text", bracketed(twin_hover)},
                 {"hoverinfo", "'text'"}});
    for (std::size_t i = 0; i < links.size(); ++i)
        add_restyle(script, 3 + int(i),
                    {{"lat", bracketed(links[i].lat)}, {"lon", bracketed(links[i].lon)}});
    script += "})();\n";
    return script;
}

} // namespace velmora
