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

#if HV_OVERSAMPLING_SSE2
// Slot j of rows row and row + 1 as the low and high lane.
inline __m128d loadSlots(const double* q0, const double* q1, int j)
{
    return _mm_loadh_pd(_mm_load_sd(q0 + j), q1 + j);
}

inline void storeSlots(double* q0, double* q1, int j, __m128d v)
{
    _mm_storel_pd(q0 + j, v);
    _mm_storeh_pd(q1 + j, v);
}

// cascadeFixed for two rows at once, one per lane. Each lane does the same
// IEEE double operations in the same order as the single kernel (no FMA), so
// the bits agree; only the loads and stores are shared.
template <int N, bool kZeroInput>
void cascadePairFixed(const OversamplingFilter& f, double*** state, int32_t row, float input0, float input1,
                      float* output0, float* output1)
{
    const double* __restrict b = f.pairedNumerator;
    const double* __restrict a = f.pairedDenominator;
    const int32_t sections = f.sections;
    // The float to double conversion of both inputs; exact, as in the single path.
    __m128d x = _mm_cvtps_pd(_mm_unpacklo_ps(_mm_set_ss(input0), _mm_set_ss(input1)));
    __m128d y = x;
    for (int32_t s = 0; s < sections; ++s) {
        double* __restrict q0 = state[s][row];
        double* __restrict q1 = state[s][row + 1];
        if (kZeroInput && s == 0) {
            y = loadSlots(q0, q1, 0);
            for (int j = 1; j < N; ++j)
                storeSlots(q0, q1, j - 1, _mm_sub_pd(loadSlots(q0, q1, j), _mm_mul_pd(y, _mm_load_pd(a + 2 * j))));
        } else {
            y = _mm_add_pd(_mm_mul_pd(_mm_load_pd(b), x), loadSlots(q0, q1, 0));
            for (int j = 1; j < N; ++j)
                storeSlots(q0, q1, j - 1,
                           _mm_add_pd(_mm_sub_pd(loadSlots(q0, q1, j), _mm_mul_pd(y, _mm_load_pd(a + 2 * j))),
                                      _mm_mul_pd(x, _mm_load_pd(b + 2 * j))));
        }
        x = y;
    }
    // Both lanes rounded to float as the single path rounds them; the common
    // case, both finite (magnitude at most the largest float), stores at once.
    const __m128 result = _mm_cvtpd_ps(y);
    const __m128 magnitude = _mm_and_ps(result, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
    if ((_mm_movemask_ps(_mm_cmple_ps(magnitude, _mm_set1_ps(std::numeric_limits<float>::max()))) & 3) == 3) {
        _mm_store_ss(output0, result);
        _mm_store_ss(output1, _mm_shuffle_ps(result, result, 1));
        return;
    }
    *output0 = finishRow(_mm_cvtsd_f64(y), state, row);
    *output1 = finishRow(_mm_cvtsd_f64(_mm_unpackhi_pd(y, y)), state, row + 1);
}
#else
// Without SSE2 the rows simply run one after the other.
template <int N, bool kZeroInput>
void cascadePairFixed(const OversamplingFilter& f, double*** state, int32_t row, float input0, float input1,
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

template <int N> void pickKernels(OversamplingFilter& f)
{
    f.kernel = &cascadeFixed<N, false>;
    f.zeroKernel = &cascadeFixed<N, true>;
    f.pairKernel = &cascadePairFixed<N, false>;
    f.zeroPairKernel = &cascadePairFixed<N, true>;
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

    switch (count) {
    case 7: pickKernels<7>(*this); break;
    case 8: pickKernels<8>(*this); break;
    case 9: pickKernels<9>(*this); break;
    case 10: pickKernels<10>(*this); break;
    case 12: pickKernels<12>(*this); break;
    default:
        kernel = &cascadeAnyCount;
        zeroKernel = &cascadeAnyCount;
        pairKernel = &cascadePairAnyCount;
        zeroPairKernel = &cascadePairAnyCount;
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

} // namespace hv
