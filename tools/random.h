#pragma once

#include <cstdint>

namespace velmora::datagen {

// SplitMix64 finalizer: a well-mixed hash of a 64-bit key.
std::uint64_t mix64(std::uint64_t key);

// Hash of several keys, so every draw is tied to what it is for (a county, a tract, a hazard)
// rather than to the order of the computation.
std::uint64_t hash_keys(std::uint64_t a, std::uint64_t b = 0, std::uint64_t c = 0);

// Uniform in [0, 1) from a hash.
double unit_from(std::uint64_t hash);

// Small deterministic generator; the standard library's distributions differ between
// implementations, these do not.
class Rng {
  public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    double uniform() { return unit_from(next()); }
    double uniform(double low, double high) { return low + (high - low) * uniform(); }
    double normal();

  private:
    std::uint64_t state_;
};

// Smooth value noise in [-1, 1] over lon/lat: smoothstep interpolation of hashed lattice
// values, lattice spacing in degrees.
double value_noise(double lon, double lat, double spacing_degrees, std::uint64_t seed);

} // namespace velmora::datagen
