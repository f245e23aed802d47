/*
 * Turns a tract's twin value into the codes to draw, using the row lookup and the allowed-state
 * check as the filter.
 */
#include "detail/shown_twins.h"

#include <utility>

#include "community/reference_tables.h"

namespace velmora {

std::optional<std::vector<std::string>> shown_twins(const Value& twins, const RowLookup& lookup) {
    // An empty value gives an empty list, not nullopt, so the caller stores an empty entry instead
    // of erasing it.
    if (twins.is_null_like() || (twins.is_text() && twins.as_text().empty())) {
        return std::vector<std::string>{};
    }
    if (!twins.is_sequence()) return std::nullopt;
    std::vector<std::string> shown;
    for (const Value& entry : twins.items()) {
        // The cap counts kept twins, so skipped entries do not use up kShownTwins.
        if (shown.size() == kShownTwins) break;
        std::string code = to_text(entry);
        const std::optional<TractRow> twin = lookup(Value::text(code));
        if (twin && is_allowed_app_state(trim(twin->text("STATE"))))
            shown.push_back(std::move(code));
    }
    return shown;
}

} // namespace velmora
