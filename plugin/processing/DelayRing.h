#pragma once
// Delays the main input by the lookahead so that the attenuation can start
// before a transient reaches the output. One frame is written per sample and
// the frame at the write position after the advance, ringLength - 1 samples
// old, is the one played.
//
// The rows live in blocks of channelCapacity x lengthCapacity floats. A second
// set of the same size takes the copy when the shape changes, and the two are
// swapped, so a shape change within the capacity never allocates.
#include <cstdint>

namespace hv {

struct DelayRing {
    DelayRing();
    ~DelayRing();
    DelayRing(const DelayRing&) = delete;
    DelayRing& operator=(const DelayRing&) = delete;

    int32_t ringChannels = 0, ringLength = 0, writeIndex = 0;
    float** ringRows = nullptr; // ringRows[row][k], k < ringLength

    // Main thread: grows the capacity to at least channels x length, keeping
    // the shape, the write position and every sample.
    void reserve(int32_t channels, int32_t length);
    // Fades in the samples played first after a change from oldLength to
    // newLength; always called right before resizeRing.
    void fadeRingAtWrite(float sampleRate, int32_t newLength, int32_t oldLength);
    // Moves the newest samples into a ring of the new shape; writeIndex = 0.
    void resizeRing(int32_t newChannels, int32_t newLength);
    void writeFrame(const float* const* input, int32_t s);
    float read(int32_t row) const { return ringRows[row][writeIndex]; }

    float** spareRows = nullptr; // the copy target of the next shape change
    int32_t channelCapacity = 0;
    int32_t lengthCapacity = 0;

private:
    void grow(int32_t channels, int32_t length);
};

} // namespace hv
