#pragma once

#include "tools/geo.h"

#include <string_view>
#include <utility>
#include <vector>

namespace velmora::datagen {

// Public facts about one state or territory; its name is the one the reference tables give its
// postal code (state_name).
struct StateFacts {
    const char* fips;
    const char* postal;
    int tracts;             // 2020 census tract count; a made-up few hundred for the island areas
    const char* zip_ranges; // the state's ZIP code ranges, e.g. "30002-31999,39813-39901"
};

// The 2020 census tract count of a large county, rounded.
struct CountyFacts {
    const char* fips;
    const char* name;
    int tracts;
};

struct Metro {
    const char* name;
    LonLat centre;
    double population_thousands;
};

struct TribalArea {
    const char* name;
    LonLat centre;
    double radius_km;
};

struct River {
    const char* name;
    std::vector<LonLat> course;
};

// The 50 states, DC, Puerto Rico and the four island areas.
const std::vector<StateFacts>& state_facts();
// nullptr for a code that is not in the table.
const StateFacts* find_state(std::string_view fips);
// The name of the state or territory.
std::string_view state_name(const StateFacts& state);
// The state's ZIP code ranges as (first, last) pairs.
std::vector<std::pair<int, int>> zip_ranges(const StateFacts& state);
// The counties with the most tracts, whose counts are taken as they are instead of being shared
// out by population.
const std::vector<CountyFacts>& large_counties();
// nullptr for a county that is not in the table.
const CountyFacts* find_large_county(std::string_view fips);
// Urban centres: the largest metros, split where they have several cores, and every state's
// largest city.
const std::vector<Metro>& metros();
// Reservations, Oklahoma tribal jurisdictions and Alaska Native regions, as discs.
const std::vector<TribalArea>& tribal_areas();
// Courses of the large flood-prone rivers, simplified.
const std::vector<River>& rivers();

} // namespace velmora::datagen
