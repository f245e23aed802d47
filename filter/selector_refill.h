#pragma once

#include <string>
#include <vector>

class QComboBox;

namespace velmora {

// Gives a place selector its list model: a plain string list, which takes a list of the whole
// country's tracts at once instead of item by item.
void prepare_selector(QComboBox* box);

// Refills a prepared selector with its signals blocked, so no handler runs. The first item
// becomes current; with keep_choice the previous current text stays current when the new list
// holds it, else "None". An unchanged list leaves the model alone.
void refill_selector(QComboBox* box, const std::vector<std::string>& items, bool keep_choice);

} // namespace velmora
