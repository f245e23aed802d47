/*
 * Sorts a hazard's subsystems, the keys of its grouped mitigations, into the four system
 * categories through SUBSYSTEM_SYSTEMS. It lists the distinct systems, or keeps only the
 * subsystems whose system is among those selected.
 */
#include "mitigation/synthetic_systems.h"

#include <algorithm>

#include "mitigation/mitigation_queries.h"

namespace velmora {

std::string_view asset_to_system(std::string_view asset_name) {
    const std::string name = norm_label(asset_name);
    // A linear scan of the 40 normalized names. The returned view points at a constant, so it
    // stays valid.
    for (const auto& [subsystem, system] : SUBSYSTEM_SYSTEMS)
        if (subsystem == name) return system;
    return kOtherSystem;
}

std::vector<std::string> assets_for_hazard(std::string_view hazard_name, const Value& ontology,
                                           const HazardTable& hazard_df, const LogFn& log) {
    // The grouped map's names are already trimmed, non-blank and distinct.
    return grouped_mitigations_for_hazard(hazard_name, ontology, hazard_df, log).keys();
}

std::vector<std::string> systems_for_hazard_synthetic(std::string_view hazard_name,
                                                      const Value& ontology,
                                                      const HazardTable& hazard_df,
                                                      const LogFn& log) {
    std::vector<std::string> systems;
    for (const std::string& asset : assets_for_hazard(hazard_name, ontology, hazard_df, log)) {
        const std::string_view system = asset_to_system(asset);
        // asset_to_system returns one of four constants, so `systems` holds at most four names and
        // a linear find is enough.
        if (std::find(systems.begin(), systems.end(), system) == systems.end())
            systems.emplace_back(system);
    }
    return systems;
}

std::vector<std::string> assets_for_hazard_and_systems(std::string_view hazard_name,
                                                       const NormLabelSet& systems_selected_norm,
                                                       const Value& ontology,
                                                       const HazardTable& hazard_df,
                                                       const LogFn& log) {
    std::vector<std::string> assets = assets_for_hazard(hazard_name, ontology, hazard_df, log);
    if (systems_selected_norm.empty()) return assets;
    std::vector<std::string> kept;
    for (std::string& asset : assets)
        if (systems_selected_norm.count(norm_label(asset_to_system(asset))))
            kept.push_back(std::move(asset));
    return kept;
}

} // namespace velmora
