#include "ParamRangeTable.h"

#include "DspArrays.h"

#include <cmath>

namespace hv {

namespace {

struct Row {
    int32_t row;
    float defaultValue, minimum, maximum;
    CurveKind kind;
};

constexpr Row kRowsSet[] = {
    {0, 0.0f, 0.0f, 1.0f, Linear},           // AB
    {1, 0.0f, 0.0f, 1.0f, Linear},           // Bypass
    {3, 0.0f, 0.0f, 1.0f, Linear},           // MonitorTrigger
    {4, 1.0f, 0.0f, 1.0f, Linear},           // LinkChannels
    {5, 0.0f, 0.0f, 1.0f, Linear},           // Duck
    {6, 0.0f, 0.0f, 4.0f, Integer},          // Oversampling
    {7, 0.0f, 0.0f, 20.0f, Integer},         // Waveform
    {8, 0.0f, -40.0f, 40.0f, Linear},        // OutputGain
    {9, 0.0f, -20.0f, 60.0f, Linear},        // TriggerLevel
    {10, -20.0f, -60.0f, 0.0f, Linear},      // Threshold
    {11, -15.0f, -90.0f, -1e-07f, Linear},   // Depth
    {12, 0.0f, 0.0f, 1.0f, Linear},          // LFOSync
    {13, 3.0f, 0.25f, 16.0f, LogOffset1},    // LFORate
    {14, 17.0f, 0.0f, 27.0f, Integer},       // LFONotes
    {15, 0.0f, 0.0f, 6.2831855f, Linear},    // LFOPhase
    {16, 0.2f, 0.0f, 1.0f, Linear},          // LFOShape
    {17, 0.0f, 0.0f, 1.0f, Linear},          // OnsetDelaySync
    {18, 0.0f, 0.01f, 1000.0f, LogOffset1},  // OnsetDelayTime
    {19, 0.0f, 0.0f, 25.0f, Integer},        // OnsetDelayNotes
    {20, 1.0f, 1.0f, 100.0f, Integer},       // NumberOfCycles
    {21, 0.0f, 0.0f, 2.0f, Integer},         // CycleMode
    {22, 0.0f, 0.0f, 1.0f, Linear},          // LookaheadSync
    {23, 0.0f, 0.0f, 1000.0f, LogOffset1},   // LookaheadTime
    {24, 0.0f, 0.0f, 25.0f, Integer},        // LookaheadNotes
    {25, 9.9f, 9.9f, 20000.1f, Logarithmic}, // LoCut
    {26, 20000.5f, 9.9f, 20000.1f, Logarithmic}, // HiCut: default above the range, so "off"
    {27, 0.0f, 0.0f, 1.0f, Linear},          // ScopeSync
    {28, 4.0f, 0.25f, 20.0f, Logarithmic},   // ScrollTime
    {29, 5.0f, 0.0f, 12.0f, Integer},        // ScrollNotes
    {31, -60.0f, -60.0f, 0.0f, Decibel},     // meter scale
};

float logOffsetToNormalized(float p, float mn, float mx, float b)
{
    const float c = 1.0f / (b + mn);
    return logf((p + b) * c) / logf((b + mx) * c);
}

float logOffsetToPlain(float x, float mn, float mx, float b)
{
    const float lo = logf(b + mn);
    return expf((logf(b + mx) - lo) * x + lo) - b;
}

} // namespace

ParamRangeTable::ParamRangeTable()
{
    defaults = allocFloats(kRows);
    minimums = allocFloats(kRows);
    maximums = allocFloats(kRows);
    kinds = allocInts(kRows);
    for (const Row& r : kRowsSet) {
        defaults[r.row] = r.defaultValue;
        minimums[r.row] = r.minimum;
        maximums[r.row] = r.maximum;
        kinds[r.row] = r.kind;
    }
    for (int32_t row = 0; row < kRows; ++row) {
        const float atDefault = toPlain(row, toNormalized(row, defaults[row]));
        const float atZero = toPlain(row, 0.0f);
        const float atOne = toPlain(row, 1.0f);
        lowerLimits[row] = std::fmin(std::fmin(minimums[row], atZero), std::fmin(atOne, atDefault));
        upperLimits[row] = std::fmax(std::fmax(maximums[row], atZero), std::fmax(atOne, atDefault));
        const float normalized = toNormalized(row, defaults[row]);
        endBeside[row] = normalized < 0.0f ? -1 : normalized > 1.0f ? 1 : 0;
        endPlain[row] = atDefault;
        defaultNormalized[row] = normalized < 0.0f ? 0.0f : normalized > 1.0f ? 1.0f : normalized;
    }
}

float ParamRangeTable::toPlayedPlain(int32_t row, float normalized) const
{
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
