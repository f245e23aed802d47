#include "mitigation/mitigation_queries.h"

#include <exception>
#include <optional>
#include <utility>

#include "community/reference_tables.h"
#include "community/text.h"

namespace velmora {

namespace {

bool is_seed_key(const Value& key) {
    if (!key.is_text()) return false;
    const std::string& name = key.as_text();
    return name == "infrastructure" || name == "mitigation" || name == "mitigations";
}

// The entry's own mitigations: "mitigations" when the entry has that key, whatever it holds
// (null included), else "mitigation".
GroupedMitigations group_seed_mitigations(const Value& entry) {
    if (const Value* value = entry.find("mitigations")) return group_mitigations(*value);
    if (const Value* value = entry.find("mitigation")) return group_mitigations(*value);
    return {};
}

// The subsystems of every system of the entry, a subsystem met under several systems gathering
// one list. A subsystem given as a list holds an entry even when the list is empty; a single
// text is one mitigation, never cut at ";". No subsystem with an entry gives none.
std::optional<GroupedMitigations> group_system_subsystems(const Value& entry) {
    GroupedMitigations grouped;
    for (const auto& [system, subsystems] : entry.entries()) {
        if (is_seed_key(system) || !subsystems.is_map()) continue;
        for (const auto& [subsystem_key, mitigations] : subsystems.entries()) {
            const std::string subsystem_text = to_text(subsystem_key);
            const std::string_view subsystem = trim(subsystem_text);
            if (subsystem.empty()) continue;
            if (mitigations.is_sequence()) grouped.add_subsystem(subsystem);
            for (const std::string& mitigation : mitigation_texts(mitigations))
                grouped.add(subsystem, mitigation);
        }
    }
    if (grouped.empty()) return std::nullopt;
    return grouped;
}

GroupedMitigations group_hazard_table_cell(const std::string& key, const HazardTable& hazard_df,
                                           const LogFn& log) {
    try {
        const char* column = hazard_df.has_column("mitigations")  ? "mitigations"
                             : hazard_df.has_column("mitigation") ? "mitigation"
                                                                  : nullptr;
        if (!column) return {};
        const Value* cell = hazard_df.cell(key, column);
        if (!cell) return {};
        return group_mitigations(*cell);
    } catch (const std::exception& e) {
        if (log) log({"grouped mitigations fallback failed:", key, e});
        return {};
    }
}

} // namespace

std::string hazard_lookup_name(std::string_view hazard_display) {
    std::string_view name = trim(hazard_display);
    if (!name.empty() && name.back() == ')') {
        const auto open = name.rfind('(');
        if (open != std::string_view::npos) name = trim(name.substr(0, open));
    }
    for (const auto& [label, key] : HAZARD_ALIASES)
        if (label == name) return std::string(key);
    return std::string(name);
}

GroupedMitigations grouped_mitigations_for_hazard(std::string_view hazard_name,
                                                  const Value& ontology,
                                                  const HazardTable& hazard_df, const LogFn& log) {
    const std::string key = hazard_lookup_name(hazard_name);
    try {
        const Value* entry = ontology.find(key);
        if (entry && entry->is_map()) {
            GroupedMitigations seed = group_seed_mitigations(*entry);
            if (!seed.empty()) return seed;
            if (auto by_system = group_system_subsystems(*entry)) return std::move(*by_system);
        }
    } catch (const std::exception& e) {
        // Only lack of memory gets here; the hazard table may still answer.
        if (log) log({"grouped mitigations failed:", key, e});
    }
    return group_hazard_table_cell(key, hazard_df, log);
}

} // namespace velmora
