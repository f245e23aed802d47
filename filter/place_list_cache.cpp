/*
 * Keeps one remembered ZIP list and one remembered tract list, each tagged with a key built from
 * the selector texts it was made for. A call with the same key returns the stored vector. A call
 * with another key rebuilds the list from rows_of_place and replaces the entry. The returned
 * reference is valid until that method is next called for a different place.
 */
#include "filter/place_list_cache.h"

#include "filter/filters.h"

namespace velmora {

namespace {

// One text for a place; each part carries its length, so different places never collide.
std::string place_key(std::initializer_list<std::string_view> parts) {
    // {"Ohio", "None"} gives "4:Ohio4:None". Without the lengths, "ab" + "c" and "a" + "bc" would
    // give the same key.
    std::string key;
    for (std::string_view part : parts) {
        key += std::to_string(part.size());
        key += ':';
        key.append(part);
    }
    return key;
}

} // namespace

const std::vector<std::string>& PlaceListCache::zips(const CommunityTable& geo_data,
                                                     std::string_view state,
                                                     std::string_view county) {
    const std::string key = place_key({state, county});
    // filled forces a build on the first call, whatever the key.
    if (!zips_.filled || zips_.place != key)
        zips_ = {true, key, zip_list(rows_of_place(geo_data, state, county))};
    return zips_.items;
}

const std::vector<std::string>& PlaceListCache::tracts(const CommunityTable& geo_data,
                                                       std::string_view state,
                                                       std::string_view county,
                                                       std::string_view zip) {
    const std::string key = place_key({state, county, zip});
    if (!tracts_.filled || tracts_.place != key)
        tracts_ = {true, key, tract_list(rows_of_place(geo_data, state, county, zip))};
    return tracts_.items;
}

} // namespace velmora
