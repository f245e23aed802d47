// The risk-twin search on small hand-made profiles (ties, an affine copy, a mirrored profile, flat
// and missing profiles, missing positions), and on a random set checked against a plain double
// search over all pairs, on one thread and several.
#include "tools/twin_products.h"
#include "tools/twin_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>
#include <vector>

namespace {

using namespace velmora::datagen;
using Profile = std::array<double, kHazardCount>;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

Profile ramp(double scale = 1, double offset = 0) {
    Profile p;
    for (int h = 0; h < kHazardCount; ++h)
        p[h] = offset + scale * (h * 7 % 11);
    return p;
}

Profile flat(double value) {
    Profile p;
    p.fill(value);
    return p;
}

std::vector<std::size_t> twin_rows(const std::vector<Twin>& twins) {
    std::vector<std::size_t> rows;
    for (const Twin& twin : twins)
        rows.push_back(twin.row);
    return rows;
}

std::vector<LonLat> points_near(std::size_t count) {
    std::vector<LonLat> points;
    for (std::size_t i = 0; i < count; ++i)
        points.push_back({-90.0 + 0.1 * double(i), 35.0});
    return points;
}

TEST(TwinSearch, HandMadeProfiles) {
    Profile mirrored = ramp();
    for (double& v : mirrored)
        v = 100 - v;
    Profile one_missing = ramp();
    one_missing[3] = kNaN;
    Profile zeroed = ramp();
    zeroed[3] = 0;
    const std::vector<Profile> profiles = {
        ramp(),       // 0
        ramp(2.5, 3), // 1: an affine copy of 0: correlation 1, ties with 0 and 4
        mirrored,     // 2: correlation -1 with 0: nobody's twin of 0, 1 or 4
        flat(40),     // 3: flat: no twins, nobody's twin
        ramp(),       // 4: an exact copy of 0
        flat(kNaN),   // 5: all missing counts as all 0: flat
        one_missing,  // 6: a missing score counts as 0 ...
        zeroed,       // 7: ... so 6 and 7 are the same profile
    };
    const auto twins = find_twins(profiles, points_near(profiles.size()), 3, 1);
    ASSERT_EQ(twins.size(), profiles.size());
    // Ties (1 and 4 both correlate 1 with 0) go by row.
    EXPECT_EQ(twin_rows(twins[0]), (std::vector<std::size_t>{1, 4, 6}));
    EXPECT_EQ(twin_rows(twins[1]), (std::vector<std::size_t>{0, 4, 6}));
    EXPECT_NEAR(twins[0][0].correlation, 1.0, 1e-12);
    EXPECT_EQ(twin_rows(twins[6]).front(), 7u);
    EXPECT_NEAR(twins[6][0].correlation, 1.0, 1e-12);
    EXPECT_TRUE(twins[3].empty());
    EXPECT_TRUE(twins[5].empty());
    for (std::size_t r = 0; r < twins.size(); ++r)
        for (const Twin& twin : twins[r]) {
            EXPECT_NE(twin.row, r);
            EXPECT_NE(twin.row, 3u) << r;
            EXPECT_NE(twin.row, 5u) << r;
            EXPECT_GT(twin.correlation, 0) << r << " has " << twin.row;
        }
    // The mirrored profile correlates negatively with all the ramps: only what is left.
    for (const Twin& twin : twins[2])
        EXPECT_LT(twin.correlation, 1.0);
    EXPECT_EQ(std::count(twin_rows(twins[2]).begin(), twin_rows(twins[2]).end(), 0u), 0);
}

TEST(TwinSearch, DistancesAreGreatCircleOrMissingWithAPosition) {
    const std::vector<Profile> profiles = {ramp(), ramp(2), ramp(3)};
    const std::vector<LonLat> points = {{-90, 35}, {-91, 35}, {kNaN, kNaN}};
    const auto twins = find_twins(profiles, points, 2, 1);
    ASSERT_EQ(twins[0].size(), 2u);
    EXPECT_EQ(twins[0][0].row, 1u);
    EXPECT_NEAR(twins[0][0].distance_km, haversine_km(points[0], points[1]), 1e-9);
    EXPECT_NEAR(twins[0][0].distance_km, 91.1, 0.1);
    EXPECT_TRUE(std::isnan(twins[0][1].distance_km));
    for (const Twin& twin : twins[2])
        EXPECT_TRUE(std::isnan(twin.distance_km));
    EXPECT_TRUE(std::isnan(twin_distance_km({kNaN, 35}, {-90, 35})));
    EXPECT_TRUE(std::isnan(twin_distance_km({-90, 35}, {-90, kNaN})));
}

// Pearson correlation in double over every pair, best first, ties by row.
std::vector<std::vector<std::size_t>> plain_search(const std::vector<Profile>& profiles,
                                                   std::size_t per_row) {
    auto standardised = [](Profile p) {
        for (double& v : p)
            v = std::isnan(v) ? 0 : v;
        double mean = 0, norm = 0;
        for (double v : p)
            mean += v / kHazardCount;
        for (double v : p)
            norm += (v - mean) * (v - mean);
        for (double& v : p)
            v = (v - mean) / std::sqrt(norm);
        return p;
    };
    std::vector<Profile> unit;
    for (const Profile& p : profiles)
        unit.push_back(standardised(p));
    std::vector<std::vector<std::size_t>> out(profiles.size());
    for (std::size_t a = 0; a < unit.size(); ++a) {
        std::vector<std::pair<double, std::size_t>> ranked;
        for (std::size_t b = 0; b < unit.size(); ++b) {
            double dot = 0;
            for (int h = 0; h < kHazardCount; ++h)
                dot += unit[a][h] * unit[b][h];
            if (b != a && dot > 0) ranked.push_back({std::nearbyint(dot * 1e12), b});
        }
        std::sort(ranked.begin(), ranked.end(), [](const auto& x, const auto& y) {
            return x.first != y.first ? x.first > y.first : x.second < y.second;
        });
        for (std::size_t i = 0; i < std::min(per_row, ranked.size()); ++i)
            out[a].push_back(ranked[i].second);
    }
    return out;
}

// Several thousand profiles, so rows span tiles and column blocks, with clusters of copies whose
// ties straddle the shortlist, and missing scores.
TEST(TwinSearch, MatchesAPlainSearchOverAllPairsOnAnyThreadCount) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> score(0, 100);
    std::vector<Profile> profiles;
    for (int i = 0; i < 2500; ++i) {
        Profile p;
        for (double& v : p)
            v = score(random) < 8 ? kNaN : score(random);
        profiles.push_back(p);
        // Every 50th profile comes with 20 copies: more equal twins than any shortlist holds.
        if (i % 50 == 0)
            for (int copy = 0; copy < 20; ++copy)
                profiles.push_back(p);
    }
    const auto expected = plain_search(profiles, 5);
    const auto points = points_near(profiles.size());
    for (unsigned threads : {1u, 3u}) {
        const auto twins = find_twins(profiles, points, 5, threads);
        for (std::size_t r = 0; r < profiles.size(); ++r)
            ASSERT_EQ(twin_rows(twins[r]), expected[r])
                << "row " << r << ", " << threads << " threads";
    }
}

// Every build of the block product this machine runs gives the products above the thresholds:
// the same positions as a plain double product, values within float error, including the rows
// and columns past the last whole block of 16 rows and 8 columns.
TEST(TwinSearch, EveryProductsBuildFindsTheValuesAboveTheThresholds) {
    std::mt19937 random(11);
    std::normal_distribution<float> value(0, 0.25f);
    const std::size_t count = 61;
    std::vector<float> profiles(count * kProfileLength);
    for (float& v : profiles)
        v = value(random);
    const std::size_t row_begin = 3, rows = 37, col_begin = 5, cols = 51;
    std::vector<float> thresholds(rows);
    for (std::size_t r = 0; r < rows; ++r)
        thresholds[r] = 0.02f * float(r % 7) - 0.05f;
    std::map<std::uint32_t, double> expected;
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < cols; ++c) {
            double dot = 0;
            for (std::size_t k = 0; k < kProfileLength; ++k)
                dot += double(profiles[(row_begin + r) * kProfileLength + k]) *
                       profiles[(col_begin + c) * kProfileLength + k];
            // Values within float error of the threshold could go either way; the fixture has
            // none.
            ASSERT_GT(std::abs(dot - thresholds[r]), 1e-5);
            if (dot > thresholds[r]) expected[std::uint32_t(r * cols + c)] = dot;
        }
    ASSERT_GT(expected.size(), 100u);
    int builds_run = 0;
    for (const ProductsBuild& build : products_builds()) {
        if (!build.runs_here) continue;
        ++builds_run;
        std::vector<std::uint32_t> hits(rows * cols);
        std::vector<float> values(rows * cols);
        const std::size_t found = build.products(profiles.data(), row_begin, rows, col_begin, cols,
                                                 thresholds.data(), hits.data(), values.data());
        std::map<std::uint32_t, double> got;
        for (std::size_t h = 0; h < found; ++h)
            got[hits[h]] = values[h];
        ASSERT_EQ(got.size(), expected.size()) << build.name;
        for (const auto& [at, dot] : expected) {
            ASSERT_TRUE(got.count(at)) << build.name << " misses " << at;
            EXPECT_NEAR(got[at], dot, 1e-5) << build.name;
        }
    }
    EXPECT_GE(builds_run, 1);
}

} // namespace
