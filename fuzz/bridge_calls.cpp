// What the map and radar pages send through the bridge: a sequence of calls, each with a tract
// code of any text, replayed against a small fixed table. The handlers themselves belong to the
// window, so this runs the window-free functions they hand the page's text to: the selection,
// the row lookup, the twins drawn, the radar traces and the overlay script.
//
// Input: one call per line; the first byte of a line picks the call ('c' click, 'h' hover,
// 'u' end of hover, 'x' clear; 'C' and 'H' take the rest as UTF-16, so that unpaired surrogates
// arrive as a page's string can hold them), the rest is the code.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "community/community_loader.h"
#include "community/reference_tables.h"
#include "community/tract_lookup.h"
#include "detail/selected_tracts.h"
#include "detail/shown_twins.h"
#include "fuzz/fuzz_cell.h"
#include "map/map_positions.h"
#include "map/selection_overlay.h"
#include "radar/radar_page.h"
#include "tests/table_fixture.h"

namespace velmora {
namespace {

using namespace velmora::testing;

// Two tracts that are each other's twin, a territory tract, one without a position and one
// without a code; the current table (the last refresh) keeps the first two.
CommunityTable bridge_table() {
    std::vector<FixtureColumn> columns = {
        {"TRACTFIPS",
         {text("01001020100"), text("01001020200"), text("72001000100"), text("1001020300"),
          missing()}},
        {"COUNTY",
         {text("Autauga"), text("Autauga"), text("Adjuntas"), text("Autauga"), missing()}},
        {"STATE",
         {text("Alabama"), text("Alabama"), text("Puerto Rico"), text("Alabama"), missing()}},
        {"twins_topN",
         {Value::list({text("01001020200"), text("72001000100"), text("1001020300")}),
          Value::list({text("01001020100")}), text("01001020100"), Value::list({}), missing()}},
        {"_lat", {num(32.5), num(32.6), num(18.2), missing(), num(0.0)}},
        {"_lon", {num(-86.6), num(-86.5), num(-66.8), missing(), num(0.0)}},
    };
    for (std::size_t axis = 0; axis < RADAR_COLUMNS.size(); ++axis)
        columns.push_back({std::string(RADAR_COLUMNS[axis]),
                           {num(double(axis)), num(95.5), missing(), num(-1.0), num(50.0)}});
    return fixture_table(columns);
}

// The window's selection and what it knows about the tables, kept across the calls of one input.
struct PageSession {
    CommunityTable geo_data = bridge_table();
    TractLookup lookup{geo_data};
    MapPositions map_positions{geo_data.select_rows({0, 1})};
    PositionMap all_positions;
    std::vector<std::string> selected_fips;
    std::map<std::string, int> selected_color_map;
    std::map<std::string, std::vector<std::string>> twins_by_parent;

    PageSession() {
        lookup.set_current(geo_data.select_rows({0, 1}));
        all_positions.set("01001020100", {32.5, -86.6});
        all_positions.set("01001020200", {32.6, -86.5});
        all_positions.set("72001000100", {18.2, -66.8});
    }

    std::optional<TractRow> row_for_fips(const std::string& fips) const {
        return lookup.row_for_fips(Value::text(fips));
    }

    void draw(const std::optional<TractRow>& hover_row) const {
        radar_traces(
            selected_fips, [this](const std::string& fips) { return row_for_fips(fips); },
            [this](const std::string& fips) {
                return std::string(color_for_fips(fips, selected_color_map));
            },
            hover_row, true);
        overlay_script(
            {selected_fips, selected_color_map, twins_by_parent, map_positions, all_positions});
    }

    void click(const std::string& fips) {
        add_selected_tract(fips, selected_fips, selected_color_map, _palette.size());
        const std::optional<TractRow> row = row_for_fips(fips);
        if (!row) return;
        format_selected_community_title(*row);
        record_shown_twins(
            fips, row->get("twins_topN"),
            [this](const Value& code) { return lookup.row_for_fips(code); }, twins_by_parent);
        draw(std::nullopt);
    }

    void hover(const std::string& fips) {
        if (const std::optional<TractRow> row = row_for_fips(fips)) draw(row);
    }

    void clear() {
        selected_fips.clear();
        selected_color_map.clear();
        twins_by_parent.clear();
        draw(std::nullopt);
    }
};

QString page_string(char call, std::string_view rest) {
    if (call == 'C' || call == 'H') {
        std::u16string units(rest.size() / 2, u'\0');
        std::memcpy(units.data(), rest.data(), units.size() * 2);
        return QString::fromUtf16(units.data(), qsizetype(units.size()));
    }
    return QString::fromUtf8(rest.data(), int(rest.size()));
}

} // namespace
} // namespace velmora

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora;
    PageSession session;
    std::string_view input = fuzzing::bytes_text(data, size);
    while (!input.empty()) {
        const std::size_t end = std::min(input.find('\n'), input.size());
        const std::string_view line = input.substr(0, end);
        input.remove_prefix(std::min(end + 1, input.size()));
        if (line.empty()) continue;
        const std::string fips = page_string(line[0], line.substr(1)).toStdString();
        switch (line[0]) {
        case 'c':
        case 'C':
            session.click(fips);
            break;
        case 'h':
        case 'H':
            session.hover(fips);
            break;
        case 'u':
            session.draw(std::nullopt);
            break;
        case 'x':
            session.clear();
            break;
        }
    }
    return 0;
}
