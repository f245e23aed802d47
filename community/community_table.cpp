/*
 * Implements CommunityTable and TractRow over a shared, immutable Schema and an optional list of
 * kept storage rows. Each deriving method copies the table, which shares both pointers, and
 * replaces only the pointer it changes. with_column and without_column build a new Schema whose
 * column pointers are shared with the old one. select_rows and keep_rows replace only the row
 * list. A TractRow holds a table copy and a storage row index, so it reads cells through column
 * lookups.
 */
#include "community/community_table.h"
#include <limits>

namespace velmora {

CommunityTable::CommunityTable() : schema_(std::make_shared<const Schema>()) {}

std::size_t CommunityTable::row_count() const {
    // With no row list, every storage row is kept in order.
    return rows_ ? rows_->size() : schema_->storage_size;
}

const Column* CommunityTable::column(std::string_view name) const {
    // The lookup is a linear scan that returns the first column of that name, or nullptr.
    for (std::size_t i = 0; i < schema_->names.size(); ++i)
        if (schema_->names[i] == name) return schema_->columns[i].get();
    return nullptr;
}

ColumnPtr CommunityTable::column_ptr(std::string_view name) const {
    for (std::size_t i = 0; i < schema_->names.size(); ++i)
        if (schema_->names[i] == name) return schema_->columns[i];
    return nullptr;
}

TractRow CommunityTable::row(std::size_t i) const {
    return TractRow(*this, storage_row(i));
}

// The positions count within this table and are mapped through its row list. For example, rows {3,
// 7, 9} with positions {0, 2} keep storage rows {3, 9}.
CommunityTable CommunityTable::select_rows(const std::vector<std::uint32_t>& positions) const {
    auto kept = std::make_shared<std::vector<std::uint32_t>>();
    kept->reserve(positions.size());
    for (auto p : positions)
        kept->push_back(storage_row(p));
    CommunityTable out = *this;
    out.rows_ = std::move(kept);
    return out;
}

// The new Schema copies the column pointers, and storage_size comes along with the copy. Every
// column of that name is replaced.
CommunityTable CommunityTable::with_column(const std::string& name, ColumnPtr column) const {
    auto schema = std::make_shared<Schema>(*schema_);
    bool replaced = false;
    for (std::size_t i = 0; i < schema->names.size(); ++i) {
        if (schema->names[i] == name) {
            schema->columns[i] = column;
            replaced = true;
        }
    }
    if (!replaced) {
        schema->names.push_back(name);
        schema->columns.push_back(std::move(column));
    }
    CommunityTable out = *this;
    out.schema_ = std::move(schema);
    return out;
}

// Every column of that name is removed. The row list carries over unchanged.
CommunityTable CommunityTable::without_column(std::string_view name) const {
    auto schema = std::make_shared<Schema>();
    schema->storage_size = schema_->storage_size;
    for (std::size_t i = 0; i < schema_->names.size(); ++i) {
        if (schema_->names[i] == name) continue;
        schema->names.push_back(schema_->names[i]);
        schema->columns.push_back(schema_->columns[i]);
    }
    CommunityTable out = *this;
    out.schema_ = std::move(schema);
    return out;
}

std::size_t CommunityTable::memory_bytes() const {
    // The row list is counted by capacity, so reserved but unused slots count too.
    std::size_t bytes = rows_ ? rows_->capacity() * sizeof(std::uint32_t) : 0;
    std::vector<const Column*> counted;
    for (const auto& c : schema_->columns) {
        bool seen = false;
        for (auto* k : counted)
            seen = seen || k == c.get();
        if (seen) continue; // a column shared under two names is held once
        counted.push_back(c.get());
        bytes += c->memory_bytes();
    }
    return bytes;
}

// The new table has no row list, so every storage row is kept.
CommunityTable CommunityTable::from_columns(std::vector<std::pair<std::string, ColumnPtr>> columns,
                                            std::size_t storage_size) {
    auto schema = std::make_shared<Schema>();
    schema->storage_size = storage_size;
    for (auto& [name, column] : columns) {
        schema->names.push_back(std::move(name));
        schema->columns.push_back(std::move(column));
    }
    CommunityTable out;
    out.schema_ = std::move(schema);
    return out;
}

Value TractRow::get(std::string_view column) const {
    const Column* c = table_.column(column);
    // A column missing from the table gives a missing value, an empty text or NaN in these
    // accessors.
    return c ? c->cell(storage_row_) : Value::missing();
}

std::string TractRow::text(std::string_view column) const {
    const Column* c = table_.column(column);
    return c ? c->text_form(storage_row_) : std::string();
}

double TractRow::number(std::string_view column) const {
    const Column* c = table_.column(column);
    return c ? c->number(storage_row_) : std::numeric_limits<double>::quiet_NaN();
}

} // namespace velmora
