// The footer edit that lets a file with ill-formed UTF-8 load, over any bytes: a file whose footer
// a damaged or hostile writer made. The edit either declines or gives a file whose data before the
// footer is unchanged, whose stated footer length is the footer's, and which has no text mark left.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "community/parquet_footer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // The bytes as a footer of their own, and as a whole file around that footer.
    if (const auto footer = footer_without_text_annotations(bytes))
        if (footer_without_text_annotations(*footer)) std::abort(); // a mark survived
    std::string file = "PAR1";
    file += bytes;
    for (int i = 0; i < 4; ++i)
        file += char((size >> (8 * i)) & 0xFF);
    file += "PAR1";
    for (const std::string_view input : {bytes, std::string_view(file)}) {
        const auto edited = parquet_without_text_annotations(input);
        if (!edited) continue;
        if (edited->size() < 12 || edited->compare(0, 4, "PAR1") != 0 ||
            edited->compare(edited->size() - 4, 4, "PAR1") != 0)
            std::abort();
        std::uint32_t length = 0;
        for (int i = 3; i >= 0; --i)
            length = (length << 8) | std::uint8_t((*edited)[edited->size() - 8 + std::size_t(i)]);
        if (length > edited->size() - 12) std::abort();
        const std::size_t data_end = edited->size() - 8 - length;
        if (input.substr(0, data_end) != std::string_view(*edited).substr(0, data_end))
            std::abort();
    }
    return 0;
}
