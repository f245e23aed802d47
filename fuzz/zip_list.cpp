// The ZIP formatter and the other cell formatters of the detail text over any cell.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "community/tract_lookup.h"
#include "fuzz/fuzz_cell.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora;
    const Value cell = fuzzing::cell_from_bytes(data, size);
    const std::string zips = format_zip_list(cell);
    // Sorted and distinct: each code is greater than the one before it.
    std::string previous;
    for (std::size_t start = 0; start < zips.size();) {
        std::size_t end = zips.find(", ", start);
        if (end == std::string::npos) end = zips.size();
        std::string code = zips.substr(start, end - start);
        if (code.empty() || (!previous.empty() && !(previous < code))) std::abort();
        previous = std::move(code);
        start = end + 2;
    }
    fips11(cell);
    fmt2(cell);
    return 0;
}
