#pragma once

#include <string>
#include <string_view>

#include "community/log_line.h"
#include "community/value.h"
#include "mitigation/grouping.h"
#include "mitigation/hazard_table.h"

namespace velmora {

// The key under which the knowledge base files a hazard shown as hazard_display: trimmed, a
// trailing parenthesised part cut off ("Coastal Flooding (78)" → "Coastal Flooding"), and
// display aliases resolved ("Strong Winds" → "High Winds").
std::string hazard_lookup_name(std::string_view hazard_display);

// The subsystems of a hazard (display label or key) and their mitigations: from the ontology
// entry's own mitigations, else from its systems' subsystems, else from the hazard table's
// mitigations cell, else the empty map. Never throws; a failing hazard-table read is logged.
GroupedMitigations grouped_mitigations_for_hazard(std::string_view hazard_name,
                                                  const Value& ontology,
                                                  const HazardTable& hazard_df, const LogFn& log);

} // namespace velmora
