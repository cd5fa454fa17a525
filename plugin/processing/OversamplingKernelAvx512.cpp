// The oversampling filters' zero-stuffed steps on 512-bit registers: four
// slots of each row of a pair, half the instructions of the 256-bit kernel.
// Compiled for AVX-512F; run only where the processor has it. The single
// steps of a pair stay with the 256-bit kernels.
#include <immintrin.h>

#include "OversamplingLanesSse2.h"

namespace hv {

namespace {

// Group g: lanes 0-3 hold q[4g..4g+3] of row, lanes 4-7 the same of row + 1.
struct Avx512Lanes {
    using V = __m512d;
    static constexpr int kRows = 2;
    static constexpr int kWidth = 4;

    static V zero() { return _mm512_setzero_pd(); }
    static V broadcast(double c) { return _mm512_set1_pd(c); }
    static V inputs(double x0, double x1) { return join(_mm256_set1_pd(x0), _mm256_set1_pd(x1)); }
    static V add(V a, V b) { return _mm512_add_pd(a, b); }
    static V sub(V a, V b) { return _mm512_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm512_mul_pd(a, b); }
    static V load(double* const* rows, int slot)
    {
        return join(_mm256_loadu_pd(rows[0] + slot), _mm256_loadu_pd(rows[1] + slot));
    }
    static void store(double* const* rows, int slot, V v)
    {
        _mm256_storeu_pd(rows[0] + slot, _mm512_castpd512_pd256(v));
        _mm256_storeu_pd(rows[1] + slot, _mm512_extractf64x4_pd(v, 1));
    }
    // q[4g+1..4g+4] of each row.
    static V shifted(V group, V next) { return _mm512_permutex2var_pd(group, _mm512_set_epi64(12, 7, 6, 5, 8, 3, 2, 1), next); }
    // Lane 0 across lanes 0-3, lane 4 across lanes 4-7.
    static V spread(V v) { return _mm512_permutexvar_pd(_mm512_set_epi64(4, 4, 4, 4, 0, 0, 0, 0), v); }
    template <int n> static V keepFirst(V fresh, V old)
    {
        return _mm512_mask_blend_pd(static_cast<__mmask8>(((1u << n) - 1u) * 0x11u), old, fresh);
    }
    static const double* numerators(const OversamplingFilter& f) { return f.lanes512.numerator; }
    static const double* denominators(const OversamplingFilter& f) { return f.lanes512.denominator; }
    static V coefficients(const double* c, int g) { return _mm512_loadu_pd(c + 8 * g); }
    // Lanes 0 and 4.
    static __m128d rows(V v)
    {
        return _mm_unpacklo_pd(_mm512_castpd512_pd128(v), _mm256_castpd256_pd128(_mm512_extractf64x4_pd(v, 1)));
    }
    static double result(V v, int r) { return oversampling::Sse2Lanes::result(rows(v), r); }
    static bool storeFinite(V y, float* output0, float* output1)
    {
        return oversampling::Sse2Lanes::storeFinite(rows(y), output0, output1);
    }

    static V join(__m256d row0, __m256d row1) { return _mm512_insertf64x4(_mm512_castpd256_pd512(row0), row1, 1); }
};

} // namespace

void addAvx512OversamplingKernels(OversamplingKernels& kernels, int32_t count, int32_t sections)
{
    oversampling::addKernels<Avx512Lanes, false>(kernels, count, sections);
}

} // namespace hv
