#include "community/reference_tables.h"

#include <algorithm>

namespace velmora {

bool is_allowed_app_state(std::string_view name) {
    return std::find(ALLOWED_APP_STATES.begin(), ALLOWED_APP_STATES.end(), name) !=
           ALLOWED_APP_STATES.end();
}

} // namespace velmora
