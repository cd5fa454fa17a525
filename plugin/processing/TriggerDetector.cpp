#include "TriggerDetector.h"

#include "DspArrays.h"
#include "SafeCast.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace hv {

namespace {

// A run keeps its place in proportion when a length changes. The product is
// taken in double because count * newLength can exceed the int32 range.
int32_t rescaleCount(int32_t count, int32_t oldLength, int32_t newLength)
{
    if (count >= oldLength)
        return newLength;
    if (oldLength == 0)
        return 0;
    return roundToInt(static_cast<double>(count) * static_cast<double>(newLength) / static_cast<double>(oldLength));
}

// Grows a block to n entries, keeping its first `keep` entries.
template <class T> void growKeeping(T** p, int32_t* capacity, int32_t n, int32_t keep)
{
    if (*p != nullptr && n <= *capacity)
        return;
    T* grown = detail::allocZeroed<T>(n);
    if (*p != nullptr && keep > 0)
        std::memcpy(grown, *p, sizeof(T) * static_cast<size_t>(std::min(keep, *capacity)));
    freeArray(p);
    *p = grown;
    *capacity = n;
}

} // namespace

// The stored gate routine, whichever it is.
bool gateThroughPointer(TriggerDetector& d, bool trigger, int32_t i) { return d.gateRoutine(d, trigger, i); }

TriggerDetector::TriggerDetector()
    : gateRoutine(gateAtLeast)
    , detectRoutine(detectLinked)
{
    resize();
}

TriggerDetector::~TriggerDetector()
{
    freeArray(&holdCount);
    freeArray(&onsetCount);
    freeArray(&gateCount);
    freeArray(&gateOpen);
    freeArray(&gateOut);
}

void TriggerDetector::setLinked(bool value)
{
    linked = value;
    detectRoutine = linked ? detectLinked : detectPerChannel;
    const int32_t active = linked ? 1 : channels;
    if (active != activeChannels)
        resize();
}

void TriggerDetector::setChannels(int32_t value)
{
    // A damaged count must not size the arrays below zero.
    value = std::max(value, 0);
    if (value == channels)
        return;
    channels = value;
    const int32_t active = linked ? 1 : channels;
    if (active != activeChannels)
        resize();
}

void TriggerDetector::setCycleMode(int32_t mode)
{
    if (mode == cycleMode)
        return;
    cycleMode = mode;
    if (mode == 0)
        gateRoutine = gateAtLeast;
    else if (mode == 1)
        gateRoutine = gateAtMost;
    else if (mode == 2)
        gateRoutine = gateExactly;
}

void TriggerDetector::setDuck(bool value) { duck = value; }

void TriggerDetector::setCycles(int32_t value)
{
    if (value == cycles)
        return;
    cycles = value;
    updateTiming();
}

void TriggerDetector::setSampleRate(float hz)
{
    // A non-finite rate would turn every length into garbage; keep the last one.
    if (!isFinite(hz))
        return;
    sampleRate = hz;
    updateTiming();
}

void TriggerDetector::setCycleRate(float hz)
{
    // The gate length divides by the cycle rate: zero, negative or non-finite is unusable.
    if (!isFinite(hz) || hz <= 0.0f)
        return;
    if (hz == cycleRate)
        return;
    cycleRate = hz;
    updateTiming();
}

void TriggerDetector::setThresholdDb(float db)
{
    // A NaN threshold would silently disable detection for good.
    if (!isFinite(db))
        return;
    threshold = powf(10.0f, db * 0.05f);
}

void TriggerDetector::setOnsetDelayMs(float ms)
{
    // A NaN delay never compares equal and would rescale the counters on every call.
    if (!isFinite(ms))
        return;
    if (ms == onsetMs)
        return;
    onsetMs = ms;
    updateTiming();
}

void TriggerDetector::detect(const float* detectorSignal) { detectRoutine(*this, detectorSignal); }

void TriggerDetector::reserveChannels(int32_t n)
{
    n = std::max(n, 0);
    growKeeping(&holdCount, &holdCapacity, n, activeChannels);
    growKeeping(&onsetCount, &onsetCapacity, n, activeChannels);
    growKeeping(&gateCount, &gateCapacity, n, activeChannels);
    growKeeping(&gateOpen, &gateOpenCapacity, n, activeChannels);
    growKeeping(&gateOut, &gateOutCapacity, n, activeChannels);
}

void TriggerDetector::updateTiming()
{
    const int32_t oldHold = holdLength;
    const int32_t oldOnset = onsetLength;
    const int32_t oldGate = gateLength;

    holdLength = truncToInt(sampleRate * 0.025f + 0.5f);
    onsetLength = truncToInt(sampleRate * onsetMs * 0.001f + 0.5f);
    // Extreme cycle counts at low rates overflow int32: the sum saturates.
    const int32_t cycleSamples = truncToInt(((static_cast<float>(cycles) * 1000.0f / cycleRate) - 1.0f) * sampleRate * 0.001f + 0.5f);
    gateLength = saturatingAdd(cycleSamples, onsetLength);

    for (int32_t i = 0; i < activeChannels; ++i) {
        gateCount[i] = rescaleCount(gateCount[i], oldGate, gateLength);
        holdCount[i] = rescaleCount(holdCount[i], oldHold, holdLength);
        onsetCount[i] = rescaleCount(onsetCount[i], oldOnset, onsetLength);
    }
}

void TriggerDetector::resize()
{
    activeChannels = linked ? 1 : channels;
    remakeZeroed(&holdCount, &holdCapacity, activeChannels);
    remakeZeroed(&onsetCount, &onsetCapacity, activeChannels);
    remakeZeroed(&gateCount, &gateCapacity, activeChannels);
    remakeZeroed(&gateOpen, &gateOpenCapacity, activeChannels);
    remakeZeroed(&gateOut, &gateOutCapacity, activeChannels);
    for (int32_t i = 0; i < activeChannels; ++i) {
        holdCount[i] = holdLength;
        gateCount[i] = gateLength;
        onsetCount[i] = onsetLength;
    }
}

void TriggerDetector::runChannel(float level, int32_t i)
{
    if (gateRoutine == gateAtLeast)
        runChannelWith<gateAtLeast>(level, i);
    else if (gateRoutine == gateAtMost)
        runChannelWith<gateAtMost>(level, i);
    else if (gateRoutine == gateExactly)
        runChannelWith<gateExactly>(level, i);
    else
        runChannelWith<gateThroughPointer>(level, i);
}

// runChannel with the gate routine known, so that a span inlines it.
template <TriggerDetector::GateRoutine gate> void TriggerDetector::runChannelWith(float level, int32_t i)
{
    // NaN compares false, so it counts as not above.
    if (level > threshold)
        holdCount[i] = 0;
    else if (holdCount[i] < holdLength)
        ++holdCount[i];

    const bool present = holdCount[i] < holdLength;
    const bool trigger = present != duck;
    const bool open = gate(*this, trigger, i);

    unsigned char out = 0;
    if (open) {
        if (onsetCount[i] < onsetLength)
            ++onsetCount[i];
        else
            out = 1;
    } else {
        onsetCount[i] = 0;
    }
    gateOut[i] = out;
}

void TriggerDetector::detectSpan(const float* const* signal, int32_t n, unsigned char* gates, int32_t gateStride)
{
    if (gateRoutine == gateAtLeast)
        detectSpanWith<gateAtLeast>(signal, n, gates, gateStride);
    else if (gateRoutine == gateAtMost)
        detectSpanWith<gateAtMost>(signal, n, gates, gateStride);
    else if (gateRoutine == gateExactly)
        detectSpanWith<gateExactly>(signal, n, gates, gateStride);
    else
        detectSpanWith<gateThroughPointer>(signal, n, gates, gateStride);
}

// detectLinked or detectPerChannel for each sample of the span.
template <TriggerDetector::GateRoutine gate>
void TriggerDetector::detectSpanWith(const float* const* signal, int32_t n, unsigned char* gates, int32_t gateStride)
{
    if (linked) {
        for (int32_t t = 0; t < n; ++t) {
            float loudest = 1e-25f;
            for (int32_t i = 0; i < channels; ++i) {
                const float level = std::fabs(signal[i][t]);
                if (level > loudest)
                    loudest = level;
            }
            runChannelWith<gate>(loudest, 0);
            gates[t * gateStride] = gateOut[0];
        }
        return;
    }
    const int32_t m = std::min(channels, activeChannels);
    for (int32_t t = 0; t < n; ++t) {
        for (int32_t i = 0; i < m; ++i) {
            runChannelWith<gate>(std::fabs(signal[i][t]), i);
            gates[t * gateStride + i] = gateOut[i];
        }
    }
}

bool TriggerDetector::atRest() const
{
    if (duck || channels <= 0 || activeChannels <= 0)
        return false;
    const bool countIgnored = gateRoutine == gateAtMost; // shut, it never counts
    for (int32_t i = 0; i < activeChannels; ++i) {
        if (holdCount[i] < holdLength || gateOpen[i] != 0 || onsetCount[i] != 0 || gateOut[i] != 0)
            return false;
        if (!countIgnored && gateCount[i] < gateLength)
            return false;
    }
    return true;
}

// The linked detector takes the loudest channel above a floor, the
// per-channel one each of its channels.
int32_t TriggerDetector::firstTrigger(const float* const* signal, int32_t n) const
{
    const int32_t m = linked ? channels : std::min(channels, activeChannels);
    if (linked && 1e-25f > threshold)
        return 0;
    int32_t first = n;
    for (int32_t j = 0; j < m; ++j) {
        const float* x = signal[j];
        for (int32_t t = 0; t < first; ++t) {
            if (std::fabs(x[t]) > threshold) {
                first = t;
                break;
            }
        }
    }
    return first;
}

void TriggerDetector::detectPerChannel(TriggerDetector& d, const float* x)
{
    // Bounded by the arrays too, in case this runs while linked.
    const int32_t n = std::min(d.channels, d.activeChannels);
    for (int32_t i = 0; i < n; ++i)
        d.runChannel(std::fabs(x[i]), i);
}

void TriggerDetector::detectLinked(TriggerDetector& d, const float* x)
{
    // The floor stands in for the level when there are no channels.
    float loudest = 1e-25f;
    for (int32_t i = 0; i < d.channels; ++i) {
        const float level = std::fabs(x[i]);
        if (level > loudest) // NaN compares false and is skipped
            loudest = level;
    }
    d.runChannel(loudest, 0);
}

bool gateAtLeast(TriggerDetector& d, bool trigger, int32_t i)
{
    if (trigger && d.gateOpen[i] == 0) {
        d.gateOpen[i] = 1;
        d.gateCount[i] = 0;
        return true;
    }
    if (d.gateCount[i] < d.gateLength) {
        ++d.gateCount[i];
        return trigger || d.gateOpen[i] != 0;
    }
    if (trigger)
        return true;
    d.gateOpen[i] = 0;
    return false;
}

bool gateAtMost(TriggerDetector& d, bool trigger, int32_t i)
{
    if (trigger && d.gateOpen[i] == 0) {
        d.gateOpen[i] = 1;
        d.gateCount[i] = 0;
    } else if (trigger) {
        if (d.gateCount[i] < d.gateLength)
            ++d.gateCount[i];
    } else {
        d.gateOpen[i] = 0;
    }
    return d.gateOpen[i] != 0 && d.gateCount[i] < d.gateLength;
}

bool gateExactly(TriggerDetector& d, bool trigger, int32_t i)
{
    if (trigger && d.gateOpen[i] == 0) {
        d.gateOpen[i] = 1;
        d.gateCount[i] = 0;
    } else if (d.gateCount[i] < d.gateLength) {
        ++d.gateCount[i];
    } else if (!trigger) {
        d.gateOpen[i] = 0;
    }
    return d.gateCount[i] < d.gateLength;
}

} // namespace hv
