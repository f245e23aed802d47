#pragma once

#include <string>
#include <vector>

#include "community/community_table.h"
#include "community/log_line.h"
#include "community/tract_lookup.h"
#include "detail/community_data_tab.h"
#include "detail/detail_view.h"
#include "mitigation/hazard_table.h"

namespace velmora {

// Where the detail block of a tract takes its texts and tables from: the rows of its twins, the
// knowledge base and the header filters in force.
struct DetailSources {
    const TractLookup& lookup;
    const HazardTable& hazard_df;
    const Value& ontology;
    const HeaderFilters& filters;
    int hazard_limit;
    LogFn log;
};

// What the detail block shows for one tract. The window and the community report both take it
// from detail_block, so the two cannot disagree.
struct DetailBlock {
    std::string title;              // above the tabs
    std::string community_html;     // the Community Data tab
    std::vector<TopHazard> top;     // the tract's top hazards, highest first
    std::vector<HazardTab> hazards; // one per top hazard, in the same order
};

DetailBlock detail_block(const TractRow& row, const DetailSources& sources);

// The tab of one hazard under the header filters of the sources.
HazardTab hazard_tab(const std::string& hazard_label, const DetailSources& sources);

} // namespace velmora
