#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <vector>

namespace velmora {

// A range [begin, end) of a table's rows.
struct RowRange {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// `rows` split into at most `threads` consecutive ranges of near-equal size, in order. A range
// holds at least kMinRowsPerRange rows, so the sample file (85,000 tracts) stays one range: a
// thread of its own has to wait for a core on a busy machine, which costs more than a step takes
// over that many rows.
inline constexpr std::size_t kMinRowsPerRange = 65536;
std::vector<RowRange> split_rows(std::size_t rows, unsigned threads);

// Runs work(part, range) for every range, each on a thread of its own (the calling thread takes
// the first), and returns when all have ended. A range whose thread cannot be started runs on
// the calling thread. The failure of the first range that failed, in range order, is rethrown.
void for_each_range(const std::vector<RowRange>& ranges,
                    const std::function<void(std::size_t part, RowRange range)>& work);

// The parts one after another.
template <class T> std::vector<T> concatenated(std::vector<std::vector<T>> parts) {
    if (parts.size() == 1) return std::move(parts[0]);
    std::size_t total = 0;
    for (const auto& part : parts)
        total += part.size();
    std::vector<T> out;
    out.reserve(total);
    for (auto& part : parts)
        out.insert(out.end(), std::make_move_iterator(part.begin()),
                   std::make_move_iterator(part.end()));
    return out;
}

// The loops over a range below fill a vector or a count of their own and store it once at the
// end: the ranges' results lie side by side in memory, and a store there on every step would make
// the threads take that cache line from each other all the time.

// at(i) for each position i of 0..rows-1 for which keep(i) holds, in order; the positions are
// tested over ranges on up to `threads` threads.
template <class Keep, class At>
std::vector<std::uint32_t> collect_positions(std::size_t rows, unsigned threads, Keep keep, At at) {
    const std::vector<RowRange> ranges = split_rows(rows, threads);
    std::vector<std::vector<std::uint32_t>> parts(ranges.size());
    for_each_range(ranges, [&](std::size_t part, RowRange range) {
        std::vector<std::uint32_t> kept;
        kept.reserve(range.end - range.begin);
        for (std::size_t i = range.begin; i < range.end; ++i)
            if (keep(i)) kept.push_back(at(i));
        parts[part] = std::move(kept);
    });
    return concatenated(std::move(parts));
}

// How many positions of 0..rows-1 satisfy test(i), counted over ranges on threads.
template <class Test> std::size_t count_positions(std::size_t rows, unsigned threads, Test test) {
    const std::vector<RowRange> ranges = split_rows(rows, threads);
    std::vector<std::size_t> counts(ranges.size());
    for_each_range(ranges, [&](std::size_t part, RowRange range) {
        std::size_t count = 0;
        for (std::size_t i = range.begin; i < range.end; ++i)
            count += test(i) ? 1 : 0;
        counts[part] = count;
    });
    std::size_t total = 0;
    for (const std::size_t count : counts)
        total += count;
    return total;
}

// Whether any position of 0..rows-1 satisfies test(i), tested over ranges on threads.
template <class Test> bool any_position(std::size_t rows, unsigned threads, Test test) {
    const std::vector<RowRange> ranges = split_rows(rows, threads);
    std::vector<char> found(ranges.size(), 0);
    for_each_range(ranges, [&](std::size_t part, RowRange range) {
        bool any = false;
        for (std::size_t i = range.begin; i < range.end && !any; ++i)
            any = test(i);
        found[part] = any;
    });
    return std::find(found.begin(), found.end(), 1) != found.end();
}

} // namespace velmora
