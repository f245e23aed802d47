// Page figures: the map page for the whole sample table, the radar page, and the same map page
// made with pandas and plotly.py as a peer. The peer runs on the Python of Debian's
// python3-pandas and python3-plotly.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "community/community_loader.h"
#include "community/tract_colour.h"
#include "map/map_page.h"
#include "map/selection_overlay.h"
#include "map/territory_outlines.h"
#include "radar/radar_page.h"

namespace {

namespace fs = std::filesystem;
using velmora::bench::elapsed_ms;
using velmora::bench::median_ms;

// Wraps a text in double quotes for CSV and doubles each quote inside it, so `say "hi"` becomes
// `"say ""hi"""`. Because every field is quoted, commas and line breaks inside a text stay in one
// cell.
std::string csv_text(std::string_view s) {
    std::string out = "\"";
    for (char c : s)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// The columns the peer needs, as CSV.
void export_csv(const velmora::CommunityTable& table, const fs::path& path) {
    // The file is opened in binary mode so lines end in the bare '\n' that the header uses. It is
    // truncated so a file left by an earlier run is replaced.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "TRACTFIPS,STATE,COUNTY,_lat,_lon\n";
    for (std::size_t i = 0; i < table.row_count(); ++i) {
        const velmora::TractRow row = table.row(i);
        out << csv_text(row.text("TRACTFIPS")) << ',' << csv_text(row.text("STATE")) << ','
            << csv_text(row.text("COUNTY"));
        // The two coordinates follow the three texts. A coordinate that is not finite (NaN or
        // infinite) writes only its comma, which leaves the cell empty.
        for (const char* column : {"_lat", "_lon"}) {
            out << ',';
            const double d = row.number(column);
            if (std::isfinite(d)) {
                char buf[32];
                // With no format given, std::to_chars writes the shortest text that reads back as
                // the same double, and ptr - buf is that text's length; 32 bytes hold any such
                // text.
                out.write(buf, std::to_chars(buf, buf + sizeof buf, d).ptr - buf);
            }
        }
        out << '\n';
    }
}

std::optional<double> peer_figure(const std::string& output, const std::string& name) {
    const std::string key = name + ": ";
    // Only the first "name: " in the output counts. strtod skips leading spaces and stops at the
    // first character that is not part of a number, so "peer_map_page_time: 812.5 ms" gives 812.5.
    // A name that is absent gives nothing.
    const std::size_t at = output.find(key);
    if (at == std::string::npos) return std::nullopt;
    return std::strtod(output.c_str() + at + key.size(), nullptr);
}

std::string run_command(const std::string& command) {
    std::string output;
    // The command runs through the shell, and its standard output is gathered 255 bytes at a time.
    // If the pipe cannot open, the result is an empty text, in which peer_figure finds no figure.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, pipe))
            output += buf;
        pclose(pipe);
    }
    return output;
}

} // namespace

bool velmora::bench::run_page_figures(const SamplePageData& sample) {
    const velmora::LoadedCommunityData& data = sample.data;
    const velmora::TerritoryOutlines& outlines = sample.outlines;
    const fs::path& boundary = sample.boundary_file;
    const fs::path out_dir = velmora::bench::output_folder("velmora_pages_bench");

    // Map page for the whole table, built and written, from the points' texts made once (as the
    // window makes them on its first map).
    std::optional<velmora::MapPointTexts> point_texts;
    // The point texts are timed once, apart from the page, and every page run below reuses them
    // through the pointer.
    const double point_texts_ms = elapsed_ms([&] { point_texts.emplace(data.geo_data); });
    velmora::MapPage map;
    // Each of the seven runs builds and writes the page. The median is reported, and map keeps the
    // last run's page for the row count and size printed below.
    const double map_ms = median_ms(7, [&] {
        map = velmora::build_map_page(data.geo_data, &outlines, &*point_texts);
        velmora::bench::write_file(out_dir / velmora::kMapPageFile, map.html.pieces());
    });

    // Radar page with two selected tracts and a hovered one, built and written.
    const velmora::CommunityTable& table = data.geo_data;
    const std::vector<std::string> selected = {table.row(0).text("TRACTFIPS"),
                                               table.row(table.row_count() / 2).text("TRACTFIPS")};
    const std::map<std::string, int> colours = {{selected[0], 0}, {selected[1], 1}};
    // Only two codes are asked about. Any code other than the first gets the middle row.
    const auto row_for_fips = [&](const std::string& fips) -> std::optional<velmora::TractRow> {
        return fips == selected[0] ? table.row(0) : table.row(table.row_count() / 2);
    };
    const auto colour = [&](const std::string& fips) {
        return std::string(velmora::color_for_fips(fips, colours));
    };
    // Row 7 is passed as the hovered tract, so the table needs at least eight rows.
    const double radar_ms = median_ms(21, [&] {
        const velmora::RadarTraces traces =
            velmora::radar_traces(selected, row_for_fips, colour, table.row(7), true);
        velmora::bench::write_file(
            out_dir / velmora::kRadarPageFile,
            velmora::radar_page_text(velmora::radar_figure(traces)).pieces());
    });

    std::printf("map_rows: %zu rows\n", map.map_table.row_count());
    std::printf("map_page_size: %.1f MB\n", double(map.html.size()) / (1024.0 * 1024.0));
    std::printf("map_point_texts_time: %.1f ms (once, on the first map)\n", point_texts_ms);
    std::printf("map_page_time: %.1f ms\n", map_ms);
    std::printf("radar_page_time: %.1f ms\n", radar_ms);

    // The peer: pandas and plotly.py on the same table, exported as CSV.
    const fs::path peer_script = fs::path(VELMORA_SOURCE_DIR) / "bench" / "peer_map_page.py";
    const fs::path csv = out_dir / "tracts.csv";
    export_csv(table, csv);
    // The peer gets the CSV, the boundary file, the page to write and 3. The 2>&1 folds its error
    // output into the text, so a failed import shows in the message below.
    const std::string output =
        run_command("/usr/bin/python3 '" + peer_script.string() + "' '" + csv.string() + "' '" +
                    boundary.string() + "' '" + (out_dir / "peer_map.html").string() + "' 3 2>&1");
    const std::optional<double> peer_ms = peer_figure(output, "peer_map_page_time");
    if (!peer_ms) {
        std::fprintf(stderr, "the peer did not run (python3-pandas and python3-plotly):\n%s",
                     output.c_str());
        return false;
    }
    std::printf("peer_map_page_time: %.1f ms\n", *peer_ms);
    // A value above 1 means our page is made faster; for example, a peer time of 800 ms over a map
    // time of 200 ms prints 4.0 x.
    std::printf("map_page_vs_peer: %.1f x\n", *peer_ms / map_ms);
    return true;
}
