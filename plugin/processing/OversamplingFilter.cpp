#include "OversamplingFilter.h"

#include <algorithm>
#include <cstring>
#include <limits>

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

// c[1..] for registers of `width` slots of each of two rows (OversamplingLaneCoefficients).
void layOutLanes(const double* c, int32_t width, double* laidOut)
{
    for (int32_t g = 0; g * width < kOversamplingMaxCount; ++g)
        for (int32_t r = 0; r < 2; ++r)
            for (int32_t w = 0; w < width; ++w) {
                const int32_t j = g * width + 1 + w;
                laidOut[(2 * g + r) * width + w] = j < kOversamplingMaxCount ? c[j] : 0.0;
            }
}

void layOutLanes(const OversamplingFilter& f, int32_t width, OversamplingLaneCoefficients* lanes)
{
    layOutLanes(f.numerator, width, lanes->numerator);
    layOutLanes(f.denominator, width, lanes->denominator);
}

// The second row of a pair; past the largest index it names no held row.
int32_t secondRow(int32_t row)
{
    return row < std::numeric_limits<int32_t>::max() ? row + 1 : -1;
}

} // namespace

float finishOversamplingRow(double y, double*** state, int32_t row)
{
    const float result = static_cast<float>(y);
    if (isFinite(result))
        return result;
    for (int32_t s = 0; s < kOversamplingMaxSections; ++s)
        std::memset(state[s][row], 0, sizeof(double) * kOversamplingMaxCount);
    return 0.0f;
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

void OversamplingFilter::setOutputChannels(int32_t channels)
{
    // A negative count from damaged state counts as no channels.
    requestedRows = std::max(channels, 0);
    design();
}

void OversamplingFilter::clearState()
{
    if (upState == nullptr)
        return;
    zeroDoubles3d(upState, kOversamplingMaxSections, rowCapacity, kOversamplingMaxCount);
    zeroDoubles3d(downState, kOversamplingMaxSections, rowCapacity, kOversamplingMaxCount);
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

namespace {

// The coefficient set and the factor a setting gives at a host rate; no set
// (and the factor 1) where none is designed.
const OversamplingSet* chooseSet(int32_t setting, float hostRate, float& factor)
{
    const int32_t rate = truncToInt(hostRate);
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
        set = findOversamplingSet(truncToInt(factor * hostRate));
    return set;
}

int32_t roundedDelay(const OversamplingSet* set, float factor)
{
    return set != nullptr ? truncToInt(static_cast<float>(set->delay / factor) + 0.5f) : 0;
}

} // namespace

int32_t OversamplingFilter::delayFor(int32_t setting, float hostRate)
{
    float f = 1.0f;
    const OversamplingSet* set = chooseSet(setting, hostRate, f);
    return roundedDelay(set, f);
}

void OversamplingFilter::design()
{
    const OversamplingSet* set = chooseSet(setting, sampleRate, factor);
    delay = roundedDelay(set, factor);
    count = set != nullptr ? set->order + 1 : 0;
    sections = set != nullptr ? set->sections : 0;

    std::memset(numerator, 0, sizeof(numerator));
    std::memset(denominator, 0, sizeof(denominator));
    for (int32_t j = 0; j < count; ++j) {
        numerator[j] = set->numerator[j];
        denominator[j] = set->denominator[j];
    }
    layOutLanes(*this, 1, &lanes128);
    layOutLanes(*this, 2, &lanes256);
    layOutLanes(*this, 4, &lanes512);
    kernels = sections > 0 ? pickOversamplingKernels(widestIsa, count, sections) : OversamplingKernels{};

    // Within the reserved rows this only clears; beyond them it allocates.
    if (upState == nullptr || requestedRows > rowCapacity)
        growRows(requestedRows, false);
    clearState();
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
    *output = finishOversamplingRow(kernels.single(*this, state, row, static_cast<double>(input)), state, row);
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
    *output = finishOversamplingRow(kernels.singleZero(*this, upState, row, 0.0), upState, row);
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
    kernels.pair(*this, upState, row, input0 * factor, input1 * factor, output0, output1);
}

void OversamplingFilter::upsampleZeroPair(float* output0, float* output1, int32_t row)
{
    if (sections == 0 || !holdsPair(row)) {
        upsampleZero(output0, row);
        upsampleZero(output1, secondRow(row));
        return;
    }
    kernels.pairZero(*this, upState, row, 0.0f, 0.0f, output0, output1);
}

void OversamplingFilter::downsamplePair(float input0, float input1, float* output0, float* output1, int32_t row)
{
    if (sections == 0 || !holdsPair(row)) {
        downsample(input0, output0, row);
        downsample(input1, output1, secondRow(row));
        return;
    }
    kernels.pair(*this, downState, row, input0, input1, output0, output1);
}

void OversamplingFilter::runZeroStuffedPair(int32_t row, const float* gains0, const float* gains1, int32_t steps)
{
    if (sections == 0 || !holdsPair(row)) {
        float u0, u1, discarded0, discarded1;
        for (int32_t k = 0; k < steps; ++k) {
            upsampleZeroPair(&u0, &u1, row);
            downsamplePair(u0 * gains0[k], u1 * gains1[k], &discarded0, &discarded1, row);
        }
        return;
    }
    kernels.zeroStuffedPair(*this, row, gains0, gains1, steps);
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
