/*
 * Decides which code points count as white space and cuts them from both ends of a UTF-8 view,
 * decoding with ICU's macros so that multi-byte spaces are found; the result is a substring of the
 * input and shares its storage.
 */
#include "mitigation/white_space.h"

#include <cstdint>

#include <unicode/utf8.h>

namespace velmora {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view s) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
    const auto length = std::int32_t(s.size());
    std::int32_t begin = 0;
    while (begin < length) {
        std::int32_t next = begin;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        // An ill-formed byte sequence gives a negative c, which stops the trim, so invalid bytes
        // stay as text.
        if (c < 0 || !is_white_space(char32_t(c))) break;
        begin = next;
    }
    std::int32_t end = length;
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 c;
        // Stepping back never passes begin, so text made only of white space ends with end ==
        // begin and gives an empty view.
        U8_PREV(bytes, begin, previous, c);
        if (c < 0 || !is_white_space(char32_t(c))) break;
        end = previous;
    }
    return s.substr(std::size_t(begin), std::size_t(end - begin));
}

} // namespace velmora
