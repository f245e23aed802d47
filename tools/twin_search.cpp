#include "tools/twin_search.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <thread>

namespace velmora::datagen {

// All pairs are compared: a float pass over blocks of rows and columns keeps a shortlist per row,
// the shortlist is then ranked in double. Rows are standardized (mean 0, norm 1) so that a
// correlation is a dot product.
namespace {

constexpr int kDims = kHazardCount;
constexpr std::size_t kShortlist = 24;
// Bound on |float dot - exact dot| for unit vectors of 18 components, with a wide margin.
constexpr double kFloatSlack = 1e-5;
constexpr std::size_t kRowTile = 128;
constexpr std::size_t kColumnChunk = 4096;
constexpr int kRowsPerPass = 4;
constexpr int kLanes = 8;
typedef float Lanes __attribute__((vector_size(kLanes * sizeof(float))));

struct UnitProfiles {
    std::size_t count = 0;
    std::size_t stride = 0;     // count rounded up to whole lanes
    std::vector<double> rows;   // count x kDims
    std::vector<float> columns; // kDims x stride: one dimension's values side by side

    const double* row(std::size_t i) const { return &rows[i * kDims]; }
};

UnitProfiles standardize(const std::vector<HazardScores>& scores) {
    UnitProfiles unit;
    unit.count = scores.size();
    unit.stride = (unit.count + kLanes - 1) / kLanes * kLanes;
    unit.rows.resize(unit.count * kDims);
    unit.columns.assign(kDims * unit.stride, 0.0f);
    for (std::size_t i = 0; i < unit.count; ++i) {
        const auto profile = hazard_profile(scores[i]);
        double mean = 0;
        for (double v : profile)
            mean += v / kDims;
        double norm2 = 0;
        for (double v : profile)
            norm2 += (v - mean) * (v - mean);
        if (norm2 == 0) throw std::invalid_argument("a tract has a flat hazard profile");
        for (int d = 0; d < kDims; ++d) {
            const double x = (profile[d] - mean) / std::sqrt(norm2);
            unit.rows[i * kDims + d] = x;
            unit.columns[d * unit.stride + i] = static_cast<float>(x);
        }
    }
    return unit;
}

double exact_correlation(const UnitProfiles& unit, std::size_t a, std::size_t b) {
    double dot = 0;
    for (int d = 0; d < kDims; ++d)
        dot += unit.row(a)[d] * unit.row(b)[d];
    return dot;
}

// The best kShortlist columns seen so far for one row: a min-heap on the float value.
class Shortlist {
  public:
    float threshold() const {
        return heap_.size() < kShortlist ? -std::numeric_limits<float>::infinity()
                                         : heap_.front().first;
    }
    bool full() const { return heap_.size() == kShortlist; }
    void offer(float value, std::uint32_t column) {
        auto lower = [](const Entry& a, const Entry& b) { return a.first > b.first; };
        if (full()) {
            std::pop_heap(heap_.begin(), heap_.end(), lower);
            heap_.pop_back();
        }
        heap_.push_back({value, column});
        std::push_heap(heap_.begin(), heap_.end(), lower);
    }
    std::vector<std::uint32_t> columns() const {
        std::vector<std::uint32_t> list;
        for (const Entry& entry : heap_)
            list.push_back(entry.second);
        return list;
    }

  private:
    using Entry = std::pair<float, std::uint32_t>;
    std::vector<Entry> heap_;
};

// Float dot products of up to kRowsPerPass rows with the columns [begin, end), eight columns at a
// time; values above a row's shortlist threshold are offered to it. Built also for wider vector
// units, picked at load time.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void
compare_rows(const UnitProfiles& unit, std::size_t first_row, int rows, std::size_t begin,
             std::size_t end, Shortlist* lists) {
    Lanes weight[kRowsPerPass][kDims];
    for (int r = 0; r < kRowsPerPass; ++r)
        for (int d = 0; d < kDims; ++d) {
            const float w = r < rows ? static_cast<float>(unit.row(first_row + r)[d]) : 0.0f;
            weight[r][d] = Lanes{} + w;
        }
    for (std::size_t c = begin; c < end; c += kLanes) {
        Lanes sum[kRowsPerPass] = {};
        for (int d = 0; d < kDims; ++d) {
            Lanes column;
            std::memcpy(&column, &unit.columns[d * unit.stride + c], sizeof column);
            for (int r = 0; r < kRowsPerPass; ++r)
                sum[r] += weight[r][d] * column;
        }
        for (int r = 0; r < rows; ++r) {
            const float threshold = lists[r].threshold();
            bool any_above = false;
            for (int lane = 0; lane < kLanes; ++lane)
                any_above |= sum[r][lane] > threshold;
            if (!any_above) continue;
            for (int lane = 0; lane < kLanes; ++lane) {
                const std::size_t column = c + lane;
                if (column < unit.count && column != first_row + r &&
                    sum[r][lane] > lists[r].threshold())
                    lists[r].offer(sum[r][lane], static_cast<std::uint32_t>(column));
            }
        }
    }
}

using Ranked = std::vector<std::pair<double, std::size_t>>; // correlation, row

void rank(Ranked& ranked) {
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    ranked.resize(std::min<std::size_t>(ranked.size(), kTwinCount));
}

Ranked rank_all(const UnitProfiles& unit, std::size_t row) {
    Ranked ranked;
    for (std::size_t other = 0; other < unit.count; ++other)
        if (other != row) ranked.push_back({exact_correlation(unit, row, other), other});
    rank(ranked);
    return ranked;
}

// Ranks the shortlist exactly. Every column left out has a float value at most the threshold,
// so its exact value is at most threshold + slack; when the tenth twin beats that the shortlist
// was complete, otherwise the row is ranked against all rows.
Ranked settle(const UnitProfiles& unit, std::size_t row, const Shortlist& list, bool& rescanned) {
    Ranked ranked;
    for (std::uint32_t column : list.columns())
        ranked.push_back({exact_correlation(unit, row, column), column});
    rank(ranked);
    rescanned = list.full() && ranked.back().first <= list.threshold() + kFloatSlack;
    return rescanned ? rank_all(unit, row) : ranked;
}

// Twins of the rows [begin, end). Each chunk of columns stays in cache while every row of the
// tile passes over it. Returns how many rows had to be rescanned.
std::size_t search_tile(const UnitProfiles& unit, const std::vector<LonLat>& points,
                        std::size_t begin, std::size_t end, std::vector<std::vector<Twin>>& twins) {
    std::vector<Shortlist> lists(end - begin);
    for (std::size_t chunk = 0; chunk < unit.stride; chunk += kColumnChunk)
        for (std::size_t row = begin; row < end; row += kRowsPerPass) {
            const int rows = static_cast<int>(std::min<std::size_t>(kRowsPerPass, end - row));
            compare_rows(unit, row, rows, chunk, std::min(unit.stride, chunk + kColumnChunk),
                         &lists[row - begin]);
        }
    std::size_t rescanned = 0;
    for (std::size_t row = begin; row < end; ++row) {
        bool row_rescanned = false;
        for (const auto& [correlation, other] :
             settle(unit, row, lists[row - begin], row_rescanned))
            twins[row].push_back({other, correlation, haversine_km(points[row], points[other])});
        rescanned += row_rescanned;
    }
    return rescanned;
}

} // namespace

std::array<double, kHazardCount> hazard_profile(const HazardScores& scores) {
    std::array<double, kHazardCount> profile{};
    for (int h = 0; h < kHazardCount; ++h)
        profile[h] = scores[h].value_or(0.0);
    return profile;
}

TwinSearch find_twins(const std::vector<HazardScores>& scores, const std::vector<LonLat>& points) {
    const UnitProfiles unit = standardize(scores);
    TwinSearch search;
    search.twins.resize(unit.count);
    std::atomic<std::size_t> next_tile{0};
    std::atomic<std::size_t> rescanned{0};
    auto work = [&] {
        for (std::size_t tile = next_tile++ * kRowTile; tile < unit.count;
             tile = next_tile++ * kRowTile)
            rescanned += search_tile(unit, points, tile, std::min(unit.count, tile + kRowTile),
                                     search.twins);
    };
    const unsigned thread_count = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < thread_count; ++t)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();
    search.rescanned_rows = rescanned;
    return search;
}

} // namespace velmora::datagen
