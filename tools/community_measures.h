#pragma once

#include "tools/hazard_model.h"
#include "tools/site.h"
#include "tools/tract_layout.h"

#include <vector>

namespace velmora::datagen {

// The per-tract measures beside the hazard scores.
struct CommunityMeasures {
    Score expected_loss; // EAL_SCORE, 0..100
    double reliability;  // RELB_INDEX, roughly 0..100; higher is a heavier outage burden
    Score saidi_minutes; // county-level outage duration per customer and year
    Score saifi;         // county-level interruptions per customer and year
    Score caidi_minutes; // saidi / saifi
    bool tribal = false;
};

std::vector<CommunityMeasures> measure_communities(const std::vector<PlacedTract>& tracts,
                                                   const std::vector<Site>& sites,
                                                   const std::vector<HazardScores>& scores);

} // namespace velmora::datagen
