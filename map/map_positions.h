#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "community/community_table.h"
#include "community/tract_positions.h"

namespace velmora {

// Where the last map that drew points has each tract of its table, drawn
// or not: every row whose _lat and _lon are both finite numbers, under the text form of its
// TRACTFIPS, a later row of the same code replacing an earlier one. Without one of the three
// columns it is empty. It shares the table's columns, and its index is built on the first lookup
// and shared by copies, so a map render pays nothing for it: lookups only happen on a click.
class MapPositions {
  public:
    MapPositions() = default;
    explicit MapPositions(CommunityTable map_table);

    std::optional<LatLon> find(const std::string& fips) const;
    // Number of distinct codes with a position.
    std::size_t size() const;

  private:
    struct Index;
    const Index& index() const;

    std::shared_ptr<const CommunityTable> table_;
    mutable std::shared_ptr<const Index> index_;
};

} // namespace velmora
