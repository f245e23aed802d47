/*
 * Implements the typed column storage and the two helpers that build text columns. Each Column
 * accessor dispatches on the active variant alternative with std::visit or get_if, so it answers
 * for every storage kind, and list cells are assembled recursively from the child column.
 * DistinctTexts interns texts into one character buffer behind an open-addressing index that it
 * keeps at most half full. TextColumnBuilder feeds that set one row at a time or in batches, and
 * at finish it moves the buffer, the offsets and the per-row numbers into a TextData column.
 * next_offset guards offsets against the 32-bit limit, and prefer_huge_pages advises the kernel
 * about large fresh buffers.
 */
#include "community/column.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include <sys/mman.h>

namespace velmora {

namespace {

// Returned for numeric reads of cells that are absent or are not numbers; is_null detects it with
// std::isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Merges several lambdas into one visitor whose call operator overloads them all, so std::visit
// calls the lambda that matches the active alternative; the deduction guide on the next line lets
// the lambda types be inferred.
template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;

} // namespace

// Text and list columns count rows by their validity vectors, because list offsets hold one entry
// more than there are rows and text offsets hold one entry per distinct text.
std::size_t Column::size() const {
    return std::visit(Overloaded{
                          [](const std::vector<double>& v) { return v.size(); },
                          [](const IntData& d) { return d.values.size(); },
                          [](const BoolData& d) { return d.values.size(); },
                          [](const TextData& d) { return d.valid.size(); },
                          [](const ListData& d) { return d.valid.size(); },
                          [](const std::vector<Value>& v) { return v.size(); },
                      },
                      data_);
}

// Each storage marks absence in its own way: NaN for doubles, a cleared validity bit for integers,
// texts and lists, -1 for booleans, and the value's own test for value columns. row must be below
// size(), and nothing checks bounds.
bool Column::is_null(std::size_t row) const {
    return std::visit(Overloaded{
                          [&](const std::vector<double>& v) { return std::isnan(v[row]); },
                          [&](const IntData& d) { return !d.valid[row]; },
                          [&](const BoolData& d) { return d.values[row] < 0; },
                          [&](const TextData& d) { return !d.valid[row]; },
                          [&](const ListData& d) { return !d.valid[row]; },
                          [&](const std::vector<Value>& v) { return v[row].is_null_like(); },
                      },
                      data_);
}

// Only double, integer and value storage can yield numbers; booleans, texts and lists fall through
// to NaN, as do missing integers and non-number values.
double Column::number(std::size_t row) const {
    if (auto* v = std::get_if<std::vector<double>>(&data_)) return (*v)[row];
    if (auto* d = std::get_if<IntData>(&data_))
        return d->valid[row] ? double(d->values[row]) : kNaN;
    if (auto* v = std::get_if<std::vector<Value>>(&data_)) {
        const Value& cell = (*v)[row];
        return cell.is_number() ? cell.as_number() : kNaN;
    }
    return kNaN;
}

// A missing row still has text_of_row 0, but the validity check returns an empty view before that
// number is used. The view points into chars, so it stays valid only as long as the column does.
std::string_view Column::text(std::size_t row) const {
    if (auto* d = std::get_if<TextData>(&data_)) {
        if (!d->valid[row]) return {};
        // The row's distinct-text number t indexes offsets, whose entries t and t + 1 bracket its
        // characters; for example, offsets {0, 5, 8} make text 1 the characters 5 to 7.
        const std::uint32_t t = d->text_of_row[row];
        return std::string_view(d->chars).substr(d->offsets[t], d->offsets[t + 1] - d->offsets[t]);
    }
    return {};
}

Value Column::cell(std::size_t row) const {
    return std::visit(
        Overloaded{
            [&](const std::vector<double>& v) { return Value::number(v[row]); },
            [&](const IntData& d) {
                return d.valid[row] ? Value::integer(d.values[row]) : Value::missing();
            },
            [&](const BoolData& d) {
                return d.values[row] < 0 ? Value::missing() : Value::boolean(d.values[row] == 1);
            },
            [&](const TextData& d) {
                // Value::text receives an owned copy of the characters, not a view into this
                // column's buffer.
                return d.valid[row] ? Value::text(std::string(text(row))) : Value::missing();
            },
            [&](const ListData& d) {
                // A list cell copies its elements out of the child column, rows offsets[row] up to
                // offsets[row + 1], and calls cell recursively so that nested lists become nested
                // values.
                if (!d.valid[row]) return Value::missing();
                std::vector<Value> items;
                items.reserve(d.offsets[row + 1] - d.offsets[row]);
                for (auto i = d.offsets[row]; i < d.offsets[row + 1]; ++i)
                    items.push_back(d.child->cell(i));
                return Value::list(std::move(items));
            },
            [&](const std::vector<Value>& v) { return v[row]; },
        },
        data_);
}

std::string Column::text_form(std::size_t row) const {
    // Text columns skip building a Value and copy the characters directly; other types go through
    // cell and to_text.
    if (type() == Type::Text) return std::string(text(row));
    return to_text(cell(row));
}

std::size_t Column::memory_bytes() const {
    // std::vector<bool> packs bits, so its capacity in bits divided by 8 approximates its bytes.
    auto bits = [](const std::vector<bool>& v) { return v.capacity() / 8; };
    return sizeof(Column) +
           std::visit(
               Overloaded{
                   [](const std::vector<double>& v) { return v.capacity() * sizeof(double); },
                   [&](const IntData& d) {
                       return d.values.capacity() * sizeof(std::int64_t) + bits(d.valid);
                   },
                   [](const BoolData& d) { return d.values.capacity(); },
                   [&](const TextData& d) {
                       return d.chars.capacity() +
                              (d.offsets.capacity() + d.text_of_row.capacity()) *
                                  sizeof(std::uint32_t) +
                              bits(d.valid);
                   },
                   [&](const ListData& d) {
                       // A list adds its child column's bytes, so the total covers nested columns
                       // recursively; a null child adds nothing.
                       return d.offsets.capacity() * sizeof(std::uint32_t) + bits(d.valid) +
                              (d.child ? d.child->memory_bytes() : 0);
                   },
                   [](const std::vector<Value>& v) {
                       // Values of such columns are mostly small; count their inline size.
                       return v.capacity() * sizeof(Value);
                   },
               },
               data_);
}

void prefer_huge_pages(const void* data, std::size_t bytes) {
    // Rounds the buffer's start up and its end down to 2 MiB boundaries so that only whole extents
    // are advised; for example, a 5 MiB buffer at 1 MiB covers 2 MiB to 6 MiB. A buffer with no
    // whole extent is left alone, and the result of madvise is ignored.
    constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHugePage - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

std::uint32_t next_offset(std::size_t offset, std::size_t count, std::size_t max_offset) {
    // Tests offset > max_offset - count rather than offset + count > max_offset so that the sum
    // cannot overflow; the first test keeps the subtraction from going below zero. With max_offset
    // 10, offset 8 and count 3 throw, while offset 7 and count 3 return 10.
    if (count > max_offset || offset > max_offset - count) throw ColumnTooLarge();
    return std::uint32_t(offset + count);
}

std::uint64_t DistinctTexts::hash(std::string_view s) {
    // Keeps 32 bits of the library hash so that it fits the upper half of a slot; the index masks
    // its low bits to pick a start slot.
    return std::uint32_t(std::hash<std::string_view>()(s) >> 16);
}

std::uint32_t DistinctTexts::number_of(std::string_view s) {
    return number_of(s, hash(s));
}

void DistinctTexts::numbers_of(const std::string_view* texts, std::size_t count,
                               std::uint32_t* numbers) {
    constexpr std::size_t kGroup = 16;
    std::uint64_t hashes[kGroup];
    for (std::size_t start = 0; start < count; start += kGroup) {
        const std::size_t n = std::min(kGroup, count - start);
        // An empty table has no slots to prefetch, so the prefetch passes are skipped while mask
        // is 0, and the first number_of call creates the table.
        const std::size_t mask = slots_.empty() ? 0 : slots_.size() - 1;
        for (std::size_t i = 0; i < n; ++i) {
            hashes[i] = hash(texts[start + i]);
            // The first pass computes every hash in the group and prefetches its start slot, so
            // the later passes read slots and offsets that are likely already cached. Prefetches
            // are only hints, so a start slot that is not the final match does no harm.
            if (mask) __builtin_prefetch(&slots_[hashes[i] & mask]);
        }
        // The text each lookup is likely to meet first: its offsets, then its characters.
        std::uint32_t candidates[kGroup];
        for (std::size_t i = 0; i < n && mask; ++i) {
            const std::uint64_t slot = slots_[hashes[i] & mask];
            candidates[i] = std::uint32_t(slot);
            // candidates holds number + 1 from the start slot, or 0 for a free slot; only the
            // first slot of each probe is prefetched.
            if (candidates[i] != 0) __builtin_prefetch(&offsets_[candidates[i] - 1]);
        }
        for (std::size_t i = 0; i < n && mask; ++i)
            if (candidates[i] != 0) __builtin_prefetch(chars_.data() + offsets_[candidates[i] - 1]);
        // The real lookups run last; they may still grow the table or add texts, and they do not
        // rely on what the earlier passes read.
        for (std::size_t i = 0; i < n; ++i)
            numbers[start + i] = number_of(texts[start + i], hashes[i]);
    }
}

std::uint32_t DistinctTexts::number_of(std::string_view s, std::uint64_t h) {
    // Grows before probing, even when s turns out to be present, so that the table stays at most
    // half full and every probe reaches a free slot; with 64 slots and 32 texts, 33 * 2 > 64
    // triggers growth.
    if ((size() + 1) * 2 > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    // Linear probing that starts from the hash's low bits and wraps with the mask, which works
    // because slot counts are powers of two.
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
        const std::uint64_t slot = slots_[i];
        if (slot == 0) {
            // next_offset throws ColumnTooLarge before anything is appended, so a refused text
            // leaves the set unchanged.
            const std::uint32_t end = next_offset(chars_.size(), s.size(), max_chars_);
            chars_.append(s);
            offsets_.push_back(end);
            // After the push the new number is size() - 1, so the slot stores it plus one, which
            // keeps 0 for free slots.
            slots_[i] = (h << 32) | size();
            return std::uint32_t(size() - 1);
        }
        const auto number = std::uint32_t(slot) - 1;
        // Comparing the stored hash first avoids reading the characters of texts that merely share
        // a probe chain.
        if ((slot >> 32) == h && text(number) == s) return number;
    }
}

// Uses the same probe as number_of but only reads: a free slot ends the search, and an empty table
// finds nothing.
std::optional<std::uint32_t> DistinctTexts::find(std::string_view s) const {
    if (slots_.empty()) return std::nullopt;
    const std::uint64_t h = hash(s);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
        const std::uint64_t slot = slots_[i];
        if (slot == 0) return std::nullopt;
        const auto number = std::uint32_t(slot) - 1;
        if ((slot >> 32) == h && text(number) == s) return number;
    }
}

void DistinctTexts::reserve(std::size_t texts, std::size_t chars) {
    offsets_.reserve(texts + 1);
    chars_.reserve(std::min(chars, max_chars_));
    // Picks the smallest power of two, at least 64, that keeps texts + 1 entries at most half
    // full; 100 texts need 202 slots and get 256. The table is rebuilt only when that count
    // exceeds the current one.
    std::size_t slots = 64;
    while (slots < (texts + 1) * 2)
        slots *= 2;
    if (slots > slots_.size()) rehash(slots);
}

void DistinctTexts::grow() {
    // Doubles the slot count, starting from 64, so that counts stay powers of two and masking
    // works.
    rehash(std::max<std::size_t>(64, slots_.size() * 2));
}

void DistinctTexts::rehash(std::size_t slot_count) {
    // The new table is allocated in old and then swapped into slots_, after which old holds the
    // previous slots to reinsert.
    std::vector<std::uint64_t> old;
    old.reserve(slot_count);
    prefer_huge_pages(old.data(), old.capacity() * sizeof(std::uint64_t));
    old.resize(slot_count, 0);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const std::uint64_t slot : old) {
        if (slot == 0) continue;
        // Reinsertion uses the hash stored in each slot, so no text is read again; numbers stay
        // the same and only positions change.
        std::size_t i = (slot >> 32) & mask;
        while (slots_[i] != 0)
            i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

std::pair<std::string, std::vector<std::uint32_t>> DistinctTexts::take() {
    std::pair<std::string, std::vector<std::uint32_t>> out(std::move(chars_), std::move(offsets_));
    *this = DistinctTexts(max_chars_);
    return out;
}

// The distinct texts so far and, per row, the number of its text.
struct TextColumnBuilder::State {
    explicit State(std::size_t max_chars) : texts(max_chars) {}

    DistinctTexts texts;
    // One distinct-text number per row, 0 for missing rows; valid tells those apart from rows
    // whose text really is number 0.
    std::vector<std::uint32_t> text_of_row;
    std::vector<bool> valid;
};

TextColumnBuilder::TextColumnBuilder(std::size_t max_chars)
    : state_(std::make_unique<State>(max_chars)) {}
TextColumnBuilder::TextColumnBuilder(TextColumnBuilder&&) noexcept = default;
TextColumnBuilder& TextColumnBuilder::operator=(TextColumnBuilder&&) noexcept = default;
TextColumnBuilder::~TextColumnBuilder() = default;

void TextColumnBuilder::reserve(std::size_t rows) {
    std::vector<std::uint32_t>& text_of_row = state_->text_of_row;
    text_of_row.reserve(rows);
    prefer_huge_pages(text_of_row.data(), text_of_row.capacity() * sizeof(std::uint32_t));
    state_->valid.reserve(rows);
}

void TextColumnBuilder::add(std::string_view s) {
    state_->text_of_row.push_back(state_->texts.number_of(s));
    state_->valid.push_back(true);
}

void TextColumnBuilder::add_all(const std::string_view* texts, const bool* present,
                                std::size_t count) {
    // Only present texts go to numbers_of, so its numbers line up with given, and next walks them
    // back into row order.
    std::vector<std::string_view> given;
    given.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        if (present[i]) given.push_back(texts[i]);
    std::vector<std::uint32_t> numbers(given.size());
    state_->texts.numbers_of(given.data(), given.size(), numbers.data());
    std::size_t next = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Missing rows get number 0, as in add_missing.
        state_->text_of_row.push_back(present[i] ? numbers[next++] : 0);
        state_->valid.push_back(present[i]);
    }
}

void TextColumnBuilder::add_missing() {
    state_->text_of_row.push_back(0);
    state_->valid.push_back(false);
}

ColumnPtr TextColumnBuilder::finish() {
    State& state = *state_;
    Column::TextData data;
    if (state.texts.size() == 0) state.texts.number_of(""); // missing rows refer to text 0
    std::tie(data.chars, data.offsets) = state.texts.take();
    data.text_of_row = std::move(state.text_of_row);
    data.valid = std::move(state.valid);
    // The moved-from vectors are cleared so that the builder is left with empty state rather than
    // unspecified contents.
    state.text_of_row.clear();
    state.valid.clear();
    // The characters always shrink to fit, while the vectors shrink only when their slack exceeds
    // an eighth of their size.
    data.chars.shrink_to_fit();
    shrink_slack(data.offsets);
    shrink_slack(data.text_of_row);
    shrink_slack(data.valid);
    return std::make_shared<const Column>(std::move(data));
}

} // namespace velmora
