#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "community/community_table.h"

namespace velmora {

// The values a numeric column can mean. Parquet pages carry no checksum, so a damaged file can
// still load, with numbers such as a correlation of 2.5e253; values outside their range are
// taken for missing.
struct ValueRange {
    std::string_view column;
    double min; // both bounds finite and inclusive, so the infinities are outside
    double max;
    bool per_list_element; // a list column whose elements are ranged
};

// Every ranged column: coordinates, the risk scores, the reliability indices, and the twins'
// correlations and distances.
const std::vector<ValueRange>& value_ranges();

struct RangedTable {
    CommunityTable table;
    std::size_t values_set_missing = 0;
};

// Sets every number outside its column's range missing: NaN in a numeric column, a missing
// element in a list. Numbers already missing, absent columns and cells that are not numbers are
// left as they are. Numeric columns are expected as doubles (after numeric coercion); in list
// columns any element that reads as a number is ranged. The rows are checked over ranges on up to
// `threads` threads.
RangedTable set_out_of_range_missing(CommunityTable table,
                                     const std::vector<ValueRange>& ranges = value_ranges(),
                                     unsigned threads = 1);

} // namespace velmora
