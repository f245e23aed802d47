#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "community/column.h"

namespace velmora {

struct LatLon {
    double lat;
    double lon;
};

// Every tract of the data file with its map position, by tract code in order of first
// appearance; a later row with the same code replaces the position in place. (The map's own
// MapPositions holds only the points the last map drew.)
//
// The codes are kept in shards chosen by their hash, so that building the positions of a large
// file runs on one thread per shard; what the positions hold and give does not depend on the
// number of shards.
class TractPositions {
  public:
    TractPositions() : shards_(1) {}

    // The positions of codes[i] at positions[i], in order, built on up to `threads` threads.
    static TractPositions of(const std::vector<std::string_view>& codes,
                             const std::vector<LatLon>& positions, unsigned threads);

    void set(std::string_view fips, LatLon position);
    const LatLon* find(std::string_view fips) const;
    std::size_t size() const { return order_.size(); }
    // The i-th code in order of first appearance, and its position.
    std::string_view fips(std::size_t i) const;
    LatLon position(std::size_t i) const;

  private:
    struct Shard {
        DistinctTexts codes;
        std::vector<LatLon> positions; // by the number of the code
    };
    // A code's place: its shard, and its number there.
    using Place = std::pair<std::uint32_t, std::uint32_t>;

    std::size_t shard_of(std::string_view fips) const;

    std::vector<Shard> shards_;
    std::vector<Place> order_; // in order of first appearance
};

} // namespace velmora
