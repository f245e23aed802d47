#include "tools/twin_search.h"
#include "tools/twin_products.h"

#include <Eigen/Core>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <thread>

#include <sched.h>

namespace velmora::datagen {

namespace {

constexpr std::size_t kDims = kHazardCount;
static_assert(kDims == kProfileLength);
// Bound on |float dot - double dot| of two unit vectors of 18 components (about 20 float
// roundings of terms whose magnitudes sum to at most 1), with a wide margin.
constexpr double kFloatSlack = 1e-5;
// Correlations are compared on this grid, so rounding noise cannot order equal ones.
constexpr double kTieGrid = 1e12;
// Rows of one task, and columns between two updates of the rows' thresholds: a block's profiles
// (2048 x 72 bytes) stay in the core's cache while the task's rows pass over them.
constexpr std::size_t kRowTile = 128;
constexpr std::size_t kColumnBlock = 2048;
constexpr std::size_t kFirstBlock = 128; // the task's own rows on, so thresholds rise early
// Spare places in a row's shortlist beyond the twins asked for, so near ties at the end of the
// list rarely force a full ranking.
constexpr std::size_t kSpareCandidates = 8;

// The standardised profiles (mean 0, norm 1) of the rows that can have twins, whose dot
// products are their correlations.
struct UnitProfiles {
    std::vector<std::size_t> rows;                           // the rows, in order
    Eigen::Matrix<double, kDims, Eigen::Dynamic> exact;      // one column per row
    Eigen::Matrix<float, kDims, Eigen::Dynamic> approximate; // the same in float
};

UnitProfiles standardise(const std::vector<std::array<double, kHazardCount>>& profiles) {
    UnitProfiles unit;
    std::vector<Eigen::Matrix<double, kDims, 1>> columns;
    for (std::size_t r = 0; r < profiles.size(); ++r) {
        Eigen::Matrix<double, kDims, 1> p;
        for (std::size_t d = 0; d < kDims; ++d)
            p[d] = std::isnan(profiles[r][d]) ? 0.0 : profiles[r][d];
        // A flat profile has no correlation with anything.
        if ((p.array() == p[0]).all()) continue;
        p.array() -= p.mean();
        const double norm = p.norm();
        if (!(norm > 0) || !std::isfinite(norm)) continue;
        columns.push_back(p / norm);
        unit.rows.push_back(r);
    }
    unit.exact.resize(kDims, static_cast<Eigen::Index>(columns.size()));
    for (std::size_t i = 0; i < columns.size(); ++i)
        unit.exact.col(static_cast<Eigen::Index>(i)) = columns[i];
    unit.approximate = unit.exact.cast<float>();
    return unit;
}

struct Ranked {
    double grid; // the correlation on the tie grid
    double correlation;
    std::uint32_t column;
};

bool better(const Ranked& a, const Ranked& b) {
    return a.grid != b.grid ? a.grid > b.grid : a.column < b.column;
}

Ranked exact_rank(const UnitProfiles& unit, std::uint32_t a, std::uint32_t b) {
    const double dot = unit.exact.col(a).dot(unit.exact.col(b));
    const double correlation = std::clamp(dot, -1.0, 1.0);
    return {std::nearbyint(correlation * kTieGrid), correlation, b};
}

// Keeps the best `per_row` of the ranked candidates that are twins (correlation > 0).
void keep_best(std::vector<Ranked>& ranked, std::size_t per_row) {
    ranked.erase(
        std::remove_if(ranked.begin(), ranked.end(), [](const Ranked& r) { return !(r.grid > 0); }),
        ranked.end());
    const std::size_t kept = std::min(per_row, ranked.size());
    std::partial_sort(ranked.begin(), ranked.begin() + kept, ranked.end(), better);
    ranked.resize(kept);
}

// The best float products seen so far for one row: a min-heap on the value.
class Shortlist {
  public:
    explicit Shortlist(std::size_t capacity) : capacity_(capacity) {}
    // Products at or below this cannot enter; below -kFloatSlack nothing is a twin.
    float threshold() const {
        return heap_.size() < capacity_ ? static_cast<float>(-kFloatSlack) : heap_.front().first;
    }
    bool full() const { return heap_.size() == capacity_; }
    void offer(float value, std::uint32_t column) {
        if (!(value > threshold())) return;
        if (full()) {
            std::pop_heap(heap_.begin(), heap_.end(), lower);
            heap_.pop_back();
        }
        heap_.push_back({value, column});
        std::push_heap(heap_.begin(), heap_.end(), lower);
    }
    template <class Fn> void for_each(Fn fn) const {
        for (const Entry& entry : heap_)
            fn(entry.second);
    }

  private:
    using Entry = std::pair<float, std::uint32_t>;
    static bool lower(const Entry& a, const Entry& b) { return a.first > b.first; }
    std::size_t capacity_;
    std::vector<Entry> heap_;
};

// The exact twins of one unit row from its shortlist. Every column left out has a float product
// at most the final threshold, so an exact correlation at most threshold + kFloatSlack; when the
// last twin kept beats that bound, nothing left out could have taken its place. Otherwise (near
// ties at the end of the list, as copies of one profile give) every column whose float product
// comes within kFloatSlack of the last twin kept is ranked exactly.
std::vector<Ranked> settle(const UnitProfiles& unit, std::uint32_t row, const Shortlist& list,
                           std::size_t per_row) {
    std::vector<Ranked> ranked;
    list.for_each([&](std::uint32_t column) { ranked.push_back(exact_rank(unit, row, column)); });
    keep_best(ranked, per_row);
    // The tie grid's step is added to both bounds: a column on the same grid point as the last
    // twin kept ranks by row, whatever its last digits.
    const double bound = static_cast<double>(list.threshold()) + kFloatSlack + 1 / kTieGrid;
    if (!list.full() || (ranked.size() == per_row && ranked.back().correlation > bound))
        return ranked;
    const double floor = ranked.size() == per_row ? ranked.back().correlation : 0.0;
    const Eigen::VectorXf products = unit.approximate.transpose() * unit.approximate.col(row);
    ranked.clear();
    for (Eigen::Index column = 0; column < products.size(); ++column)
        if (column != row &&
            static_cast<double>(products[column]) >= floor - kFloatSlack - 1 / kTieGrid)
            ranked.push_back(exact_rank(unit, row, static_cast<std::uint32_t>(column)));
    keep_best(ranked, per_row);
    return ranked;
}

// A thread's buffers for the products of one block worth a look: positions and values.
struct BlockBuffers {
    std::vector<std::uint32_t> hits = std::vector<std::uint32_t>(kRowTile * kColumnBlock);
    std::vector<float> values = std::vector<float>(kRowTile * kColumnBlock);
    std::vector<float> thresholds = std::vector<float>(kRowTile);
};

// The twins of the unit rows [begin, end), in unit-row numbers.
void search_tile(const UnitProfiles& unit, std::size_t begin, std::size_t end, std::size_t per_row,
                 BlockBuffers& buffers, std::vector<std::vector<Ranked>>& out) {
    const std::size_t count = unit.rows.size();
    const std::size_t tile = end - begin;
    std::vector<Shortlist> lists(tile, Shortlist(per_row + kSpareCandidates));
    auto compare = [&](std::size_t block, std::size_t width) {
        for (std::size_t r = 0; r < tile; ++r)
            buffers.thresholds[r] = lists[r].threshold();
        const std::size_t hits =
            profile_products(unit.approximate.data(), begin, tile, block, width,
                             buffers.thresholds.data(), buffers.hits.data(), buffers.values.data());
        for (std::size_t h = 0; h < hits; ++h) {
            const std::uint32_t at = buffers.hits[h];
            const std::size_t r = at / width;
            const auto column = static_cast<std::uint32_t>(block + at % width);
            if (column != begin + r) lists[r].offer(buffers.values[h], column);
        }
    };
    // Neighbouring rows tend to be alike: the columns from the tile's own rows on come first, in
    // a small block, so the thresholds rise before the bulk of the columns is seen.
    for (std::size_t block = begin, width = kFirstBlock; block < count;
         block += width, width = kColumnBlock)
        compare(block, std::min(width, count - block));
    for (std::size_t block = 0; block < begin; block += kColumnBlock)
        compare(block, std::min(kColumnBlock, begin - block));
    for (std::size_t r = 0; r < tile; ++r)
        out[begin + r] = settle(unit, static_cast<std::uint32_t>(begin + r), lists[r], per_row);
}

} // namespace

std::string twin_definition(std::size_t per_row) {
    return "Up to " + std::to_string(per_row) +
           " twins per tract among the tracts of the shown states and territories: the Pearson "
           "correlation of the 18 hazard scores in catalogue order (a missing score counts as 0 "
           "in the profile only), best first, ties by tract code; a tract whose 18 values are "
           "all equal has no twins and is nobody's twin; no twin with a correlation <= 0; "
           "distances by haversine on the tract positions, missing when either is missing";
}

unsigned twin_search_threads() {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)));
    return std::max(1u, std::thread::hardware_concurrency());
}

double twin_distance_km(LonLat a, LonLat b) {
    if (std::isnan(a.lat) || std::isnan(a.lon) || std::isnan(b.lat) || std::isnan(b.lon))
        return std::numeric_limits<double>::quiet_NaN();
    return haversine_km(a, b);
}

std::vector<std::vector<Twin>>
find_twins(const std::vector<std::array<double, kHazardCount>>& profiles,
           const std::vector<LonLat>& points, std::size_t per_row, unsigned threads) {
    if (points.size() != profiles.size())
        throw std::invalid_argument("find_twins: one position per profile is needed");
    if (profiles.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::invalid_argument("find_twins: too many rows");
    std::vector<std::vector<Twin>> twins(profiles.size());
    const UnitProfiles unit = standardise(profiles);
    const std::size_t count = unit.rows.size();
    if (per_row == 0 || count < 2) return twins;

    std::vector<std::vector<Ranked>> ranked(count);
    std::atomic<std::size_t> next_tile{0};
    auto work = [&] {
        BlockBuffers buffers;
        for (std::size_t begin = next_tile++ * kRowTile; begin < count;
             begin = next_tile++ * kRowTile)
            search_tile(unit, begin, std::min(count, begin + kRowTile), per_row, buffers, ranked);
    };
    const unsigned wanted = threads != 0 ? threads : twin_search_threads();
    const auto tiles = static_cast<unsigned>((count + kRowTile - 1) / kRowTile);
    const unsigned thread_count = std::max(1u, std::min(wanted, tiles));
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < thread_count; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers)
        helper.join();

    for (std::size_t u = 0; u < count; ++u) {
        const std::size_t row = unit.rows[u];
        for (const Ranked& r : ranked[u]) {
            const std::size_t other = unit.rows[r.column];
            twins[row].push_back(
                {other, r.correlation, twin_distance_km(points[row], points[other])});
        }
    }
    return twins;
}

} // namespace velmora::datagen
