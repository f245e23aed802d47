#pragma once

#include <cstdint>
#include <vector>

#include "community/community_table.h"
#include "web/json_writer.h"

namespace velmora {

// The JSON texts of the tract points of a table, made once: each row's latitude, longitude, code
// and hover text (place, code and composite risk score), by storage row. A map of any table over
// the same columns (every filtered table of the data) then only joins them.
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
    std::vector<ColumnPtr>
        columns_; // _lat, _lon, TRACTFIPS, COUNTY, STATE, EAL_SCORE (null if absent)
    std::vector<std::uint32_t> slot_of_row_;
    ScriptJsonPieces lat_, lon_, fips_, hover_;
};

} // namespace velmora
