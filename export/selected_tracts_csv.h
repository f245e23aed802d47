#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QString>

#include "detail/comparison_table.h"

namespace velmora {

// Writes the comparison as CSV to `sink`, one line per selected tract in selection order:
// TRACTFIPS, COUNTY, STATEABBRV, COLOR_INDEX (its palette index, 0 to 9), then one column per
// measure under its data file name (EAL_SCORE, RELB_INDEX, SAIDI, SAIFI, CAIDI, the hazard
// scores). Written as the communities export writes: numbers in their shortest exact form,
// missing values empty, texts guarded against formulas and quoted as needed.
void write_selected_tracts_csv(const ComparisonTable& comparison,
                               const std::function<void(std::string_view)>& sink);

// Saves that CSV at `path` as the communities export saves (complete or not at all). Never
// throws; gives the reason when the file could not be written.
std::optional<std::string> save_selected_tracts_csv(const QString& path,
                                                    const ComparisonTable& comparison);

} // namespace velmora
