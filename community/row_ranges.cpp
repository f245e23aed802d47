/*
 * Splits a row count into consecutive ranges and runs a piece of work on each. The first range
 * runs on the calling thread and the others on threads of their own, and failures are collected
 * for rethrowing once every part has ended.
 */
#include "community/row_ranges.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>

namespace velmora {

std::vector<RowRange> split_rows(std::size_t rows, unsigned threads) {
    // Example: 200,000 rows on 8 threads gives 200000/65536 = 3 parts: [0,66666), [66666,133333)
    // and [133333,200000). Zero rows still give one empty range.
    const std::size_t parts =
        std::clamp<std::size_t>(rows / kMinRowsPerRange, 1, std::max(1u, threads));
    std::vector<RowRange> ranges;
    ranges.reserve(parts);
    for (std::size_t p = 0; p < parts; ++p)
        ranges.push_back({rows * p / parts, rows * (p + 1) / parts});
    return ranges;
}

void for_each_range(const std::vector<RowRange>& ranges,
                    const std::function<void(std::size_t part, RowRange range)>& work) {
    // Each slot is written only by its own part, so no lock is needed.
    std::vector<std::exception_ptr> failures(ranges.size());
    auto run = [&](std::size_t part) {
        try {
            work(part, ranges[part]);
        } catch (...) {
            failures[part] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    std::vector<std::size_t> on_this_thread;
    for (std::size_t part = 1; part < ranges.size(); ++part) {
        try {
            threads.emplace_back(run, part);
        } catch (const std::system_error&) {
            // A part whose thread cannot be started runs on the calling thread after range 0.
            on_this_thread.push_back(part);
        }
    }
    if (!ranges.empty()) run(0);
    for (const std::size_t part : on_this_thread)
        run(part);
    // Every thread is joined before any failure is rethrown, so no work outlives ranges or
    // failures.
    for (std::thread& thread : threads)
        thread.join();
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

} // namespace velmora
