/*
 * Converts each row between normalized and plain values along its curve kind, and bounds plain
 * values. The constructor copies the stored parameters' ranges and the meter scale into the row
 * arrays. It then derives, per row, the clamping limits, the default held inside 0..1, and the end
 * that plays a default lying outside 0..1. The later calls only read these.
 */
#include "ParamRangeTable.h"

#include "DspArrays.h"

#include <cmath>

namespace hv {

namespace {

// The row beyond the parameters: the meters' display scale, amplitude to -60..0 dB.
constexpr int32_t kMeterScaleRow = 31;
constexpr ParameterRange kMeterScale {-60.0f, -60.0f, 0.0f, Decibel};
// The meter row must lie past every stored parameter's id and inside the kRows-sized arrays.
static_assert(kStoredParameterCount <= kMeterScaleRow && kMeterScaleRow < ParamRangeTable::kRows);

float logOffsetToNormalized(float p, float mn, float mx, float b)
{
    const float c = 1.0f / (b + mn);
    // For b = 1, minimum 0 and maximum 99, p = 9 gives log(10) / log(100) = 0.5.
    return logf((p + b) * c) / logf((b + mx) * c);
}

float logOffsetToPlain(float x, float mn, float mx, float b)
{
    const float lo = logf(b + mn);
    // With the same numbers, x = 0.5 gives exp(log(100) * 0.5) - 1 = 9.
    return expf((logf(b + mx) - lo) * x + lo) - b;
}

} // namespace

ParamRangeTable::ParamRangeTable()
{
    defaults = allocFloats(kRows);
    minimums = allocFloats(kRows);
    maximums = allocFloats(kRows);
    kinds = allocInts(kRows);
    auto set = [this](int32_t row, const ParameterRange& range) {
        defaults[row] = range.defaultValue;
        minimums[row] = range.minimum;
        maximums[row] = range.maximum;
        kinds[row] = range.curve;
    };
    for (const ParameterRow& p : kParameterTable)
        if (isStored(p))
            set(p.id, p.range);
    set(kMeterScaleRow, kMeterScale);
    // The limits come from the conversions themselves, so whatever 0, 1 or the default round-trips
    // to is never clipped. std::fmin and std::fmax drop a NaN operand, so a conversion yielding
    // NaN leaves the others to set the limit.
    for (int32_t row = 0; row < kRows; ++row) {
        const float atDefault = toPlain(row, toNormalized(row, defaults[row]));
        const float atZero = toPlain(row, 0.0f);
        const float atOne = toPlain(row, 1.0f);
        lowerLimits[row] = std::fmin(std::fmin(minimums[row], atZero), std::fmin(atOne, atDefault));
        upperLimits[row] = std::fmax(std::fmax(maximums[row], atZero), std::fmax(atOne, atDefault));
        const float normalized = toNormalized(row, defaults[row]);
        // A default that normalizes to 1.02 gives endBeside 1, a held default of 1, and an
        // endPlain equal to the default's round-tripped value.
        endBeside[row] = normalized < 0.0f ? -1 : normalized > 1.0f ? 1 : 0;
        endPlain[row] = atDefault;
        defaultNormalized[row] = normalized < 0.0f ? 0.0f : normalized > 1.0f ? 1.0f : normalized;
    }
}

float ParamRangeTable::toPlayedPlain(int32_t row, float normalized) const
{
    // Values past the end count too, so a host's 1.05 also plays the default.
    if ((endBeside[row] < 0 && normalized <= 0.0f) || (endBeside[row] > 0 && normalized >= 1.0f))
        return endPlain[row];
    return toPlain(row, normalized);
}

float ParamRangeTable::limitPlain(int32_t row, float plain) const
{
    if (plain < lowerLimits[row])
        return lowerLimits[row];
    if (plain > upperLimits[row])
        return upperLimits[row];
    return plain;
}

ParamRangeTable::~ParamRangeTable()
{
    freeArray(&defaults);
    freeArray(&minimums);
    freeArray(&maximums);
    freeArray(&kinds);
}

float ParamRangeTable::toNormalized(int32_t row, float p) const
{
    const float mn = minimums[row];
    const float mx = maximums[row];
    switch (kinds[row]) {
    case Integer:
    case Step25:
    case Linear:
        // The zero rows have no range; they answer 0 rather than 0/0.
        if (mx == mn)
            return 0.0f;
        return (p - mn) / (mx - mn);
    case Logarithmic: {
        const float c = 1.0f / mn;
        return logf(c * p) / logf(c * mx);
    }
    case ReverseLog:
        return logf(1.0f - p) / logf(1.0f - mn);
    case LogOffset1:
        return logOffsetToNormalized(p, mn, mx, 1.0f);
    case LogOffset4:
        return logOffsetToNormalized(p, mn, mx, 4.0f);
    case LogOffset16:
        return logOffsetToNormalized(p, mn, mx, 16.0f);
    case Decibel:
        // The minimum and maximum are in dB and p is an amplitude: on the meter row, 0.001 gives
        // -60 / 60 + 1 = 0.
        return 20.0f * log10f(p) / (mx - mn) + 1.0f;
    case SquareRoot:
        return (sqrtf(p) - sqrtf(mn)) / (sqrtf(mx) - sqrtf(mn));
    case CubeRoot:
        return (cbrtf(p) - cbrtf(mn)) / (cbrtf(mx) - cbrtf(mn));
    default:
        return 0.0f;
    }
}

float ParamRangeTable::toPlain(int32_t row, float x) const
{
    const float mn = minimums[row];
    const float mx = maximums[row];
    switch (kinds[row]) {
    case Integer:
        // truncf keeps the toward-zero rounding without an int cast that
        // damaged values could overflow.
        return truncf((mx - mn) * x + mn + 0.5f);
    case Step25:
        // With range 0..1000, x = 0.31 gives 310 * 0.04 + 0.5 = 12.9, truncated to 12, times 25 =
        // 300.
        return 25.0f * truncf(((mx - mn) * x + mn) * 0.04f + 0.5f);
    case Linear:
        return (mx - mn) * x + mn;
    case Logarithmic:
        return expf(logf(mx / mn) * x) * mn;
    case ReverseLog:
        return 1.0f - exp2f(logf(1.0f - mn) * x * 1.442695f);
    case LogOffset1:
        return logOffsetToPlain(x, mn, mx, 1.0f);
    case LogOffset4:
        return logOffsetToPlain(x, mn, mx, 4.0f);
    case LogOffset16:
        return logOffsetToPlain(x, mn, mx, 16.0f);
    case Decibel:
        // On the meter row, x = 0 gives 10^-3 = 0.001.
        return powf(10.0f, (mx - mn) * (x - 1.0f) * 0.05f);
    case SquareRoot: {
        const float r = (sqrtf(mx) - sqrtf(mn)) * x + sqrtf(mn);
        return r * r;
    }
    case CubeRoot: {
        const float r = cbrtf(mn) + (cbrtf(mx) - cbrtf(mn)) * x;
        return r * r * r;
    }
    default:
        return 0.0f;
    }
}

} // namespace hv
