#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "community/value.h"

namespace velmora {

// One immutable column of the community table, stored by type so that 85,000 tracts with their
// twin lists stay compact: numbers as doubles (NaN for missing), texts in one character buffer
// that holds each distinct text once, lists as offsets into a child column, and anything else as
// values.
class Column {
  public:
    enum class Type { Double, Int, Bool, Text, List, Values };

    struct IntData {
        std::vector<std::int64_t> values;
        std::vector<bool> valid;
    };
    struct BoolData {
        std::vector<std::int8_t> values; // 0, 1, or -1 for missing
    };
    // Texts repeat (state and county names, twin codes), so each distinct text is stored once
    // and every row refers to it.
    struct TextData {
        std::string chars;                     // the distinct texts one after another
        std::vector<std::uint32_t> offsets{0}; // distinct texts + 1 entries into chars
        std::vector<std::uint32_t> text_of_row;
        std::vector<bool> valid;
    };
    struct ListData {
        std::vector<std::uint32_t> offsets{0}; // size() + 1 entries into the child
        std::vector<bool> valid;
        std::shared_ptr<const Column> child;
    };

    explicit Column(std::vector<double> values) : data_(std::move(values)) {}
    explicit Column(IntData data) : data_(std::move(data)) {}
    explicit Column(BoolData data) : data_(std::move(data)) {}
    explicit Column(TextData data) : data_(std::move(data)) {}
    explicit Column(ListData data) : data_(std::move(data)) {}
    explicit Column(std::vector<Value> values) : data_(std::move(values)) {}

    Type type() const { return Type(data_.index()); }
    std::size_t size() const;

    // Missing value or missing number.
    bool is_null(std::size_t row) const;
    // The cell as a double: numbers keep their value, everything else is NaN.
    double number(std::size_t row) const;
    // The cell of a text column; empty for a missing text or another type.
    std::string_view text(std::size_t row) const;
    // The cell as a value, whatever the storage.
    Value cell(std::size_t row) const;
    // The text form of the cell (see to_text).
    std::string text_form(std::size_t row) const;

    const std::vector<double>* doubles() const { return std::get_if<std::vector<double>>(&data_); }
    const ListData* list_data() const { return std::get_if<ListData>(&data_); }
    const TextData* text_data() const { return std::get_if<TextData>(&data_); }

    // Bytes held by the column and its children.
    std::size_t memory_bytes() const;

  private:
    std::variant<std::vector<double>, IntData, BoolData, TextData, ListData, std::vector<Value>>
        data_;
};

using ColumnPtr = std::shared_ptr<const Column>;

// Offsets into a column's characters or list elements are 32-bit, so one column holds at most
// this many bytes of text or elements of lists; more is refused, never wrapped around.
inline constexpr std::size_t kMaxColumnOffset = UINT32_MAX;

// Thrown when a column would hold more than its offsets can address.
struct ColumnTooLarge : std::length_error {
    ColumnTooLarge()
        : std::length_error("a column holds more than 4 GiB of text or list elements") {}
};

// The offset after appending count more to a column that holds `offset` already; throws
// ColumnTooLarge beyond max_offset.
std::uint32_t next_offset(std::size_t offset, std::size_t count,
                          std::size_t max_offset = kMaxColumnOffset);

// Asks the kernel to back the whole 2 MiB extents of a large buffer that is about to be filled
// with huge pages: filling fresh memory otherwise takes one page fault per 4 KiB, which costs more
// than the filling. Only advice: nothing changes when the system does not follow it.
void prefer_huge_pages(const void* data, std::size_t bytes);

// Gives back what a vector holds beyond its size when that is much: shrinking copies the whole
// vector, which costs more than a little room left over.
template <class Vector> void shrink_slack(Vector& v) {
    if (v.capacity() - v.size() > v.size() / 8) v.shrink_to_fit();
}

// Texts stored once each in one character buffer, numbered in the order they were first added.
// An open-addressing index finds a text's number: a slot holds the text's hash in its upper half
// and its number + 1 in its lower half (0 for a free slot), so a probe reads characters only
// when the hashes agree.
class DistinctTexts {
  public:
    // At most max_chars characters in all (tests lower the limit); more throws ColumnTooLarge.
    explicit DistinctTexts(std::size_t max_chars = kMaxColumnOffset) : max_chars_(max_chars) {}

    // The number of the text equal to s, added when it is new.
    std::uint32_t number_of(std::string_view s);
    // The same for many texts, in order, into numbers[0..count). Faster over many texts: a
    // lookup waits on memory three times (its slot, its offsets, its characters), so the memory
    // of a group of lookups is fetched ahead of them.
    void numbers_of(const std::string_view* texts, std::size_t count, std::uint32_t* numbers);
    std::optional<std::uint32_t> find(std::string_view s) const;
    // Makes room for this many texts of this many characters in all, so that adding them
    // never rebuilds the index or moves what is stored.
    void reserve(std::size_t texts, std::size_t chars);
    std::string_view text(std::uint32_t number) const {
        return std::string_view(chars_).substr(offsets_[number],
                                               offsets_[number + 1] - offsets_[number]);
    }
    std::size_t size() const { return offsets_.size() - 1; }
    std::size_t characters() const { return chars_.size(); }

    // The characters, and the offsets of the texts into them (size() + 1 entries), taken out;
    // the set is left empty.
    std::pair<std::string, std::vector<std::uint32_t>> take();

  private:
    static std::uint64_t hash(std::string_view s);
    std::uint32_t number_of(std::string_view s, std::uint64_t hash);
    void grow();
    void rehash(std::size_t slot_count);

    std::string chars_;
    std::vector<std::uint32_t> offsets_{0};
    std::size_t max_chars_;
    std::vector<std::uint64_t> slots_;
};

// Appends texts into a text column, storing each distinct text once.
class TextColumnBuilder {
  public:
    // The column may hold at most max_chars characters (tests lower the limit).
    explicit TextColumnBuilder(std::size_t max_chars = kMaxColumnOffset);
    TextColumnBuilder(TextColumnBuilder&&) noexcept;
    TextColumnBuilder& operator=(TextColumnBuilder&&) noexcept;
    ~TextColumnBuilder();

    void reserve(std::size_t rows);
    void add(std::string_view s);
    void add_missing();
    // Appends count rows: texts[i] where present[i], else a missing text. Faster than one by one
    // (see DistinctTexts::numbers_of).
    void add_all(const std::string_view* texts, const bool* present, std::size_t count);
    ColumnPtr finish();

  private:
    struct State; // the texts so far and the index of the distinct ones
    std::unique_ptr<State> state_;
};

} // namespace velmora
