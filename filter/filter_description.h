#pragma once

#include <string>
#include <vector>

#include "filter/filters.h"

namespace velmora {

// The filters in force, one line each in the order of the filter block ("State: Alabama",
// "High risk (score above 90): Hurricane, Tornado", ...); empty when every selector stands on its
// sentinel and no box is checked. Selector texts are shown as they are.
std::vector<std::string> filter_description(const FilterState& filters,
                                            const FilterThresholds& thresholds);

// A threshold as the shortest decimal that reads back as it ("90", "42.22").
std::string threshold_text(double threshold);

} // namespace velmora
