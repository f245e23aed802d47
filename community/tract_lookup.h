#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "community/community_table.h"
#include "community/value.h"

namespace velmora {

// Finds the row of a tract code: the first matching row of the current (filtered) table, else
// the first of the full table. Codes compare exactly, as the text form of TRACTFIPS. Each table
// gets an index from code to its first row on its first lookup.
class TractLookup {
  public:
    TractLookup() = default;
    explicit TractLookup(CommunityTable geo_data);

    // The table of the latest refresh, or none before the first refresh.
    void set_current(std::optional<CommunityTable> current);

    std::optional<TractRow> row_for_fips(const Value& code) const;
    // The first row of the full table alone.
    std::optional<TractRow> row_in_geo_data(const std::string& code) const;

  private:
    struct IndexedTable {
        CommunityTable table;
        mutable std::unique_ptr<std::unordered_map<std::string, std::uint32_t>> first_row;
        std::optional<TractRow> find(const std::string& code) const;
    };
    std::shared_ptr<IndexedTable> geo_;
    std::shared_ptr<IndexedTable> current_;
};

// The decimal digits of a value's text form, zero-padded on the left to 11 characters.
std::string fips11(const Value& v);

// A value as a number with two decimals, correctly rounded, in scientific form from
// 1e15 on (display_text); empty when it is not a finite number or a text that reads as one.
std::string fmt2(const Value& v);

// A ZIP cell as sorted, distinct, five-digit codes joined by ", ".
std::string format_zip_list(const Value& cell);

// A twin's label, "{code}, {county}, {state}" from the full table, or the code alone. It is
// shown to a person: each value is bidi-isolated (bidi_isolated).
std::string format_twin_label(const Value& code, const TractLookup& lookup);

// The title above the detail tabs for a tract, each value bidi-isolated.
std::string format_selected_community_title(const TractRow& row);

} // namespace velmora
