// The oversampling kernels on 256-bit registers: two slots of each row of a
// pair. Compiled for AVX; run only where the processor has it.
#include <immintrin.h>

#include "OversamplingLanesSse2.h"

namespace hv {

namespace {

// Group g: (row: q[2g], q[2g+1]; row + 1: q[2g], q[2g+1]).
struct AvxLanes {
    using V = __m256d;
    static constexpr int kRows = 2;
    static constexpr int kWidth = 2;

    static V zero() { return _mm256_setzero_pd(); }
    // Takes a reference because _mm256_broadcast_sd loads from memory.
    static V broadcast(const double& c) { return _mm256_broadcast_sd(&c); }
    // x0 fills the low two lanes and x1 the high two, so each row of the pair gets its own input
    // in both of its slots.
    static V inputs(double x0, double x1) { return join(_mm_set1_pd(x0), _mm_set1_pd(x1)); }
    static V add(V a, V b) { return _mm256_add_pd(a, b); }
    static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    // Reads two adjacent slots from each row, unaligned, and joins them into one register. store
    // below splits the halves back the same way.
    static V load(double* const* rows, int slot) { return join(_mm_loadu_pd(rows[0] + slot), _mm_loadu_pd(rows[1] + slot)); }
    static void store(double* const* rows, int slot, V v)
    {
        _mm_storeu_pd(rows[0] + slot, _mm256_castpd256_pd128(v));
        _mm_storeu_pd(rows[1] + slot, _mm256_extractf128_pd(v, 1));
    }
    // (q[2g+1], q[2g+2]) of each row.
    static V shifted(V group, V next) { return _mm256_shuffle_pd(group, next, 5); }
    // _mm256_movedup_pd copies lane 0 into lane 1 and lane 2 into lane 3. This spreads each row's
    // first slot across that row's two slots.
    static V spread(V v) { return _mm256_movedup_pd(v); }
    template <int n> static V keepFirst(V fresh, V old)
    {
        static_assert(n == 1, "two slots a row: only the last group's second one is kept");
        // The mask 0xA sets bits 1 and 3, so lanes 1 and 3 keep old while lanes 0 and 2 take
        // fresh. Only each row's first slot is replaced.
        return _mm256_blend_pd(fresh, old, 0xA);
    }
    static const double* numerators(const OversamplingFilter& f) { return f.lanes256.numerator; }
    static const double* denominators(const OversamplingFilter& f) { return f.lanes256.denominator; }
    // Each group spans four doubles. layOutLanes with width 2 writes slot w of row r in group g at
    // 4g + 2r + w, which matches this load.
    static V coefficients(const double* c, int g) { return _mm256_loadu_pd(c + 4 * g); }
    // The unpack takes lane 0 and lane 2, which are the first slot of the row and of row + 1, and
    // places them side by side.
    static __m128d rows(V v) { return _mm_unpacklo_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1)); }
    static double result(V v, int r) { return oversampling::Sse2Lanes::result(rows(v), r); }
    static bool storeFinite(V y, float* output0, float* output1)
    {
        return oversampling::Sse2Lanes::storeFinite(rows(y), output0, output1);
    }

    static V join(__m128d row0, __m128d row1) { return _mm256_insertf128_pd(_mm256_castpd128_pd256(row0), row1, 1); }
};

} // namespace

// Fills kernels for the set's count and sections from the shared template, using AvxLanes.
void addAvxOversamplingKernels(OversamplingKernels& kernels, int32_t count, int32_t sections)
{
    oversampling::addKernels<AvxLanes>(kernels, count, sections);
}

} // namespace hv
