#pragma once

#include <string>
#include <string_view>

#include "community/value.h"

namespace velmora {

// A label for loose comparison: runs of white space (Unicode, see community/text.h) become one
// space, the ends lose theirs, and letters are case-folded fully (ß → ss). Null gives the empty
// text, other values their text form. Normalizing twice changes nothing.
std::string norm_label(const Value& x);
std::string norm_label(std::string_view text);

} // namespace velmora
