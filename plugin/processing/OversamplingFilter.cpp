#include "OversamplingFilter.h"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define HV_OVERSAMPLING_SSE2 1
#include <emmintrin.h>
#else
#define HV_OVERSAMPLING_SSE2 0
#endif

// GCC and Clang also build 256-bit pair kernels, used when the processor has AVX.
#if HV_OVERSAMPLING_SSE2 && defined(__GNUC__)
#define HV_OVERSAMPLING_AVX 1
#include <immintrin.h>
#define HV_TARGET_AVX __attribute__((target("avx")))
#else
#define HV_OVERSAMPLING_AVX 0
#endif

// And a 512-bit zero-stuffed kernel, used when the processor has AVX-512F;
// not for Windows, where GCC does not align the stack for 64-byte spills.
#if HV_OVERSAMPLING_AVX && !defined(_WIN32)
#define HV_OVERSAMPLING_AVX512 1
#define HV_TARGET_AVX512 __attribute__((target("avx512f")))
#else
#define HV_OVERSAMPLING_AVX512 0
#endif

#include "DspArrays.h"
#include "SafeCast.h"

namespace hv {

namespace {

constexpr float kBaseFactors[] = {1.0f, 8.0f, 16.0f, 24.0f, 32.0f, 40.0f, 48.0f};

// The factor's scale at a listed host rate; 0 marks an unlisted one.
float rateScale(int32_t rate)
{
    switch (rate) {
    case 44100:
    case 48000:
        return 1.0f;
    case 88200:
    case 96000:
        return 0.5f;
    case 176400:
    case 192000:
        return 0.25f;
    case 352800:
    case 384000:
        return 0.125f;
    default:
        return 0.0f;
    }
}

// One step of every section for a coefficient count fixed at compile time, so
// the slot loop unrolls. The arithmetic and its order are the plain recursion's:
// y = b0*x + q0, then q[j-1] = q[j] - y*a[j] + x*b[j]; the last slot is read as
// 0 and never written. The state never overlaps the coefficients.
template <int N, bool kZeroInput>
double cascadeFixed(const OversamplingFilter& f, double*** state, int32_t row, double x)
{
    const double* __restrict b = f.numerator;
    const double* __restrict a = f.denominator;
    double y = x;
    for (int32_t s = 0; s < f.sections; ++s) {
        double* __restrict q = state[s][row];
        if (kZeroInput && s == 0) {
            // The x*b terms of a zero input vanish; only the sign of a zero may differ.
            y = q[0];
            for (int j = 1; j < N; ++j)
                q[j - 1] = q[j] - y * a[j];
        } else {
            y = b[0] * x + q[0];
            for (int j = 1; j < N; ++j)
                q[j - 1] = q[j] - y * a[j] + x * b[j];
        }
        x = y;
    }
    return y;
}

// Any other count: the same recursion with the count read at run time.
double cascadeAnyCount(const OversamplingFilter& f, double*** state, int32_t row, double x)
{
    const double* b = f.numerator;
    const double* a = f.denominator;
    double y = x;
    for (int32_t s = 0; s < f.sections; ++s) {
        double* q = state[s][row];
        y = b[0] * x + q[0];
        for (int32_t j = 1; j < f.count; ++j)
            q[j - 1] = q[j] - y * a[j] + x * b[j];
        x = y;
    }
    return y;
}

// A non-finite value would stay in the recursion forever: start the row
// again from silence and give silence for this step.
float finishRow(double y, double*** state, int32_t row)
{
    const float result = static_cast<float>(y);
    if (isFinite(result))
        return result;
    for (int32_t s = 0; s < kOversamplingMaxSections; ++s)
        std::memset(state[s][row], 0, sizeof(double) * kOversamplingMaxCount);
    return 0.0f;
}

// The pair kernels below run each row's recursion with exactly the single
// kernels' operations in the same order, one IEEE double operation per lane
// (no FMA), so both give the same bits. With two sections, both are stepped in
// one pass over the slots: the second section's q[0] is read before any of its
// slots change, as in the plain order, and each coefficient is loaded once.

#if HV_OVERSAMPLING_SSE2
// Both rows' results rounded to float as the single path rounds them, stored
// when both are finite (magnitude at most the largest float): the common case.
inline bool storeFinitePair(__m128d y, float* output0, float* output1)
{
    const __m128 result = _mm_cvtpd_ps(y);
    const __m128 magnitude = _mm_and_ps(result, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
    if ((_mm_movemask_ps(_mm_cmple_ps(magnitude, _mm_set1_ps(std::numeric_limits<float>::max()))) & 3) != 3)
        return false;
    _mm_store_ss(output0, result);
    _mm_store_ss(output1, _mm_shuffle_ps(result, result, 1));
    return true;
}

// Otherwise each row finishes on its own, which clears a row that went non-finite.
inline void finishPair(__m128d y, double*** state, int32_t row, float* output0, float* output1)
{
    if (storeFinitePair(y, output0, output1))
        return;
    *output0 = finishRow(_mm_cvtsd_f64(y), state, row);
    *output1 = finishRow(_mm_cvtsd_f64(_mm_unpackhi_pd(y, y)), state, row + 1);
}

// 128 bits: one lane per row. Slot j of rows row and row + 1 as the low and high lane.
inline __m128d loadSlots(const double* q0, const double* q1, int j)
{
    return _mm_loadh_pd(_mm_load_sd(q0 + j), q1 + j);
}

inline void storeSlots(double* q0, double* q1, int j, __m128d v)
{
    _mm_storel_pd(q0 + j, v);
    _mm_storeh_pd(q1 + j, v);
}

// q[j-1] = q[j] - y*a[j] (+ x*b[j]) for j = 1..N-1 of one section of both rows.
template <int N, bool kZeroInput>
inline void stepSlots(const double* __restrict a, const double* __restrict b, double* __restrict q0,
                      double* __restrict q1, __m128d y, __m128d x)
{
    for (int j = 1; j < N; ++j) {
        const __m128d v = _mm_sub_pd(loadSlots(q0, q1, j), _mm_mul_pd(y, _mm_load_pd(a + 2 * j)));
        storeSlots(q0, q1, j - 1, kZeroInput ? v : _mm_add_pd(v, _mm_mul_pd(x, _mm_load_pd(b + 2 * j))));
    }
}

template <int N, bool kZeroInput>
void cascadePair128(const OversamplingFilter& f, double*** state, int32_t row, float input0, float input1,
                    float* output0, float* output1)
{
    const double* __restrict b = f.pairedNumerator;
    const double* __restrict a = f.pairedDenominator;
    const int32_t sections = f.sections;
    __m128d x = _mm_cvtps_pd(_mm_unpacklo_ps(_mm_set_ss(input0), _mm_set_ss(input1)));
    __m128d y = x;
    if (sections == 2) {
        double* __restrict p0 = state[0][row];
        double* __restrict p1 = state[0][row + 1];
        double* __restrict r0 = state[1][row];
        double* __restrict r1 = state[1][row + 1];
        const __m128d b0 = _mm_load_pd(b);
        const __m128d y1 = kZeroInput ? loadSlots(p0, p1, 0) : _mm_add_pd(_mm_mul_pd(b0, x), loadSlots(p0, p1, 0));
        y = _mm_add_pd(_mm_mul_pd(b0, y1), loadSlots(r0, r1, 0));
        for (int j = 1; j < N; ++j) {
            const __m128d aj = _mm_load_pd(a + 2 * j);
            const __m128d bj = _mm_load_pd(b + 2 * j);
            const __m128d v = _mm_sub_pd(loadSlots(p0, p1, j), _mm_mul_pd(y1, aj));
            storeSlots(p0, p1, j - 1, kZeroInput ? v : _mm_add_pd(v, _mm_mul_pd(x, bj)));
            storeSlots(r0, r1, j - 1,
                       _mm_add_pd(_mm_sub_pd(loadSlots(r0, r1, j), _mm_mul_pd(y, aj)), _mm_mul_pd(y1, bj)));
        }
    } else {
        for (int32_t s = 0; s < sections; ++s) {
            double* __restrict q0 = state[s][row];
            double* __restrict q1 = state[s][row + 1];
            if (kZeroInput && s == 0) {
                y = loadSlots(q0, q1, 0);
                stepSlots<N, true>(a, b, q0, q1, y, x);
            } else {
                y = _mm_add_pd(_mm_mul_pd(_mm_load_pd(b), x), loadSlots(q0, q1, 0));
                stepSlots<N, false>(a, b, q0, q1, y, x);
            }
            x = y;
        }
    }
    finishPair(y, state, row, output0, output1);
}
#endif

#if HV_OVERSAMPLING_AVX
// 256 bits: lanes (row: q[2g], q[2g+1]; row + 1: q[2g], q[2g+1]) for group g.
// A group past the row's end (only with 12 slots) reads as zeros.
HV_TARGET_AVX inline __m256d loadGroup(const double* q0, const double* q1, int g)
{
    if (2 * g >= kOversamplingMaxCount)
        return _mm256_setzero_pd();
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(q0 + 2 * g)), _mm_loadu_pd(q1 + 2 * g), 1);
}

// Writes group g; the last group of an odd number of updated slots (N even)
// writes only its first slot, so slot N-1 stays untouched as in the single path.
template <int N> HV_TARGET_AVX inline void storeGroup(double* q0, double* q1, int g, __m256d v)
{
    const __m128d low = _mm256_castpd256_pd128(v);
    const __m128d high = _mm256_extractf128_pd(v, 1);
    if (N % 2 == 0 && g == N / 2 - 1) {
        _mm_store_sd(q0 + 2 * g, low);
        _mm_store_sd(q1 + 2 * g, high);
    } else {
        _mm_storeu_pd(q0 + 2 * g, low);
        _mm_storeu_pd(q1 + 2 * g, high);
    }
}

// The slots q[j] feeding the updates of group g: (q[2g+1], q[2g+2]) of each row.
HV_TARGET_AVX inline __m256d shifted(__m256d group, __m256d next)
{
    return _mm256_shuffle_pd(group, next, 5);
}

// y = b0*x + q[0] per row, from lanes 0 and 2, copied across each row's two lanes;
// lanes 1 and 3 compute a discarded value.
HV_TARGET_AVX inline __m256d firstOutput(__m256d b0, __m256d x, __m256d group0)
{
    return _mm256_movedup_pd(_mm256_add_pd(_mm256_mul_pd(b0, x), group0));
}

template <int N, bool kZeroInput>
HV_TARGET_AVX void cascadePair256(const OversamplingFilter& f, double*** state, int32_t row, float input0,
                                  float input1, float* output0, float* output1)
{
    // Groups of updated slots: q[0..N-2] in pairs.
    constexpr int kGroups = N / 2;
    const double* __restrict a = f.quadDenominator;
    const double* __restrict b = f.quadNumerator;
    const __m256d b0 = _mm256_broadcast_sd(f.numerator);
    __m256d x = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_set1_pd(static_cast<double>(input0))),
                                     _mm_set1_pd(static_cast<double>(input1)), 1);
    __m256d y = x;
    const int32_t sections = f.sections;
    if (sections == 2) {
        double* __restrict p0 = state[0][row];
        double* __restrict p1 = state[0][row + 1];
        double* __restrict r0 = state[1][row];
        double* __restrict r1 = state[1][row + 1];
        __m256d p = loadGroup(p0, p1, 0);
        __m256d r = loadGroup(r0, r1, 0);
        const __m256d y1 = kZeroInput ? _mm256_movedup_pd(p) : firstOutput(b0, x, p);
        y = firstOutput(b0, y1, r);
        for (int g = 0; g < kGroups; ++g) {
            const __m256d ag = _mm256_loadu_pd(a + 4 * g);
            const __m256d bg = _mm256_loadu_pd(b + 4 * g);
            const __m256d pNext = loadGroup(p0, p1, g + 1);
            const __m256d rNext = loadGroup(r0, r1, g + 1);
            const __m256d v = _mm256_sub_pd(shifted(p, pNext), _mm256_mul_pd(y1, ag));
            storeGroup<N>(p0, p1, g, kZeroInput ? v : _mm256_add_pd(v, _mm256_mul_pd(x, bg)));
            storeGroup<N>(r0, r1, g,
                          _mm256_add_pd(_mm256_sub_pd(shifted(r, rNext), _mm256_mul_pd(y, ag)),
                                        _mm256_mul_pd(y1, bg)));
            p = pNext;
            r = rNext;
        }
    } else {
        for (int32_t s = 0; s < sections; ++s) {
            double* __restrict q0 = state[s][row];
            double* __restrict q1 = state[s][row + 1];
            const bool zero = kZeroInput && s == 0;
            __m256d q = loadGroup(q0, q1, 0);
            y = zero ? _mm256_movedup_pd(q) : firstOutput(b0, x, q);
            for (int g = 0; g < kGroups; ++g) {
                const __m256d qNext = loadGroup(q0, q1, g + 1);
                const __m256d v = _mm256_sub_pd(shifted(q, qNext), _mm256_mul_pd(y, _mm256_loadu_pd(a + 4 * g)));
                storeGroup<N>(q0, q1, g, zero ? v : _mm256_add_pd(v, _mm256_mul_pd(x, _mm256_loadu_pd(b + 4 * g))));
                q = qNext;
            }
            x = y;
        }
    }
    finishPair(_mm_unpacklo_pd(_mm256_castpd256_pd128(y), _mm256_extractf128_pd(y, 1)), state, row, output0,
               output1);
}

// One filter's two rows for a run of steps: cascadePair256's arithmetic in its
// order, the groups of both sections kept in registers between steps. Group
// kGroups (the slots past the updated ones) is never written and stays loaded.
template <int N> struct HeldPair256 {
    static constexpr int kGroups = N / 2;
    __m256d q[kOversamplingMaxSections][kGroups + 1];

    HV_TARGET_AVX void load(double*** state, int32_t row, int32_t sections)
    {
        for (int32_t s = 0; s < sections; ++s)
            for (int g = 0; g <= kGroups; ++g)
                q[s][g] = loadGroup(state[s][row], state[s][row + 1], g);
    }

    HV_TARGET_AVX void store(double*** state, int32_t row, int32_t sections) const
    {
        for (int32_t s = 0; s < sections; ++s)
            for (int g = 0; g < kGroups; ++g)
                storeGroup<N>(state[s][row], state[s][row + 1], g, q[s][g]);
    }

    // The new group g of section s; for an even N the last group keeps its
    // second slot (q[N-1], never written), as storeGroup does.
    HV_TARGET_AVX void take(int32_t s, int g, __m256d v)
    {
        q[s][g] = (N % 2 == 0 && g == kGroups - 1) ? _mm256_blend_pd(v, q[s][g], 0xA) : v;
    }

    // One step; returns the two rows' results (row in the low, row + 1 in the high lane).
    template <bool kZeroInput>
    HV_TARGET_AVX __m128d step(const OversamplingFilter& f, __m256d x, int32_t sections)
    {
        const double* __restrict a = f.quadDenominator;
        const double* __restrict b = f.quadNumerator;
        const __m256d b0 = _mm256_broadcast_sd(f.numerator);
        __m256d y = x;
        if (sections == 2) {
            const __m256d y1 = kZeroInput ? _mm256_movedup_pd(q[0][0]) : firstOutput(b0, x, q[0][0]);
            y = firstOutput(b0, y1, q[1][0]);
            for (int g = 0; g < kGroups; ++g) {
                const __m256d ag = _mm256_loadu_pd(a + 4 * g);
                const __m256d bg = _mm256_loadu_pd(b + 4 * g);
                const __m256d v = _mm256_sub_pd(shifted(q[0][g], q[0][g + 1]), _mm256_mul_pd(y1, ag));
                const __m256d w = _mm256_add_pd(_mm256_sub_pd(shifted(q[1][g], q[1][g + 1]), _mm256_mul_pd(y, ag)),
                                                _mm256_mul_pd(y1, bg));
                take(0, g, kZeroInput ? v : _mm256_add_pd(v, _mm256_mul_pd(x, bg)));
                take(1, g, w);
            }
        } else {
            for (int32_t s = 0; s < sections; ++s) {
                const bool zero = kZeroInput && s == 0;
                y = zero ? _mm256_movedup_pd(q[s][0]) : firstOutput(b0, x, q[s][0]);
                for (int g = 0; g < kGroups; ++g) {
                    const __m256d v =
                        _mm256_sub_pd(shifted(q[s][g], q[s][g + 1]), _mm256_mul_pd(y, _mm256_loadu_pd(a + 4 * g)));
                    take(s, g, zero ? v : _mm256_add_pd(v, _mm256_mul_pd(x, _mm256_loadu_pd(b + 4 * g))));
                }
                x = y;
            }
        }
        return _mm_unpacklo_pd(_mm256_castpd256_pd128(y), _mm256_extractf128_pd(y, 1));
    }

    // finishPair on the held state: the common case in registers; otherwise
    // through memory, where finishPair clears a row that went non-finite.
    HV_TARGET_AVX void finish(__m128d y, double*** state, int32_t row, int32_t sections, float* output0,
                              float* output1)
    {
        if (storeFinitePair(y, output0, output1))
            return;
        store(state, row, sections);
        finishPair(y, state, row, output0, output1);
        load(state, row, sections);
    }
};

// The zero-stuffed steps of a host sample: zeros through the up filter, its
// result times the gain through the down filter (result discarded).
template <int N>
HV_TARGET_AVX void zeroStuffedPair256(const OversamplingFilter& f, int32_t row, const float* gains0,
                                      const float* gains1, int32_t steps)
{
    const int32_t sections = f.sections;
    HeldPair256<N> up, down;
    up.load(f.upState, row, sections);
    down.load(f.downState, row, sections);
    const __m256d zero = _mm256_setzero_pd();
    for (int32_t k = 0; k < steps; ++k) {
        float u0, u1, discarded0, discarded1;
        up.finish(up.template step<true>(f, zero, sections), f.upState, row, sections, &u0, &u1);
        const float v0 = u0 * gains0[k];
        const float v1 = u1 * gains1[k];
        const __m256d x = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_set1_pd(static_cast<double>(v0))),
                                               _mm_set1_pd(static_cast<double>(v1)), 1);
        down.finish(down.template step<false>(f, x, sections), f.downState, row, sections, &discarded0,
                    &discarded1);
    }
    up.store(f.upState, row, sections);
    down.store(f.downState, row, sections);
}

bool processorHasAvx()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}
#endif

#if HV_OVERSAMPLING_AVX512
// 512 bits: lanes 0-3 hold slots 4g..4g+3 of row, lanes 4-7 the same of row + 1,
// for group g; a group past the row's end reads as zeros.
HV_TARGET_AVX512 inline __m512d loadGroup512(const double* q0, const double* q1, int g)
{
    if (4 * g >= kOversamplingMaxCount)
        return _mm512_setzero_pd();
    return _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_loadu_pd(q0 + 4 * g)), _mm256_loadu_pd(q1 + 4 * g), 1);
}

// Lane 0 across lanes 0-3 and lane 4 across lanes 4-7: each row's value over its slots.
HV_TARGET_AVX512 inline __m512d spreadRows(__m512d v)
{
    return _mm512_permutexvar_pd(_mm512_set_epi64(4, 4, 4, 4, 0, 0, 0, 0), v);
}

// The slots feeding the updates of group g: q[4g+1..4g+4] of each row.
HV_TARGET_AVX512 inline __m512d shifted512(__m512d group, __m512d next)
{
    return _mm512_permutex2var_pd(group, _mm512_set_epi64(12, 7, 6, 5, 8, 3, 2, 1), next);
}

// HeldPair256 with twice the slots per register: the same operations per
// lane in the same order, so the same bits, in half the instructions.
template <int N> struct HeldPair512 {
    // Groups of updated slots q[0..N-2], four per row.
    static constexpr int kGroups = (N + 2) / 4;
    __m512d q[kOversamplingMaxSections][kGroups + 1];

    // The lanes of the last group that hold updated slots (below N-1); the
    // others keep their slot, as the single path never writes past q[N-2].
    static constexpr unsigned kLastMask = ((1u << (N - 1 - 4 * (kGroups - 1))) - 1u) * 0x11u;

    HV_TARGET_AVX512 void load(double*** state, int32_t row, int32_t sections)
    {
        for (int32_t s = 0; s < sections; ++s)
            for (int g = 0; g <= kGroups; ++g)
                q[s][g] = loadGroup512(state[s][row], state[s][row + 1], g);
    }

    HV_TARGET_AVX512 void store(double*** state, int32_t row, int32_t sections) const
    {
        for (int32_t s = 0; s < sections; ++s)
            for (int g = 0; g < kGroups; ++g) {
                const __m512d v = q[s][g];
                _mm256_storeu_pd(state[s][row] + 4 * g, _mm512_castpd512_pd256(v));
                _mm256_storeu_pd(state[s][row + 1] + 4 * g, _mm512_extractf64x4_pd(v, 1));
            }
    }

    HV_TARGET_AVX512 void take(int32_t s, int g, __m512d v)
    {
        q[s][g] = g == kGroups - 1 ? _mm512_mask_blend_pd(static_cast<__mmask8>(kLastMask), q[s][g], v) : v;
    }

    template <bool kZeroInput>
    HV_TARGET_AVX512 __m128d step(const OversamplingFilter& f, __m512d x, int32_t sections)
    {
        const double* __restrict a = f.octDenominator;
        const double* __restrict b = f.octNumerator;
        const __m512d b0 = _mm512_set1_pd(f.numerator[0]);
        __m512d y = x;
        if (sections == 2) {
            const __m512d y1 =
                kZeroInput ? spreadRows(q[0][0]) : spreadRows(_mm512_add_pd(_mm512_mul_pd(b0, x), q[0][0]));
            y = spreadRows(_mm512_add_pd(_mm512_mul_pd(b0, y1), q[1][0]));
            for (int g = 0; g < kGroups; ++g) {
                const __m512d ag = _mm512_loadu_pd(a + 8 * g);
                const __m512d bg = _mm512_loadu_pd(b + 8 * g);
                const __m512d v = _mm512_sub_pd(shifted512(q[0][g], q[0][g + 1]), _mm512_mul_pd(y1, ag));
                const __m512d w = _mm512_add_pd(_mm512_sub_pd(shifted512(q[1][g], q[1][g + 1]), _mm512_mul_pd(y, ag)),
                                                _mm512_mul_pd(y1, bg));
                take(0, g, kZeroInput ? v : _mm512_add_pd(v, _mm512_mul_pd(x, bg)));
                take(1, g, w);
            }
        } else {
            for (int32_t s = 0; s < sections; ++s) {
                const bool zero = kZeroInput && s == 0;
                y = zero ? spreadRows(q[s][0]) : spreadRows(_mm512_add_pd(_mm512_mul_pd(b0, x), q[s][0]));
                for (int g = 0; g < kGroups; ++g) {
                    const __m512d v =
                        _mm512_sub_pd(shifted512(q[s][g], q[s][g + 1]), _mm512_mul_pd(y, _mm512_loadu_pd(a + 8 * g)));
                    take(s, g, zero ? v : _mm512_add_pd(v, _mm512_mul_pd(x, _mm512_loadu_pd(b + 8 * g))));
                }
                x = y;
            }
        }
        // Lanes 0 and 4: row and row + 1.
        return _mm_unpacklo_pd(_mm512_castpd512_pd128(y), _mm512_castpd512_pd128(_mm512_shuffle_f64x2(y, y, 2)));
    }

    HV_TARGET_AVX512 void finish(__m128d y, double*** state, int32_t row, int32_t sections, float* output0,
                                 float* output1)
    {
        if (storeFinitePair(y, output0, output1))
            return;
        store(state, row, sections);
        finishPair(y, state, row, output0, output1);
        load(state, row, sections);
    }
};

// zeroStuffedPair256 on HeldPair512.
template <int N>
HV_TARGET_AVX512 void zeroStuffedPair512(const OversamplingFilter& f, int32_t row, const float* gains0,
                                         const float* gains1, int32_t steps)
{
    const int32_t sections = f.sections;
    HeldPair512<N> up, down;
    up.load(f.upState, row, sections);
    down.load(f.downState, row, sections);
    const __m512d zero = _mm512_setzero_pd();
    for (int32_t k = 0; k < steps; ++k) {
        float u0, u1, discarded0, discarded1;
        up.finish(up.template step<true>(f, zero, sections), f.upState, row, sections, &u0, &u1);
        const float v0 = u0 * gains0[k];
        const float v1 = u1 * gains1[k];
        const __m512d x = _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_set1_pd(static_cast<double>(v0))),
                                             _mm256_set1_pd(static_cast<double>(v1)), 1);
        down.finish(down.template step<false>(f, x, sections), f.downState, row, sections, &discarded0,
                    &discarded1);
    }
    up.store(f.upState, row, sections);
    down.store(f.downState, row, sections);
}

bool processorHasAvx512()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f");
}
#endif

#if !HV_OVERSAMPLING_SSE2
// Without SSE2 the rows simply run one after the other.
template <int N, bool kZeroInput>
void cascadePair128(const OversamplingFilter& f, double*** state, int32_t row, float input0, float input1,
                    float* output0, float* output1)
{
    const double y0 = cascadeFixed<N, kZeroInput>(f, state, row, static_cast<double>(input0));
    const double y1 = cascadeFixed<N, kZeroInput>(f, state, row + 1, static_cast<double>(input1));
    *output0 = finishRow(y0, state, row);
    *output1 = finishRow(y1, state, row + 1);
}
#endif

void cascadePairAnyCount(const OversamplingFilter& f, double*** state, int32_t row, float input0, float input1,
                         float* output0, float* output1)
{
    const double y0 = cascadeAnyCount(f, state, row, static_cast<double>(input0));
    const double y1 = cascadeAnyCount(f, state, row + 1, static_cast<double>(input1));
    *output0 = finishRow(y0, state, row);
    *output1 = finishRow(y1, state, row + 1);
}

// The second row of a pair; past the largest index it names no held row.
int32_t secondRow(int32_t row)
{
    return row < std::numeric_limits<int32_t>::max() ? row + 1 : -1;
}

template <int N> void pickKernels(OversamplingFilter& f, bool wide, bool widest)
{
    (void)widest;
    f.kernel = &cascadeFixed<N, false>;
    f.zeroKernel = &cascadeFixed<N, true>;
    f.pairKernel = &cascadePair128<N, false>;
    f.zeroPairKernel = &cascadePair128<N, true>;
#if HV_OVERSAMPLING_AVX
    f.zeroStuffedPairKernel = nullptr;
    if (wide) {
        f.pairKernel = &cascadePair256<N, false>;
        f.zeroPairKernel = &cascadePair256<N, true>;
        f.zeroStuffedPairKernel = &zeroStuffedPair256<N>;
#if HV_OVERSAMPLING_AVX512
        if (widest)
            f.zeroStuffedPairKernel = &zeroStuffedPair512<N>;
#endif
    }
#else
    (void)wide;
#endif
}

} // namespace

OversamplingFilter::OversamplingFilter()
{
    kernel = &cascadeAnyCount;
    zeroKernel = &cascadeAnyCount;
    pairKernel = &cascadePairAnyCount;
    zeroPairKernel = &cascadePairAnyCount;
}

OversamplingFilter::~OversamplingFilter()
{
    freeArray3d(&upState, kOversamplingMaxSections, rowCapacity);
    freeArray3d(&downState, kOversamplingMaxSections, rowCapacity);
}

void OversamplingFilter::setSetting(int32_t value)
{
    setting = value;
    design();
}

void OversamplingFilter::setSampleRate(float hz)
{
    // Stored even when not finite or not positive: design then finds no listed
    // rate and no set, so the filter passes its input with the factor 1.
    sampleRate = hz;
    design();
}

void OversamplingFilter::setInputChannels(int32_t)
{
    design();
}

void OversamplingFilter::setOutputChannels(int32_t channels)
{
    // A negative count from damaged state counts as no channels.
    requestedRows = std::max(channels, 0);
    design();
    allocatedRows = requestedRows;
}

void OversamplingFilter::reserveRows(int32_t n)
{
    n = std::max(n, 0);
    if (upState != nullptr && n <= rowCapacity)
        return;
    growRows(n, true);
}

void OversamplingFilter::growRows(int32_t n, bool keepContent)
{
    n = std::max(n, rowCapacity);
    double*** up = allocDoubles3d(kOversamplingMaxSections, n, kOversamplingMaxCount);
    double*** down = allocDoubles3d(kOversamplingMaxSections, n, kOversamplingMaxCount);
    if (keepContent && upState != nullptr) {
        const size_t bytes = sizeof(double) * kOversamplingMaxCount;
        for (int32_t s = 0; s < kOversamplingMaxSections; ++s)
            for (int32_t r = 0; r < rowCapacity; ++r) {
                std::memcpy(up[s][r], upState[s][r], bytes);
                std::memcpy(down[s][r], downState[s][r], bytes);
            }
    }
    freeArray3d(&upState, kOversamplingMaxSections, rowCapacity);
    freeArray3d(&downState, kOversamplingMaxSections, rowCapacity);
    upState = up;
    downState = down;
    rowCapacity = n;
}

void OversamplingFilter::design()
{
    const int32_t rate = truncToInt(sampleRate);
    const float scale = rateScale(rate);
    const float base = (setting >= 0 && setting <= 6) ? kBaseFactors[setting] : 1.0f;
    factor = std::max(scale == 0.0f ? 1.0f : base * scale, 1.0f);

    const OversamplingSet* set = nullptr;
    if (factor > 1.0f) {
        // The key comes from the listed rate, not the float product: 44100.7 Hz
        // would otherwise give 352805, which has no set, and the up filter would
        // scale by the factor with nothing to filter the zeros.
        set = findOversamplingSet(rate * truncToInt(factor));
        // Without a set, oversampling would only raise the level; run at the host rate.
        if (set == nullptr)
            factor = 1.0f;
    }
    if (factor == 1.0f)
        set = findOversamplingSet(truncToInt(factor * sampleRate));

    count = set != nullptr ? set->order + 1 : 0;
    sections = set != nullptr ? set->sections : 0;

    std::memset(numerator, 0, sizeof(numerator));
    std::memset(denominator, 0, sizeof(denominator));
    for (int32_t j = 0; j < count; ++j) {
        numerator[j] = set->numerator[j];
        denominator[j] = set->denominator[j];
    }
    for (int32_t j = 0; j < kOversamplingMaxCount; ++j) {
        pairedNumerator[2 * j] = pairedNumerator[2 * j + 1] = numerator[j];
        pairedDenominator[2 * j] = pairedDenominator[2 * j + 1] = denominator[j];
    }
    for (int32_t g = 0; g < kOversamplingMaxCount / 4; ++g)
        for (int32_t lane = 0; lane < 8; ++lane) {
            const int32_t j = 4 * g + 1 + (lane & 3);
            octNumerator[8 * g + lane] = j < kOversamplingMaxCount ? numerator[j] : 0.0;
            octDenominator[8 * g + lane] = j < kOversamplingMaxCount ? denominator[j] : 0.0;
        }
    for (int32_t g = 0; g < kOversamplingMaxCount / 2; ++g)
        for (int32_t lane = 0; lane < 4; ++lane) {
            const int32_t j = 2 * g + 1 + (lane & 1);
            quadNumerator[4 * g + lane] = j < kOversamplingMaxCount ? numerator[j] : 0.0;
            quadDenominator[4 * g + lane] = j < kOversamplingMaxCount ? denominator[j] : 0.0;
        }

#if HV_OVERSAMPLING_AVX
    const bool wide = wideKernels && processorHasAvx();
#if HV_OVERSAMPLING_AVX512
    const bool widest = wide && widestKernels && processorHasAvx512();
#else
    const bool widest = false;
#endif
#else
    const bool wide = false;
    const bool widest = false;
#endif
    switch (count) {
    case 7: pickKernels<7>(*this, wide, widest); break;
    case 8: pickKernels<8>(*this, wide, widest); break;
    case 9: pickKernels<9>(*this, wide, widest); break;
    case 10: pickKernels<10>(*this, wide, widest); break;
    case 12: pickKernels<12>(*this, wide, widest); break;
    default:
        kernel = &cascadeAnyCount;
        zeroKernel = &cascadeAnyCount;
        pairKernel = &cascadePairAnyCount;
        zeroPairKernel = &cascadePairAnyCount;
        zeroStuffedPairKernel = nullptr;
        break;
    }

    // Within the reserved rows this only clears; beyond them it allocates.
    if (upState == nullptr || requestedRows > rowCapacity)
        growRows(requestedRows, false);
    zeroDoubles3d(upState, kOversamplingMaxSections, rowCapacity, kOversamplingMaxCount);
    zeroDoubles3d(downState, kOversamplingMaxSections, rowCapacity, kOversamplingMaxCount);
}

float OversamplingFilter::finishCascade(double y, double*** state, int32_t row)
{
    return finishRow(y, state, row);
}

void OversamplingFilter::runCascade(double*** state, float input, float* output, int32_t row)
{
    if (sections == 0) {
        *output = input;
        return;
    }
    // A row the state does not hold (a caller out of step with the channel
    // count) gets silence rather than an out-of-range access.
    if (static_cast<uint32_t>(row) >= static_cast<uint32_t>(requestedRows)) {
        *output = 0.0f;
        return;
    }
    *output = finishCascade(kernel(*this, state, row, static_cast<double>(input)), state, row);
}

void OversamplingFilter::upsample(float input, float* output, int32_t row)
{
    runCascade(upState, input * factor, output, row);
}

void OversamplingFilter::upsampleZero(float* output, int32_t row)
{
    if (sections == 0 || static_cast<uint32_t>(row) >= static_cast<uint32_t>(requestedRows)) {
        *output = 0.0f;
        return;
    }
    *output = finishCascade(zeroKernel(*this, upState, row, 0.0), upState, row);
}

void OversamplingFilter::downsample(float input, float* output, int32_t row)
{
    runCascade(downState, input, output, row);
}

// The pair path needs both rows held; otherwise each row goes the single way,
// which also gives the single calls' answer for a row out of range.
bool OversamplingFilter::holdsPair(int32_t row) const
{
    return row >= 0 && row < requestedRows - 1;
}

void OversamplingFilter::upsamplePair(float input0, float input1, float* output0, float* output1, int32_t row)
{
    if (sections == 0 || !holdsPair(row)) {
        upsample(input0, output0, row);
        upsample(input1, output1, secondRow(row));
        return;
    }
    pairKernel(*this, upState, row, input0 * factor, input1 * factor, output0, output1);
}

void OversamplingFilter::upsampleZeroPair(float* output0, float* output1, int32_t row)
{
    if (sections == 0 || !holdsPair(row)) {
        upsampleZero(output0, row);
        upsampleZero(output1, secondRow(row));
        return;
    }
    zeroPairKernel(*this, upState, row, 0.0f, 0.0f, output0, output1);
}

void OversamplingFilter::downsamplePair(float input0, float input1, float* output0, float* output1, int32_t row)
{
    if (sections == 0 || !holdsPair(row)) {
        downsample(input0, output0, row);
        downsample(input1, output1, secondRow(row));
        return;
    }
    pairKernel(*this, downState, row, input0, input1, output0, output1);
}

void OversamplingFilter::runZeroStuffedPair(int32_t row, const float* gains0, const float* gains1, int32_t steps)
{
    float u0, u1, discarded0, discarded1;
    if (sections == 0 || !holdsPair(row)) {
        for (int32_t k = 0; k < steps; ++k) {
            upsampleZeroPair(&u0, &u1, row);
            downsamplePair(u0 * gains0[k], u1 * gains1[k], &discarded0, &discarded1, row);
        }
        return;
    }
    if (zeroStuffedPairKernel != nullptr && (sections == 1 || sections == 2)) {
        zeroStuffedPairKernel(*this, row, gains0, gains1, steps);
        return;
    }
    for (int32_t k = 0; k < steps; ++k) {
        zeroPairKernel(*this, upState, row, 0.0f, 0.0f, &u0, &u1);
        pairKernel(*this, downState, row, u0 * gains0[k], u1 * gains1[k], &discarded0, &discarded1);
    }
}

void OversamplingFilter::runZeroStuffed(int32_t row, const float* gains, int32_t steps)
{
    float u, discarded;
    for (int32_t k = 0; k < steps; ++k) {
        upsampleZero(&u, row);
        downsample(u * gains[k], &discarded, row);
    }
}

} // namespace hv
