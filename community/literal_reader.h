#pragma once

#include "community/value.h"

#include <optional>
#include <string_view>

namespace velmora {

// Reads a whole text in the relaxed literal notation; nullopt when the text as a whole is not
// valid.
std::optional<Value> read_literal(std::string_view text);

} // namespace velmora
