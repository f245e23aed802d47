// Mitigation grouping over any cell of mitigation text or structure.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_set>

#include "fuzz/fuzz_cell.h"
#include "mitigation/grouping.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora;
    const GroupedMitigations grouped = group_mitigations(fuzzing::cell_from_bytes(data, size));
    // Named subsystems, each listing distinct, non-blank texts.
    std::unordered_set<std::string> names;
    for (const GroupedMitigations::Subsystem& subsystem : grouped) {
        if (subsystem.name.empty() || !names.insert(subsystem.name).second) std::abort();
        std::unordered_set<std::string> texts;
        for (const std::string& text : subsystem.mitigations)
            if (text.empty() || !texts.insert(text).second) std::abort();
    }
    return 0;
}
