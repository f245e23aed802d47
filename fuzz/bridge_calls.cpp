// What the map and radar pages send through the bridge: a sequence of calls, each with a tract
// code of any text, replayed on the window's controller over a small fixed table, with views that
// take what they are given. A call the controller cannot complete is a failure it would log:
// here it ends the run.
//
// Input: one call per line; the first byte of a line picks the call ('c' click, 'h' hover,
// 'u' end of hover, 'x' clear, 't' the Tract selector; 'C' and 'H' take the rest as UTF-16, so
// that unpaired surrogates arrive as a page's string can hold them), the rest is the code.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "app/app_data.h"
#include "app/explorer_controller.h"
#include "community/reference_tables.h"
#include "fuzz/fuzz_cell.h"
#include "tests/table_fixture.h"

namespace velmora {
namespace {

using namespace velmora::testing;

// Two tracts that are each other's twin, a territory tract, one without a position and one
// without a code.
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

AppData bridge_data() {
    AppData data;
    data.geo_data = bridge_table();
    data.positions.set("01001020100", {32.5, -86.6});
    data.positions.set("01001020200", {32.6, -86.5});
    data.positions.set("72001000100", {18.2, -66.8});
    return data;
}

// Views that take what the controller gives them; the current table keeps Autauga's tracts.
struct QuietViews : FilterView, MapView, RadarView, DetailView {
    FilterState filter_state() const override {
        FilterState state;
        state.county = "Autauga";
        return state;
    }
    void show_start(const PlaceLists&) override {}
    void show_places_of_state(const std::vector<std::string>&, const std::vector<std::string>&,
                              const std::vector<std::string>&) override {}
    void show_zips(const std::vector<std::string>&) override {}
    void show_tracts(const std::vector<std::string>&) override {}
    void show_count(std::size_t) override {}
    void choose(PlaceField, const std::string&) override {}
    void uncheck(std::size_t) override {}
    void show_map(const PageText&, const std::string&, std::size_t) override {}
    void draw_overlay(const std::string&) override {}
    void zoom_to(const MapRanges&) override {}
    void show_radar(const RadarTraces&) override {}
    void show_title(const std::string&) override {}
    void show_text(const std::string&) override {}
    void show_tract(const std::string&, const std::vector<HazardTab>&) override {}
    void replace_hazard_tabs(const std::vector<HazardTab>&, const std::string&) override {}
    std::optional<std::set<std::string>> ask_checklist(const std::string&,
                                                       const std::vector<std::string>&,
                                                       const NormLabelSet&) override {
        return std::nullopt;
    }
};

void abort_on_failure(LogParts parts) {
    for (const LogPart& part : parts)
        if (part.text.find(" failed:") != std::string::npos) std::abort();
}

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
    static const AppData app_data = bridge_data();
    QuietViews views;
    ExplorerController controller(app_data, {views, views, views, views}, abort_on_failure);
    controller.start();
    std::string_view input = fuzzing::bytes_text(data, size);
    while (!input.empty()) {
        const std::size_t end = std::min(input.find('\n'), input.size());
        const std::string_view line = input.substr(0, end);
        input.remove_prefix(std::min(end + 1, input.size()));
        if (line.empty()) continue;
        const QString fips = page_string(line[0], line.substr(1));
        switch (line[0]) {
        case 'c':
        case 'C':
            controller.on_click_fips(fips);
            break;
        case 'h':
        case 'H':
            controller.on_hover_fips(fips);
            break;
        case 'u':
            controller.on_unhover_fips();
            break;
        case 'x':
            controller.clear_selected_tracts();
            break;
        case 't':
            controller.on_tract_changed(fips);
            break;
        }
    }
    return 0;
}
