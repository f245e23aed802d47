// The relaxed literal reader over any text a cell can hold, and the text form of what it reads.
#include <cstddef>
#include <cstdint>

#include "community/literal_reader.h"
#include "fuzz/fuzz_cell.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora;
    if (const std::optional<Value> value = read_literal(fuzzing::bytes_text(data, size))) {
        to_text(*value);
        to_literal(*value);
    }
    return 0;
}
