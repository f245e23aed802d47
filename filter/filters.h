#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "community/community_table.h"
#include "community/reference_tables.h"

namespace velmora {

// First items of the place selectors: they mean that no filter on that field applies.
inline constexpr std::string_view kAllStates = "All";
inline constexpr std::string_view kNoChoice = "None";

// What the filter controls say at one moment: the selectors' current texts and the check boxes.
struct FilterState {
    std::string state{kAllStates};
    std::string county{kNoChoice};
    std::string zip{kNoChoice};
    std::string tract{kNoChoice};
    bool tribal = false;
    std::array<bool, HAZARDS.size()> hazards{}; // in catalogue order
    bool reliability = false;
};

// The check boxes in the order Reset clears them: Tribal, the eighteen hazards in catalogue
// order, Electrical Reliability.
inline constexpr std::size_t kCheckBoxCount = HAZARDS.size() + 2;
bool& check_box(FilterState& state, std::size_t box);

struct FilterThresholds {
    double hazard_limit;
    double reliability_threshold;
};

// The rows of the table that pass every active filter, in table order (AND of all filters).
// Place texts compare exactly. With base_only, only the state filter applies. A checked hazard
// whose score column is absent keeps no row: no tract can be shown to be above the limit.
CommunityTable apply_filters(const CommunityTable& table, const FilterState& filters,
                             const FilterThresholds& thresholds, bool base_only = false);

// The rows of a place, for the ZIP and tract lists: state unless "All", county unless "None",
// and, when given and not "None", the ZIP membership test.
CommunityTable rows_of_place(const CommunityTable& table, std::string_view state,
                             std::string_view county, std::string_view zip = kNoChoice);

// Selector lists: the sentinel, then the distinct values of the column as text, sorted by code
// point. A list whose column is absent holds its sentinel alone.
std::vector<std::string> state_list(const CommunityTable& table);
std::vector<std::string> county_list(const CommunityTable& table);
// The distinct elements of the ZCTA5CE20 lists as text; missing lists and floating-point
// elements (the not-a-number placeholder) contribute nothing.
std::vector<std::string> zip_list(const CommunityTable& table);

// Calls visit(code) for each ZIP code of one storage row of a ZCTA5CE20 column, as the ZIP list
// takes them: the elements of the row's list as text; a missing list, missing elements and
// floating-point elements give nothing.
template <class Visit> void for_each_zip_code(const Column& zips, std::uint32_t row, Visit visit) {
    auto visit_value = [&](const Value& element) {
        if (!element.is_missing() && !element.is_double()) visit(to_text(element));
    };
    if (const Column::ListData* lists = zips.list_data()) {
        if (!lists->valid[row]) return;
        const Column& child = *lists->child;
        for (std::uint32_t e = lists->offsets[row]; e < lists->offsets[row + 1]; ++e) {
            if (child.type() != Column::Type::Text)
                visit_value(child.cell(e));
            else if (!child.is_null(e))
                visit(std::string(child.text(e)));
        }
    } else if (zips.type() == Column::Type::Values) {
        for (const Value& element : zips.cell(row).items())
            visit_value(element);
    }
}
std::vector<std::string> tract_list(const CommunityTable& table);

} // namespace velmora
