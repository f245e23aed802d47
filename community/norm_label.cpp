/*
 * Builds comparison labels in two passes: white space runs are collapsed over the raw UTF-8, then
 * the result is case-folded through ICU by converting it to UTF-16, folding it and converting it
 * back. A Value reaches the same path through its text, and a failing ICU call comes out of
 * fold_case as a runtime_error.
 */
#include "community/norm_label.h"

#include <cstdint>
#include <stdexcept>

#include <unicode/stringoptions.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include "community/text.h"

namespace velmora {

namespace {

// Pieces between runs of white space, joined by single spaces.
std::string collapse_white_space(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = std::int32_t(text.size());
    std::string out;
    out.reserve(text.size());
    bool pending_space = false;
    for (std::int32_t i = 0; i < length;) {
        const std::int32_t start = i;
        UChar32 c;
        // U8_NEXT moves i past one code point and sets c negative for a malformed sequence; such
        // bytes are not white space, so they are copied unchanged and fold_case replaces them
        // later.
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && is_white_space(char32_t(c))) {
            // A space is owed only after some kept text, so leading white space vanishes, and
            // trailing white space leaves a pending space that nothing writes: "  a \t b  " gives
            // "a b".
            pending_space = !out.empty();
            continue;
        }
        if (pending_space) out += ' ';
        pending_space = false;
        out.append(text.substr(std::size_t(start), std::size_t(i - start)));
    }
    return out;
}

void check(UErrorCode status) {
    // The measuring calls pass no buffer and report U_BUFFER_OVERFLOW_ERROR along with the needed
    // length, so that code is expected here.
    if (U_FAILURE(status) && status != U_BUFFER_OVERFLOW_ERROR)
        throw std::runtime_error(std::string("case folding failed: ") + u_errorName(status));
}

// Full Unicode case folding (ß → ss); bytes that are not valid UTF-8 become U+FFFD. Each ICU call
// is made once to measure and once to fill.
std::string fold_case(const std::string& text) {
    if (text.empty()) return text;
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8WithSub(nullptr, 0, &length, text.data(), int32_t(text.size()), 0xFFFD, nullptr,
                         &status);
    check(status);
    std::u16string utf16(std::size_t(length), u'\0');
    // ICU calls return at once when the status already holds a failure, and the measuring call
    // left U_BUFFER_OVERFLOW_ERROR behind, so each filling call needs a fresh status.
    status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(utf16.data(), length, nullptr, text.data(), int32_t(text.size()), 0xFFFD,
                         nullptr, &status);
    check(status);

    status = U_ZERO_ERROR;
    length = u_strFoldCase(nullptr, 0, utf16.data(), int32_t(utf16.size()), U_FOLD_CASE_DEFAULT,
                           &status);
    check(status);
    std::u16string folded(std::size_t(length), u'\0');
    status = U_ZERO_ERROR;
    u_strFoldCase(folded.data(), length, utf16.data(), int32_t(utf16.size()), U_FOLD_CASE_DEFAULT,
                  &status);
    check(status);

    status = U_ZERO_ERROR;
    u_strToUTF8(nullptr, 0, &length, folded.data(), int32_t(folded.size()), &status);
    check(status);
    std::string out(std::size_t(length), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), length, nullptr, folded.data(), int32_t(folded.size()), &status);
    check(status);
    return out;
}

} // namespace

std::string norm_label(std::string_view text) {
    return fold_case(collapse_white_space(text));
}

std::string norm_label(const Value& x) {
    if (x.is_null_like()) return "";
    if (x.is_text()) return norm_label(std::string_view(x.as_text()));
    return norm_label(std::string_view(to_text(x)));
}

} // namespace velmora
