/*
 * Finds tract rows by code, first in an optional current table and then in the geography table,
 * and formats tract, ZIP and place values for display. Each table sits in an IndexedTable whose
 * map from code text to storage row is built on the first find and reused afterwards. set_current
 * replaces the current table and with it that index. The formatters take digits by Unicode
 * category, zero-pad them and wrap data values with bidi_isolated.
 */
#include "community/tract_lookup.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "community/literal_reader.h"
#include "community/number_text.h"
#include "community/text.h"

namespace velmora {

namespace {

// The characters of a text that are decimal digits (Unicode category Nd), as UTF-8.
std::string decimal_digits(std::string_view s) {
    std::string out;
    std::int32_t i = 0;
    const auto length = std::int32_t(s.size());
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c;
        // A negative c marks an ill-formed sequence, which is skipped. Digits of other scripts are
        // kept in their own bytes, not turned into ASCII.
        U8_NEXT(s.data(), i, length, c);
        if (c >= 0 && u_charType(c) == U_DECIMAL_DIGIT_NUMBER)
            out.append(s.substr(start, i - start));
    }
    return out;
}

std::vector<std::string> split_at_commas_and_spaces(const std::string& s) {
    // Starts with one empty piece and opens a new one at each separator, so "1, 2" gives "1", "",
    // "2". Callers drop the empty pieces.
    std::vector<std::string> pieces(1);
    for_each_character(s, [&](char32_t c, std::string_view bytes) {
        if (c == ',' || is_white_space(c))
            pieces.emplace_back();
        else
            pieces.back().append(bytes);
    });
    return pieces;
}

// The items of a ZIP cell, as texts.
std::vector<std::string> zip_items(const Value& cell) {
    std::vector<std::string> items;
    auto add_elements = [&](const std::vector<Value>& elements) {
        for (const Value& e : elements)
            if (!e.is_missing()) items.push_back(to_text(e));
    };
    if (cell.is_sequence()) {
        add_elements(cell.items());
    } else if (!cell.is_null_like()) {
        const std::string s = to_text(cell);
        // A text that reads as a literal sequence is taken element by element, one that reads as
        // another literal stays whole, and one that does not read at all is split at commas and
        // white space.
        const std::optional<Value> literal = read_literal(s);
        if (!literal)
            items = split_at_commas_and_spaces(s);
        else if (literal->is_sequence())
            add_elements(literal->items());
        else
            items.push_back(s);
    }
    return items;
}

} // namespace

TractLookup::TractLookup(CommunityTable geo_data)
    : geo_(std::make_shared<IndexedTable>(IndexedTable{std::move(geo_data), nullptr})) {}

void TractLookup::set_current(std::optional<CommunityTable> current) {
    // An empty argument removes the current table, so later lookups go straight to the geography
    // table.
    current_ = current ? std::make_shared<IndexedTable>(IndexedTable{std::move(*current), nullptr})
                       : nullptr;
}

std::optional<TractRow> TractLookup::IndexedTable::find(const std::string& code) const {
    const Column* fips = table.column("TRACTFIPS");
    // Without a TRACTFIPS column nothing can be found, and no index is built.
    if (!fips) return std::nullopt;
    // The index is built on the first call and kept. emplace never overwrites, so a code repeated
    // in the table maps to its first row.
    if (!first_row) {
        first_row = std::make_unique<std::unordered_map<std::string, std::uint32_t>>();
        first_row->reserve(table.row_count());
        for (std::size_t i = 0; i < table.row_count(); ++i) {
            // Positions are mapped to storage rows, which TractRow then reads directly.
            const std::uint32_t r = table.storage_row(i);
            first_row->emplace(fips->text_form(r), r);
        }
    }
    auto it = first_row->find(code);
    if (it == first_row->end()) return std::nullopt;
    return TractRow(table, it->second);
}

std::optional<TractRow> TractLookup::row_for_fips(const Value& code) const {
    const std::string text = to_text(code);
    if (current_) {
        // A code found in the current table wins; otherwise the geography table answers.
        if (auto row = current_->find(text)) return row;
    }
    return row_in_geo_data(text);
}

std::optional<TractRow> TractLookup::row_in_geo_data(const std::string& code) const {
    return geo_ ? geo_->find(code) : std::nullopt;
}

std::string fips11(const Value& v) {
    return zero_pad_left(decimal_digits(to_text(v)), 11);
}

std::string fmt2(const Value& v) {
    double d = NAN;
    if (v.is_number())
        d = v.as_number();
    else if (v.is_text())
        d = parse_number(v.as_text()).value_or(NAN);
    // Non-numeric kinds, unparsable text, NaN and infinities all give an empty string.
    if (!std::isfinite(d)) return {};
    return display_text(d, 2);
}

std::string format_zip_list(const Value& cell) {
    std::set<std::string> codes; // std::string orders UTF-8 by code point
    for (const std::string& item : zip_items(cell)) {
        std::string digits = decimal_digits(item);
        // Items without digits are dropped, and "123" becomes "00123". The set removes duplicates
        // and sorts, so "2" and "00002" appear once.
        if (!digits.empty()) codes.insert(zero_pad_left(std::move(digits), 5));
    }
    std::string out;
    for (const auto& code : codes) {
        if (!out.empty()) out += ", ";
        out += code;
    }
    return out;
}

std::string format_twin_label(const Value& code, const TractLookup& lookup) {
    const std::string f = to_text(code);
    const std::optional<TractRow> row = lookup.row_in_geo_data(f);
    // A code that is not in the geography table is shown alone, still isolated.
    if (!row) return bidi_isolated(f);
    auto present_text = [&](std::string_view column) {
        const Value v = row->get(column);
        return v.is_null_like() ? std::string() : to_text(v);
    };
    std::string state = present_text("STATEABBRV");
    // The abbreviation is preferred; the full state name is used only when the abbreviation gives
    // no text.
    if (state.empty()) state = present_text("STATE");
    return bidi_isolated(f) + ", " + bidi_isolated(row->text("COUNTY")) + ", " +
           bidi_isolated(state);
}

std::string format_selected_community_title(const TractRow& row) {
    const std::string tract(trim(row.text("TRACTFIPS")));
    const std::string county(trim(row.text("COUNTY")));
    const std::string state(trim(row.text("STATE")));
    std::string place = bidi_isolated(county);
    // bidi_isolated of an empty text is empty, so the comma goes in only between a county and a
    // state.
    if (!state.empty()) place += (place.empty() ? "" : ", ") + bidi_isolated(state);
    const std::string title = "Hazard and Mitigations Table";
    // Example: county "Kent", state "Delaware" and tract "123" give "Hazard and Mitigations Table
    // — Kent, Delaware (Tract 123)".
    if (!place.empty() && !tract.empty())
        return title + " \u2014 " + place + " (Tract " + bidi_isolated(tract) + ")";
    if (!place.empty()) return title + " \u2014 " + place;
    if (!tract.empty()) return title + " \u2014 Tract " + bidi_isolated(tract);
    return title;
}

} // namespace velmora
