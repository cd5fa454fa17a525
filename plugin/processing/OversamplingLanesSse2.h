#pragma once
// The 128-bit lanes of the oversampling kernels: one slot of each of two rows.
// The wider sets' files take their finishing step from here. Private to each
// file that includes it (see OversamplingRecursion.h).
#include <cfloat>
#include <emmintrin.h>

#include "OversamplingRecursion.h"

namespace hv {
namespace oversampling {
namespace {

struct Sse2Lanes {
    using V = __m128d;
    static constexpr int kRows = 2;
    static constexpr int kWidth = 1;

    static V zero() { return _mm_setzero_pd(); }
    static V broadcast(double c) { return _mm_set1_pd(c); }
    static V inputs(double x0, double x1) { return _mm_set_pd(x1, x0); }
    static V add(V a, V b) { return _mm_add_pd(a, b); }
    static V sub(V a, V b) { return _mm_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm_mul_pd(a, b); }
    static V load(double* const* rows, int slot) { return _mm_loadh_pd(_mm_load_sd(rows[0] + slot), rows[1] + slot); }
    static void store(double* const* rows, int slot, V v)
    {
        _mm_storel_pd(rows[0] + slot, v);
        _mm_storeh_pd(rows[1] + slot, v);
    }
    static V shifted(V, V next) { return next; }
    static V spread(V v) { return v; }
    static const double* numerators(const OversamplingFilter& f) { return f.lanes128.numerator; }
    static const double* denominators(const OversamplingFilter& f) { return f.lanes128.denominator; }
    static V coefficients(const double* c, int g) { return _mm_load_pd(c + 2 * g); }
    static double result(V v, int r) { return _mm_cvtsd_f64(r == 0 ? v : _mm_unpackhi_pd(v, v)); }

    // Both rows' results rounded to float as a single row rounds them, stored
    // when both are finite (magnitude at most the largest float): the common case.
    static bool storeFinite(V y, float* output0, float* output1)
    {
        const __m128 result = _mm_cvtpd_ps(y);
        const __m128 magnitude = _mm_and_ps(result, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
        if ((_mm_movemask_ps(_mm_cmple_ps(magnitude, _mm_set1_ps(FLT_MAX))) & 3) != 3)
            return false;
        _mm_store_ss(output0, result);
        _mm_store_ss(output1, _mm_shuffle_ps(result, result, 1));
        return true;
    }
};

} // namespace
} // namespace oversampling
} // namespace hv
