/*
 * Derives the per-tract measures that sit beside the hazard scores: an expected-loss percentile,
 * county outage statistics, a reliability burden and a tribal flag. measure_communities runs
 * expected_losses and county_outages first and fills each tract from its county's outages. It then
 * feeds the losses and the per-tract SAIDI into reliability_burden, which therefore must come
 * last. Each random draw is seeded from a stage constant plus the tract index or county code, so a
 * tract's values do not depend on the order in which other tracts are processed.
 */
#include "tools/community_measures.h"

#include "tools/places.h"
#include "tools/random.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace velmora::datagen {

namespace {

// A separate seed for each stage keeps the loss, outage, reliability and tribal draws of one tract
// apart from each other.
constexpr std::uint64_t kSeedLoss = 301;
constexpr std::uint64_t kSeedOutages = 302;
constexpr std::uint64_t kSeedReliability = 303;
constexpr std::uint64_t kSeedTribal = 304;

// Share of national expected annual loss per hazard, in column order: the composite leans on
// hurricanes, earthquakes, floods and tornadoes as the real one does.
constexpr std::array<double, kHazardCount> kLossWeights = {0.01, 0.07, 0.02, 0.04, 0.12, 0.07,
                                                           0.04, 0.16, 0.03, 0.02, 0.02, 0.10,
                                                           0.05, 0.10, 0.02, 0.01, 0.08, 0.03};

// Finds a hazard's position by comparing score column names, and returns -1 when no hazard has
// that column.
int column_of(const char* column) {
    for (int h = 0; h < kHazardCount; ++h)
        if (HAZARDS[h].score_column == column) return h;
    return -1;
}

double share(const HazardScores& scores, const char* column) {
    // Scores run from 0 to 100, so a score of 80 gives a share of 0.8; a missing score counts as
    // 0.
    return scores[column_of(column)].value_or(0.0) / 100;
}

// Hazard-weighted loss, larger where more is built; about one tract in a hundred unscored.
std::vector<Score> expected_losses(const std::vector<Site>& sites,
                                   const std::vector<HazardScores>& scores) {
    std::vector<double> composite(sites.size());
    for (std::size_t t = 0; t < sites.size(); ++t) {
        double loss = 0;
        for (int h = 0; h < kHazardCount; ++h)
            loss += kLossWeights[h] * scores[t][h].value_or(0.0) / 100;
        Rng rng(hash_keys(kSeedLoss, t));
        // The built-up factor runs from 0.55 at urban 0 to 1.45 at urban 1. The noise scales the
        // loss by about 8 percent per standard deviation.
        composite[t] = loss * (0.55 + 0.9 * sites[t].urban) * (1 + 0.08 * rng.normal());
    }
    // Composite losses become percentiles across all tracts, so only their order reaches the
    // output.
    const std::vector<double> ranked = percentiles(composite);
    std::vector<Score> losses(sites.size());
    for (std::size_t t = 0; t < sites.size(); ++t)
        if (unit_from(hash_keys(kSeedLoss, t, 1)) >= 0.01) losses[t] = ranked[t];
    return losses;
}

struct Outages {
    double saidi_minutes;
    double saifi;
};

// Outage statistics per county: longer where storms, ice and fire hit and lines run through
// open country; some counties report none.
std::map<int, Outages> county_outages(const std::vector<PlacedTract>& tracts,
                                      const std::vector<Site>& sites,
                                      const std::vector<HazardScores>& scores) {
    struct Totals {
        double storm = 0, rural = 0;
        int tracts = 0;
    };
    std::map<int, Totals> totals;
    for (std::size_t t = 0; t < tracts.size(); ++t) {
        const HazardScores& s = scores[t];
        Totals& county = totals[tracts[t].county];
        // Storm exposure mixes the loss shares of five hazards with weights that sum to 1, so it
        // stays within 0 to 1 when the shares do.
        county.storm += 0.35 * share(s, "HRCN_EALS") + 0.2 * share(s, "WNTW_EALS") +
                        0.2 * share(s, "ISTM_EALS") + 0.15 * share(s, "SWND_EALS") +
                        0.1 * share(s, "WFIR_EALS");
        county.rural += 1 - sites[t].urban;
        ++county.tracts;
    }
    std::map<int, Outages> outages;
    for (const auto& [county, sum] : totals) {
        Rng rng(hash_keys(kSeedOutages, county));
        // About 6 percent of counties are skipped, which leaves their tracts with no outage
        // figures.
        if (rng.uniform() < 0.06) continue;
        const double storm = sum.storm / sum.tracts, rural = sum.rural / sum.tracts;
        // Example: a mean storm of 0.2, a mean rural of 0.5 and zero noise give SAIDI of 70 times
        // e^0.57, about 124 minutes, and SAIFI of 0.75 + 0.18 + 0.3 = 1.23, both inside the
        // clamps.
        const double saidi = 70 * std::exp(1.6 * storm + 0.5 * rural + 0.25 * rng.normal());
        const double saifi = 0.75 + 0.9 * storm + 0.6 * rural + 0.15 * rng.normal();
        outages[county] = {std::clamp(saidi, 40.0, 900.0), std::clamp(saifi, 0.6, 3.0)};
    }
    return outages;
}

std::vector<double> standardized(std::vector<double> values) {
    // Returns z-scores using the population variance; a column with no spread gets a divisor of 1,
    // so each of its values becomes 0.
    const double mean = std::accumulate(values.begin(), values.end(), 0.0) / values.size();
    double variance = 0;
    for (double v : values)
        variance += (v - mean) * (v - mean) / values.size();
    const double sd = variance > 0 ? std::sqrt(variance) : 1;
    for (double& v : values)
        v = (v - mean) / sd;
    return values;
}

// Outage burden on a 0..100 scale centred near 35: long outages, high expected loss and rural
// lines push it up, so about a quarter of tracts land above 42.
std::vector<double> reliability_burden(const std::vector<Site>& sites,
                                       const std::vector<Score>& losses,
                                       const std::vector<Score>& saidi) {
    std::vector<double> outage(sites.size()), loss(sites.size()), rural(sites.size());
    for (std::size_t t = 0; t < sites.size(); ++t) {
        // Tracts without outage figures are treated as 150 minutes and those without a loss score
        // as 50, which places them near the middle rather than at an extreme; the log compresses
        // long outages.
        outage[t] = saidi[t] ? std::log(*saidi[t]) : std::log(150.0);
        loss[t] = losses[t].value_or(50.0);
        rural[t] = 1 - sites[t].urban;
    }
    outage = standardized(outage);
    loss = standardized(loss);
    rural = standardized(rural);
    std::vector<double> burden(sites.size());
    for (std::size_t t = 0; t < sites.size(); ++t) {
        Rng rng(hash_keys(kSeedReliability, t));
        const double z = 0.55 * outage[t] + 0.3 * loss[t] + 0.25 * rural[t] + 0.35 * rng.normal();
        constexpr double kSpreadOfZ = 0.8; // of the weighted sum above
        // The weighted sum is divided by its stated spread and mapped so that z = 0 lands at 35
        // and z = 0.8 at 35 + 12 = 47. The result is clamped to 0..100 and rounded to two
        // decimals.
        burden[t] = std::round(100 * std::clamp(35 + 12 * z / kSpreadOfZ, 0.0, 100.0)) / 100;
    }
    return burden;
}

// Inside a tribal area's disc tracts are tribal, fewer where a city overlaps it.
bool in_tribal_area(const Site& site, std::size_t tract) {
    // One draw per tract is compared only for the first area whose disc contains the site; an
    // urban value of 1 lowers the chance of being tribal to 85 percent.
    const double draw = unit_from(hash_keys(kSeedTribal, tract));
    for (const TribalArea& area : tribal_areas())
        if (local_km(area.centre, site.at) < area.radius_km) return draw < 1 - 0.15 * site.urban;
    return false;
}

} // namespace

std::vector<CommunityMeasures> measure_communities(const std::vector<PlacedTract>& tracts,
                                                   const std::vector<Site>& sites,
                                                   const std::vector<HazardScores>& scores) {
    const std::vector<Score> losses = expected_losses(sites, scores);
    const std::map<int, Outages> outages = county_outages(tracts, sites, scores);
    std::vector<CommunityMeasures> measures(tracts.size());
    // SAIDI is gathered per tract so that reliability_burden can see which tracts lack outage
    // figures.
    std::vector<Score> saidi(tracts.size());
    for (std::size_t t = 0; t < tracts.size(); ++t) {
        CommunityMeasures& m = measures[t];
        m.expected_loss = losses[t];
        const auto county = outages.find(tracts[t].county);
        if (county != outages.end()) {
            const Outages& o = county->second;
            m.saidi_minutes = std::round(100 * o.saidi_minutes) / 100;
            m.saifi = std::round(1000 * o.saifi) / 1000;
            // CAIDI is taken from the unrounded SAIDI and SAIFI. With 123.8 minutes and 1.23
            // interruptions it is about 100.65 after rounding to two decimals.
            m.caidi_minutes = std::round(100 * o.saidi_minutes / o.saifi) / 100;
        }
        saidi[t] = m.saidi_minutes;
        m.tribal = in_tribal_area(sites[t], t);
    }
    // Reliability needs the finished losses and SAIDI values, so it is computed in a second pass.
    const std::vector<double> burden = reliability_burden(sites, losses, saidi);
    for (std::size_t t = 0; t < tracts.size(); ++t)
        measures[t].reliability = burden[t];
    return measures;
}

} // namespace velmora::datagen
