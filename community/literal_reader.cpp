// The relaxed literal notation is the notation of Python literals: quoted strings with escapes and
// raw/triple-quoted forms, whole and decimal numbers with an optional sign, True/False/None, and
// lists, tuples, sets and maps of these. Values separated by commas at the outermost level form a
// tuple. Line breaks are whitespace only inside brackets and triple-quoted strings.

#include "community/literal_reader.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <exception>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <unicode/uchar.h>

#include "community/number_text.h"
#include "community/text.h"

namespace velmora {

namespace {

constexpr int kNotADigit = 99;

bool is_blank_char(char c) {
    return c == ' ' || c == '\t' || c == '\f';
}
bool is_line_break(char c) {
    return c == '\n' || c == '\r';
}
bool is_decimal_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_octal_digit(char c) {
    return c >= '0' && c <= '7';
}

// Letters, digits, underscore and any non-ASCII byte: the characters a name is made of, which
// must not directly follow a number or a word.
bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_decimal_digit(c) || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

int digit_value(char c) {
    if (is_decimal_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return kNotADigit;
}

// The base selected by the letter after a leading 0 (0x1F, 0o17, 0b101), or 0.
int base_for_prefix(char c) {
    switch (c) {
    case 'x':
    case 'X':
        return 16;
    case 'o':
    case 'O':
        return 8;
    case 'b':
    case 'B':
        return 2;
    default:
        return 0;
    }
}

// The character a one-letter escape such as \n stands for, or 0.
char simple_escape(char c) {
    switch (c) {
    case '\\':
        return '\\';
    case '\'':
        return '\'';
    case '"':
        return '"';
    case 'n':
        return '\n';
    case 't':
        return '\t';
    case 'r':
        return '\r';
    case 'a':
        return '\a';
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'v':
        return '\v';
    default:
        return 0;
    }
}

// The code point of a Unicode character name or name alias, matched regardless of case.
std::optional<std::uint32_t> code_point_named(std::string_view name) {
    // The name is handed over NUL-terminated, so a NUL inside it would cut it short.
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string terminated(name);
    for (const UCharNameChoice choice : {U_UNICODE_CHAR_NAME, U_CHAR_NAME_ALIAS}) {
        UErrorCode status = U_ZERO_ERROR;
        const UChar32 cp = u_charFromName(choice, terminated.c_str(), &status);
        if (U_SUCCESS(status)) return static_cast<std::uint32_t>(cp);
    }
    return std::nullopt;
}

// Whether a value may be a set element or map key: anything but lists, sets and maps, also
// inside tuples.
bool is_hashable(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::List:
    case Value::Kind::Set:
    case Value::Kind::Map:
        return false;
    case Value::Kind::Tuple:
        for (const Value& item : v.items())
            if (!is_hashable(item)) return false;
        return true;
    default:
        return true;
    }
}

// The bits of digits of base 2, 8 or 16 as hexadecimal digits.
std::string as_hex_digits(const std::string& digits, int base) {
    const int bits_per_digit = base == 2 ? 1 : base == 8 ? 3 : 4;
    std::string bits;
    for (const char c : digits)
        for (int b = bits_per_digit - 1; b >= 0; --b)
            bits += char('0' + ((digit_value(c) >> b) & 1));
    bits.insert(0, (4 - bits.size() % 4) % 4, '0');
    std::string hex;
    for (std::size_t i = 0; i < bits.size(); i += 4)
        hex += "0123456789abcdef"[std::stoi(bits.substr(i, 4), nullptr, 2)];
    return hex;
}

// A whole number of the given base beyond the int64 range, as the nearest double (infinity
// beyond the double range).
double large_whole_number(const std::string& digits, int base, bool negative) {
    double d = 0;
    if (base == 10) {
        d = decimal_to_double(digits);
    } else {
        const std::string hex = as_hex_digits(digits, base);
        const auto result =
            std::from_chars(hex.data(), hex.data() + hex.size(), d, std::chars_format::hex);
        if (result.ec == std::errc::result_out_of_range)
            d = std::numeric_limits<double>::infinity();
    }
    return negative ? -d : d;
}

// A whole number of the given base: a whole number within the int64 range, a double beyond it.
Value whole_number(const std::string& digits, int base, bool negative) {
    const std::uint64_t limit =
        std::uint64_t(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
    std::uint64_t magnitude = 0;
    for (const char c : digits) {
        const auto digit = std::uint64_t(digit_value(c));
        if (magnitude > (limit - digit) / std::uint64_t(base))
            return Value::number(large_whole_number(digits, base, negative));
        magnitude = magnitude * std::uint64_t(base) + digit;
    }
    if (negative && magnitude != 0)
        return Value::integer(-std::int64_t(magnitude - 1) - 1); // reaches INT64_MIN safely
    return Value::integer(std::int64_t(magnitude));
}

class LiteralParser {
  public:
    explicit LiteralParser(std::string_view text) : text_(text) {}

    std::optional<Value> read_document();

  private:
    char char_at(std::size_t at) const { return at < text_.size() ? text_[at] : '\0'; }
    char peek(std::size_t ahead = 0) const { return char_at(pos_ + ahead); }
    bool at_end() const { return pos_ >= text_.size(); }
    bool consume(char c);
    std::size_t line_break_length(std::size_t at) const;
    void skip_blanks();
    void skip_whitespace();
    bool only_whitespace_left() const;

    bool enter_bracket();
    bool close_bracket(char close);
    std::optional<bool> end_of_item(char close);

    std::optional<Value> read_value();
    std::optional<Value> read_list();
    std::optional<Value> read_parenthesized();
    std::optional<Value> read_braced();
    std::optional<Value> read_map(Value first_key);
    bool read_more_items(char close, std::vector<Value>& items);

    bool starts_number() const;
    std::optional<Value> read_signed_number();
    std::optional<Value> read_number(bool negative);
    std::optional<Value> read_prefixed_integer(bool negative);
    std::optional<Value> read_decimal(bool negative);
    std::string read_digits(int base, bool underscore_may_lead);
    std::optional<Value> read_word();

    bool starts_string() const;
    std::optional<Value> read_strings();
    bool read_string(std::string& out);
    void keep_raw_backslash(std::string& out);
    bool read_escape(std::string& out);
    void read_octal_escape(std::string& out);
    bool read_hex_escape(std::string& out, int digit_count);
    bool read_named_escape(std::string& out);

    std::string_view text_;
    std::size_t pos_ = 0;
    int depth_ = 0; // open brackets around the current position
};

bool LiteralParser::consume(char c) {
    if (at_end() || peek() != c) return false;
    ++pos_;
    return true;
}

// 2 for CR LF, 1 for a lone CR or LF, 0 for anything else.
std::size_t LiteralParser::line_break_length(std::size_t at) const {
    if (char_at(at) == '\r') return char_at(at + 1) == '\n' ? 2 : 1;
    return char_at(at) == '\n' ? 1 : 0;
}

// Skips spaces, tabs and form feeds, and inside brackets also line breaks.
void LiteralParser::skip_blanks() {
    while (is_blank_char(peek()) || (depth_ > 0 && is_line_break(peek())))
        ++pos_;
}

void LiteralParser::skip_whitespace() {
    while (is_blank_char(peek()) || is_line_break(peek()))
        ++pos_;
}

bool LiteralParser::only_whitespace_left() const {
    for (std::size_t i = pos_; i < text_.size(); ++i)
        if (!is_blank_char(text_[i]) && !is_line_break(text_[i])) return false;
    return true;
}

// Whitespace, line breaks included, may surround the whole text; between top-level values only
// blanks may stand.
std::optional<Value> LiteralParser::read_document() {
    skip_whitespace();
    auto first = read_value();
    if (!first) return std::nullopt;
    skip_blanks();
    if (!consume(',')) return only_whitespace_left() ? first : std::nullopt;

    std::vector<Value> items{std::move(*first)};
    while (true) {
        skip_blanks();
        if (only_whitespace_left()) break;
        auto item = read_value();
        if (!item) return std::nullopt;
        items.push_back(std::move(*item));
        skip_blanks();
        if (!consume(',')) {
            if (!only_whitespace_left()) return std::nullopt;
            break;
        }
    }
    return Value::tuple(std::move(items));
}

// Consumes an opening bracket; false when it nests too deep.
bool LiteralParser::enter_bracket() {
    ++pos_;
    return ++depth_ <= kMaxNestingDepth;
}

bool LiteralParser::close_bracket(char close) {
    if (!consume(close)) return false;
    --depth_;
    return true;
}

// After an element: true when the bracket closes (a final comma allowed), false when a comma
// and another element follow, nullopt for anything else.
std::optional<bool> LiteralParser::end_of_item(char close) {
    skip_blanks();
    if (close_bracket(close)) return true;
    if (!consume(',')) return std::nullopt;
    skip_blanks();
    if (close_bracket(close)) return true;
    return false;
}

std::optional<Value> LiteralParser::read_value() {
    const char c = peek();
    if (c == '+' || c == '-') return read_signed_number();
    if (starts_number()) return read_number(false);
    if (starts_string()) return read_strings();
    switch (c) {
    case '[':
        return read_list();
    case '(':
        return read_parenthesized();
    case '{':
        return read_braced();
    default:
        return is_name_char(c) ? read_word() : std::nullopt;
    }
}

// Reads further comma-separated elements after a first one, up to the closing bracket.
bool LiteralParser::read_more_items(char close, std::vector<Value>& items) {
    while (true) {
        const auto closed = end_of_item(close);
        if (!closed) return false;
        if (*closed) return true;
        auto item = read_value();
        if (!item) return false;
        items.push_back(std::move(*item));
    }
}

std::optional<Value> LiteralParser::read_list() {
    if (!enter_bracket()) return std::nullopt;
    skip_blanks();
    if (close_bracket(']')) return Value::list({});
    auto first = read_value();
    if (!first) return std::nullopt;
    std::vector<Value> items{std::move(*first)};
    if (!read_more_items(']', items)) return std::nullopt;
    return Value::list(std::move(items));
}

// A tuple, or a single value that the parentheses only group: (5) is 5, (5,) a tuple.
std::optional<Value> LiteralParser::read_parenthesized() {
    if (!enter_bracket()) return std::nullopt;
    skip_blanks();
    if (close_bracket(')')) return Value::tuple({});
    auto first = read_value();
    if (!first) return std::nullopt;
    skip_blanks();
    if (close_bracket(')')) return first;
    std::vector<Value> items{std::move(*first)};
    if (!read_more_items(')', items)) return std::nullopt;
    return Value::tuple(std::move(items));
}

// A map, or a set when the first element is not followed by a colon; {} is the empty map.
std::optional<Value> LiteralParser::read_braced() {
    if (!enter_bracket()) return std::nullopt;
    skip_blanks();
    if (close_bracket('}')) return Value::map({});
    auto first = read_value();
    if (!first || !is_hashable(*first)) return std::nullopt;
    skip_blanks();
    if (consume(':')) return read_map(std::move(*first));

    std::vector<Value> items{std::move(*first)};
    if (!read_more_items('}', items)) return std::nullopt;
    for (const Value& item : items)
        if (!is_hashable(item)) return std::nullopt;
    return Value::set(std::move(items));
}

// Reads the entries of a map whose first key and colon are read.
std::optional<Value> LiteralParser::read_map(Value first_key) {
    ValueEntries entries;
    Value key = std::move(first_key);
    while (true) {
        skip_blanks();
        auto value = read_value();
        if (!value) return std::nullopt;
        entries.emplace_back(std::move(key), std::move(*value));
        const auto closed = end_of_item('}');
        if (!closed) return std::nullopt;
        if (*closed) break;
        auto next_key = read_value();
        if (!next_key || !is_hashable(*next_key)) return std::nullopt;
        key = std::move(*next_key);
        skip_blanks();
        if (!consume(':')) return std::nullopt;
    }
    return Value::map(std::move(entries));
}

bool LiteralParser::starts_number() const {
    return is_decimal_digit(peek()) || (peek() == '.' && is_decimal_digit(peek(1)));
}

// A sign applies to a number only; blanks may stand between them.
std::optional<Value> LiteralParser::read_signed_number() {
    const bool negative = peek() == '-';
    ++pos_;
    skip_blanks();
    if (!starts_number()) return std::nullopt;
    return read_number(negative);
}

std::optional<Value> LiteralParser::read_number(bool negative) {
    if (peek() == '0' && base_for_prefix(peek(1)) != 0) return read_prefixed_integer(negative);
    return read_decimal(negative);
}

// Reads digits of a base, dropping the single underscores allowed between them; with
// underscore_may_lead one may also stand before the first digit (as in 0x_1F).
std::string LiteralParser::read_digits(int base, bool underscore_may_lead) {
    std::string digits;
    while (true) {
        const bool underscore = peek() == '_' && (underscore_may_lead || !digits.empty());
        const char c = underscore ? peek(1) : peek();
        if (digit_value(c) >= base) return digits;
        digits += c;
        pos_ += underscore ? 2 : 1;
    }
}

std::optional<Value> LiteralParser::read_prefixed_integer(bool negative) {
    const int base = base_for_prefix(peek(1));
    pos_ += 2;
    const std::string digits = read_digits(base, true);
    if (digits.empty() || is_name_char(peek()) || peek() == '.') return std::nullopt;
    return whole_number(digits, base, negative);
}

// A decimal whole number (Int) or fraction (Double): 12, 1_000, 1., .5, 2e-3, 007.5.
std::optional<Value> LiteralParser::read_decimal(bool negative) {
    const std::string whole = read_digits(10, false);
    std::string decimal = whole.empty() ? "0" : whole;
    bool is_fraction = false;
    if (consume('.')) {
        is_fraction = true;
        const std::string fraction = read_digits(10, false);
        decimal += '.';
        decimal += fraction.empty() ? "0" : fraction;
    }
    if (peek() == 'e' || peek() == 'E') {
        is_fraction = true;
        ++pos_;
        decimal += 'e';
        if (peek() == '+' || peek() == '-') decimal += text_[pos_++];
        const std::string exponent = read_digits(10, false);
        if (exponent.empty()) return std::nullopt;
        decimal += exponent;
    }
    if (is_name_char(peek()) || peek() == '.') return std::nullopt;

    if (is_fraction) return Value::number(decimal_to_double((negative ? "-" : "") + decimal));
    // Leading zeros only in zero itself (000), as 0123 is no decimal number.
    if (whole[0] == '0' && whole.find_first_not_of('0') != std::string::npos) return std::nullopt;
    return whole_number(whole, 10, negative);
}

std::optional<Value> LiteralParser::read_word() {
    const std::size_t start = pos_;
    while (is_name_char(peek()))
        ++pos_;
    const std::string_view word = text_.substr(start, pos_ - start);
    if (word == "True") return Value::boolean(true);
    if (word == "False") return Value::boolean(false);
    if (word == "None") return Value::missing();
    return std::nullopt;
}

bool LiteralParser::starts_string() const {
    const std::size_t quote_at = (peek() == 'r' || peek() == 'R') ? 1 : 0;
    return peek(quote_at) == '\'' || peek(quote_at) == '"';
}

// One or more strings with only blanks between them, joined into one text.
std::optional<Value> LiteralParser::read_strings() {
    std::string joined;
    do {
        if (!read_string(joined)) return std::nullopt;
        skip_blanks();
    } while (starts_string());
    return Value::text(std::move(joined));
}

// Reads one quoted string, optionally raw and/or triple-quoted, appending its characters.
bool LiteralParser::read_string(std::string& out) {
    const bool raw = peek() == 'r' || peek() == 'R';
    if (raw) ++pos_;
    const char quote = peek();
    const bool triple = peek(1) == quote && peek(2) == quote;
    pos_ += triple ? 3 : 1;
    while (!at_end()) {
        const char c = peek();
        if (c == quote && (!triple || (peek(1) == quote && peek(2) == quote))) {
            pos_ += triple ? 3 : 1;
            return true;
        }
        if (is_line_break(c) && !triple) return false;
        if (c != '\\') {
            out += c;
            ++pos_;
        } else if (raw) {
            keep_raw_backslash(out);
        } else if (!read_escape(out)) {
            return false;
        }
    }
    return false; // unterminated
}

// In a raw string a backslash keeps itself and the character after it, which therefore neither
// ends the string (a quote) nor the line (a line break).
void LiteralParser::keep_raw_backslash(std::string& out) {
    out += '\\';
    ++pos_;
    const std::size_t kept = at_end() ? 0 : std::max<std::size_t>(1, line_break_length(pos_));
    out += text_.substr(pos_, kept);
    pos_ += kept;
}

// Reads the escape at a backslash; false for a malformed one. An unknown escape keeps its
// backslash, the following character is then read as usual.
bool LiteralParser::read_escape(std::string& out) {
    const char kind = peek(1);
    if (const std::size_t joined = line_break_length(pos_ + 1)) {
        pos_ += 1 + joined; // backslash and line break both vanish
        return true;
    }
    if (const char simple = simple_escape(kind)) {
        out += simple;
        pos_ += 2;
        return true;
    }
    if (is_octal_digit(kind)) {
        read_octal_escape(out);
        return true;
    }
    switch (kind) {
    case 'x':
        return read_hex_escape(out, 2);
    case 'u':
        return read_hex_escape(out, 4);
    case 'U':
        return read_hex_escape(out, 8);
    case 'N':
        return read_named_escape(out);
    default:
        out += '\\';
        ++pos_;
        return true;
    }
}

// \0, \12, \101: one to three octal digits.
void LiteralParser::read_octal_escape(std::string& out) {
    ++pos_;
    std::uint32_t cp = 0;
    for (int i = 0; i < 3 && is_octal_digit(peek()); ++i, ++pos_)
        cp = cp * 8 + (peek() - '0');
    append_utf8(out, cp);
}

// \xhh, \uhhhh, \Uhhhhhhhh: exactly that many hex digits naming a code point.
bool LiteralParser::read_hex_escape(std::string& out, int digit_count) {
    pos_ += 2;
    std::uint32_t cp = 0;
    for (int i = 0; i < digit_count; ++i, ++pos_) {
        const int digit = digit_value(peek());
        if (digit >= 16) return false;
        cp = cp * 16 + std::uint32_t(digit);
    }
    if (cp > 0x10FFFF) return false;
    append_utf8(out, cp);
    return true;
}

// \N{LATIN SMALL LETTER E WITH ACUTE}: a character by its Unicode name.
bool LiteralParser::read_named_escape(std::string& out) {
    pos_ += 2;
    if (!consume('{')) return false;
    const std::size_t close = text_.find('}', pos_);
    if (close == std::string_view::npos) return false;
    const auto cp = code_point_named(text_.substr(pos_, close - pos_));
    if (!cp) return false;
    append_utf8(out, *cp);
    pos_ = close + 1;
    return true;
}

} // namespace

std::optional<Value> read_literal(std::string_view text) {
    try {
        return LiteralParser(text).read_document();
    } catch (const std::exception&) {
        return std::nullopt; // out of memory on huge input: treat it as unreadable
    }
}

} // namespace velmora
