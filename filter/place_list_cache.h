#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "community/community_table.h"

namespace velmora {

// The ZIP and tract lists of the place chosen in the selectors, remembered for the last place
// asked. Every check box change refills both lists for an unchanged place, and the tract list of
// the whole country is the costliest part of a refresh; the full table never changes, so a
// remembered list stays right.
class PlaceListCache {
  public:
    const std::vector<std::string>& zips(const CommunityTable& geo_data, std::string_view state,
                                         std::string_view county);
    const std::vector<std::string>& tracts(const CommunityTable& geo_data, std::string_view state,
                                           std::string_view county, std::string_view zip);

  private:
    struct Entry {
        bool filled = false;
        std::string place;
        std::vector<std::string> items;
    };
    Entry zips_, tracts_;
};

} // namespace velmora
