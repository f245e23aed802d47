// The mitigation knowledge base from any metadata text: the text read as the embedded JSON, the
// hazard table and ontology built from it as at start-up, and the mitigation query run for a few
// catalogue hazards and for the first keys the text itself names.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "community/reference_tables.h"
#include "fuzz/fuzz_cell.h"
#include "mitigation/mitigation_data.h"
#include "mitigation/mitigation_queries.h"

namespace {

constexpr std::size_t kNamedKeysQueried = 4;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora;
    const LogFn log = [](LogParts parts) { join_log_parts(parts); };
    EmbeddedMitigation embedded;
    try {
        read_embedded_mitigation(std::string(fuzzing::bytes_text(data, size)), embedded, log);
    } catch (const std::runtime_error&) {
        // Start-up logs this and goes on with what the step learnt.
    }
    MitigationData mitigation;
    try {
        // No fallback file: the one path that cannot exist is a file under a missing folder.
        mitigation = load_mitigation_data(std::move(embedded),
                                          {"fuzz.parquet", "/nonexistent/fallback.json"}, log);
    } catch (const std::runtime_error&) {
        return 0; // the text is not JSON: start-up ends here
    }

    std::vector<std::string> hazards = {"Hurricane", "Coastal Flooding (78)", "Strong Winds",
                                        std::string(HAZARDS.front().label), ""};
    for (const auto& [key, entry] : mitigation.ontology.entries()) {
        if (hazards.size() >= 5 + kNamedKeysQueried) break;
        hazards.push_back(to_text(key));
    }
    for (std::size_t i = 0; i < mitigation.hazard_df.keys().size() && i < kNamedKeysQueried; ++i)
        hazards.push_back(mitigation.hazard_df.keys()[i]);
    for (const std::string& hazard : hazards)
        grouped_mitigations_for_hazard(hazard, mitigation.ontology, mitigation.hazard_df, log);
    return 0;
}
