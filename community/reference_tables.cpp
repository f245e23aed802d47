/*
 * Lookups over the constant tables in reference_tables.h. Each one scans linearly and compares
 * exactly, with case counting.
 */
#include "community/reference_tables.h"

#include <algorithm>

namespace velmora {

bool is_allowed_app_state(std::string_view name) {
    return std::find(ALLOWED_APP_STATES.begin(), ALLOWED_APP_STATES.end(), name) !=
           ALLOWED_APP_STATES.end();
}

std::optional<std::string_view> state_name_of_code(std::string_view code) {
    for (const auto& [c, name] : STATE_ABBR_TO_NAME)
        if (c == code) return name;
    return std::nullopt;
}

// Gives the code of the first pair whose name matches. The names in STATE_ABBR_TO_NAME are all
// distinct, so at most one pair can match.
std::optional<std::string_view> state_code_of_name(std::string_view name) {
    for (const auto& [code, n] : STATE_ABBR_TO_NAME)
        if (n == name) return code;
    return std::nullopt;
}

} // namespace velmora
