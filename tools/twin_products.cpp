/*
 * Picks among three separately compiled builds of the block product. products_builds lists them
 * widest first, each with whether this CPU supports its instructions; that check runs on the first
 * call. profile_products takes the first build that runs here, once, and forwards every call to
 * it.
 */
#include "tools/twin_products.h"

namespace velmora::datagen {

// The builds of twin_products_kernel.cpp.
#define VELMORA_DECLARE_PRODUCTS(name)                                                             \
    std::size_t name(const float*, std::size_t, std::size_t, std::size_t, std::size_t,             \
                     const float*, std::uint32_t*, float*);
// One shared signature for all three builds, which must match ProfileProducts.
VELMORA_DECLARE_PRODUCTS(profile_products_avx512)
VELMORA_DECLARE_PRODUCTS(profile_products_avx2)
VELMORA_DECLARE_PRODUCTS(profile_products_baseline)
#undef VELMORA_DECLARE_PRODUCTS

const ProductsBuild (&products_builds())[3] {
    // Built on first use. Baseline is always runnable, so the table always has at least one usable
    // entry.
    static const ProductsBuild builds[3] = {
        {"avx512", profile_products_avx512,
         __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
             __builtin_cpu_supports("avx512vl")},
        {"avx2", profile_products_avx2,
         __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")},
        {"baseline", profile_products_baseline, true},
    };
    return builds;
}

std::size_t profile_products(const float* profiles, std::size_t row_begin, std::size_t row_count,
                             std::size_t col_begin, std::size_t col_count, const float* thresholds,
                             std::uint32_t* hits, float* values) {
    // The widest build the machine runs.
    static const ProfileProducts product = [] {
        // The loop always returns by the baseline entry at the latest; the last return just gives
        // the lambda a value on every path.
        for (const ProductsBuild& build : products_builds())
            if (build.runs_here) return build.products;
        return profile_products_baseline;
    }();
    return product(profiles, row_begin, row_count, col_begin, col_count, thresholds, hits, values);
}

} // namespace velmora::datagen
