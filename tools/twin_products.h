#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::datagen {

// One block of the twin search's matrix product. The profiles are `dims` floats each, side by
// side. Writes products[r * col_count + c] = profile(row_begin + r) . profile(col_begin + c),
// and into `hits` the positions r * col_count + c of the products above thresholds[r], in
// order; returns how many. `hits` has room for row_count * col_count positions. The product is
// Eigen's, built for the widest vector unit the machine has.
std::size_t profile_products(const float* profiles, std::size_t dims, std::size_t row_begin,
                             std::size_t row_count, std::size_t col_begin, std::size_t col_count,
                             const float* thresholds, float* products, std::uint32_t* hits);

} // namespace velmora::datagen
