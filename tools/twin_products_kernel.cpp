// One build of the twin search's block product for one instruction set. This file is compiled
// once per instruction set with VELMORA_PRODUCTS_KERNEL naming the function and Eigen's namespace
// renamed on the command line, so the builds of Eigen's templates never stand in for each other
// at link time. It holds nothing but the product and the comparison of its values, on raw
// pointers.
#include <Eigen/Core>

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <limits>

#include "tools/twin_products.h"

namespace velmora::datagen {

namespace {

constexpr int kLength = static_cast<int>(kProfileLength);
// Rows and columns of the product computed at once: the products of 16 rows with 8 columns are
// eight independent sums, kept in vector registers from the multiply to the comparison.
constexpr int kRows = 16;
constexpr int kColumns = 8;

using RowBlock = Eigen::Array<float, kRows, kLength>; // one row's profile per array row
using Lanes = Eigen::Array<float, kRows, 1>;          // one value per row of the block

// The products of the block's rows with kColumns profiles side by side, a sum of outer products
// over the profile's length.
void block_products(const RowBlock& rows, const float* columns, Lanes (&products)[kColumns]) {
    for (Lanes& column : products)
        column.setZero();
    for (int k = 0; k < kLength; ++k) {
        const Lanes scores = rows.col(k);
#pragma GCC unroll 8
        for (int c = 0; c < kColumns; ++c)
            products[c] += scores * columns[c * kLength + k];
    }
}

// One bit per row whose product is above its threshold.
#if defined(__AVX512F__)
unsigned above(const float* products, const float* thresholds) {
    return _mm512_cmp_ps_mask(_mm512_loadu_ps(products), _mm512_loadu_ps(thresholds), _CMP_GT_OQ);
}
#elif defined(__AVX2__)
unsigned above(const float* products, const float* thresholds) {
    const auto half = [&](int at) {
        return static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(
            _mm256_loadu_ps(products + at), _mm256_loadu_ps(thresholds + at), _CMP_GT_OQ)));
    };
    return half(0) | half(8) << 8;
}
#else
unsigned above(const float* products, const float* thresholds) {
    unsigned mask = 0;
    for (int at = 0; at < kRows; at += 4)
        mask |= static_cast<unsigned>(_mm_movemask_ps(
                    _mm_cmpgt_ps(_mm_loadu_ps(products + at), _mm_loadu_ps(thresholds + at))))
                << at;
    return mask;
}
#endif

} // namespace

std::size_t VELMORA_PRODUCTS_KERNEL(const float* profiles, std::size_t row_begin,
                                    std::size_t row_count, std::size_t col_begin,
                                    std::size_t col_count, const float* thresholds,
                                    std::uint32_t* hits, float* values) {
    using Profile = Eigen::Map<const Eigen::Array<float, kLength, 1>>;
    std::size_t found = 0;
    for (std::size_t first = 0; first < row_count; first += kRows) {
        // Rows past the end are zero and never pass their threshold.
        RowBlock rows = RowBlock::Zero();
        Lanes limits = Lanes::Constant(std::numeric_limits<float>::infinity());
        for (std::size_t r = first; r < row_count && r < first + kRows; ++r) {
            rows.row(static_cast<Eigen::Index>(r - first)) =
                Profile(profiles + (row_begin + r) * kProfileLength).transpose();
            limits[static_cast<Eigen::Index>(r - first)] = thresholds[r];
        }
        auto take = [&](const float* products, std::size_t column) {
            for (unsigned mask = above(products, limits.data()); mask != 0; mask &= mask - 1) {
                const std::size_t r = first + static_cast<std::size_t>(__builtin_ctz(mask));
                hits[found] = static_cast<std::uint32_t>(r * col_count + column);
                values[found++] = products[__builtin_ctz(mask)];
            }
        };
        std::size_t c = 0;
        Lanes products[kColumns];
        for (; c + kColumns <= col_count; c += kColumns) {
            block_products(rows, profiles + (col_begin + c) * kProfileLength, products);
            for (int k = 0; k < kColumns; ++k)
                take(products[k].data(), c + static_cast<std::size_t>(k));
        }
        for (; c < col_count; ++c) {
            const Lanes product =
                (rows.matrix() * Profile(profiles + (col_begin + c) * kProfileLength).matrix())
                    .array();
            take(product.data(), c);
        }
    }
    return found;
}

} // namespace velmora::datagen
