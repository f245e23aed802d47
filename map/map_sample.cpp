#include "map/map_sample.h"

#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <string_view>

#include "community/reference_tables.h"
#include "map/cell_texts.h"

namespace velmora {

namespace {

constexpr std::string_view kPuertoRico = "Puerto Rico";

// The positions (0..n-1) of the table's rows whose cell of `column` passes the test, in order.
// A text column keeps each distinct text once, so the test runs once per distinct text (a state
// for tens of thousands of rows); for other columns it runs on each cell's text form.
template <class Test>
std::vector<std::uint32_t> positions_whose_text(const CommunityTable& table, const Column* column,
                                                Test test) {
    std::vector<std::uint32_t> positions;
    positions.reserve(table.row_count());
    if (const Column::TextData* texts = column->text_data()) {
        std::vector<bool> passes(texts->offsets.size() - 1);
        for (std::size_t t = 0; t < passes.size(); ++t)
            passes[t] =
                test(std::string_view(texts->chars)
                         .substr(texts->offsets[t], texts->offsets[t + 1] - texts->offsets[t]));
        const bool missing_passes = test(std::string_view());
        for (std::size_t i = 0; i < table.row_count(); ++i) {
            const std::uint32_t row = table.storage_row(i);
            if (texts->valid[row] ? passes[texts->text_of_row[row]] : missing_passes)
                positions.push_back(std::uint32_t(i));
        }
        return positions;
    }
    CellTexts cells(column);
    for (std::size_t i = 0; i < table.row_count(); ++i)
        if (test(cells(table.storage_row(i)))) positions.push_back(std::uint32_t(i));
    return positions;
}

// A uniform whole number in [0, range), without the bias of a plain modulo: draws below
// 2^64 mod range are rejected so that every residue has the same number of draws behind it.
std::uint64_t uniform_below(std::mt19937_64& generator, std::uint64_t range) {
    const std::uint64_t rejected_below = (0 - range) % range;
    for (;;) {
        const std::uint64_t draw = generator();
        if (draw >= rejected_below) return draw % range;
    }
}

// Marks the first occurrence of each key. An open-addressing table of indices into `keys`: a
// map draws some 40,000 rows, and this runs on every render.
std::vector<bool> first_occurrences(const std::vector<std::string_view>& keys) {
    constexpr std::uint32_t kEmpty = UINT32_MAX;
    std::size_t capacity = 16;
    while (capacity < keys.size() * 2)
        capacity *= 2;
    std::vector<std::uint32_t> slots(capacity, kEmpty);
    std::vector<bool> first(keys.size());
    const std::hash<std::string_view> hash;
    for (std::uint32_t i = 0; i < keys.size(); ++i) {
        std::size_t slot = hash(keys[i]) & (capacity - 1);
        while (slots[slot] != kEmpty && keys[slots[slot]] != keys[i])
            slot = (slot + 1) & (capacity - 1);
        if (slots[slot] == kEmpty) slots[slot] = i, first[i] = true;
    }
    return first;
}

// Drops every row whose tract code occurred in an earlier row; the first stays. Without a code
// column, a row repeated by position is dropped.
void drop_repeated_tracts(const CommunityTable& table, std::vector<std::uint32_t>& positions) {
    const Column* fips = table.column("TRACTFIPS");
    std::vector<std::string> owned; // text forms of a column that is not a text column
    std::vector<std::string_view> keys;
    keys.reserve(positions.size());
    if (fips && fips->type() == Column::Type::Text) {
        // Views into the column's own storage.
        for (std::uint32_t p : positions)
            keys.push_back(fips->text(table.storage_row(p)));
    } else {
        owned.reserve(positions.size());
        for (std::uint32_t p : positions)
            owned.push_back(fips ? fips->text_form(table.storage_row(p)) : std::to_string(p));
        keys.assign(owned.begin(), owned.end());
    }
    const std::vector<bool> first = first_occurrences(keys);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < positions.size(); ++i)
        if (first[i]) positions[kept++] = positions[i];
    positions.resize(kept);
}

} // namespace

std::vector<std::uint32_t> sample_positions(std::size_t n, std::size_t count, std::uint64_t seed) {
    std::vector<std::uint32_t> pool(n);
    std::iota(pool.begin(), pool.end(), 0u);
    if (count >= n) return pool;
    // The first `count` steps of a Fisher-Yates shuffle choose the positions; they are then
    // listed in table order.
    std::mt19937_64 generator(seed);
    for (std::size_t i = 0; i < count; ++i)
        std::swap(pool[i], pool[i + uniform_below(generator, n - i)]);
    std::vector<bool> chosen(n);
    for (std::size_t i = 0; i < count; ++i)
        chosen[pool[i]] = true;
    pool.clear();
    for (std::size_t p = 0; p < n; ++p)
        if (chosen[p]) pool.push_back(std::uint32_t(p));
    return pool;
}

CommunityTable keep_allowed_states(const CommunityTable& table) {
    const Column* state_column = table.column("STATE");
    if (!state_column) return table;
    const std::vector<std::uint32_t> kept =
        positions_whose_text(table, state_column, is_allowed_app_state);
    if (kept.size() == table.row_count()) return table;
    return table.select_rows(kept);
}

std::vector<std::uint32_t> rows_to_draw(const CommunityTable& map_table, std::size_t limit) {
    std::vector<std::uint32_t> rows =
        sample_positions(map_table.row_count(), limit, kMapSampleSeed);
    const Column* state_column = map_table.column("STATE");
    if (!state_column) return rows;
    // Puerto Rico is small: a sample could leave it nearly empty, so all of its tracts are drawn.
    const std::vector<std::uint32_t> puerto_rico = positions_whose_text(
        map_table, state_column, [](std::string_view state) { return state == kPuertoRico; });
    if (puerto_rico.empty()) return rows;
    rows.insert(rows.end(), puerto_rico.begin(), puerto_rico.end());
    drop_repeated_tracts(map_table, rows);
    return rows;
}

} // namespace velmora
