/*
 * Turns the filter state into readable lines, one per active filter, with each threshold printed
 * in its shortest exact decimal form.
 */
#include "filter/filter_description.h"

#include <charconv>

namespace velmora {

std::string threshold_text(double threshold) {
    char buffer[32];
    // to_chars with no format writes the shortest form that reads back as the same double; 32
    // bytes hold any such form, and the returned pointer marks where it ends.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, threshold).ptr;
    return std::string(buffer, end);
}

std::vector<std::string> filter_description(const FilterState& filters,
                                            const FilterThresholds& thresholds) {
    std::vector<std::string> lines;
    if (filters.state != kAllStates) lines.push_back("State: " + filters.state);
    if (filters.county != kNoChoice) lines.push_back("County: " + filters.county);
    if (filters.zip != kNoChoice) lines.push_back("ZIP: " + filters.zip);
    if (filters.tract != kNoChoice) lines.push_back("Census Tract: " + filters.tract);
    if (filters.tribal) lines.push_back("Tribal Communities");
    std::string hazards;
    // Checked hazards join into one line in HAZARDS order, for example "Hurricane, Tornado"; with
    // none checked, the line is left out.
    for (std::size_t i = 0; i < HAZARDS.size(); ++i) {
        if (!filters.hazards[i]) continue;
        if (!hazards.empty()) hazards += ", ";
        hazards += HAZARDS[i].label;
    }
    if (!hazards.empty())
        lines.push_back("High risk (score above " + threshold_text(thresholds.hazard_limit) +
                        "): " + hazards);
    if (filters.reliability)
        lines.push_back("Electrical Reliability (index above " +
                        threshold_text(thresholds.reliability_threshold) + ")");
    return lines;
}

} // namespace velmora
