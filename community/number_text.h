#pragma once

#include <optional>
#include <string_view>

namespace velmora {

// Reads a whole text as a decimal number (sign, digits, point, exponent, "inf", "nan"),
// ignoring surrounding white space. Magnitudes beyond the double range give infinity, as
// Python's float() does. Independent of the C locale.
std::optional<double> parse_number(std::string_view s);

// A decimal text of digits with an optional sign, point and exponent as the nearest double;
// beyond the double range it becomes infinity, below it zero (keeping the sign).
double decimal_to_double(std::string_view decimal);

} // namespace velmora
