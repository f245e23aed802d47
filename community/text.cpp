/*
 * Handles UTF-8 text with ICU. It decodes a character at a time with U+FFFD for ill-formed bytes,
 * trims white space, counts characters, repairs and HTML-escapes text, and wraps data values so
 * their bidirectional characters cannot reorder the text around them. Forward decoding all goes
 * through next_character, which for_each_character, trim, character_count, is_valid_utf8 and the
 * bidi scan use, so they agree on where a character ends. trim alone also steps backwards, through
 * previous_character.
 */
#include "community/text.h"

#include <cstdint>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace velmora {

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr char32_t kLineSeparator = 0x2028;
constexpr char32_t kParagraphSeparator = 0x2029;
constexpr char32_t kPopDirectionalFormatting = 0x202C;
constexpr char32_t kFirstStrongIsolate = 0x2068;
constexpr char32_t kPopDirectionalIsolate = 0x2069;

// Whether a character can change the order of the text around it: a right-to-left letter, an
// Arabic number, or an embedding, override, isolate or their ends.
bool moves_bidi_order(char32_t c) {
    // No ASCII character is a right-to-left letter, an Arabic number or a bidi control, so ICU is
    // not asked.
    if (c < 0x80) return false;
    switch (u_charDirection(UChar32(c))) {
    case U_RIGHT_TO_LEFT:
    case U_RIGHT_TO_LEFT_ARABIC:
    case U_ARABIC_NUMBER:
    case U_LEFT_TO_RIGHT_EMBEDDING:
    case U_LEFT_TO_RIGHT_OVERRIDE:
    case U_RIGHT_TO_LEFT_EMBEDDING:
    case U_RIGHT_TO_LEFT_OVERRIDE:
    case U_POP_DIRECTIONAL_FORMAT:
    case U_LEFT_TO_RIGHT_ISOLATE:
    case U_RIGHT_TO_LEFT_ISOLATE:
    case U_FIRST_STRONG_ISOLATE:
    case U_POP_DIRECTIONAL_ISOLATE:
        return true;
    default:
        return false;
    }
}

bool moves_bidi_order(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        // ASCII bytes are stepped over without decoding, since none of them can move the order.
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        if (moves_bidi_order(text_detail::next_character(s, i))) return true;
    }
    return false;
}

// The character that ends at s[end - 1], moving end to its first byte.
char32_t previous_character(std::string_view s, std::size_t& end) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
    auto at = std::int32_t(end);
    UChar32 c;
    // U8_PREV steps back over one sequence, never before index 0. It gives a negative value for an
    // ill-formed one, and that becomes U+FFFD here.
    U8_PREV(bytes, 0, at, c);
    end = std::size_t(at);
    return c < 0 ? kReplacementCharacter : char32_t(c);
}

} // namespace

namespace text_detail {

char32_t next_character(std::string_view s, std::size_t& i) {
    const auto c0 = static_cast<unsigned char>(s[i]);
    // ASCII is returned directly, so the ICU macro runs only for multi-byte lead bytes and stray
    // continuation bytes.
    if (c0 < 0x80) {
        ++i;
        return c0;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
    auto at = std::int64_t(i);
    UChar32 c;
    // U8_NEXT always advances at by at least one byte, ill-formed input included, so the callers'
    // loops always make progress.
    U8_NEXT(bytes, at, std::int64_t(s.size()), c);
    i = std::size_t(at);
    return c < 0 ? kReplacementCharacter : char32_t(c);
}

} // namespace text_detail

bool is_white_space(char32_t c) {
    // In ASCII this keeps tab, line feed, vertical tab, form feed, carriage return, U+001C to
    // U+001F and the space. For example, 0x1F counts as white space but 0x08 does not.
    if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim(std::string_view s) {
    std::size_t begin = 0;
    // Scans forward to the first character that is not white space. For an all-white text, begin
    // ends at s.size().
    while (begin < s.size()) {
        std::size_t next = begin;
        if (!is_white_space(text_detail::next_character(s, next))) break;
        begin = next;
    }
    std::size_t end = s.size();
    // The backward scan stops at begin, so an all-white text gives an empty view and no character
    // is tested twice.
    while (end > begin) {
        std::size_t previous = end;
        if (!is_white_space(previous_character(s, previous))) break;
        end = previous;
    }
    return s.substr(begin, end - begin);
}

bool is_blank(std::string_view s) {
    return trim(s).empty();
}

std::size_t character_count(std::string_view s) {
    std::size_t count = 0;
    // Counts calls to next_character, each consuming one decoded unit. For example, "é1" has 3
    // bytes and counts 2.
    for (std::size_t i = 0; i < s.size(); ++count)
        text_detail::next_character(s, i);
    return count;
}

std::string zero_pad_left(std::string s, std::size_t width) {
    const std::size_t characters = character_count(s);
    // Padding counts characters, not bytes: "é" padded to 3 becomes "00é", and "12345" padded to 3
    // stays "12345".
    if (characters < width) s.insert(0, width - characters, '0');
    return s;
}

bool is_valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        // A decoded U+FFFD is an error only when its bytes are not EF BF BD, the encoding of
        // U+FFFD itself, which is valid text.
        if (text_detail::next_character(s, i) == kReplacementCharacter &&
            s.substr(start, i - start) != "\xEF\xBF\xBD")
            return false;
    }
    return true;
}

std::string valid_utf8(std::string_view s) {
    std::string out;
    // The output is usually about the input's size; a replaced run can grow, since each
    // replacement writes three bytes.
    out.reserve(s.size());
    append_valid_utf8(out, s);
    return out;
}

void append_html_escaped(std::string& out, std::string_view s, HtmlQuotes quotes) {
    const bool escape_quotes = quotes == HtmlQuotes::Escaped;
    for (char c : s) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"' && escape_quotes)
            out += "&quot;";
        else if (c == '\'' && escape_quotes)
            out += "&#39;";
        else
            out += c;
    }
}

std::string html_escaped(std::string_view s) {
    std::string out;
    // The text is repaired before escaping, so the result is valid UTF-8 with quotes escaped and
    // can sit inside an attribute.
    append_html_escaped(out, valid_utf8(s), HtmlQuotes::Escaped);
    return out;
}

std::size_t append_valid_utf8(std::string& out, std::string_view s) {
    std::size_t replaced = 0;
    // Well-formed characters are copied as their own bytes, and each ill-formed unit becomes the
    // three bytes of U+FFFD.
    for_each_character(s, [&](char32_t c, std::string_view bytes) {
        if (c == kReplacementCharacter) {
            replaced += bytes != "\xEF\xBF\xBD"; // a U+FFFD of the text itself stays one
            append_utf8(out, c);
        } else {
            out.append(bytes);
        }
    });
    return replaced;
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

void append_bidi_isolated(std::string& out, std::string_view value) {
    // A value that cannot move the order is copied unchanged, with no isolate around it, so plain
    // text stays byte for byte the same.
    if (!moves_bidi_order(value)) {
        out += value;
        return;
    }
    // What the value has opened and not yet closed, innermost last: true for an isolate, false
    // for an embedding or override.
    std::vector<bool> open;
    // U+2068 lets the value's own first strong letter set its direction, apart from the
    // surrounding text.
    append_utf8(out, kFirstStrongIsolate);
    for_each_character(value, [&](char32_t c, std::string_view bytes) {
        // ASCII is treated as left-to-right only to skip the ICU call; no ASCII character falls in
        // any case below.
        switch (c < 0x80 ? U_LEFT_TO_RIGHT : u_charDirection(UChar32(c))) {
        case U_LEFT_TO_RIGHT_EMBEDDING:
        case U_LEFT_TO_RIGHT_OVERRIDE:
        case U_RIGHT_TO_LEFT_EMBEDDING:
        case U_RIGHT_TO_LEFT_OVERRIDE:
            open.push_back(false);
            break;
        case U_LEFT_TO_RIGHT_ISOLATE:
        case U_RIGHT_TO_LEFT_ISOLATE:
        case U_FIRST_STRONG_ISOLATE:
            open.push_back(true);
            break;
        case U_POP_DIRECTIONAL_FORMAT:
            // Ends an embedding of the value's own, or nothing at all: then it is dropped.
            if (open.empty() || open.back()) return;
            open.pop_back();
            break;
        case U_POP_DIRECTIONAL_ISOLATE: {
            // Ends the value's innermost isolate with what was opened inside it; without one it
            // would end the isolate around the value, so it is dropped.
            std::size_t isolate = open.size();
            // Example: with open = [isolate, embedding, embedding], the scan stops at index 0 with
            // isolate = 1. resize(0) then drops the isolate together with the two embeddings
            // inside it, as the PDI closes them all.
            while (isolate > 0 && !open[isolate - 1])
                --isolate;
            if (isolate == 0) return;
            open.resize(isolate - 1);
            break;
        }
        default:
            // A paragraph separator would end the isolate with its paragraph (and starts a new
            // block in a rich text view, whose direction its first letter would set): the value
            // keeps a line break instead.
            if (c == kParagraphSeparator) {
                append_utf8(out, kLineSeparator);
                return;
            }
            break;
        }
        // Every character not returned early is copied, so opening controls and matched closers
        // stay in the output.
        out += bytes;
    });
    // Closers go innermost first, the reverse of the opening order. The final U+2069 then closes
    // the wrapper opened above.
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        append_utf8(out, *it ? kPopDirectionalIsolate : kPopDirectionalFormatting);
    append_utf8(out, kPopDirectionalIsolate);
}

std::string bidi_isolated(std::string_view value) {
    std::string out;
    append_bidi_isolated(out, value);
    return out;
}

void append_utf8(std::string& out, char32_t c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacementCharacter;
    // Example: 0xE9 takes two bytes, C3 A9, and 0x1F600 takes four bytes, F0 9F 98 80.
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace velmora
