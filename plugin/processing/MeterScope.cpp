#include "MeterScope.h"

#include "SharedMemory.h"

#include "DspArrays.h"
#include "SafeCast.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace hv {

namespace {

constexpr float kLatchFraction = 0.016666668f;  // nearest float to 1/60
constexpr float kColumnFraction = 0.003875969f; // nearest float to 1/258
constexpr float kPeakFloor = 1e-25f;            // peaks restart just above 0 after a latch or column
constexpr float kLeastStart = 1e25f;
constexpr float kQuietColumn = 0.001f; // -60 dBFS

// Grows a peak array to at least n entries, keeping the first count of them.
void growKeeping(float** peaks, int32_t* capacity, int32_t count, int32_t n)
{
    if (*peaks != nullptr && n <= *capacity)
        return;
    const int32_t size = std::max(n, *capacity);
    float* grown = allocFloats(size);
    if (*peaks != nullptr && count > 0)
        std::memcpy(grown, *peaks, sizeof(float) * static_cast<size_t>(count));
    freeArray(peaks);
    *peaks = grown;
    *capacity = size;
}

void raisePeaks(float* peaks, int32_t count, const float* const* channels, int32_t s)
{
    for (int32_t c = 0; c < count; ++c) {
        const float v = std::fabs(channels[c][s]);
        if (v > peaks[c])
            peaks[c] = v;
    }
}

void latchPair(const float* peaks, int32_t count, float* left, float* right)
{
    if (count == 2) {
        *left = peaks[0];
        *right = peaks[1];
        return;
    }
    if (count == 0) {
        *left = 0.0f;
        *right = 0.0f;
        return;
    }
    float least = kLeastStart;
    float greatest = 0.0f;
    for (int32_t c = 0; c < count; ++c) {
        if (peaks[c] < least)
            least = peaks[c];
        if (peaks[c] > greatest)
            greatest = peaks[c];
    }
    *left = least;
    *right = greatest;
}

} // namespace

MeterScope::MeterScope()
{
    columnMinimums = allocFloats(kColumns);
    columnMaximums = allocFloats(kColumns);
    // Columns may close before the engine sets rate and scroll time; give them
    // the width those defaults imply rather than one sample.
    samplesPerColumn = truncToInt(scrollSeconds * kColumnFraction * sampleRate);
}

MeterScope::~MeterScope()
{
    freeArray(&inputPeaks);
    freeArray(&outputPeaks);
    freeArray(&scopePeaks);
    freeArray(&columnMinimums);
    freeArray(&columnMaximums);
}

void MeterScope::setInputChannels(int32_t n)
{
    n = std::max(n, 0); // a damaged count must not size or index an array negatively
    remakeZeroed(&inputPeaks, &inputPeaksCapacity, n);
    inputChannelCount = n;
}

void MeterScope::setOutputChannels(int32_t n)
{
    n = std::max(n, 0); // a damaged count must not size or index an array negatively
    remakeZeroed(&outputPeaks, &outputPeaksCapacity, n);
    outputChannelCount = n;
}

void MeterScope::setScopeChannels(int32_t n)
{
    n = std::max(n, 0); // a damaged count must not size or index an array negatively
    remakeZeroed(&scopePeaks, &scopePeaksCapacity, n);
    scopeChannelCount = n;
}

void MeterScope::reserveChannels(int32_t input, int32_t output, int32_t scope)
{
    growKeeping(&inputPeaks, &inputPeaksCapacity, inputChannelCount, std::max(input, 0));
    growKeeping(&outputPeaks, &outputPeaksCapacity, outputChannelCount, std::max(output, 0));
    growKeeping(&scopePeaks, &scopePeaksCapacity, scopeChannelCount, std::max(scope, 0));
}

void MeterScope::setSampleRate(float hz)
{
    // A rate that is not a positive number would make the elapsed time infinite
    // or not a number; keep the last good one.
    if (!isFinite(hz) || !(hz > 0.0f))
        return;
    sampleRate = hz;
    samplesPerColumn = truncToInt(hz * scrollSeconds * kColumnFraction);
    latchPeriod = truncToInt(hz * kLatchFraction);
}

void MeterScope::setScrollSeconds(float seconds)
{
    if (!isFinite(seconds)) // damaged value: keep the last column width
        return;
    scrollSeconds = seconds;
    samplesPerColumn = truncToInt(seconds * kColumnFraction * sampleRate);
}

void MeterScope::setTransportMoving(bool moving) { transportMoving = moving; }

void MeterScope::addInputSample(const float* const* input, int32_t s)
{
    raisePeaks(inputPeaks, inputChannelCount, input, s);
}

void MeterScope::addOutputSample(const float* const* output, int32_t s)
{
    raisePeaks(outputPeaks, outputChannelCount, output, s);
}

void MeterScope::addScopeSample(const float* detector)
{
    for (int32_t c = 0; c < scopeChannelCount; ++c) {
        const float v = std::fabs(detector[c]);
        if (v > scopePeaks[c])
            scopePeaks[c] = v;
    }
    countScopeSample();
}

void MeterScope::addInputSpan(const float* const* input, int32_t s, int32_t n)
{
    for (int32_t c = 0; c < inputChannelCount; ++c)
        inputPeaks[c] = raisePeak(inputPeaks[c], input[c] + s, n);
}

void MeterScope::addOutputSpan(const float* const* output, int32_t s, int32_t n)
{
    for (int32_t c = 0; c < outputChannelCount; ++c)
        outputPeaks[c] = raisePeak(outputPeaks[c], output[c] + s, n);
}

void MeterScope::addScopeSpan(const float* const* signal, int32_t n)
{
    for (int32_t t = 0; t < n;) {
        // Frames that close no column only raise the peaks; in 64 bits, as a
        // damaged scroll time can leave the column length at the bottom of
        // the integer range.
        const int64_t open = static_cast<int64_t>(samplesPerColumn) - columnCounter - 1;
        const int32_t m = open <= 0 ? 1 : static_cast<int32_t>(std::min<int64_t>(open, n - t));
        for (int32_t c = 0; c < scopeChannelCount; ++c)
            scopePeaks[c] = raisePeak(scopePeaks[c], signal[c] + t, m);
        if (open <= 0)
            countScopeSample();
        else
            columnCounter += m;
        t += m;
    }
}

// Counts one scope frame and closes the column when it is full.
void MeterScope::countScopeSample()
{
    ++columnCounter;
    if (columnCounter < samplesPerColumn)
        return;
    columnCounter = 0;
    float lo = 1.0f;
    float hi = kPeakFloor;
    for (int32_t c = 0; c < scopeChannelCount; ++c) {
        const float v = scopePeaks[c];
        scopePeaks[c] = kPeakFloor;
        lo = std::min(v, lo);
        hi = std::max(v, hi);
    }
    // A standing transport only scrolls for audible columns, so pauses do not
    // wipe the picture.
    if (transportMoving || hi > kQuietColumn) {
        // The controller reads the rings while they are written: the columns
        // first, then the index that publishes them, with release.
        storeShared(&columnMinimums[columnWriteIndex], lo);
        storeShared(&columnMaximums[columnWriteIndex], hi);
        int32_t next = columnWriteIndex + 1;
        if (next >= kColumns)
            next = 0;
        storeShared(&columnWriteIndex, next, std::memory_order_release);
    }
}

void MeterScope::endBlock(int32_t n)
{
    // Saturate: with no rate set (period 10^9) or a huge one the count could
    // otherwise run past the integer range.
    latchCounter = saturatingAdd(latchCounter, n);
    // The controller takes this value with an exchange to 0 at any moment.
    addShared(&elapsedTotal, static_cast<float>(n) / sampleRate);
    if (!(latchCounter > latchPeriod))
        return;
    latchCounter = 0;
    metersLatched = true;
    latchPair(inputPeaks, inputChannelCount, &latchedInLeft, &latchedInRight);
    latchPair(outputPeaks, outputChannelCount, &latchedOutLeft, &latchedOutRight);
    std::fill(inputPeaks, inputPeaks + inputChannelCount, kPeakFloor);
    std::fill(outputPeaks, outputPeaks + outputChannelCount, kPeakFloor);
}

void MeterScope::rescaleHistory(float newGain, float oldGain)
{
    const float r = newGain / oldGain;
    // A zero or non-finite ratio (damaged gains) would erase the history for
    // good or fill it with infinities and NaN; keep it as it is.
    if (!isFinite(r) || r == 0.0f)
        return;
    for (int32_t i = 0; i < kColumns; ++i) {
        storeShared(&columnMinimums[i], loadShared(&columnMinimums[i]) * r);
        storeShared(&columnMaximums[i], loadShared(&columnMaximums[i]) * r);
    }
    historyRescaled = true;
}

} // namespace hv
