#pragma once

#include <string_view>

namespace velmora {

// White space in labels and mitigation texts: every character of general category Zs or of
// bidirectional class WS, B or S. Hand-written texts often carry no-break or ideographic spaces,
// so the ASCII set alone would leave them stuck to names and defeat the repeat checks.
bool is_white_space(char32_t c);

// A UTF-8 text without white space at either end. Bytes that are not valid UTF-8 count as text.
std::string_view trim_white_space(std::string_view s);

} // namespace velmora
