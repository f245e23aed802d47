/*
 * Builds synthetic per-tract hazard scores. Each hazard has a model made of a smooth backdrop
 * function of the site plus Gaussian hotspots, and its summed field becomes a raw exposure that is
 * ranked into percentiles over all the tracts passed in. hazard_models() reorders the fixed model
 * table to follow the HAZARDS catalogue, so index h in score_hazards, the seeds and the output
 * array all refer to the same hazard. Randomness enters only through value noise and per-tract
 * jitter, both keyed by fixed seeds and by hazard and tract indices. A last pass blanks a small
 * share of scores, and undoes it for any tract whose profile would turn flat.
 */
#include "tools/hazard_model.h"

#include "tools/random.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace velmora::datagen {

namespace {

// Seed bases for three separate random streams (noise, jitter and missing scores), kept distinct
// so the streams do not share keys when combined with the same indices in hash_keys.
constexpr std::uint64_t kSeedNoise = 201;
constexpr std::uint64_t kSeedJitter = 202;
constexpr std::uint64_t kSeedMissing = 203;
// Threshold on each score's unit_from draw: a draw below it leaves that score missing.
constexpr double kMissingShare = 0.025;
// The spread (standard deviation of the logarithm) of a tract's own share of each exposure.
constexpr double kTractSpread = 0.4;

// A bump added to a model's field as weight times bell() at the site, so weight is the bump's peak
// at its centre; a negative weight, as in one heatwave entry, lowers the field around that centre
// instead.
struct Hotspot {
    LonLat centre;
    double sigma_km;
    double weight;
};

// One hazard's recipe: the field at a site is backdrop(site) plus every hotspot's weighted bell,
// and exposure() compares that sum with reach.
struct HazardModel {
    // hazard_models() matches this against the catalogue's score_column; only the first model with
    // a given column can ever be picked.
    std::string_view score_column; // the catalogue hazard it models
    // Broad gradients and exposure: coasts, rivers, latitude, the island areas.
    double (*backdrop)(const Site&);
    std::vector<Hotspot> hotspots;
    // A field at or below this does not reach the tract: score 0. Above 0 for hazards that
    // strike only in some places (volcano, tsunami...).
    double reach;
};

// Hermite ramp from 0 at edge0 to 1 at edge1, clamped outside, and edge0 may exceed edge1 to ramp
// the other way. E.g. smoothstep(38, 30, 34): t = (34 - 38) / (30 - 38) = 0.5, giving 0.25 * (3 -
// 1) = 0.5; any latitude at or below 30 gives 1.
double smoothstep(double edge0, double edge1, double x) {
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Unnormalised Gaussian of the local_km distance: 1 at the centre, exp(-0.5) ≈ 0.61 at one sigma,
// about 0.14 at two. The latitude test returns 0 without computing a distance when the site lies
// more than five sigmas north or south, where the bell is negligible.
double bell(const Site& site, LonLat centre, double sigma_km) {
    if (std::abs(site.at.lat - centre.lat) * kKmPerDegreeLat > 5 * sigma_km) return 0;
    const double km = local_km(centre, site.at);
    return std::exp(-km * km / (2 * sigma_km * sigma_km));
}

// Exponential decay with distance to the shore: 1 on the shore, 1/e ≈ 0.37 at scale_km, so a
// smaller scale keeps the effect closer to the coast.
double near_shore(const Site& site, double scale_km) {
    return std::exp(-site.shore_km / scale_km);
}
// Same decay as near_shore, measured from the nearest river instead.
double near_river(const Site& site, double scale_km) {
    return std::exp(-site.river_km / scale_km);
}
bool conus(const Site& site) {
    return site.area == Area::Conus;
}

// One value per area outside the lower 48.
double by_area(const Site& site, double alaska, double hawaii, double caribbean, double pacific) {
    // Conus falls through to 0; the callers test conus() first and give the lower 48 their own
    // formula.
    switch (site.area) {
    case Area::Alaska:
        return alaska;
    case Area::Hawaii:
        return hawaii;
    case Area::Caribbean:
        return caribbean;
    case Area::PacificIslands:
        return pacific;
    case Area::Conus:
        break;
    }
    return 0;
}

bool faces(const Site& site, Shore shore) {
    return site.shore == shore;
}
// Used to separate Atlantic and Gulf shores, where surge and landfall terms apply, from the
// Pacific.
bool east_coast(const Site& site) {
    return faces(site, Shore::Atlantic) || faces(site, Shore::Gulf);
}

// Backdrop for models whose field comes only from hotspots, so the field is near zero away from
// every hotspot and reach cuts it off.
double no_backdrop(const Site&) {
    return 0;
}

// Storm surge and tidal flooding within a few kilometres of the sea: worst on the Gulf and the
// South Atlantic, with the surge-prone bays (New Orleans, Miami, New York, Norfolk, Tampa,
// Galveston) standing out; milder on the Pacific.
double coastal_flooding(const Site& site) {
    // Beyond 30 km the hazard does not reach; near_shore(site, 8) would already be e^-3.75 ≈ 0.024
    // there.
    if (site.shore_km > 30) return 0;
    // The island areas keep this flat exposure; the lower 48 replace it below.
    double exposure = by_area(site, 0.45, 0.7, 0.8, 0.8);
    if (conus(site)) {
        // Pacific 0.35, Gulf 1.0, and any other shore, the Atlantic included, 0.75.
        exposure = faces(site, Shore::Pacific) ? 0.35 : faces(site, Shore::Gulf) ? 1.0 : 0.75;
        // The bool from east_coast multiplies as 0 or 1, so this extra 0.25 applies only on
        // Atlantic and Gulf shores, growing from nothing at latitude 38 to full at 30.
        exposure += 0.25 * smoothstep(38, 30, site.at.lat) * east_coast(site);
        // A multiplier of 1 far from every bay, rising to about 2 at the first centre, where its
        // own bell is 1.
        exposure *= 1 + bell(site, {-90.3, 29.4}, 150) + 0.6 * bell(site, {-80.3, 25.8}, 100) +
                    0.5 * bell(site, {-73.9, 40.6}, 60) + 0.4 * bell(site, {-76.3, 36.9}, 70) +
                    0.4 * bell(site, {-82.6, 27.8}, 80) + 0.4 * bell(site, {-94.9, 29.3}, 80);
    }
    return exposure * near_shore(site, 8);
}

// Colder northwards and inland; the Pacific coast stays mild.
double cold_wave(const Site& site) {
    // Alaska's value rises from 1.0 to 1.3 between latitudes 58 and 66.
    if (!conus(site))
        return by_area(site, 1.0 + 0.3 * smoothstep(58, 66, site.at.lat), 0.02, 0.02, 0.01);
    const double mild_coast =
        faces(site, Shore::Pacific) ? 0.7 * near_shore(site, 200) : 0.35 * near_shore(site, 100);
    return 0.12 + 0.85 * smoothstep(28, 48, site.at.lat) * (1 - mild_coast);
}

// Drier westwards across the Plains.
double drought(const Site& site) {
    if (!conus(site)) return by_area(site, 0.03, 0.25, 0.25, 0.2);
    // 0.12 east of longitude -85, ramping up to 0.37 west of -100.
    return 0.12 + 0.25 * smoothstep(-85, -100, site.at.lon);
}

// Some shaking anywhere, more across the West; the faults themselves are hotspots.
double earthquake(const Site& site) {
    if (!conus(site))
        return by_area(site, 0.15 + 0.6 * smoothstep(66, 58, site.at.lat), 0.4, 0.55, 0.6);
    // 0.04 east of longitude -100, ramping up to 0.16 west of -118.
    return 0.04 + 0.12 * smoothstep(-100, -118, site.at.lon);
}

// A band down the Great Plains, little west of the Rockies.
double hail(const Site& site) {
    if (!conus(site)) return by_area(site, 0.01, 0.01, 0.02, 0.01);
    // Gaussian in longitude centred at -98 with a 12-degree width: 1 at -98, e^-1 ≈ 0.37 at -86 or
    // -110.
    const double plains = std::exp(-std::pow((site.at.lon + 98) / 12, 2));
    return 0.04 + 0.3 * plains + 0.08 * smoothstep(-118, -105, site.at.lon);
}

// Hotter southwards, cooled by the Pacific sea breeze.
double heatwave(const Site& site) {
    if (!conus(site)) return by_area(site, 0.02, 0.25, 0.35, 0.3);
    // Cuts heat by up to 60% on the Pacific shore, fading over about 60 km inland; no cut on other
    // shores.
    const double sea_breeze = faces(site, Shore::Pacific) ? 0.6 * near_shore(site, 60) : 0;
    return (0.1 + 0.5 * smoothstep(47, 28, site.at.lat)) * (1 - sea_breeze);
}

// Landfalls on the Gulf and Atlantic shores, fading inland and northwards; the island areas lie
// in the hurricane and typhoon belts.
double hurricane(const Site& site) {
    if (!conus(site)) return by_area(site, 0, 0.45, 0.95, 0.9);
    // Lower-48 sites on any other shore get no backdrop, so only hotspots can lift them above
    // reach.
    if (!east_coast(site)) return 0;
    const double season = smoothstep(45, 28, site.at.lat);
    // A sharp coastal term plus a 0.3 tail that still counts hundreds of kilometres inland.
    return season * (near_shore(site, 110) + 0.3 * near_shore(site, 320));
}

double ice_storm(const Site& site) {
    return conus(site) ? 0.05 : by_area(site, 0.06, 0, 0, 0);
}

double landslide(const Site& site) {
    return conus(site) ? 0.04 : by_area(site, 0.15, 0.5, 0.6, 0.4);
}

// Thunderstorms in the warm, humid South-East; rare on the Pacific coast.
double lightning(const Site& site) {
    if (!conus(site)) return by_area(site, 0.01, 0.05, 0.35, 0.25);
    const double marine = faces(site, Shore::Pacific) ? near_shore(site, 150) : 0;
    // Peaks at 0.35 in the south-east, where both ramps are 1; near the Pacific shore the marine
    // term cuts it by up to 80%.
    return (0.05 + 0.3 * smoothstep(42, 28, site.at.lat) * smoothstep(-105, -90, site.at.lon)) *
           (1 - 0.8 * marine);
}

// Floodplains of the large rivers, plus some everywhere.
double river_flooding(const Site& site) {
    if (!conus(site)) return by_area(site, 0.1, 0.3, 0.35, 0.2);
    // Two decay scales along rivers: about 1.4 on a bank, and 0.05 + e^-1 + 0.35 * e^-(20/70) ≈
    // 0.68 at 20 km.
    return 0.05 + near_river(site, 20) + 0.35 * near_river(site, 70);
}

// Open coasts everywhere; the Plains are hotspots.
double strong_winds(const Site& site) {
    // Island areas take their flat value plus the same shore term the lower 48 use.
    if (!conus(site)) return by_area(site, 0.3, 0.3, 0.3, 0.4) + 0.4 * near_shore(site, 50);
    return 0.1 + 0.4 * near_shore(site, 50);
}

// East of the Rockies; the Plains and the Deep South are hotspots.
double tornado(const Site& site) {
    if (!conus(site)) return by_area(site, 0.002, 0.005, 0.005, 0.002);
    // 0.02 west of longitude -106, ramping up to 0.14 east of -96.
    return 0.02 + 0.12 * smoothstep(-106, -96, site.at.lon);
}

// Low shores facing the Pacific subduction zones, less in the Caribbean, none on the Atlantic.
double tsunami(const Site& site) {
    // Only sites within 15 km of the sea. The exposure is chosen by the shore faced rather than by
    // area, and Alaska's shore splits at latitude 62.
    if (site.shore_km > 15) return 0;
    double exposure = 0;
    switch (site.shore) {
    case Shore::Pacific:
        exposure = site.at.lat > 40 ? 0.9 : 0.6;
        break;
    case Shore::Alaska:
        exposure = site.at.lat < 62 ? 1.0 : 0.15;
        break;
    case Shore::Hawaii:
        exposure = 1.0;
        break;
    case Shore::PacificIslands:
        exposure = 0.9;
        break;
    case Shore::Caribbean:
        exposure = 0.6;
        break;
    case Shore::Atlantic:
    case Shore::Gulf:
        break;
    }
    // Decays fast inland: at 5 km near_shore gives e^-1 ≈ 0.37, at 15 km e^-3 ≈ 0.05, which is
    // close to this model's reach.
    return exposure * near_shore(site, 5);
}

// Dry western fuels; the worst areas are hotspots.
double wildfire(const Site& site) {
    if (!conus(site)) return by_area(site, 0.08, 0.2, 0.05, 0.1);
    // 0.02 east of longitude -97, ramping up to 0.14 west of -110.
    return 0.02 + 0.12 * smoothstep(-97, -110, site.at.lon);
}

// Snow and ice northwards; the lake-effect belts and mountains are hotspots.
double winter_weather(const Site& site) {
    if (!conus(site)) return by_area(site, 0.9, 0.01, 0, 0);
    // 0.02 south of latitude 31, ramping up to 0.62 north of 46.
    return 0.02 + 0.6 * smoothstep(31, 46, site.at.lat);
}

// The models, one per hazard, listed by score column; hazard_models() puts them in catalogue order.
const std::vector<HazardModel>& models_by_column() {
    // A static local, built once on first call. Each entry is {column, backdrop, hotspots, reach};
    // the order here does not matter because hazard_models() looks each model up by column.
    static const std::vector<HazardModel> models = {
        {"AVLN_EALS",
         no_backdrop,
         {{{-106.1, 39.6}, 45, 1.0},  {{-106.8, 39.2}, 40, 1.0},  {{-107.7, 37.9}, 50, 0.9},
          {{-106.8, 40.5}, 40, 0.7},  {{-107.0, 38.9}, 35, 0.8},  {{-111.6, 40.6}, 30, 1.0},
          {{-111.5, 40.65}, 30, 0.8}, {{-110.8, 43.55}, 45, 1.0}, {{-113.8, 48.6}, 60, 0.8},
          {{-111.3, 45.3}, 50, 0.8},  {{-114.35, 43.7}, 45, 0.9}, {{-115.0, 44.2}, 60, 0.7},
          {{-116.0, 47.5}, 60, 0.6},  {{-120.1, 39.1}, 40, 1.0},  {{-119.0, 37.6}, 45, 0.9},
          {{-119.6, 37.9}, 45, 0.6},  {{-121.4, 47.5}, 45, 1.0},  {{-121.7, 48.8}, 40, 0.8},
          {{-121.7, 46.8}, 40, 0.8},  {{-120.3, 48.4}, 50, 0.7},  {{-121.7, 45.35}, 35, 0.7},
          {{-71.3, 44.27}, 30, 0.4},  {{-149.2, 60.9}, 100, 1.0}, {{-134.4, 58.3}, 70, 1.0},
          {{-146.3, 61.1}, 80, 0.9},  {{-149.5, 63.5}, 120, 0.7}, {{-150.0, 60.3}, 80, 0.7}},
         0.2},
        {"CFLD_EALS", coastal_flooding, {}, 0.06},
        {"CWAV_EALS",
         cold_wave,
         {{{-97.5, 47.0}, 450, 0.5},
          {{-93.5, 45.5}, 300, 0.3},
          {{-89.0, 44.0}, 300, 0.2},
          {{-150.0, 65.0}, 500, 0.5}},
         0},
        {"DRGT_EALS",
         drought,
         {{{-101.5, 34.5}, 350, 1.0},
          {{-99.0, 31.0}, 300, 0.6},
          {{-106.0, 33.0}, 350, 0.7},
          {{-111.5, 33.5}, 300, 0.6},
          {{-119.8, 36.5}, 220, 0.8},
          {{-100.0, 40.0}, 400, 0.6},
          {{-98.0, 44.0}, 350, 0.4},
          {{-116.0, 43.5}, 250, 0.4},
          {{-86.0, 33.5}, 350, 0.3},
          {{-156.5, 20.8}, 120, 0.4}},
         0},
        {"ERQK_EALS",
         earthquake,
         {{{-122.2, 37.7}, 120, 1.2}, {{-118.0, 34.1}, 150, 1.3}, {{-116.0, 33.0}, 120, 0.7},
          {{-124.0, 40.5}, 120, 0.6}, {{-122.3, 47.4}, 150, 0.9}, {{-122.7, 45.4}, 130, 0.6},
          {{-123.8, 44.0}, 120, 0.4}, {{-150.0, 61.3}, 300, 1.0}, {{-160.0, 56.0}, 600, 0.8},
          {{-111.9, 40.8}, 100, 0.6}, {{-119.8, 39.5}, 120, 0.5}, {{-89.6, 36.5}, 150, 0.8},
          {{-90.0, 35.15}, 80, 0.4},  {{-80.0, 32.8}, 70, 0.4},   {{-155.5, 19.5}, 120, 0.9},
          {{-157.5, 20.8}, 250, 0.4}, {{-66.5, 18.2}, 120, 0.9},  {{-64.8, 18.0}, 60, 0.6},
          {{144.8, 13.45}, 80, 0.8},  {{145.7, 15.2}, 100, 0.7},  {{-112.0, 46.6}, 150, 0.3},
          {{-110.7, 44.5}, 150, 0.4}, {{-84.5, 35.5}, 150, 0.25}},
         0},
        {"HAIL_EALS",
         hail,
         {{{-99.5, 38.5}, 300, 1.0},
          {{-101.5, 34.5}, 260, 0.9},
          {{-97.0, 33.0}, 200, 0.8},
          {{-97.5, 35.5}, 200, 0.9},
          {{-99.0, 41.5}, 300, 0.8},
          {{-104.8, 40.0}, 150, 0.8},
          {{-98.5, 44.5}, 280, 0.5},
          {{-93.5, 42.0}, 300, 0.5},
          {{-98.5, 29.5}, 150, 0.5}},
         0},
        {"HWAV_EALS",
         heatwave,
         {{{-112.0, 33.4}, 250, 0.8},
          {{-115.5, 33.0}, 150, 0.6},
          {{-119.8, 36.5}, 200, 0.6},
          {{-98.0, 31.0}, 400, 0.6},
          {{-90.5, 35.0}, 300, 0.6},
          {{-90.2, 38.6}, 150, 0.5},
          {{-87.6, 41.9}, 150, 0.4},
          {{-75.2, 40.0}, 200, 0.4},
          {{-84.4, 33.7}, 250, 0.4},
          {{-106.4, 39.3}, 150, -0.3}},
         0},
        {"HRCN_EALS",
         hurricane,
         {{{-81.0, 26.5}, 250, 1.0},
          {{-90.5, 29.8}, 180, 0.8},
          {{-95.0, 29.4}, 150, 0.7},
          {{-76.5, 35.3}, 150, 0.6},
          {{-88.0, 30.5}, 150, 0.6},
          {{-85.5, 30.2}, 150, 0.5}},
         0.04},
        {"ISTM_EALS",
         ice_storm,
         {{{-98.0, 35.5}, 220, 0.7},
          {{-95.0, 36.0}, 220, 0.7},
          {{-92.5, 36.0}, 220, 0.7},
          {{-89.5, 37.0}, 220, 0.7},
          {{-86.5, 38.0}, 220, 0.7},
          {{-83.0, 39.5}, 220, 0.7},
          {{-80.0, 40.7}, 220, 0.6},
          {{-77.0, 42.0}, 220, 0.6},
          {{-74.0, 42.8}, 220, 0.6},
          {{-71.0, 44.0}, 220, 0.6},
          {{-90.0, 32.5}, 200, 0.5},
          {{-79.0, 36.0}, 150, 0.5}},
         0},
        {"LNDS_EALS",
         landslide,
         {{{-81.5, 38.2}, 180, 1.0},
          {{-83.0, 37.3}, 150, 0.9},
          {{-80.0, 40.4}, 120, 0.7},
          {{-82.5, 35.6}, 150, 0.6},
          {{-78.5, 41.5}, 180, 0.5},
          {{-118.3, 34.2}, 120, 0.9},
          {{-122.3, 37.8}, 120, 0.9},
          {{-122.3, 47.5}, 120, 0.8},
          {{-123.5, 44.5}, 150, 0.6},
          {{-124.0, 40.8}, 120, 0.6},
          {{-106.0, 39.3}, 200, 0.5},
          {{-111.7, 40.6}, 120, 0.4},
          {{-135.0, 58.0}, 300, 0.7},
          {{-149.5, 61.2}, 200, 0.5},
          {{-66.4, 18.2}, 100, 0.6}},
         0},
        {"LTNG_EALS",
         lightning,
         {{{-81.5, 28.0}, 300, 1.0},
          {{-89.0, 31.0}, 400, 0.7},
          {{-84.0, 33.5}, 400, 0.6},
          {{-79.5, 34.5}, 250, 0.4},
          {{-97.5, 30.5}, 300, 0.4},
          {{-105.0, 39.5}, 180, 0.35},
          {{-111.5, 33.5}, 200, 0.3},
          {{-90.0, 39.0}, 450, 0.35}},
         0},
        {"RFLD_EALS",
         river_flooding,
         {{{-95.4, 29.8}, 100, 0.6},
          {{-91.5, 30.5}, 150, 0.5},
          {{-121.5, 38.6}, 80, 0.5},
          {{-91.7, 42.0}, 100, 0.3},
          {{-96.8, 47.0}, 100, 0.4},
          {{-86.8, 36.2}, 80, 0.3},
          {{-81.5, 38.0}, 150, 0.3},
          {{-147.7, 64.8}, 80, 0.4}},
         0},
        {"SWND_EALS",
         strong_winds,
         {{{-100.0, 41.0}, 500, 0.8},
          {{-101.0, 35.0}, 300, 0.5},
          {{-84.0, 43.0}, 300, 0.3},
          {{-72.0, 42.0}, 250, 0.3},
          {{-106.5, 42.0}, 250, 0.5},
          {{-165.0, 55.0}, 500, 0.8}},
         0},
        {"TRND_EALS",
         tornado,
         {{{-97.5, 35.5}, 250, 1.0},
          {{-97.8, 38.0}, 250, 0.8},
          {{-97.0, 41.0}, 250, 0.6},
          {{-97.0, 33.0}, 220, 0.8},
          {{-89.5, 32.8}, 220, 1.0},
          {{-86.8, 33.8}, 220, 0.9},
          {{-87.5, 35.8}, 220, 0.6},
          {{-92.3, 35.0}, 220, 0.6},
          {{-88.5, 40.0}, 280, 0.6},
          {{-93.5, 42.0}, 220, 0.5},
          {{-92.0, 31.5}, 200, 0.5},
          {{-82.0, 28.2}, 200, 0.3},
          {{-84.0, 32.5}, 220, 0.5}},
         0},
        {"TSUN_EALS", tsunami, {}, 0.04},
        {"VLCN_EALS",
         no_backdrop,
         {{{-121.81, 48.78}, 60, 0.8},  {{-121.11, 48.11}, 50, 0.5}, {{-121.76, 46.85}, 70, 1.0},
          {{-122.19, 46.20}, 70, 0.9},  {{-121.49, 46.20}, 50, 0.5}, {{-121.70, 45.37}, 60, 0.8},
          {{-121.77, 44.10}, 60, 0.6},  {{-121.20, 43.70}, 50, 0.4}, {{-122.10, 42.90}, 50, 0.4},
          {{-122.19, 41.41}, 60, 0.6},  {{-121.50, 40.49}, 50, 0.5}, {{-122.80, 38.97}, 40, 0.4},
          {{-118.90, 37.70}, 40, 0.6},  {{-110.60, 44.50}, 80, 0.4}, {{-152.70, 61.00}, 150, 1.0},
          {{-153.40, 59.40}, 100, 0.7}, {{-168.0, 53.5}, 350, 0.8},  {{-158.0, 56.5}, 200, 0.7},
          {{-155.29, 19.41}, 70, 1.2},  {{-155.60, 19.48}, 70, 1.0}, {{-155.87, 19.69}, 50, 0.8},
          {{-156.25, 20.71}, 50, 0.5},  {{145.7, 16.8}, 100, 0.8},   {{-169.45, -14.23}, 60, 0.6}},
         0.08},
        {"WFIR_EALS",
         wildfire,
         {{{-117.3, 34.2}, 150, 1.2},
          {{-116.8, 32.9}, 100, 0.8},
          {{-120.8, 38.8}, 150, 1.0},
          {{-122.5, 40.3}, 180, 1.0},
          {{-120.8, 35.5}, 120, 0.6},
          {{-123.0, 42.5}, 150, 0.8},
          {{-121.0, 44.2}, 150, 0.6},
          {{-120.5, 47.8}, 180, 0.6},
          {{-115.5, 44.5}, 250, 0.7},
          {{-113.5, 46.8}, 200, 0.6},
          {{-105.3, 39.3}, 180, 0.8},
          {{-111.5, 34.2}, 250, 0.8},
          {{-106.0, 35.0}, 250, 0.6},
          {{-117.0, 39.5}, 250, 0.5},
          {{-111.8, 39.5}, 250, 0.5},
          {{-99.0, 32.5}, 350, 0.45},
          {{-81.5, 27.2}, 200, 0.45},
          {{-156.3, 20.5}, 150, 0.5},
          {{-148.0, 64.5}, 400, 0.25}},
         0},
        {"WNTW_EALS",
         winter_weather,
         {{{-78.8, 42.8}, 120, 0.6},
          {{-75.8, 43.5}, 120, 0.6},
          {{-86.2, 43.5}, 150, 0.4},
          {{-88.0, 46.5}, 200, 0.6},
          {{-80.5, 41.9}, 120, 0.4},
          {{-71.5, 44.0}, 250, 0.6},
          {{-106.5, 39.5}, 250, 0.5},
          {{-111.6, 40.6}, 120, 0.5},
          {{-120.0, 39.0}, 120, 0.6},
          {{-121.5, 46.5}, 150, 0.5},
          {{-98.0, 46.5}, 400, 0.4},
          {{-150.0, 63.0}, 900, 1.0}},
         0},
    };
    return models;
}

// A copy of the models in HAZARDS order, built once on first call. A catalogue hazard with no
// model throws logic_error; since that throw leaves the static uninitialised, a later call tries
// the build again. Models whose column is not in the catalogue are left out.
const std::vector<HazardModel>& hazard_models() {
    static const std::vector<HazardModel> ordered = [] {
        std::vector<HazardModel> list;
        for (const Hazard& hazard : HAZARDS) {
            const auto& models = models_by_column();
            const auto model = std::find_if(models.begin(), models.end(), [&](const auto& m) {
                return m.score_column == hazard.score_column;
            });
            if (model == models.end())
                throw std::logic_error("no model for " + std::string(hazard.score_column));
            list.push_back(*model);
        }
        return list;
    }();
    return ordered;
}

// Patchy local variation: a broad and a finer layer of value noise.
double patchiness(const Site& site, std::uint64_t seed) {
    return 0.65 * value_noise(site.at.lon, site.at.lat, 4.0, seed) +
           0.35 * value_noise(site.at.lon, site.at.lat, 1.3, seed + 1);
}

// Raw exposure: larger means more expected loss; 0 means the hazard does not reach the tract.
double exposure(const HazardModel& model, const Site& site, std::size_t hazard, std::size_t tract) {
    double field = model.backdrop(site);
    for (const Hotspot& hotspot : model.hotspots)
        field += hotspot.weight * bell(site, hotspot.centre, hotspot.sigma_km);
    // At or below reach the result is exactly 0, which percentiles() leaves unranked with score 0.
    if (field <= model.reach) return 0;
    // The jitter is keyed by hazard and tract together, so each pair draws its own value
    // independently of the order in which tracts are processed.
    Rng jitter(hash_keys(kSeedJitter, hazard, tract));
    const double noise = patchiness(site, hash_keys(kSeedNoise, hazard));
    // What is at stake differs from tract to tract and hazard to hazard (the buildings, the
    // crops, the people exposed), so neighbours rank apart as real tracts do, not as copies.
    return field * (1 + 0.3 * noise) * (0.85 + 0.3 * site.urban) *
           std::exp(kTractSpread * jitter.normal());
}

// True when every score equals the first, with a missing score counting as 0, so a profile with
// every score missing is flat too.
bool flat(const HazardScores& scores) {
    auto value = [](const Score& s) { return s.value_or(0.0); };
    return std::all_of(scores.begin(), scores.end(),
                       [&](const Score& s) { return value(s) == value(scores.front()); });
}

// A few percent of scores go missing; not so many that a tract's profile turns flat, which
// would leave its correlation with every other tract undefined.
HazardScores with_gaps(const std::array<double, kHazardCount>& full, std::size_t tract) {
    HazardScores scores;
    for (std::size_t h = 0; h < kHazardCount; ++h)
        if (unit_from(hash_keys(kSeedMissing, h, tract)) >= kMissingShare) scores[h] = full[h];
    // Restores every score rather than redrawing the gaps.
    if (flat(scores)) std::copy(full.begin(), full.end(), scores.begin());
    return scores;
}

} // namespace

std::vector<double> percentiles(const std::vector<double>& raw) {
    std::vector<std::size_t> order;
    // Zero and negative raw values stay out of the ranking and keep score 0.
    for (std::size_t i = 0; i < raw.size(); ++i)
        if (raw[i] > 0) order.push_back(i);
    // The stable sort breaks ties by original index, so equal values get distinct, increasing
    // ranks.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return raw[a] < raw[b]; });
    std::vector<double> scores(raw.size(), 0.0);
    for (std::size_t rank = 0; rank < order.size(); ++rank)
        scores[order[rank]] = std::round(1e4 * (rank + 1) / order.size()) / 100;
    return scores;
}

// Scores hazard by hazard: raw exposure for every site, then percentiles over this whole list, so
// a tract's score depends on the other sites passed with it. hazard_models()[h] lines up with
// column h because that list follows HAZARDS.
std::vector<HazardScores> score_hazards(const std::vector<Site>& sites) {
    // Complete scores per tract, before any are blanked; gaps are added only once every hazard has
    // been ranked.
    std::vector<std::array<double, kHazardCount>> full(sites.size());
    for (std::size_t h = 0; h < kHazardCount; ++h) {
        std::vector<double> raw(sites.size());
        for (std::size_t t = 0; t < sites.size(); ++t)
            raw[t] = exposure(hazard_models()[h], sites[t], h, t);
        const std::vector<double> ranked = percentiles(raw);
        for (std::size_t t = 0; t < sites.size(); ++t)
            full[t][h] = ranked[t];
    }
    std::vector<HazardScores> scores(sites.size());
    for (std::size_t t = 0; t < sites.size(); ++t)
        scores[t] = with_gaps(full[t], t);
    return scores;
}

} // namespace velmora::datagen
