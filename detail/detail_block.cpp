/*
 * Assembles what the detail block shows for one tract: the title, the top hazards, the community
 * data HTML and one hazard tab per top hazard. Twin rows and labels come through sources.lookup,
 * by way of the lambdas passed to community_data_texts. hazard_tab groups the knowledge base's
 * mitigations under the hazard's lookup key, logs the group names and lays out the table under the
 * header filters.
 */
#include "detail/detail_block.h"

#include "mitigation/mitigation_queries.h"

namespace velmora {

DetailBlock detail_block(const TractRow& row, const DetailSources& sources) {
    DetailBlock block;
    block.title = format_selected_community_title(row);
    // The top hazards are computed first because both the community texts and the hazard tabs are
    // built from them.
    block.top = top_hazards(row, sources.hazard_limit);
    const TractLookup& lookup = sources.lookup;
    const CommunityDataTexts texts = community_data_texts(
        row, block.top, sources.hazard_limit,
        [&lookup](const Value& code) { return lookup.row_for_fips(code); },
        [&lookup](const Value& code) { return format_twin_label(code, lookup); });
    block.community_html = community_data_html(row, texts);
    for (const TopHazard& hazard : block.top)
        block.hazards.push_back(hazard_tab(hazard.label, sources));
    return block;
}

HazardTab hazard_tab(const std::string& hazard_label, const DetailSources& sources) {
    // The key is the hazard's lookup name. The layout starts empty, and the filters are copied so
    // that the table header can show them.
    HazardTab tab{hazard_label, hazard_lookup_name(hazard_label), {}, sources.filters};
    const GroupedMitigations grouped =
        grouped_mitigations_for_hazard(tab.key, sources.ontology, sources.hazard_df, sources.log);
    std::vector<Value> subsystem_names;
    for (const std::string& name : grouped.keys())
        subsystem_names.push_back(Value::text(name));
    // Logs the label, its key and the names of the subsystem groups, for tracing.
    sources.log({"TAB hazard:", hazard_label, "->", tab.key,
                 "grouped keys:", Value::list(std::move(subsystem_names))});
    // Only the normalized labels of the filters select rows; an empty grouping gives the No data
    // row.
    tab.layout = hazard_table_rows(tab.key, grouped, sources.filters.systems.labels,
                                   sources.filters.subsystems.labels);
    return tab;
}

} // namespace velmora
