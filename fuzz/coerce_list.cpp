// List coercion of a cell (a text holding JSON or a literal, or a cell already read), and the
// twin codes taken from the result.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "community/community_loader.h"
#include "fuzz/fuzz_cell.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora;
    const Value cell = fuzzing::cell_from_bytes(data, size);
    const std::vector<Value> elements = coerce_list(cell);
    flatten_twins_row(elements);
    flatten_twins_row({cell});
    coerce_number(cell);
    return 0;
}
