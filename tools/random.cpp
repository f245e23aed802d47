/*
 * Deterministic randomness for the generator. mix64 scrambles a 64-bit key, hash_keys chains it
 * over up to three keys, and unit_from turns a hash into a double. Rng steps a counter and mixes
 * it, and value_noise blends hashed grid corners, so the same seed and position always give the
 * same value.
 */
#include "tools/random.h"

#include <cmath>

namespace velmora::datagen {

std::uint64_t mix64(std::uint64_t key) {
    key += 0x9e3779b97f4a7c15ULL;
    key = (key ^ (key >> 30)) * 0xbf58476d1ce4e5b9ULL;
    key = (key ^ (key >> 27)) * 0x94d049bb133111ebULL;
    return key ^ (key >> 31);
}

std::uint64_t hash_keys(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    return mix64(mix64(mix64(a) ^ b) ^ c);
}

double unit_from(std::uint64_t hash) {
    // The top 53 bits times 2^-53 give a result in [0, 1); even an all-ones hash gives 1 - 2^-53,
    // never 1.
    return (hash >> 11) * 0x1.0p-53;
}

std::uint64_t Rng::next() {
    state_ += 0x9e3779b97f4a7c15ULL;
    return mix64(state_);
}

double Rng::normal() {
    constexpr double kTwoPi = 6.283185307179586;
    const double u = 1.0 - uniform(); // (0, 1]: the logarithm stays finite
    // Box-Muller: the radius comes from the first uniform and the angle from the second, so each
    // draw advances the state twice.
    return std::sqrt(-2.0 * std::log(u)) * std::cos(kTwoPi * uniform());
}

namespace {

double lattice_value(long x, long y, std::uint64_t seed) {
    return 2.0 * unit_from(hash_keys(seed, static_cast<std::uint64_t>(x),
                                     static_cast<std::uint64_t>(y))) -
           1.0;
}

double fade(double t) {
    // Smoothstep is 0 at 0 and 1 at 1, with zero slope at both ends, so the noise has no kinks at
    // cell edges.
    return t * t * (3 - 2 * t);
}

} // namespace

double value_noise(double lon, double lat, double spacing_degrees, std::uint64_t seed) {
    const double gx = lon / spacing_degrees, gy = lat / spacing_degrees;
    // floor, not truncation: gx = -2.3 gives x0 = -3 and a fraction of 0.7.
    const long x0 = static_cast<long>(std::floor(gx)), y0 = static_cast<long>(std::floor(gy));
    const double fx = fade(gx - x0), fy = fade(gy - y0);
    const double bottom =
        lattice_value(x0, y0, seed) * (1 - fx) + lattice_value(x0 + 1, y0, seed) * fx;
    const double top =
        lattice_value(x0, y0 + 1, seed) * (1 - fx) + lattice_value(x0 + 1, y0 + 1, seed) * fx;
    return bottom * (1 - fy) + top * fy;
}

} // namespace velmora::datagen
