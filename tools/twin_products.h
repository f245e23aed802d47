#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::datagen {

// The length of a profile: one score per hazard of the catalogue.
inline constexpr std::size_t kProfileLength = 18;

// One block of the twin search's matrix product. The profiles are kProfileLength floats each,
// side by side. Of the products profile(row_begin + r) . profile(col_begin + c), those above
// thresholds[r] are given: their positions r * col_count + c in hits and their values in values,
// in no particular order; returns how many. Both have room for row_count * col_count entries.
// The product is Eigen's, in blocks of 16 rows by 8 columns kept in registers, built for the
// widest vector unit the machine has.
std::size_t profile_products(const float* profiles, std::size_t row_begin, std::size_t row_count,
                             std::size_t col_begin, std::size_t col_count, const float* thresholds,
                             std::uint32_t* hits, float* values);

// The builds profile_products picks from, widest first, for a test to run each one the machine
// can.
using ProfileProducts = std::size_t (*)(const float*, std::size_t, std::size_t, std::size_t,
                                        std::size_t, const float*, std::uint32_t*, float*);
struct ProductsBuild {
    const char* name;
    ProfileProducts products;
    bool runs_here;
};
const ProductsBuild (&products_builds())[3];

} // namespace velmora::datagen
