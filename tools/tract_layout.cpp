#include "tools/tract_layout.h"

#include "tools/random.h"
#include "tools/spatial_index.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>
#include <optional>
#include <stdexcept>

namespace velmora::datagen {

namespace {

constexpr std::uint64_t kSeedMetroSpread = 101;
constexpr std::uint64_t kSeedPlacement = 102;
constexpr std::uint64_t kSeedTractCodes = 103;

// Population around a metro centre: a dense core and a wider suburban ring.
struct MetroSpread {
    double core_km;
    double suburb_km;
    double core_share = 0.65;
};

MetroSpread spread_of(const Metro& metro) {
    const double core_km = 4 + 5 * std::sqrt(metro.population_thousands / 1000);
    return {core_km, 2.5 * core_km};
}

LonLat offset_km(LonLat from, double east_km, double north_km) {
    return {from.lon + east_km / (kKmPerDegreeLonAtEquator * std::cos(radians(from.lat))),
            from.lat + north_km / kKmPerDegreeLat};
}

LonLat draw_near_metro(const Metro& metro, Rng& rng) {
    const MetroSpread spread = spread_of(metro);
    const double sigma = rng.uniform() < spread.core_share ? spread.core_km : spread.suburb_km;
    const double east_km = sigma * rng.normal();
    const double north_km = sigma * rng.normal();
    return offset_km(metro.centre, east_km, north_km);
}

// Who lives in a county, in thousands: shares of nearby metros plus a rural remainder.
struct CountyPeople {
    std::map<int, double> metro_thousands; // metro index -> people of that metro in the county
    double rural_thousands = 0;

    double metro_total() const {
        double total = 0;
        for (const auto& entry : metro_thousands)
            total += entry.second;
        return total;
    }
    double total() const { return metro_total() + rural_thousands; }
};

// The counties of one state, as indices into Atlas::counties.
std::vector<std::size_t> counties_of(const Atlas& atlas, const StateFacts& state) {
    std::vector<std::size_t> members;
    for (std::size_t c = 0; c < atlas.counties.size(); ++c)
        if (atlas.counties[c].fips.compare(0, 2, state.fips) == 0) members.push_back(c);
    return members;
}

// Small towns and farms: a base per county plus some per square kilometre, capped so that the vast
// boroughs of Alaska and the desert counties of the West stay thinly settled. Where a state has
// more people (its tract count at about 3,900 people a tract) than its metros and those bases
// hold, its bases grow to make up the difference: upstate New York and rural Ohio are more
// settled than the Nevada desert. The largest counties count with their real tract numbers.
void add_rural_people(const Atlas& atlas, std::vector<CountyPeople>& people) {
    constexpr double kThousandsPerTract = 3.9;
    for (std::size_t c = 0; c < atlas.counties.size(); ++c)
        people[c].rural_thousands =
            6 + 0.004 * std::min(atlas.counties[c].shape.area_km2(), 5000.0);
    for (const StateFacts& state : state_facts()) {
        std::vector<std::size_t> members;
        double unplaced = state.tracts * kThousandsPerTract;
        double rural = 0;
        for (const std::size_t c : counties_of(atlas, state)) {
            if (const CountyFacts* large = find_large_county(atlas.counties[c].fips)) {
                unplaced -= large->tracts * kThousandsPerTract;
            } else {
                members.push_back(c);
                unplaced -= people[c].total();
                rural += people[c].rural_thousands;
            }
        }
        if (unplaced <= 0 || rural <= 0) continue;
        for (const std::size_t c : members)
            people[c].rural_thousands *= 1 + unplaced / rural;
    }
}

// Samples each metro's spread and credits each sample to the county it falls in. Samples in the
// sea are left out and the metro's people shared among the others: a port's suburbs are on land.
std::vector<CountyPeople> count_people(const Atlas& atlas, const RegionLocator& locator) {
    constexpr int kSamplesPerMetro = 2000;
    std::vector<CountyPeople> people(atlas.counties.size());
    const auto& all_metros = metros();
    for (std::size_t m = 0; m < all_metros.size(); ++m) {
        Rng rng(hash_keys(kSeedMetroSpread, m));
        std::vector<int> on_land;
        for (int s = 0; s < kSamplesPerMetro; ++s) {
            const int county = locator.find(draw_near_metro(all_metros[m], rng));
            if (county >= 0) on_land.push_back(county);
        }
        for (const int county : on_land)
            people[county].metro_thousands[static_cast<int>(m)] +=
                all_metros[m].population_thousands / on_land.size();
    }
    add_rural_people(atlas, people);
    return people;
}

// One tract per county, the rest shared by population with the largest-remainder rule.
std::vector<int> split_state_count(int state_tracts, const std::vector<double>& weights) {
    const int spare = std::max(0, state_tracts - static_cast<int>(weights.size()));
    const double total = std::accumulate(weights.begin(), weights.end(), 0.0);
    std::vector<int> counts(weights.size(), 1);
    std::vector<std::pair<double, std::size_t>> remainders;
    int given = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        const double exact = spare * weights[i] / total;
        counts[i] += static_cast<int>(exact);
        given += static_cast<int>(exact);
        remainders.push_back({-(exact - std::floor(exact)), i});
    }
    std::sort(remainders.begin(), remainders.end());
    for (int k = 0; k < spare - given; ++k)
        ++counts[remainders[k].second];
    return counts;
}

// Uniform inside a county: a part chosen by area, then rejection sampling in its bounding box.
class CountySampler {
  public:
    explicit CountySampler(const Shape& shape) : shape_(shape) {
        double total = 0;
        for (const Polygon& polygon : shape.polygons) {
            total += polygon_area_km2(polygon);
            cumulative_area_.push_back(total);
            boxes_.push_back(ring_box(polygon.front()));
        }
    }

    LonLat uniform(Rng& rng) const {
        // A county smaller than the atlas grid (Falls Church, VA) collapses to a line; its
        // tracts go around the line's middle.
        if (cumulative_area_.back() <= 0) {
            const LonLat middle = shape_.box().centre();
            return {middle.lon + rng.uniform(-0.01, 0.01), middle.lat + rng.uniform(-0.01, 0.01)};
        }
        const double pick = rng.uniform() * cumulative_area_.back();
        const std::size_t part =
            std::upper_bound(cumulative_area_.begin(), cumulative_area_.end(), pick) -
            cumulative_area_.begin();
        const Box& box = boxes_[std::min(part, boxes_.size() - 1)];
        for (int attempt = 0; attempt < 100000; ++attempt) {
            const LonLat p{rng.uniform(box.min_lon, box.max_lon),
                           rng.uniform(box.min_lat, box.max_lat)};
            if (shape_.contains(p)) return p;
        }
        throw std::runtime_error("no point found inside a county");
    }

    bool contains(LonLat p) const { return shape_.contains(p); }

  private:
    const Shape& shape_;
    std::vector<double> cumulative_area_;
    std::vector<Box> boxes_;
};

// A point near one of the metros that reach into the county, chosen by their people there.
std::optional<LonLat> draw_near_metros(const CountySampler& sampler, const CountyPeople& people,
                                       Rng& rng) {
    double pick = rng.uniform() * people.metro_total();
    auto metro = people.metro_thousands.begin();
    while (pick > metro->second && std::next(metro) != people.metro_thousands.end())
        pick -= (metro++)->second;
    for (int attempt = 0; attempt < 400; ++attempt) {
        const LonLat near = draw_near_metro(metros()[metro->first], rng);
        if (sampler.contains(near)) return near;
    }
    return std::nullopt;
}

// Urban tracts near the metros that reach into the county, the others spread evenly.
std::vector<LonLat> place_in_county(const Region& county, const CountyPeople& people, int count,
                                    std::uint64_t seed) {
    const CountySampler sampler(county.shape);
    Rng rng(seed);
    const int urban = static_cast<int>(std::lround(count * people.metro_total() / people.total()));
    std::vector<LonLat> points;
    for (int t = 0; t < count; ++t) {
        const std::optional<LonLat> near =
            t < urban ? draw_near_metros(sampler, people, rng) : std::nullopt;
        points.push_back(near ? *near : sampler.uniform(rng));
    }
    return points;
}

// Interleaved bits of the position in a box: nearby points get nearby codes.
std::uint64_t morton_code(LonLat p, const Box& box) {
    auto scaled = [](double v, double lo, double hi) {
        return static_cast<std::uint32_t>(std::clamp((v - lo) / std::max(hi - lo, 1e-9), 0.0, 1.0) *
                                          65535);
    };
    const std::uint32_t x = scaled(p.lon, box.min_lon, box.max_lon);
    const std::uint32_t y = scaled(p.lat, box.min_lat, box.max_lat);
    std::uint64_t code = 0;
    for (int bit = 0; bit < 16; ++bit)
        code |= (static_cast<std::uint64_t>((x >> bit) & 1) << (2 * bit)) |
                (static_cast<std::uint64_t>((y >> bit) & 1) << (2 * bit + 1));
    return code;
}

void sort_along_curve(std::vector<LonLat>& points, const Box& box) {
    std::stable_sort(points.begin(), points.end(),
                     [&](LonLat a, LonLat b) { return morton_code(a, box) < morton_code(b, box); });
}

// Census-style codes: numbers 0001.. (9501.. in small rural counties), some split into .01/.02.
std::vector<std::string> tract_codes(int count, std::uint64_t seed) {
    Rng rng(seed);
    int number = count <= 12 ? 9501 : 1;
    std::vector<std::string> codes;
    char code[16];
    while (static_cast<int>(codes.size()) < count) {
        const int left = count - static_cast<int>(codes.size());
        if (left >= 2 && rng.uniform() < 0.3) {
            for (int part = 1; part <= 2; ++part) {
                std::snprintf(code, sizeof code, "%04d%02d", number, part);
                codes.push_back(code);
            }
        } else {
            std::snprintf(code, sizeof code, "%04d00", number);
            codes.push_back(code);
        }
        number += rng.uniform() < 0.12 ? 2 : 1;
    }
    return codes;
}

// `count` codes spread evenly over the state's ranges, ascending; repeated when it has fewer.
std::vector<std::string> state_zip_codes(const StateFacts& state, int count) {
    const auto ranges = zip_ranges(state);
    long size = 0;
    for (const auto& range : ranges)
        size += range.second - range.first + 1;
    std::vector<std::string> codes;
    char code[24];
    for (int k = 0; k < count; ++k) {
        long offset = static_cast<long>((k + 0.5) * size / count);
        for (const auto& range : ranges) {
            const long length = range.second - range.first + 1;
            if (offset < length) {
                std::snprintf(code, sizeof code, "%05ld", range.first + offset);
                break;
            }
            offset -= length;
        }
        codes.push_back(code);
    }
    return codes;
}

struct CountyTracts {
    int county;
    std::vector<PlacedTract*> tracts; // along the county's space-filling curve
};

int zip_area_count(int tracts) {
    return std::max(1, static_cast<int>(std::lround(tracts / 2.6)));
}

// Each ZIP area is centred on one tract; a tract lists the nearest area and those almost as
// near, so neighbouring tracts share codes.
void assign_county_zips(const CountyTracts& county, const std::vector<std::string>& codes,
                        double spacing_km) {
    const int n = static_cast<int>(county.tracts.size());
    const int areas = static_cast<int>(codes.size());
    std::vector<LonLat> centres;
    for (int z = 0; z < areas; ++z)
        centres.push_back(county.tracts[static_cast<int>((z + 0.5) * n / areas)]->at);
    for (PlacedTract* tract : county.tracts) {
        std::vector<std::pair<double, int>> by_distance;
        for (int z = 0; z < areas; ++z)
            by_distance.push_back({local_km(tract->at, centres[z]), z});
        std::sort(by_distance.begin(), by_distance.end());
        const double reach = 1.4 * by_distance.front().first + 0.3 * spacing_km;
        for (const auto& [km, z] : by_distance) {
            if (tract->zips.size() == 4 || (!tract->zips.empty() && km > reach)) break;
            if (std::find(tract->zips.begin(), tract->zips.end(), codes[z]) == tract->zips.end())
                tract->zips.push_back(codes[z]);
        }
    }
}

// ZIP codes run through a state's counties in a spatial order, like real ZIP prefixes do.
void assign_state_zips(const Atlas& atlas, const StateFacts& state,
                       std::vector<CountyTracts>& counties) {
    Box state_box;
    for (const CountyTracts& county : counties)
        state_box.extend(atlas.counties[county.county].shape.box().centre());
    std::stable_sort(counties.begin(), counties.end(), [&](const auto& a, const auto& b) {
        return morton_code(atlas.counties[a.county].shape.box().centre(), state_box) <
               morton_code(atlas.counties[b.county].shape.box().centre(), state_box);
    });
    int total = 0;
    for (const CountyTracts& county : counties)
        total += zip_area_count(static_cast<int>(county.tracts.size()));
    const std::vector<std::string> codes = state_zip_codes(state, total);
    auto next = codes.begin();
    for (const CountyTracts& county : counties) {
        const int areas = zip_area_count(static_cast<int>(county.tracts.size()));
        const Region& region = atlas.counties[county.county];
        const double spacing = std::sqrt(region.shape.area_km2() / county.tracts.size());
        assign_county_zips(county, {next, next + areas}, spacing);
        next += areas;
    }
}

void assign_zips(const Atlas& atlas, std::vector<PlacedTract>& tracts) {
    std::map<std::string, std::map<int, CountyTracts>> by_state;
    for (PlacedTract& tract : tracts) {
        CountyTracts& county = by_state[tract.state->fips][tract.county];
        county.county = tract.county;
        county.tracts.push_back(&tract);
    }
    for (auto& [state, county_map] : by_state) {
        std::vector<CountyTracts> counties;
        for (auto& entry : county_map)
            counties.push_back(std::move(entry.second));
        assign_state_zips(atlas, *find_state(state), counties);
    }
}

// Tract counts per county index: the largest counties have their real counts, the others share
// what is left of their state's count by their people. Counties of states missing from the table
// get none.
std::vector<int> tract_counts(const Atlas& atlas, const Coverage& coverage,
                              const std::vector<CountyPeople>& people) {
    std::vector<int> counts(atlas.counties.size(), 0);
    if (!coverage.county_fips.empty()) {
        for (std::size_t c = 0; c < atlas.counties.size(); ++c)
            if (std::count(coverage.county_fips.begin(), coverage.county_fips.end(),
                           atlas.counties[c].fips))
                counts[c] = coverage.tracts_per_county;
        return counts;
    }
    for (const StateFacts& state : state_facts()) {
        int left = state.tracts;
        std::vector<std::size_t> members; // the counties that share what the table leaves
        std::vector<double> weights;
        for (const std::size_t c : counties_of(atlas, state)) {
            if (const CountyFacts* large = find_large_county(atlas.counties[c].fips)) {
                counts[c] = large->tracts;
                left -= large->tracts;
            } else {
                members.push_back(c);
                weights.push_back(people[c].total());
            }
        }
        if (left < static_cast<int>(members.size()))
            throw std::runtime_error("too few tracts left for the counties of " +
                                     std::string(state_name(state)));
        const std::vector<int> split = split_state_count(left, weights);
        for (std::size_t i = 0; i < members.size(); ++i)
            counts[members[i]] = split[i];
    }
    return counts;
}

} // namespace

double urbanization(LonLat p) {
    constexpr double kSmallestMillions = 0.05;
    constexpr double kLargestMillions = 20;
    double millions_near = 0;
    for (const Metro& metro : metros()) {
        const MetroSpread spread = spread_of(metro);
        if (std::abs(p.lat - metro.centre.lat) * kKmPerDegreeLat > 5 * spread.suburb_km) continue;
        const double km = local_km(metro.centre, p);
        auto bell = [km](double sigma) { return std::exp(-km * km / (2 * sigma * sigma)); };
        millions_near += metro.population_thousands / 1000 *
                         (spread.core_share * bell(spread.core_km) +
                          (1 - spread.core_share) * bell(spread.suburb_km));
    }
    return std::min(1.0, std::log1p(millions_near / kSmallestMillions) /
                             std::log1p(kLargestMillions / kSmallestMillions));
}

std::vector<PlacedTract> lay_out_tracts(const Atlas& atlas, const Coverage& coverage) {
    std::vector<const Shape*> shapes;
    for (const Region& county : atlas.counties)
        shapes.push_back(&county.shape);
    const std::vector<CountyPeople> people = count_people(atlas, RegionLocator(shapes));
    const std::vector<int> counts = tract_counts(atlas, coverage, people);
    std::vector<PlacedTract> tracts;
    for (std::size_t c = 0; c < atlas.counties.size(); ++c) {
        const Region& county = atlas.counties[c];
        if (counts[c] == 0) continue;
        const std::uint64_t key = std::stoull(county.fips);
        std::vector<LonLat> points =
            place_in_county(county, people[c], counts[c], hash_keys(kSeedPlacement, key));
        sort_along_curve(points, county.shape.box());
        const std::vector<std::string> codes =
            tract_codes(counts[c], hash_keys(kSeedTractCodes, key));
        for (int t = 0; t < counts[c]; ++t)
            tracts.push_back({county.fips + codes[t],
                              static_cast<int>(c),
                              find_state(county.fips.substr(0, 2)),
                              points[t],
                              {}});
    }
    std::sort(tracts.begin(), tracts.end(),
              [](const auto& a, const auto& b) { return a.fips < b.fips; });
    assign_zips(atlas, tracts);
    return tracts;
}

} // namespace velmora::datagen
