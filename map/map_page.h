#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "community/community_table.h"
#include "map/map_colour.h"
#include "map/map_positions.h"
#include "map/territory_outlines.h"
#include "web/json_writer.h"
#include "web/page_text.h"

namespace velmora {

// A map drawn without WebGL keeps at most this many sampled tracts so that the page stays
// responsive; with WebGL it draws every tract.
inline constexpr std::size_t kMapMaxPoints = 40000;
inline constexpr std::uint64_t kMapSampleSeed = 0;
inline constexpr const char* kMapPageFile = "map_plotly.html";

// The JSON texts of the tract points of a table, made once: each row's latitude, longitude, code
// and hover text, by storage row. A map of any table over the same columns (every filtered table
// of the data) then only joins them.
class MapPointTexts {
  public:
    // For every storage row of the table's columns.
    explicit MapPointTexts(const CommunityTable& table);
    // For the given storage rows only.
    MapPointTexts(const CommunityTable& table, const std::vector<std::uint32_t>& storage_rows);

    // Whether these texts were made from the columns `table` reads.
    bool covers(const CommunityTable& table) const;
    // The piece index of each storage row, in the same order.
    std::vector<std::uint32_t> pieces_of(const std::vector<std::uint32_t>& storage_rows) const;

    const ScriptJsonPieces& lat() const { return lat_; }
    const ScriptJsonPieces& lon() const { return lon_; }
    const ScriptJsonPieces& fips() const { return fips_; }
    const ScriptJsonPieces& hover() const { return hover_; }

  private:
    std::vector<ColumnPtr> columns_; // _lat, _lon, TRACTFIPS, COUNTY, STATE (null if absent)
    std::vector<std::uint32_t> slot_of_row_;
    ScriptJsonPieces lat_, lon_, fips_, hover_;
};

struct MapPage {
    PageText html; // the whole page, as pieces
    // The figure as the page's draw function takes it: traces, layout, config and the extra
    // object (the sample a map without WebGL draws, the number of tracts, the colouring).
    std::string figure_arguments;
    CommunityTable map_table; // the table after the allowed-states step
    // The positions of a figure that draws points; nullopt for the empty figure, after which
    // the previous positions stay in force.
    std::optional<MapPositions> positions;
};

// The map page of a table, without the view: keeps the allowed states and writes the page with
// every tract point that has a position, the positions of those a map without WebGL draws (a
// reproducible sample of at most kMapMaxPoints plus every Puerto Rico tract), the empty selection
// overlays, the outlines and the page script. `outlines` is nullptr when no boundary file was
// loaded. `point_texts`, when given and made from the table's columns, supply the tract points'
// texts; otherwise they are made for the drawn rows. The points carry the values of `colour` when
// it names a column.
MapPage build_map_page(const CommunityTable& table, const TerritoryOutlines* outlines,
                       const MapPointTexts* point_texts = nullptr,
                       const ColourMeasure& colour = kNoColour);

// The script that shows the page's figure on the live map page in place (no new load), keeping
// the user's zoom; the selection overlay is emptied unless `keep_overlay`. Answers kPageDrawn
// when the page took it.
std::string map_update_script(const MapPage& page, bool keep_overlay);

// The rows of the table whose STATE is one of the allowed places; the table itself when it has
// no STATE column.
CommunityTable keep_allowed_states(const CommunityTable& table);

// Positions (0..n-1) of the map table's rows to draw, in drawing order: all rows, or a sample of
// `limit` in table order; then the Puerto Rico rows the sample missed, each tract once.
std::vector<std::uint32_t> rows_to_draw(const CommunityTable& map_table,
                                        std::size_t limit = kMapMaxPoints);

// `count` distinct positions out of 0..n-1, uniformly at random, in ascending order. The
// generator (std::mt19937_64) and the reduction to a range are fixed by the C++ standard and
// this code, so a seed gives the same positions on every platform and in every run.
std::vector<std::uint32_t> sample_positions(std::size_t n, std::size_t count, std::uint64_t seed);

} // namespace velmora
