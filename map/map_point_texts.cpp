/*
 * Builds each tract's JSON pieces once, for a chosen list of storage rows: latitude, longitude,
 * tract code and hover text. It keeps the columns it read so that `covers` can tell whether a
 * later table reads the same ones. `slot_of_row_` maps a storage row to its piece index, and
 * `pieces_of` turns a list of rows into the indices the map's figure joins.
 */
#include "map/map_point_texts.h"

#include <cmath>
#include <numeric>
#include <string>

#include "community/number_text.h"
#include "map/cell_texts.h"
#include "map/map_colour.h"
#include "web/plotly_page.h"

namespace velmora {

namespace {

// The order here must match the indices of `columns_` used by the constructor (0 to 5) and the
// loop in `covers`.
constexpr std::string_view kPointColumns[] = {"_lat",   "_lon",  "TRACTFIPS",
                                              "COUNTY", "STATE", kCompositeRisk.column};

// The composite risk score after the place and the code, where the table has the score: the
// number a planner reads first when pointing at a tract.
void append_composite_risk(std::string& hover_text, const Column* scores, std::uint32_t row) {
    // Without a score column the hover text ends at the tract code. A NaN score is shown as "no
    // data", anything else with one decimal.
    if (!scores) return;
    const double score = scores->number(row);
    hover_text += "<br>";
    hover_text += kCompositeRisk.name;
    hover_text += ": ";
    hover_text += std::isnan(score) ? std::string("no data") : display_text(score, 1);
}

// Storage rows 0 to storage_size()-1, so every stored row gets a piece.
std::vector<std::uint32_t> every_storage_row(const CommunityTable& table) {
    std::vector<std::uint32_t> rows(table.storage_size());
    std::iota(rows.begin(), rows.end(), 0u);
    return rows;
}

} // namespace

MapPointTexts::MapPointTexts(const CommunityTable& table)
    : MapPointTexts(table, every_storage_row(table)) {}

MapPointTexts::MapPointTexts(const CommunityTable& table,
                             const std::vector<std::uint32_t>& storage_rows)
    : slot_of_row_(table.storage_size(), UINT32_MAX) {
    for (std::string_view name : kPointColumns)
        columns_.push_back(table.column_ptr(name));
    const Column* lat_column = columns_[0].get();
    const Column* lon_column = columns_[1].get();
    CellTexts fips(columns_[2].get()), county(columns_[3].get()), state(columns_[4].get());
    ScriptJsonPieces::Builder lat, lon, codes, hover;
    // The second arguments are per-row size estimates for the reservation.
    lat.reserve(storage_rows.size(), 18);
    lon.reserve(storage_rows.size(), 19);
    codes.reserve(storage_rows.size(), 13);
    hover.reserve(storage_rows.size(), 72);
    std::string hover_text;
    std::uint32_t slot = 0;
    for (std::uint32_t row : storage_rows) {
        // A row listed twice gets two pieces, and its slot points to the later one.
        slot_of_row_[row] = slot++;
        // With no latitude or longitude column, the piece is NaN.
        lat.number(lat_column ? lat_column->number(row) : NAN);
        lon.number(lon_column ? lon_column->number(row) : NAN);
        codes.string(fips(row));
        hover_text.clear();
        append_chart_text(hover_text, county(row));
        hover_text += ", ";
        append_chart_text(hover_text, state(row));
        hover_text += "<br>Tract: ";
        append_chart_text(hover_text, fips(row));
        append_composite_risk(hover_text, columns_[5].get(), row);
        hover.string(hover_text);
    }
    lat_ = lat.finish(), lon_ = lon.finish(), fips_ = codes.finish(), hover_ = hover.finish();
}

// Compares column identities, not contents: a table with equal values in other column objects is
// not covered.
bool MapPointTexts::covers(const CommunityTable& table) const {
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (table.column(kPointColumns[i]) != columns_[i].get()) return false;
    return true;
}

std::vector<std::uint32_t>
MapPointTexts::pieces_of(const std::vector<std::uint32_t>& storage_rows) const {
    std::vector<std::uint32_t> out;
    out.reserve(storage_rows.size());
    // A row the constructor was not given yields UINT32_MAX.
    for (std::uint32_t row : storage_rows)
        out.push_back(slot_of_row_[row]);
    return out;
}

} // namespace velmora
