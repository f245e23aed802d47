// The boundary file from any text: the territory outlines read from it and the outline traces
// written from them, which must read back as JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "community/json_reader.h"
#include "fuzz/fuzz_cell.h"
#include "map/territory_outlines.h"
#include "web/json_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora;
    TerritoryOutlines outlines;
    try {
        outlines = read_territory_outlines(fuzzing::bytes_text(data, size));
    } catch (const std::runtime_error&) {
        return 0; // logged at start-up; the map goes without the territories
    }
    JsonWriter traces;
    traces.start_array();
    write_outline_traces(traces, &outlines);
    traces.end_array();
    if (!read_json(traces.take_text()).ok()) std::abort();
    return 0;
}
