#include "OversamplingFilter.h"

#include <algorithm>
#include <cstring>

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

template <int N> void pickKernels(OversamplingFilter::Kernel* kernel, OversamplingFilter::Kernel* zeroKernel)
{
    *kernel = &cascadeFixed<N, false>;
    *zeroKernel = &cascadeFixed<N, true>;
}

} // namespace

OversamplingFilter::OversamplingFilter()
{
    kernel = &cascadeAnyCount;
    zeroKernel = &cascadeAnyCount;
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

    switch (count) {
    case 7: pickKernels<7>(&kernel, &zeroKernel); break;
    case 8: pickKernels<8>(&kernel, &zeroKernel); break;
    case 9: pickKernels<9>(&kernel, &zeroKernel); break;
    case 10: pickKernels<10>(&kernel, &zeroKernel); break;
    case 12: pickKernels<12>(&kernel, &zeroKernel); break;
    default:
        kernel = &cascadeAnyCount;
        zeroKernel = &cascadeAnyCount;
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
    const float result = static_cast<float>(y);
    if (isFinite(result))
        return result;
    // A non-finite value would stay in the recursion forever: start the row
    // again from silence and give silence for this step.
    for (int32_t s = 0; s < kOversamplingMaxSections; ++s)
        std::memset(state[s][row], 0, sizeof(double) * kOversamplingMaxCount);
    return 0.0f;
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

} // namespace hv
