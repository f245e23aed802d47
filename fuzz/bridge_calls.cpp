// What the map and radar pages send through the bridge: a sequence of calls, each with a tract
// code of any text, replayed on the window's controller over a small fixed table, with the
// recording views of the sequence tests. A call the controller cannot complete is a failure it
// would log: here it ends the run.
//
// Input: one call per line; the first byte of a line picks the call ('c' click, 'h' hover,
// 'u' end of hover, 'x' clear, 't' the Tract selector; 'C' and 'H' take the rest as UTF-16, so
// that unpaired surrogates arrive as a page's string can hold them), the rest is the code.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "app/app_data.h"
#include "app/explorer_controller.h"
#include "community/reference_tables.h"
#include "fuzz/fuzz_cell.h"
#include "tests/recording_views.h"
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
    testing::RecordingViews views;
    views.map.reads_pages = false;
    ExplorerController controller(app_data, {views.filters, views.map, views.radar, views.detail},
                                  abort_on_failure);
    controller.start();
    // From here on the current table keeps Autauga's tracts.
    views.filters.state.county = "Autauga";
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
            controller.on_clear_selected_tracts();
            break;
        case 't':
            controller.on_tract_changed(fips);
            break;
        }
    }
    return 0;
}
