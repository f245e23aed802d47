#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "community/value.h"

namespace velmora {

// The outcome of reading JSON: the value, or the reader's description of what is wrong.
struct JsonResult {
    Value value;
    std::string error; // empty on success
    bool ok() const { return error.empty(); }
};

// Reads a whole JSON text into a value, keeping the order of object keys and accepting the bare
// words NaN, Infinity and -Infinity as numbers. Integers that fit 64 bits stay whole numbers.
// The parse is iterative; nesting beyond kMaxNestingDepth is reported as an error.
JsonResult read_json(std::string_view text);

} // namespace velmora
