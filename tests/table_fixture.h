#pragma once

// Small community tables built in memory, with the column storage the loader would choose: a
// column of texts (and missing cells) as a text column, of numbers as doubles with NaN for
// missing, anything else as values.
#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "community/community_table.h"
#include "community/value.h"

namespace velmora::testing {

using FixtureColumn = std::pair<std::string, std::vector<Value>>;

inline ColumnPtr fixture_column(const std::vector<Value>& cells) {
    bool all_text = true, all_number = true;
    for (const Value& cell : cells) {
        all_text = all_text && (cell.is_text() || cell.is_missing());
        all_number = all_number && (cell.is_number() || cell.is_missing());
    }
    if (all_number && !all_text) {
        std::vector<double> values;
        for (const Value& cell : cells)
            values.push_back(cell.is_missing() ? NAN : cell.as_number());
        return std::make_shared<Column>(std::move(values));
    }
    if (all_text) {
        TextColumnBuilder builder;
        for (const Value& cell : cells)
            cell.is_missing() ? builder.add_missing() : builder.add(cell.as_text());
        return builder.finish();
    }
    return std::make_shared<Column>(cells);
}

inline CommunityTable fixture_table(const std::vector<FixtureColumn>& columns) {
    std::vector<std::pair<std::string, ColumnPtr>> built;
    std::size_t rows = 0;
    for (const auto& [name, cells] : columns) {
        rows = cells.size();
        built.emplace_back(name, fixture_column(cells));
    }
    return CommunityTable::from_columns(std::move(built), rows);
}

// Columns of one storage each, for cases that depend on how a column is stored.
// A text column; nullptr stands for a missing cell.
inline ColumnPtr text_column(const std::vector<const char*>& cells) {
    TextColumnBuilder builder;
    for (const char* cell : cells)
        cell ? builder.add(cell) : builder.add_missing();
    return builder.finish();
}
inline ColumnPtr number_column(std::vector<double> cells) {
    return std::make_shared<const Column>(std::move(cells));
}
// Values of any kind, as cells arrive that no typed column holds.
inline ColumnPtr value_column(std::vector<Value> cells) {
    return std::make_shared<const Column>(std::move(cells));
}

inline Value text(std::string s) {
    return Value::text(std::move(s));
}
inline Value num(double d) {
    return Value::number(d);
}
inline Value missing() {
    return Value::missing();
}
// A list cell of texts.
inline Value text_list(std::initializer_list<const char*> items) {
    std::vector<Value> out;
    for (const char* item : items)
        out.push_back(Value::text(item));
    return Value::list(std::move(out));
}

} // namespace velmora::testing
