#include "community/column.h"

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
        return std::string_view(d->chars).substr(d->offsets[row],
                                                 d->offsets[row + 1] - d->offsets[row]);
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
                       return d.chars.capacity() + d.offsets.capacity() * sizeof(std::uint32_t) +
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

void TextColumnBuilder::reserve(std::size_t rows, std::size_t chars) {
    data_.offsets.reserve(rows + 1);
    data_.valid.reserve(rows);
    data_.chars.reserve(chars);
}

std::uint32_t next_offset(std::size_t offset, std::size_t count, std::size_t max_offset) {
    if (count > max_offset || offset > max_offset - count) throw ColumnTooLarge();
    return std::uint32_t(offset + count);
}

void TextColumnBuilder::add(std::string_view s) {
    const std::uint32_t end = next_offset(data_.chars.size(), s.size(), max_chars_);
    data_.chars.append(s);
    data_.offsets.push_back(end);
    data_.valid.push_back(true);
}

void TextColumnBuilder::add_missing() {
    data_.offsets.push_back(std::uint32_t(data_.chars.size()));
    data_.valid.push_back(false);
}

ColumnPtr TextColumnBuilder::finish() {
    data_.chars.shrink_to_fit();
    data_.offsets.shrink_to_fit();
    data_.valid.shrink_to_fit();
    return std::make_shared<const Column>(std::move(data_));
}

} // namespace velmora
