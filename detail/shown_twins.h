#pragma once

#include <optional>
#include <string>
#include <vector>

#include "community/value.h"
#include "detail/community_data_tab.h"

namespace velmora {

// The twins drawn for a selected tract: the text forms of the first five entries of its twin
// list that have a row in a state the application shows, in list order. A missing or empty value
// gives no twins; nullopt when the value is not a list at all.
std::optional<std::vector<std::string>> shown_twins(const Value& twins, const RowLookup& lookup);

} // namespace velmora
