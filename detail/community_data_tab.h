#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "community/community_table.h"
#include "community/value.h"

namespace velmora {

// The Community Data tab after a refresh of the filters, when no tract is described.
extern const char* const EMPTY_COMMUNITY_DATA_HTML;
// The Community Data tab after the selection is cleared.
extern const char* const CLEARED_COMMUNITY_DATA_HTML;

// At most this many high-risk hazards and risk twins are described.
inline constexpr std::size_t kShownTopHazards = 5;
inline constexpr std::size_t kShownTwins = 5;

struct TopHazard {
    std::string label; // display label of the hazard catalogue
    double score;
};

// The tract's hazards scoring at least the limit, highest first (equal scores in catalogue
// order), at most five. Absent, missing, negative or unreadable scores count as 0.
std::vector<TopHazard> top_hazards(const TractRow& row, double hazard_limit);

// "  1: Hurricane (97.3)" lines, or "  (No hazards above 90)".
std::string hazard_lines(const std::vector<TopHazard>& hazards, int hazard_limit);

// Finds a tract's row by code (the current table first, then the full table).
using RowLookup = std::function<std::optional<TractRow>(const Value& fips)>;

// Whether a twin entry names a tract that may be shown: its 11-digit form has a row outside the
// four territories that the application never shows.
bool allowed_twin_fips(const Value& entry, const RowLookup& lookup);

// A twin the Community Data tab lists: the entry as the row's twin list holds it, and its
// position in that list, where its correlation and distance stand.
struct ListedTwin {
    Value entry;
    std::size_t position;
};

// Whether a twin entry may be listed; allowed_twin_fips, or a test that gives its answers.
using TwinTest = std::function<bool(const Value& entry)>;

// The positions, in a twin list of `count` entries, of the first five that pass the test, in
// list order.
std::vector<std::size_t> listed_twin_positions(std::size_t count,
                                               const std::function<bool(std::size_t)>& allowed);

// The first five entries of a twin list (a row's twins_topN) that pass the test, in list order;
// none when the value is not a list.
std::vector<ListedTwin> listed_twins(const Value& twins, const TwinTest& allowed);

// A twin's label in the Community Data tab ("{code}, {county}, {state}").
using TwinLabel = std::function<std::string(const Value&)>;

// "  1: {label} (corr 0.87, ~12 km)" lines for the first five allowed twins of the row, with the
// correlation and distance at each twin's position in the unfiltered list; "  (No data)" when
// none is allowed.
std::string twin_lines(const TractRow& row, const RowLookup& lookup, const TwinLabel& twin_label);

// The texts of the Community Data tab for one tract.
struct CommunityDataTexts {
    std::string zips;
    std::string saidi, saifi, caidi;
    std::string hazard_lines;
    std::string twin_lines;
};

// What the ZIP(s) line shows for a tract without ZIP codes.
inline constexpr const char* kNoZipCodesText = "(None)";

// The texts of the Community Data tab for a tract whose top hazards are given.
CommunityDataTexts community_data_texts(const TractRow& row, const std::vector<TopHazard>& top,
                                        int hazard_limit, const RowLookup& lookup,
                                        const TwinLabel& twin_label);

// The filled Community Data text. Every value is HTML-escaped, so text from the data file shows
// as text and never as markup, and the row's tract, county and state and the ZIP text are
// bidi-isolated, so none reorders the text after it (the twin labels come isolated).
std::string community_data_html(const TractRow& row, const CommunityDataTexts& texts);

} // namespace velmora
