#pragma once
// Peak meters of the main input and output, latched about 60 times a second,
// and the scrolling scope history of the detector signal (258 columns of the
// least and greatest channel peak). The controller reads the latched values,
// the elapsed time, the write index and both rings through their addresses,
// so these stay plain scalars in plain arrays that never move.
#include <cstdint>

namespace hv {

struct MeterScope {
    static constexpr int32_t kColumns = 258;

    MeterScope();
    ~MeterScope();
    MeterScope(const MeterScope&) = delete;
    MeterScope& operator=(const MeterScope&) = delete;

    void setInputChannels(int32_t n);
    void setOutputChannels(int32_t n);
    void setScopeChannels(int32_t n);
    // Main thread: room for the channel counts that later setters may ask for,
    // so that those do not allocate on the audio thread. Keeps every peak.
    void reserveChannels(int32_t input, int32_t output, int32_t scope);
    void setSampleRate(float hz);
    void setScrollSeconds(float seconds);
    void setTransportMoving(bool moving);
    void addInputSample(const float* const* input, int32_t s);
    void addOutputSample(const float* const* output, int32_t s);
    void addScopeSample(const float* detector);
    // Samples s .. s + n - 1 at once: the peaks that addInputSample and
    // addOutputSample give sample by sample.
    void addInputSpan(const float* const* input, int32_t s, int32_t n);
    void addOutputSpan(const float* const* output, int32_t s, int32_t n);
    // n frames of the detector signal, signal[c][t]: the columns that
    // addScopeSample gives frame by frame.
    void addScopeSpan(const float* const* signal, int32_t n);
    // Whether a signal of this many channels covers every scope channel.
    bool scopeFits(int32_t signalChannels) const { return scopeChannelCount <= signalChannels; }
    void endBlock(int32_t n);
    void rescaleHistory(float newGain, float oldGain);

    float latchedInLeft = 0.0f;
    float latchedInRight = 0.0f;
    float latchedOutLeft = 0.0f;
    float latchedOutRight = 0.0f;
    int32_t columnWriteIndex = 0;
    float* columnMinimums = nullptr;
    float* columnMaximums = nullptr;
    bool historyRescaled = false;
    bool metersLatched = false;
    float elapsedTotal = 0.0f;
    int32_t latchCounter = 0;
    int32_t latchPeriod = 1000000000;
    float sampleRate = 44100.0f;
    int32_t inputChannelCount = 0;
    int32_t outputChannelCount = 0;
    int32_t scopeChannelCount = 0;
    float* inputPeaks = nullptr;
    float* outputPeaks = nullptr;
    float scrollSeconds = 10.0f;
    int32_t samplesPerColumn = 0;
    int32_t columnCounter = 0;
    bool transportMoving = true;
    float* scopePeaks = nullptr;

    // Allocated sizes of the three peak arrays, apart from the logical counts.
    int32_t inputPeaksCapacity = 0;
    int32_t outputPeaksCapacity = 0;
    int32_t scopePeaksCapacity = 0;

private:
    void countScopeSample();
};

} // namespace hv
