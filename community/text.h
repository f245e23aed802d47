#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

// Unicode text in UTF-8. White space is the set that Python's str.isspace() accepts (and so
// str.strip() removes): the ASCII controls tab to carriage return and the four separators
// U+001C to U+001F, the space, U+0085, the no-break space, the Unicode space separators, and the
// line and paragraph separators. The data files come from tools that strip with that set.
bool is_white_space(char32_t c);

// A text with leading and trailing white space removed.
std::string_view trim(std::string_view s);
// Whether a text holds nothing but white space.
bool is_blank(std::string_view s);

// The number of characters (code points) of a UTF-8 text; every byte that is not part of a
// well-formed sequence counts as one character.
std::size_t character_count(std::string_view s);

// Pads a text with "0" on the left to the given number of characters; a longer text stays
// unchanged.
std::string zero_pad_left(std::string s, std::size_t width);

bool is_valid_utf8(std::string_view s);
// The text with every ill-formed UTF-8 sequence replaced by U+FFFD, as a reader that decodes
// with replacement gives it.
std::string valid_utf8(std::string_view s);
// The same, appended to out; gives the number of sequences replaced.
std::size_t append_valid_utf8(std::string& out, std::string_view s);

// Whether an HTML escape writes the quotes as character references too (for attribute values)
// or leaves them as they are (character data only, as in the charts' texts).
enum class HtmlQuotes { Escaped, Kept };

// Appends the text with & < > written as character references, and " ' as well when asked;
// every other byte is copied as it is.
void append_html_escaped(std::string& out, std::string_view s, HtmlQuotes quotes);

// The text as HTML character data or an attribute value: ill-formed UTF-8 replaced, and & < > "
// ' written as character references.
std::string html_escaped(std::string_view s);

// The text with the ASCII capitals A to Z made small and every other byte kept, for matching
// names that are ASCII. The C library's tolower follows the locale: under a Turkish one it
// keeps "I" as it is.
std::string ascii_lower(std::string_view s);

// Appends a data value for a text shown to a person so that it cannot reorder the text around
// it. A value holding no right-to-left letter or number and no bidirectional control goes in as
// it is; any other goes in as a first-strong isolate (U+2068 ... U+2069), with its unmatched
// closing controls dropped, every embedding, override and isolate it leaves open closed before
// the isolate ends, and its paragraph separators (which would end the isolate) written as line
// separators. (A conforming renderer closes what is open at the end of the isolate anyway; the
// explicit closers serve those that do not.)
void append_bidi_isolated(std::string& out, std::string_view value);
std::string bidi_isolated(std::string_view value);

// Appends a code point as UTF-8; surrogates and values beyond U+10FFFF become U+FFFD.
void append_utf8(std::string& out, char32_t c);

// Calls visit(code point, its bytes) for each character; an ill-formed byte sequence comes as
// U+FFFD with its own bytes.
template <class Visit> void for_each_character(std::string_view s, Visit visit);

namespace text_detail {
// Decodes the character at s[i] and moves i past it; ill-formed sequences give U+FFFD.
char32_t next_character(std::string_view s, std::size_t& i);
} // namespace text_detail

template <class Visit> void for_each_character(std::string_view s, Visit visit) {
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t start = i;
        const char32_t c = text_detail::next_character(s, i);
        visit(c, s.substr(start, i - start));
    }
}

} // namespace velmora
