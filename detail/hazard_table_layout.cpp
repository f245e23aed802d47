/*
 * Turns the knowledge base's grouped mitigations for one hazard into the cells of a three-column
 * table. A first pass keeps the subsystems both header filters allow, gathers them under their
 * system (taken from asset_to_system) in first-seen order, and trims and de-duplicates their
 * mitigations. A second pass gives each mitigation a row and adds the subsystem and system names
 * as cells spanning their rows. The remaining functions build a header filter from checked texts,
 * describe the filters in force and prepare the checklist's items.
 */
#include "detail/hazard_table_layout.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "community/value.h"

namespace velmora {

namespace {

struct SubsystemRows {
    std::string name;
    std::vector<std::string> mitigations;
};

struct SystemRows {
    std::string name;
    std::vector<SubsystemRows> subsystems;
};

// Keeps first occurrences in input order, drops texts that are blank after trimming, and compares
// after trimming. For example, {" a", "a ", ""} gives {"a"}.
std::vector<std::string> distinct_trimmed(const std::vector<std::string>& texts) {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (const std::string& text : texts) {
        std::string trimmed(trim(text));
        if (!trimmed.empty() && seen.insert(trimmed).second) out.push_back(std::move(trimmed));
    }
    return out;
}

} // namespace

HazardTableLayout hazard_table_layout(const GroupedMitigations& grouped,
                                      const NormLabelSet& selected_systems,
                                      const NormLabelSet& selected_subsystems) {
    std::vector<SystemRows> systems;
    std::unordered_map<std::string, std::size_t> system_index;
    for (const auto& subsystem : grouped) {
        const std::string system(asset_to_system(subsystem.name));
        // A subsystem is kept only if it passes both filters, each matched by normalized label; an
        // empty filter set passes everything.
        if (!selected_systems.empty() && !selected_systems.count(norm_label(system))) continue;
        if (!selected_subsystems.empty() && !selected_subsystems.count(norm_label(subsystem.name)))
            continue;
        // The index given is the size of systems before the push, and added is true only the first
        // time a system is seen.
        auto [it, added] = system_index.emplace(system, systems.size());
        if (added) systems.push_back({system, {}});
        systems[it->second].subsystems.push_back(
            {subsystem.name, distinct_trimmed(subsystem.mitigations)});
    }

    HazardTableLayout layout;
    for (const SystemRows& system : systems) {
        const int first_row = layout.row_count;
        for (const SubsystemRows& subsystem : system.subsystems) {
            const int count = int(subsystem.mitigations.size());
            // A subsystem whose mitigations were all blank gets no row and no name cell.
            if (count == 0) continue;
            for (int m = 0; m < count; ++m)
                layout.cells.push_back({layout.row_count + m, 2, 1, subsystem.mitigations[m]});
            // The name cell is pushed after its mitigations. For example, system S with subsystem
            // A (two mitigations) then B (one) gives rows 0–1 for A, A spanning 2, row 2 for B,
            // and then S at row 0 spanning 3.
            layout.cells.push_back({layout.row_count, 1, count, subsystem.name});
            layout.row_count += count;
        }
        // A system left with no rows still has an entry in systems but gets no name cell.
        if (layout.row_count > first_row)
            layout.cells.push_back({first_row, 0, layout.row_count - first_row, system.name});
    }
    return layout;
}

HazardTableLayout no_data_hazard_table_layout(const std::string& hazard_key) {
    return {1,
            {{0, 0, 1, "No data"},
             {0, 1, 1, ""},
             {0, 2, 1, "No mitigation rows found for: " + hazard_key}},
            true};
}

HazardTableLayout hazard_table_rows(const std::string& hazard_key,
                                    const GroupedMitigations& grouped,
                                    const NormLabelSet& selected_systems,
                                    const NormLabelSet& selected_subsystems) {
    // Only an empty grouping gives No data; filters that exclude everything give a layout with
    // zero rows instead.
    if (grouped.empty()) return no_data_hazard_table_layout(hazard_key);
    return hazard_table_layout(grouped, selected_systems, selected_subsystems);
}

HeaderFilter header_filter(const std::set<std::string>& checked) {
    HeaderFilter filter;
    // The set yields its texts in sorted order. Two texts that normalize alike share one label,
    // but both texts are kept.
    for (const std::string& text : checked) {
        filter.texts.push_back(text);
        filter.labels.insert(norm_label(std::string_view(text)));
    }
    return filter;
}

std::string header_filters_text(const HeaderFilters& filters) {
    std::string text;
    auto add = [&](const char* name, const HeaderFilter& filter) {
        // An empty filter adds nothing, so "; " appears only when both filters are in force.
        if (filter.empty()) return;
        if (!text.empty()) text += "; ";
        text += name;
        text += ": ";
        for (std::size_t i = 0; i < filter.texts.size(); ++i)
            text += (i ? ", " : "") + filter.texts[i];
    };
    add("Systems", filters.systems);
    add("Subsystems", filters.subsystems);
    return text;
}

std::string no_rows_note(const HeaderFilters& filters) {
    return "No rows match the header filter (" + header_filters_text(filters) + ")";
}

std::vector<std::string> checklist_candidates(const std::vector<std::string>& items) {
    std::vector<std::string> candidates;
    for (const std::string& item : items)
        if (!is_blank(item)) candidates.push_back(item);
    // unique after sort removes only exact repeats; texts that differ only in case or spacing both
    // stay.
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    return candidates;
}

} // namespace velmora
