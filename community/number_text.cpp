/*
 * Converts between decimal text and doubles through std::from_chars and std::to_chars, which
 * ignore the C locale. When std::from_chars finds a text out of range, parse_number passes it to
 * decimal_to_double, which picks infinity or zero from the place of the leading digit.
 * display_text falls back to fixed_text below kDisplayScientificFrom.
 */
#include "community/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "community/text.h"

namespace velmora {

namespace {

bool is_decimal_digit(char c) {
    return c >= '0' && c <= '9';
}

// Whether an unsigned decimal text whose value lies outside the double range is too large
// rather than too small, judged by the place of its leading digit.
bool exceeds_double_range(std::string_view decimal) {
    const std::size_t exponent_at = std::min(decimal.find_first_of("eE"), decimal.size());
    const std::string_view mantissa = decimal.substr(0, exponent_at);
    long exponent = 0;
    if (exponent_at < decimal.size()) {
        const bool negative = decimal.size() > exponent_at + 1 && decimal[exponent_at + 1] == '-';
        for (std::size_t i = exponent_at + 1; i < decimal.size(); ++i) {
            // Saturate: any exponent beyond this is far outside the double range anyway.
            if (is_decimal_digit(decimal[i]) && exponent < 100000)
                exponent = exponent * 10 + (decimal[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first_nonzero = mantissa.find_first_of("123456789");
    const long leading_place =
        first_nonzero < point ? long(point - first_nonzero) - 1 : -long(first_nonzero - point);
    return leading_place + exponent > 0;
}

} // namespace

double decimal_to_double(std::string_view decimal) {
    const bool negative = !decimal.empty() && decimal[0] == '-';
    // std::from_chars rejects a leading '+', and a '-' is removed as well so that
    // exceeds_double_range sees an unsigned text; putting the sign back afterwards turns a
    // negative underflow into -0.0.
    if (!decimal.empty() && (decimal[0] == '-' || decimal[0] == '+')) decimal.remove_prefix(1);
    double d = 0;
    const auto result = std::from_chars(decimal.data(), decimal.data() + decimal.size(), d);
    // On out of range std::from_chars leaves d untouched and does not say in which direction, so
    // the text itself decides.
    if (result.ec == std::errc::result_out_of_range)
        d = exceeds_double_range(decimal) ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -d : d;
}

std::string fixed_text(double value, int decimals) {
    decimals = std::max(decimals, 0);
    if (std::isnan(value)) return "nan";
    // Room for a sign, the 309 digits before the point of the largest double, the point and the
    // decimals.
    std::string out(std::size_t(312 + decimals), '\0');
    const auto result = std::to_chars(out.data(), out.data() + out.size(), value,
                                      std::chars_format::fixed, decimals);
    out.resize(std::size_t(result.ptr - out.data()));
    return out;
}

std::string display_text(double value, int decimals) {
    // Written negated so that NaN, which fails every comparison, goes to fixed_text and gives
    // "nan", while the infinities pass and std::to_chars writes them as "inf" or "-inf".
    if (!(std::fabs(value) >= kDisplayScientificFrom)) return fixed_text(value, decimals);
    decimals = std::max(decimals, 0);
    char out[32 + 17];
    const auto result = std::to_chars(out, out + sizeof out, value, std::chars_format::scientific,
                                      std::min(decimals, 16));
    return std::string(out, result.ptr);
}

std::optional<double> parse_number(std::string_view s) {
    s = trim(s);
    if (!s.empty() && s[0] == '+') {
        s.remove_prefix(1);
        // Only one '+' is taken off, and std::from_chars would accept the '-' of "+-5", so that
        // text and "++5" are refused here.
        if (!s.empty() && (s[0] == '-' || s[0] == '+')) return std::nullopt;
    }
    if (s.empty()) return std::nullopt;
    double d = 0;
    const auto result = std::from_chars(s.data(), s.data() + s.size(), d);
    if (result.ptr != s.data() + s.size()) return std::nullopt;
    if (result.ec == std::errc::result_out_of_range) return decimal_to_double(s);
    if (result.ec != std::errc()) return std::nullopt;
    return d;
}

std::string grouped_count(std::uint64_t count) {
    char digits[24];
    const std::size_t length =
        std::size_t(std::to_chars(digits, digits + sizeof digits, count).ptr - digits);
    std::string grouped;
    for (std::size_t i = 0; i < length; ++i) {
        // A comma goes before each digit whose count of remaining digits is a multiple of three:
        // 85235 has 5 digits, so at i = 2 three remain, giving "85,235".
        if (i && (length - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

} // namespace velmora
