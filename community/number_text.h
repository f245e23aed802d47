#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Reads a whole text as a decimal number (sign, digits, point, exponent, "inf", "nan"),
// ignoring surrounding white space. Magnitudes beyond the double range give infinity, as
// Python's float() does. Independent of the C locale.
std::optional<double> parse_number(std::string_view s);

// A decimal text of digits with an optional sign, point and exponent as the nearest double;
// beyond the double range it becomes infinity, below it zero (keeping the sign).
double decimal_to_double(std::string_view decimal);

// A double in fixed notation with `decimals` digits after the point, correctly rounded from its
// exact value, "-" before a negative value (also when it rounds to zero), no grouping, and "." as
// the point whatever the C locale: printf would follow the locale Qt sets from the environment
// and write "366,95" under a German one. NaN and the infinities give "nan", "inf" and "-inf".
std::string fixed_text(double value, int decimals);

// From this magnitude on a number shown to people is written in scientific form.
inline constexpr double kDisplayScientificFrom = 1e15;

// A number as a person reads it in a label or a report: fixed_text below 1e15 in magnitude;
// above, where fixed notation would be a run of digits nobody reads (1e300 has 301), the same
// digits after the point in scientific form ("1.00e+300"). The infinities give "inf" and "-inf".
std::string display_text(double value, int decimals);

// A count with its digits in groups of three, "85,235", whatever the locale.
std::string grouped_count(std::uint64_t count);

} // namespace velmora
