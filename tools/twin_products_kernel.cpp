// One build of the twin search's block product for one instruction set. This file is compiled
// once per instruction set with VELMORA_PRODUCTS_KERNEL naming the function and Eigen's namespace
// renamed on the command line, so the builds of Eigen's templates never stand in for each other
// at link time. It holds nothing but the product and the scan of its values, on raw pointers.
#include <Eigen/Core>

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace velmora::datagen {

namespace {

// One bit per lane of `values` greater than the threshold.
#if defined(__AVX512F__)
constexpr std::size_t kLaneCount = 16;
using Lanes = __m512;
Lanes broadcast(float value) {
    return _mm512_set1_ps(value);
}
unsigned above(const float* values, Lanes threshold) {
    return _mm512_cmp_ps_mask(_mm512_loadu_ps(values), threshold, _CMP_GT_OQ);
}
#elif defined(__AVX2__)
constexpr std::size_t kLaneCount = 8;
using Lanes = __m256;
Lanes broadcast(float value) {
    return _mm256_set1_ps(value);
}
unsigned above(const float* values, Lanes threshold) {
    return static_cast<unsigned>(
        _mm256_movemask_ps(_mm256_cmp_ps(_mm256_loadu_ps(values), threshold, _CMP_GT_OQ)));
}
#else
constexpr std::size_t kLaneCount = 4;
using Lanes = __m128;
Lanes broadcast(float value) {
    return _mm_set1_ps(value);
}
unsigned above(const float* values, Lanes threshold) {
    return static_cast<unsigned>(_mm_movemask_ps(_mm_cmpgt_ps(_mm_loadu_ps(values), threshold)));
}
#endif

} // namespace

std::size_t VELMORA_PRODUCTS_KERNEL(const float* profiles, std::size_t dims, std::size_t row_begin,
                                    std::size_t row_count, std::size_t col_begin,
                                    std::size_t col_count, const float* thresholds, float* products,
                                    std::uint32_t* hits) {
    using Profiles = Eigen::Map<const Eigen::MatrixXf>;
    using Products =
        Eigen::Map<Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>;
    const auto d = static_cast<Eigen::Index>(dims);
    const auto rows = static_cast<Eigen::Index>(row_count);
    const auto cols = static_cast<Eigen::Index>(col_count);
    Products(products, rows, cols).noalias() =
        Profiles(profiles + row_begin * dims, d, rows).transpose() *
        Profiles(profiles + col_begin * dims, d, cols);

    // Few values pass once a row's shortlist has filled: the comparison gives a bit per lane
    // and only the set bits are visited.
    std::size_t found = 0;
    for (std::size_t r = 0; r < row_count; ++r) {
        const float* values = products + r * col_count;
        const auto base = static_cast<std::uint32_t>(r * col_count);
        const Lanes threshold = broadcast(thresholds[r]);
        std::size_t c = 0;
        for (; c + kLaneCount <= col_count; c += kLaneCount)
            for (unsigned mask = above(values + c, threshold); mask != 0; mask &= mask - 1)
                hits[found++] = base + static_cast<std::uint32_t>(c + __builtin_ctz(mask));
        for (; c < col_count; ++c)
            if (values[c] > thresholds[r]) hits[found++] = base + static_cast<std::uint32_t>(c);
    }
    return found;
}

} // namespace velmora::datagen
