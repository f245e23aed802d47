/*
 * Maps tract codes to map positions and keeps the codes in order of first appearance. Codes are
 * spread over shards by hash, and each shard pairs a DistinctTexts, which numbers its codes, with
 * a vector of positions indexed by that number. order_ holds each code's (shard, number) place in
 * first-appearance order, so fips(i) and position(i) walk the codes the same way whatever the
 * shard count. of builds everything in two parallel passes, and set later adds or overwrites one
 * code using the same shard choice.
 */
#include "community/tract_positions.h"

#include <functional>
#include <limits>

#include "community/row_ranges.h"

namespace velmora {

namespace {

// Marks an entry that did not first name its code, so the final pass adds nothing to order_ for
// it.
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

} // namespace

std::size_t TractPositions::shard_of(std::string_view fips) const {
    // A default-built object has one shard, so the hash is skipped. shards_ is sized only when of
    // builds it, and set and find hash with that same count, so a code is always looked up in the
    // shard that holds it.
    if (shards_.size() == 1) return 0;
    // The top bits: DistinctTexts places a text in its index by the lower ones.
    return (std::hash<std::string_view>()(fips) >> 48) % shards_.size();
}

TractPositions TractPositions::of(const std::vector<std::string_view>& codes,
                                  const std::vector<LatLon>& positions, unsigned threads) {
    const std::vector<RowRange> ranges = split_rows(codes.size(), threads);
    TractPositions out;
    // One shard per row range, so the shard count follows the thread count.
    out.shards_.resize(ranges.size());
    const std::size_t shard_count = out.shards_.size();

    // Each range sorts its entries into the shards, in order.
    std::vector<std::vector<std::vector<std::uint32_t>>> entries(
        ranges.size(), std::vector<std::vector<std::uint32_t>>(shard_count));
    // Kept so the final pass can find the shard of each first-naming entry without hashing its
    // code again.
    std::vector<std::uint32_t> shard_of_entry(codes.size());
    for_each_range(ranges, [&](std::size_t part, RowRange range) {
        for (std::size_t i = range.begin; i < range.end; ++i) {
            const std::size_t shard = out.shard_of(codes[i]);
            shard_of_entry[i] = std::uint32_t(shard);
            entries[part][shard].push_back(std::uint32_t(i));
        }
    });

    // Each shard takes its entries in order: a new code is numbered, a repeated one moves. The
    // entry that first names a code records the code's number there.
    std::vector<std::uint32_t> first_named(codes.size(), kNone);
    // Each shard becomes its own one-element range, so for_each_range handles the shards in
    // parallel, each writing its own shard and first_named only at its own entries.
    std::vector<RowRange> shard_ranges;
    for (std::size_t s = 0; s < shard_count; ++s)
        shard_ranges.push_back({s, s + 1});
    for_each_range(shard_ranges, [&](std::size_t shard, RowRange) {
        Shard& own = out.shards_[shard];
        std::vector<std::uint32_t> mine;
        // Parts are joined in part order, so within a shard a later row follows an earlier one and
        // its position wins.
        for (const auto& part : entries)
            mine.insert(mine.end(), part[shard].begin(), part[shard].end());
        std::vector<std::string_view> texts;
        texts.reserve(mine.size());
        std::size_t chars = 0;
        for (const std::uint32_t i : mine) {
            texts.push_back(codes[i]);
            chars += codes[i].size();
        }
        own.codes.reserve(mine.size(), chars);
        own.positions.reserve(mine.size());
        std::vector<std::uint32_t> numbers(mine.size());
        own.codes.numbers_of(texts.data(), texts.size(), numbers.data());
        for (std::size_t k = 0; k < mine.size(); ++k) {
            // A number equal to the count so far means a new code, since numbers_of gives a fresh
            // code the next number. Example: codes A, B, A in one shard get numbers 0, 1, 0; the
            // third entry overwrites A's position, and first_named is set only at the first A.
            if (numbers[k] == own.positions.size()) {
                own.positions.push_back(positions[mine[k]]);
                first_named[mine[k]] = numbers[k];
            } else {
                own.positions[numbers[k]] = positions[mine[k]];
            }
        }
    });

    std::size_t distinct = 0;
    for (const Shard& shard : out.shards_)
        distinct += shard.positions.size();
    out.order_.reserve(distinct);
    // Scanning rows in order and keeping only first-naming entries lays order_ out by first
    // appearance across all shards, not shard by shard.
    for (std::size_t i = 0; i < codes.size(); ++i)
        if (first_named[i] != kNone) out.order_.emplace_back(shard_of_entry[i], first_named[i]);
    return out;
}

void TractPositions::set(std::string_view fips, LatLon position) {
    const std::size_t shard = shard_of(fips);
    Shard& own = shards_[shard];
    const std::uint32_t number = own.codes.number_of(fips);
    // As in of, a new code takes the next number and is appended to order_, so it comes last; a
    // known code keeps its place and only its position changes.
    if (number == own.positions.size()) {
        own.positions.push_back(position);
        order_.emplace_back(std::uint32_t(shard), number);
    } else {
        own.positions[number] = position;
    }
}

const LatLon* TractPositions::find(std::string_view fips) const {
    const Shard& own = shards_[shard_of(fips)];
    const std::optional<std::uint32_t> number = own.codes.find(fips);
    // The pointer points into the shard's vector, so a later set that appends a code can
    // reallocate that vector and leave the pointer dangling.
    return number ? &own.positions[*number] : nullptr;
}

std::string_view TractPositions::fips(std::size_t i) const {
    // i must be below size(), because order_ is indexed without a check.
    const auto [shard, number] = order_[i];
    return shards_[shard].codes.text(number);
}

LatLon TractPositions::position(std::size_t i) const {
    const auto [shard, number] = order_[i];
    return shards_[shard].positions[number];
}

} // namespace velmora
