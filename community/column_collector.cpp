/*
 * Turns DuckDB result vectors into Column storage, with one collector per column and child
 * collectors mirroring list, map and struct types. reserve sizes the buffers up front, append is
 * called for each slice of a chunk, and finish moves the accumulated buffers into an immutable
 * column. Lists keep offsets into their child collector's rows; maps use the same layout with a
 * key child and a value child; structs keep one child per field, aligned row for row. Structs,
 * maps and unsigned integers beyond the int64 range end up as columns of Values built from their
 * children's cells.
 */
#include "community/column_collector.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "community/duckdb_types.h"
#include "community/text.h"

namespace velmora {

namespace {

// Stored for missing floats and doubles so that Column::is_null sees them as NaN.
constexpr double kMissingNumber = std::numeric_limits<double>::quiet_NaN();

bool is_valid(const uint64_t* validity, idx_t r) {
    // A null validity mask means every row is valid; otherwise row r is bit r % 64 of word r / 64,
    // so row 70 is bit 6 of word 1.
    return !validity || ((validity[r / 64] >> (r % 64)) & 1);
}

// DuckDB keeps texts of up to 12 bytes inside the value and longer ones behind a pointer.
std::string_view string_at(const duckdb_string_t& s) {
    // Texts longer than 12 bytes are read through the pointer; the view does not own the bytes, so
    // it lasts only as long as the vector.
    const std::uint32_t length = s.value.inlined.length;
    return {length <= 12 ? s.value.inlined.inlined : s.value.pointer.ptr, length};
}

} // namespace

// Child collectors are built at once from the logical type, so the collector tree matches the type
// tree: one child for a list, one per field for a struct with the field's name kept as a text
// Value, and a key child then a value child for a map. Other types get no children and count as
// leaves.
ColumnCollector::ColumnCollector(duckdb_logical_type type) : type_(duckdb_get_type_id(type)) {
    if (type_ == DUCKDB_TYPE_LIST) {
        const LogicalType child(duckdb_list_type_child_type(type));
        children_.push_back(std::make_unique<ColumnCollector>(child.get()));
    } else if (type_ == DUCKDB_TYPE_STRUCT) {
        for (idx_t f = 0; f < duckdb_struct_type_child_count(type); ++f) {
            const LogicalType field(duckdb_struct_type_child_type(type, f));
            children_.push_back(std::make_unique<ColumnCollector>(field.get()));
            field_names_.push_back(Value::text(struct_field_name(type, f)));
        }
    } else if (type_ == DUCKDB_TYPE_MAP) {
        const LogicalType key(duckdb_map_type_key_type(type));
        const LogicalType value(duckdb_map_type_value_type(type));
        children_.push_back(std::make_unique<ColumnCollector>(key.get()));
        children_.push_back(std::make_unique<ColumnCollector>(value.get()));
    }
}

std::size_t ColumnCollector::leaf_count() const {
    // A collector without children counts as one leaf and composite ones sum their children, so a
    // struct holding a list of doubles and an integer has two leaves.
    if (children_.empty()) return 1;
    std::size_t count = 0;
    for (const auto& child : children_)
        count += child->leaf_count();
    return count;
}

void ColumnCollector::reserve(std::size_t rows, const std::vector<std::size_t>& leaf_values,
                              std::size_t& leaf) {
    // Capping the reservation keeps an overstated count from allocating without bound; past the
    // cap, vectors grow as they fill.
    rows = std::min(rows, kMaxReserved);
    switch (type_) {
    case DUCKDB_TYPE_BOOLEAN:
        bools_.values.reserve(rows);
        break;
    case DUCKDB_TYPE_FLOAT:
    case DUCKDB_TYPE_DOUBLE:
        doubles_.reserve(rows);
        prefer_huge_pages(doubles_.data(), doubles_.capacity() * sizeof(double));
        break;
    case DUCKDB_TYPE_VARCHAR:
    case DUCKDB_TYPE_BLOB:
        texts_.reserve(rows);
        break;
    case DUCKDB_TYPE_LIST:
    case DUCKDB_TYPE_MAP:
        lists_.offsets.reserve(rows + 1);
        prefer_huge_pages(lists_.offsets.data(), lists_.offsets.capacity() * sizeof(std::uint32_t));
        lists_.valid.reserve(rows);
        // A leaf holds one value per element, and one for each missing or empty list.
        for (auto& child : children_)
            child->reserve(leaf_values[leaf], leaf_values, leaf);
        // Lists return without advancing leaf themselves: each child consumes its own leaves, and
        // the count at the current leaf position sizes that child's elements. For a map, the key
        // child takes one leaf and the value child reads the next.
        return;
    case DUCKDB_TYPE_STRUCT:
        valid_.reserve(rows);
        for (auto& child : children_)
            child->reserve(rows, leaf_values, leaf);
        // Struct fields hold one value per struct row, so each field gets rows and consumes its
        // leaves in field order.
        return;
    default:
        ints_.values.reserve(rows);
        prefer_huge_pages(ints_.values.data(), ints_.values.capacity() * sizeof(std::int64_t));
        ints_.valid.reserve(rows);
    }
    // Only leaves reach this point, which moves on to the next leaf's count in file order.
    ++leaf;
}

void ColumnCollector::append(duckdb_vector vector, idx_t offset, idx_t count) {
    const uint64_t* validity = duckdb_vector_get_validity(vector);
    void* data = duckdb_vector_get_data(vector);
    switch (type_) {
    case DUCKDB_TYPE_BOOLEAN:
        // Booleans become 0 or 1, and missing ones -1.
        for (idx_t r = offset; r < offset + count; ++r)
            bools_.values.push_back(is_valid(validity, r) ? std::int8_t(static_cast<bool*>(data)[r])
                                                          : -1);
        break;
    case DUCKDB_TYPE_FLOAT:
        for (idx_t r = offset; r < offset + count; ++r)
            doubles_.push_back(is_valid(validity, r) ? double(static_cast<float*>(data)[r])
                                                     : kMissingNumber);
        break;
    case DUCKDB_TYPE_DOUBLE:
        append_doubles(static_cast<const double*>(data), validity, offset, count);
        break;
    case DUCKDB_TYPE_VARCHAR:
    case DUCKDB_TYPE_BLOB:
        append_texts(static_cast<const duckdb_string_t*>(data), validity, offset, count);
        break;
    case DUCKDB_TYPE_LIST:
    case DUCKDB_TYPE_MAP:
        append_lists(vector, static_cast<duckdb_list_entry*>(data), validity, offset, count);
        break;
    case DUCKDB_TYPE_STRUCT:
        // A struct's fields share its row positions, so each child vector is appended over the
        // same range before the struct's own validity is recorded.
        for (std::size_t f = 0; f < children_.size(); ++f)
            children_[f]->append(duckdb_struct_vector_get_child(vector, f), offset, count);
        for (idx_t r = offset; r < offset + count; ++r)
            valid_.push_back(is_valid(validity, r));
        break;
    default:
        for (idx_t r = offset; r < offset + count; ++r)
            append_integer(data, r, is_valid(validity, r));
    }
}

// Each case moves its buffers out into the new column.
ColumnPtr ColumnCollector::finish() {
    switch (type_) {
    case DUCKDB_TYPE_BOOLEAN:
        shrink_slack(bools_.values);
        return std::make_shared<const Column>(std::move(bools_));
    case DUCKDB_TYPE_FLOAT:
    case DUCKDB_TYPE_DOUBLE:
        shrink_slack(doubles_);
        return std::make_shared<const Column>(std::move(doubles_));
    case DUCKDB_TYPE_VARCHAR:
    case DUCKDB_TYPE_BLOB:
        return texts_.finish();
    case DUCKDB_TYPE_LIST:
        shrink_slack(lists_.offsets);
        shrink_slack(lists_.valid);
        // The child collector is finished after the list's offsets are trimmed and becomes the
        // list column's child.
        lists_.child = children_[0]->finish();
        return std::make_shared<const Column>(std::move(lists_));
    case DUCKDB_TYPE_MAP:
        return finish_maps();
    case DUCKDB_TYPE_STRUCT:
        return finish_structs();
    default:
        return finish_integers();
    }
}

std::size_t ColumnCollector::replaced_sequences() const {
    // Sums recursively, so replacements in texts nested inside lists, maps or structs are counted
    // too.
    std::size_t count = replaced_;
    for (const auto& child : children_)
        count += child->replaced_sequences();
    return count;
}

void ColumnCollector::append_texts(const duckdb_string_t* strings, const uint64_t* validity,
                                   idx_t offset, idx_t count) {
    // present holds one flag per row; absent rows keep an empty view that add_all skips.
    std::vector<std::string_view> texts(count);
    std::unique_ptr<bool[]> present(new bool[count]);
    std::vector<std::string> replaced; // texts that differ from their bytes, never moved
    // Reserving for every row means emplace_back never reallocates; a reallocation would move the
    // strings and invalidate views into short strings stored inline.
    if (type_ == DUCKDB_TYPE_BLOB) replaced.reserve(count);
    for (idx_t i = 0; i < count; ++i) {
        present[i] = is_valid(validity, offset + i);
        if (!present[i]) continue;
        texts[i] = string_at(strings[offset + i]);
        if (type_ == DUCKDB_TYPE_BLOB && !is_valid_utf8(texts[i])) {
            replaced.emplace_back();
            // The repaired copy is written into the new string, the number of replaced sequences
            // is added to replaced_, and the view is pointed at the copy.
            replaced_ += append_valid_utf8(replaced.back(), texts[i]);
            texts[i] = replaced.back();
        }
    }
    // The views must outlive this call; add_all copies their characters into the distinct set
    // before replaced is destroyed.
    texts_.add_all(texts.data(), present.get(), count);
}

void ColumnCollector::append_doubles(const double* values, const uint64_t* validity, idx_t offset,
                                     idx_t count) {
    const std::size_t start = doubles_.size();
    // Copies the slice in one block, then overwrites only the missing rows with NaN; without a
    // mask no row is missing.
    doubles_.insert(doubles_.end(), values + offset, values + offset + count);
    if (!validity) return;
    for (idx_t r = offset; r < offset + count; ++r)
        if (!is_valid(validity, r)) doubles_[start + (r - offset)] = kMissingNumber;
}

void ColumnCollector::append_lists(duckdb_vector vector, const duckdb_list_entry* entries,
                                   const uint64_t* validity, idx_t offset, idx_t count) {
    duckdb_vector child = duckdb_list_vector_get_child(vector);
    // [run_begin, run_end) is the range of child rows gathered so far; it starts empty at 0.
    idx_t run_begin = 0, run_end = 0;
    for (idx_t r = offset; r < offset + count; ++r) {
        const bool valid = is_valid(validity, r);
        // Missing lists count as empty, so they add no elements and their end offset equals the
        // previous one.
        const idx_t length = valid ? entries[r].length : 0;
        if (length > 0) {
            // A list whose elements do not continue the current run flushes that run and starts a
            // new one; for example, entries (0, 2), (2, 3), (7, 1) append child rows 0 to 4 and
            // then row 7.
            if (entries[r].offset != run_end) {
                append_elements(child, run_begin, run_end - run_begin);
                run_begin = run_end = entries[r].offset;
            }
            run_end += length;
        }
        // next_offset throws ColumnTooLarge once the total element count passes the 32-bit offset
        // range.
        lists_.offsets.push_back(next_offset(lists_.offsets.back(), length));
        lists_.valid.push_back(valid);
    }
    // Flushes the last run after the loop; an empty run appends nothing.
    append_elements(child, run_begin, run_end - run_begin);
}

void ColumnCollector::append_elements(duckdb_vector child, idx_t offset, idx_t count) {
    if (count == 0) return;
    if (type_ == DUCKDB_TYPE_MAP) {
        // A map's child vector is a struct whose first child holds the keys and whose second holds
        // the values; both are appended over the same rows so that keys and values stay paired.
        for (std::size_t part = 0; part < 2; ++part)
            children_[part]->append(duckdb_struct_vector_get_child(child, part), offset, count);
    } else {
        children_[0]->append(child, offset, count);
    }
}

void ColumnCollector::append_integer(void* data, idx_t r, bool valid) {
    // Missing rows store 0 with a cleared validity bit.
    std::int64_t value = 0;
    if (valid) {
        switch (type_) {
        case DUCKDB_TYPE_TINYINT:
            value = static_cast<std::int8_t*>(data)[r];
            break;
        case DUCKDB_TYPE_SMALLINT:
            value = static_cast<std::int16_t*>(data)[r];
            break;
        case DUCKDB_TYPE_INTEGER:
            value = static_cast<std::int32_t*>(data)[r];
            break;
        case DUCKDB_TYPE_UTINYINT:
            value = static_cast<std::uint8_t*>(data)[r];
            break;
        case DUCKDB_TYPE_USMALLINT:
            value = static_cast<std::uint16_t*>(data)[r];
            break;
        case DUCKDB_TYPE_UINTEGER:
            value = static_cast<std::uint32_t*>(data)[r];
            break;
        case DUCKDB_TYPE_UBIGINT: {
            const std::uint64_t u = static_cast<std::uint64_t*>(data)[r];
            if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
                beyond_int64_.emplace_back(ints_.values.size(), double(u));
            else
                value = std::int64_t(u);
            break;
        }
        default:
            value = static_cast<std::int64_t*>(data)[r];
        }
    }
    ints_.values.push_back(value);
    ints_.valid.push_back(valid);
}

ColumnPtr ColumnCollector::finish_integers() {
    shrink_slack(ints_.values);
    shrink_slack(ints_.valid);
    if (beyond_int64_.empty()) return std::make_shared<const Column>(std::move(ints_));
    // When any row overflowed, the whole column is rebuilt as Values: every cell is copied from
    // the integer storage, and the recorded rows are then overwritten with their doubles.
    const Column whole(std::move(ints_));
    std::vector<Value> values(whole.size());
    for (std::size_t r = 0; r < values.size(); ++r)
        values[r] = whole.cell(r);
    for (const auto& [row, d] : beyond_int64_)
        values[row] = Value::number(d);
    return std::make_shared<const Column>(std::move(values));
}

ColumnPtr ColumnCollector::finish_structs() {
    std::vector<ColumnPtr> fields;
    for (auto& child : children_)
        fields.push_back(child->finish());
    // Missing struct rows keep a default-constructed Value; each present row becomes a map from
    // field name to that row's cell in each field.
    std::vector<Value> values(valid_.size());
    for (std::size_t r = 0; r < values.size(); ++r) {
        if (!valid_[r]) continue;
        ValueEntries entries;
        for (std::size_t f = 0; f < fields.size(); ++f)
            entries.emplace_back(field_names_[f], fields[f]->cell(r));
        values[r] = Value::map(std::move(entries));
    }
    return std::make_shared<const Column>(std::move(values));
}

ColumnPtr ColumnCollector::finish_maps() {
    // Keys and values were appended in step, so row i of each forms one pair, and the list offsets
    // bracket each map's pairs.
    const ColumnPtr keys = children_[0]->finish();
    const ColumnPtr items = children_[1]->finish();
    std::vector<Value> values(lists_.valid.size());
    for (std::size_t r = 0; r < values.size(); ++r) {
        if (!lists_.valid[r]) continue;
        ValueEntries entries;
        for (auto i = lists_.offsets[r]; i < lists_.offsets[r + 1]; ++i)
            entries.emplace_back(keys->cell(i), items->cell(i));
        values[r] = Value::map(std::move(entries));
    }
    return std::make_shared<const Column>(std::move(values));
}

} // namespace velmora
