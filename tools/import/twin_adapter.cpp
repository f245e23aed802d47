/*
 * Adapts per-row hazard arrays to the score-based twin search. Rows are converted to HazardScores
 * and flat ones are set aside. The search runs on the kept rows only, and its results are mapped
 * back to the original row numbers with a distance added.
 */
#include "tools/import/twin_adapter.h"

#include <algorithm>
#include <cmath>

namespace velmora::datagen {

std::vector<std::vector<Twin>>
find_twins(const std::vector<std::array<double, kHazardCount>>& profiles,
           const std::vector<LonLat>& points, std::size_t per_row, unsigned /*threads*/) {
    // The search over all rows refuses flat profiles, so only the others take part.
    std::vector<std::size_t> rows;
    std::vector<HazardScores> scores;
    std::vector<LonLat> kept_points;
    for (std::size_t r = 0; r < profiles.size(); ++r) {
        HazardScores row;
        for (int h = 0; h < kHazardCount; ++h)
            row[h] = std::isnan(profiles[r][h]) ? Score() : Score(profiles[r][h]);
        const auto profile = hazard_profile(row);
        // When no two neighbours differ, every entry is equal: the profile is flat, and an
        // all-missing one counts too.
        if (std::adjacent_find(profile.begin(), profile.end(), std::not_equal_to<>()) ==
            profile.end())
            continue;
        rows.push_back(r);
        scores.push_back(row);
        kept_points.push_back(points[r]);
    }
    std::vector<std::vector<Twin>> twins(profiles.size());
    if (rows.size() < 2) return twins;
    const TwinSearch search = find_twins(scores, kept_points);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const LonLat a = points[rows[k]];
        for (const Twin& twin : search.twins[k]) {
            // Stops at the first non-positive correlation, or once per_row twins are kept.
            if (twin.correlation <= 0 || twins[rows[k]].size() == per_row) break;
            // twin.row counts among the kept rows, so rows maps it back to the original row.
            const LonLat b = points[rows[twin.row]];
            // Any NaN coordinate makes the sum NaN.
            const bool placed = !std::isnan(a.lat + a.lon + b.lat + b.lon);
            twins[rows[k]].push_back(
                {rows[twin.row], twin.correlation, placed ? haversine_km(a, b) : std::nan("")});
        }
    }
    return twins;
}

} // namespace velmora::datagen
