#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "community/column.h"
#include "community/community_table.h"
#include "community/log_line.h"
#include "community/value.h"

namespace velmora {

struct LatLon {
    double lat;
    double lon;
};

// Tract code to map position, in order of first appearance; a later row with the same code
// replaces the position in place.
class PositionMap {
  public:
    void set(std::string_view fips, LatLon position);
    // The same for many codes in order (codes[i] at positions[i]), faster than one by one.
    void set_all(const std::vector<std::string_view>& codes, const std::vector<LatLon>& positions);
    const LatLon* find(std::string_view fips) const;
    std::size_t size() const { return positions_.size(); }
    // The i-th code in order of first appearance, and its position.
    std::string_view fips(std::size_t i) const { return codes_.text(std::uint32_t(i)); }
    LatLon position(std::size_t i) const { return positions_[i]; }

  private:
    void place(std::uint32_t number, LatLon position);

    DistinctTexts codes_;
    std::vector<LatLon> positions_; // by the number of the code
};

// Called in the metadata step with the first metadata row's mitigation text, or nothing when that
// cell is not a text or is blank. It builds the embedded hazard table and logs about it; a throw
// ends the metadata step, which is then logged as a parse failure.
using MetadataHandler = std::function<void(const std::optional<std::string>& mitigation_json)>;

struct LoadedCommunityData {
    CommunityTable geo_data;
    PositionMap positions; // _map_fips_to_latlon_all
    // The first metadata row's mitigation text as stored in the file (a text cell only).
    std::optional<std::string> metadata_json;
};

// Reads the tract file and prepares it: metadata row, twin lists, numeric columns (numbers outside
// what they mean set missing, see value_ranges.h), positions, state columns, allowed states, ZIP
// column. Logs each decision. Throws std::runtime_error
// ("Missing {path}. ...") for a missing file, and an error naming the path for something other
// than a regular file there (never waiting on a FIFO) or a file that is not readable Parquet.
LoadedCommunityData load_community_data(const std::string& path, const LogFn& log,
                                        const MetadataHandler& on_metadata);

// The elements of a list cell (_coerce_list); a text holding a JSON array or a list, tuple or set
// in the relaxed literal notation gives its elements; everything else gives no elements.
std::vector<Value> coerce_list(const Value& cell);

// The twin codes of a row (_flatten_twins_row): the trimmed, non-blank, non-"nan" texts of a row's
// twin cells, list cells element by element, repeats removed.
std::vector<std::string> flatten_twins_row(const std::vector<Value>& cells);

// The cell read as a number: numbers keep their value, texts that read as a decimal number give
// it, anything else is NaN.
double coerce_number(const Value& cell);

} // namespace velmora
