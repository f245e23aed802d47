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
#include "community/parquet_reader.h"
#include "community/tract_positions.h"
#include "community/value.h"

namespace velmora {

// Called in the metadata step with the first metadata row's mitigation text, or nothing when that
// cell is not a text or is blank. It builds the embedded hazard table and logs about it; a throw
// ends the metadata step, which is then logged as a parse failure.
using MetadataHandler = std::function<void(const std::optional<std::string>& mitigation_json)>;

struct LoadedCommunityData {
    CommunityTable geo_data;
    TractPositions positions;
    // The first metadata row's mitigation text as stored in the file (a text cell only).
    std::optional<std::string> metadata_json;
};

// Reads the tract file and prepares it: metadata row, twin lists, numeric columns (numbers outside
// what they mean set missing, see value_ranges.h), positions, state columns, allowed states, ZIP
// column. Logs each decision. Throws std::runtime_error
// ("Missing {path}. ...") for a missing file, and an error naming the path for something other
// than a regular file there (never waiting on a FIFO) or a file that is not readable Parquet.
// The read and the steps after it run on `threads` threads, with the same result whatever
// their number.
LoadedCommunityData load_community_data(const std::string& path, const LogFn& log,
                                        const MetadataHandler& on_metadata,
                                        unsigned threads = machine_threads());

// The elements of a list cell; a text holding a JSON array or a list, tuple or set in the
// relaxed literal notation gives its elements; everything else gives no elements.
std::vector<Value> coerce_list(const Value& cell);

// The twin codes of a row: the trimmed, non-blank, non-"nan" texts of a row's twin cells, list
// cells element by element, repeats removed.
std::vector<std::string> flatten_twins_row(const std::vector<Value>& cells);

// The cell read as a number: numbers keep their value, texts that read as a decimal number give
// it, anything else is NaN.
double coerce_number(const Value& cell);

} // namespace velmora
