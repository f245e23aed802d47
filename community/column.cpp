#include "community/column.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;

} // namespace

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

std::string_view Column::text(std::size_t row) const {
    if (auto* d = std::get_if<TextData>(&data_)) {
        if (!d->valid[row]) return {};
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
                return d.valid[row] ? Value::text(std::string(text(row))) : Value::missing();
            },
            [&](const ListData& d) {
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
    if (type() == Type::Text) return std::string(text(row));
    return to_text(cell(row));
}

std::size_t Column::memory_bytes() const {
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

std::uint32_t next_offset(std::size_t offset, std::size_t count, std::size_t max_offset) {
    if (count > max_offset || offset > max_offset - count) throw ColumnTooLarge();
    return std::uint32_t(offset + count);
}

// The texts so far, with an open-addressing index of the distinct ones. A slot holds a text's
// hash in its upper half and its number + 1 in its lower half (0 for a free slot), so a probe
// reads the characters only when the hashes agree.
struct TextColumnBuilder::State {
    explicit State(std::size_t max) : max_chars(max) {}

    std::string_view text(std::uint32_t i) const {
        return std::string_view(data.chars)
            .substr(data.offsets[i], data.offsets[i + 1] - data.offsets[i]);
    }

    static std::uint32_t hash(std::string_view s) {
        return std::uint32_t(std::hash<std::string_view>()(s) >> 16);
    }

    // The number of the distinct text equal to s, added when it is new.
    std::uint32_t number_of(std::string_view s) {
        if ((distinct + 1) * 2 > slots.size()) grow();
        const std::uint64_t h = hash(s);
        const std::size_t mask = slots.size() - 1;
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            const std::uint64_t slot = slots[i];
            if (slot == 0) {
                const std::uint32_t end = next_offset(data.chars.size(), s.size(), max_chars);
                data.chars.append(s);
                data.offsets.push_back(end);
                slots[i] = (h << 32) | ++distinct;
                return std::uint32_t(distinct - 1);
            }
            const auto number = std::uint32_t(slot) - 1;
            if ((slot >> 32) == h && text(number) == s) return number;
        }
    }

    void grow() {
        std::vector<std::uint64_t> old(std::max<std::size_t>(64, slots.size() * 2), 0);
        old.swap(slots);
        const std::size_t mask = slots.size() - 1;
        for (const std::uint64_t slot : old) {
            if (slot == 0) continue;
            std::size_t i = (slot >> 32) & mask;
            while (slots[i] != 0)
                i = (i + 1) & mask;
            slots[i] = slot;
        }
    }

    Column::TextData data;
    std::size_t max_chars;
    std::vector<std::uint64_t> slots;
    std::uint64_t distinct = 0;
};

TextColumnBuilder::TextColumnBuilder(std::size_t max_chars)
    : state_(std::make_unique<State>(max_chars)) {}
TextColumnBuilder::TextColumnBuilder(TextColumnBuilder&&) noexcept = default;
TextColumnBuilder& TextColumnBuilder::operator=(TextColumnBuilder&&) noexcept = default;
TextColumnBuilder::~TextColumnBuilder() = default;

void TextColumnBuilder::reserve(std::size_t rows, std::size_t chars) {
    state_->data.text_of_row.reserve(rows);
    state_->data.valid.reserve(rows);
    state_->data.chars.reserve(chars);
}

void TextColumnBuilder::add(std::string_view s) {
    state_->data.text_of_row.push_back(state_->number_of(s));
    state_->data.valid.push_back(true);
}

void TextColumnBuilder::add_missing() {
    state_->data.text_of_row.push_back(0);
    state_->data.valid.push_back(false);
}

ColumnPtr TextColumnBuilder::finish() {
    Column::TextData data = std::move(state_->data);
    state_ = std::make_unique<State>(state_->max_chars);
    if (data.offsets.size() == 1) data.offsets.push_back(0); // missing rows refer to text 0
    data.chars.shrink_to_fit();
    data.offsets.shrink_to_fit();
    data.text_of_row.shrink_to_fit();
    data.valid.shrink_to_fit();
    return std::make_shared<const Column>(std::move(data));
}

} // namespace velmora
