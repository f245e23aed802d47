#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace velmora {

// The places the application shows: the 50 states, the District of Columbia and Puerto Rico.
inline constexpr std::array<std::string_view, 52> ALLOWED_APP_STATES = {
    "Alabama",        "Alaska",        "Arizona",
    "Arkansas",       "California",    "Colorado",
    "Connecticut",    "Delaware",      "District of Columbia",
    "Florida",        "Georgia",       "Hawaii",
    "Idaho",          "Illinois",      "Indiana",
    "Iowa",           "Kansas",        "Kentucky",
    "Louisiana",      "Maine",         "Maryland",
    "Massachusetts",  "Michigan",      "Minnesota",
    "Mississippi",    "Missouri",      "Montana",
    "Nebraska",       "Nevada",        "New Hampshire",
    "New Jersey",     "New Mexico",    "New York",
    "North Carolina", "North Dakota",  "Ohio",
    "Oklahoma",       "Oregon",        "Pennsylvania",
    "Puerto Rico",    "Rhode Island",  "South Carolina",
    "South Dakota",   "Tennessee",     "Texas",
    "Utah",           "Vermont",       "Virginia",
    "Washington",     "West Virginia", "Wisconsin",
    "Wyoming"};

// Exact, case-sensitive membership in ALLOWED_APP_STATES.
bool is_allowed_app_state(std::string_view name);

// The 50 states and DC, in the order their outlines are drawn.
inline constexpr std::array<std::string_view, 51> US_STATES = {
    "AL", "AK", "AZ", "AR", "CA", "CO", "CT", "DE", "FL", "GA", "HI", "ID", "IL",
    "IN", "IA", "KS", "KY", "LA", "ME", "MD", "MA", "MI", "MN", "MS", "MO", "MT",
    "NE", "NV", "NH", "NJ", "NM", "NY", "NC", "ND", "OH", "OK", "OR", "PA", "RI",
    "SC", "SD", "TN", "TX", "UT", "VT", "VA", "WA", "WV", "WI", "WY", "DC"};

using CodeName = std::pair<std::string_view, std::string_view>;

// Postal code to name for the allowed places and the four territories that are not shown.
inline constexpr std::array<CodeName, 56> STATE_ABBR_TO_NAME = {{
    {"AS", "American Samoa"},
    {"AL", "Alabama"},
    {"AK", "Alaska"},
    {"AZ", "Arizona"},
    {"AR", "Arkansas"},
    {"CA", "California"},
    {"CO", "Colorado"},
    {"CT", "Connecticut"},
    {"DE", "Delaware"},
    {"FL", "Florida"},
    {"GU", "Guam"},
    {"GA", "Georgia"},
    {"HI", "Hawaii"},
    {"ID", "Idaho"},
    {"IL", "Illinois"},
    {"IN", "Indiana"},
    {"IA", "Iowa"},
    {"KS", "Kansas"},
    {"KY", "Kentucky"},
    {"LA", "Louisiana"},
    {"MP", "Northern Mariana Islands"},
    {"ME", "Maine"},
    {"MD", "Maryland"},
    {"MA", "Massachusetts"},
    {"MI", "Michigan"},
    {"MN", "Minnesota"},
    {"MS", "Mississippi"},
    {"MO", "Missouri"},
    {"MT", "Montana"},
    {"NE", "Nebraska"},
    {"NV", "Nevada"},
    {"NH", "New Hampshire"},
    {"NJ", "New Jersey"},
    {"NM", "New Mexico"},
    {"NY", "New York"},
    {"NC", "North Carolina"},
    {"ND", "North Dakota"},
    {"OH", "Ohio"},
    {"OK", "Oklahoma"},
    {"VI", "U.S. Virgin Islands"},
    {"OR", "Oregon"},
    {"PR", "Puerto Rico"},
    {"PA", "Pennsylvania"},
    {"RI", "Rhode Island"},
    {"SC", "South Carolina"},
    {"SD", "South Dakota"},
    {"TN", "Tennessee"},
    {"TX", "Texas"},
    {"UT", "Utah"},
    {"VT", "Vermont"},
    {"VA", "Virginia"},
    {"WA", "Washington"},
    {"WV", "West Virginia"},
    {"WI", "Wisconsin"},
    {"WY", "Wyoming"},
    {"DC", "District of Columbia"},
}};

// The name STATE_ABBR_TO_NAME gives a postal code, and the code of a name; exact matches only.
std::optional<std::string_view> state_name_of_code(std::string_view code);
std::optional<std::string_view> state_code_of_name(std::string_view name);

// One hazard of the catalogue: its display label (check box text, tab title, radar axis), its
// score column, the field name of its check box and whether that stands in the left panel.
struct Hazard {
    std::string_view label;
    std::string_view score_column;
    std::string_view checkbox;
    bool left_panel;
};

// The hazard catalogue: the eighteen hazards in their fixed order.
inline constexpr std::array<Hazard, 18> HAZARDS = {{
    {"Avalanche", "AVLN_EALS", "Avalanche", true},
    {"Coastal Flooding", "CFLD_EALS", "Coastal", true},
    {"Cold Wave", "CWAV_EALS", "Cold", true},
    {"Drought", "DRGT_EALS", "Drought", true},
    {"Earthquake", "ERQK_EALS", "Earthquake", true},
    {"Hail", "HAIL_EALS", "Hail", true},
    {"Heatwave", "HWAV_EALS", "Heatwave", true},
    {"Hurricane", "HRCN_EALS", "Hurricane", true},
    {"Ice Storm", "ISTM_EALS", "Ice", true},
    {"Landslide", "LNDS_EALS", "Landslide", true},
    {"Lightning", "LTNG_EALS", "Lightning", false},
    {"River Flooding", "RFLD_EALS", "River", false},
    {"Strong Winds", "SWND_EALS", "Wind", false},
    {"Tornado", "TRND_EALS", "Tornado", false},
    {"Tsunami", "TSUN_EALS", "Tsunami", false},
    {"Volcano", "VLCN_EALS", "Volcano", false},
    {"Wildfire", "WFIR_EALS", "Wildfire", false},
    {"Winter Weather", "WNTW_EALS", "Winter", false},
}};

// The twenty radar axes (NRI_names), paired by position with the columns they plot.
inline constexpr std::array<std::string_view, 20> NRI_names = {
    "Composite Risk", "Avalanche", "Coastal Flooding", "Cold Wave",      "Drought",
    "Earthquake",     "Hail",      "Heatwave",         "Hurricane",      "Ice Storm",
    "Landslide",      "Lightning", "River Flooding",   "Strong Winds",   "Tornado",
    "Tsunami",        "Volcano",   "Wildfire",         "Winter Weather", "Electrical Reliability"};
inline constexpr std::array<std::string_view, 20> RADAR_COLUMNS = {
    "EAL_SCORE", "AVLN_EALS", "CFLD_EALS", "CWAV_EALS", "DRGT_EALS", "ERQK_EALS", "HAIL_EALS",
    "HWAV_EALS", "HRCN_EALS", "ISTM_EALS", "LNDS_EALS", "LTNG_EALS", "RFLD_EALS", "SWND_EALS",
    "TRND_EALS", "TSUN_EALS", "VLCN_EALS", "WFIR_EALS", "WNTW_EALS", "RELB_INDEX"};

// Display labels whose mitigation data is filed under another key.
inline constexpr std::array<CodeName, 1> HAZARD_ALIASES = {{{"Strong Winds", "High Winds"}}};

// A hazard check box keeps tracts scoring strictly above this; the detail views count a score
// of this or more as high risk.
inline constexpr int hazard_limit = 90;
// The Electrical Reliability check box keeps tracts whose RELB_INDEX is strictly above this.
inline constexpr double RELIABILITY_THRESHOLD = 42.22;

// Colours given to selected tracts, in selection order.
inline constexpr std::array<std::string_view, 10> _palette = {
    "#636EFA", "#EF553B", "#00CC96", "#AB63FA", "#FFA15A",
    "#19D3F3", "#FF6692", "#B6E880", "#FF97FF", "#FECB52"};

} // namespace velmora
