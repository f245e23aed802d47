#pragma once

#include <array>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "community/log_line.h"
#include "community/norm_label.h"
#include "community/value.h"
#include "mitigation/hazard_table.h"

namespace velmora {

// The four system categories placed above the subsystems of the hazard tables.
inline constexpr std::string_view kEnergyGenerationAndStorageAssets =
    "Energy Generation and Storage Assets";
inline constexpr std::string_view kPowerDelivery = "Power Delivery";
inline constexpr std::string_view kSensingControlsAndCommunication =
    "Sensing, Controls, and Communication";
inline constexpr std::string_view kOtherSystem = "Other";

// Normalized subsystem name → its system. Names outside the table belong to "Other". The last
// entries are the names the shipped knowledge base uses beside the first 36, each under the
// system the knowledge base files it under.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 40> SUBSYSTEM_SYSTEMS = {
    {
        {"chp", kEnergyGenerationAndStorageAssets},
        {"chp systems", kEnergyGenerationAndStorageAssets},
        {"combined heat and power systems", kEnergyGenerationAndStorageAssets},
        {"pv", kEnergyGenerationAndStorageAssets},
        {"solar pv", kEnergyGenerationAndStorageAssets},
        {"pv systems", kEnergyGenerationAndStorageAssets},
        {"solar pv systems", kEnergyGenerationAndStorageAssets},
        {"solar photovoltaic systems", kEnergyGenerationAndStorageAssets},
        {"wind turbine", kEnergyGenerationAndStorageAssets},
        {"wind turbines", kEnergyGenerationAndStorageAssets},
        {"bess", kEnergyGenerationAndStorageAssets},
        {"besss", kEnergyGenerationAndStorageAssets},
        {"batteries", kEnergyGenerationAndStorageAssets},
        {"battery storage system", kEnergyGenerationAndStorageAssets},
        {"battery storage systems", kEnergyGenerationAndStorageAssets},
        {"battery energy storage system", kEnergyGenerationAndStorageAssets},
        {"battery energy storage systems", kEnergyGenerationAndStorageAssets},
        {"underground cable", kPowerDelivery},
        {"underground cables", kPowerDelivery},
        {"overhead power line", kPowerDelivery},
        {"overhead power lines", kPowerDelivery},
        {"transformer", kPowerDelivery},
        {"transformers", kPowerDelivery},
        {"switchgear", kPowerDelivery},
        {"capacitor", kPowerDelivery},
        {"capacitors", kPowerDelivery},
        {"breaker", kPowerDelivery},
        {"breakers", kPowerDelivery},
        {"disconnect", kPowerDelivery},
        {"disconnects", kPowerDelivery},
        {"sensor", kSensingControlsAndCommunication},
        {"sensors", kSensingControlsAndCommunication},
        {"control system", kSensingControlsAndCommunication},
        {"control systems", kSensingControlsAndCommunication},
        {"communication", kSensingControlsAndCommunication},
        {"communications", kSensingControlsAndCommunication},
        {"hydroelectric generation", kEnergyGenerationAndStorageAssets},
        {"substations", kPowerDelivery},
        {"poles and structures", kPowerDelivery},
        {"fuel supply", kPowerDelivery},
    }};

// Normalized labels, as the header filters of the hazard tables hold them.
using NormLabelSet = std::unordered_set<std::string>;

// The system of a subsystem name, by its normalized form; "Other" for names the table lacks.
// The result refers to one of the constants above.
std::string_view asset_to_system(std::string_view asset_name);

// The subsystem names of a hazard (display label or key), in the order of its grouped
// mitigations.
std::vector<std::string> assets_for_hazard(std::string_view hazard_name, const Value& ontology,
                                           const HazardTable& hazard_df, const LogFn& log);

// The systems of a hazard's subsystems, each once, in order of first appearance.
std::vector<std::string> systems_for_hazard_synthetic(std::string_view hazard_name,
                                                      const Value& ontology,
                                                      const HazardTable& hazard_df,
                                                      const LogFn& log);

// A hazard's subsystems whose normalized system is in systems_selected_norm; all of them when
// the set is empty.
std::vector<std::string> assets_for_hazard_and_systems(std::string_view hazard_name,
                                                       const NormLabelSet& systems_selected_norm,
                                                       const Value& ontology,
                                                       const HazardTable& hazard_df,
                                                       const LogFn& log);

} // namespace velmora
