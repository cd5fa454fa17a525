#pragma once
// Level detection with a 25 ms hold, duck inversion, the cycle gate that limits
// a run to a whole number of LFO cycles, and the onset delay. One gate byte per
// channel (one in total when linked) tells the LFO whether it may run.
#include <cstdint>

namespace hv {

struct TriggerDetector {
    using DetectRoutine = void (*)(TriggerDetector&, const float* detectorSignal);
    using GateRoutine = bool (*)(TriggerDetector&, bool trigger, int32_t channel);

    TriggerDetector();
    ~TriggerDetector();
    TriggerDetector(const TriggerDetector&) = delete;
    TriggerDetector& operator=(const TriggerDetector&) = delete;

    void setLinked(bool linked);
    void setChannels(int32_t channels);
    void setCycleMode(int32_t mode);
    void setDuck(bool duck);
    void setCycles(int32_t cycles);
    void setSampleRate(float hz);
    void setCycleRate(float hz);
    void setThresholdDb(float db);
    void setOnsetDelayMs(float ms);

    // One host sample: detectorSignal holds one value per detector channel.
    void detect(const float* detectorSignal);

    // Samples 0 .. n - 1 of a span at once: signal[j] holds channel j's
    // detector signal, and gates[t * gateStride + i] receives the gate byte of
    // active channel i after sample t. The same steps as detect() per sample.
    void detectSpan(const float* const* signal, int32_t n, unsigned char* gates, int32_t gateStride);

    // A fixed point that a sample at or below the threshold leaves as it is:
    // hold run out, gate shut and counted out, no onset running, no gate byte
    // set. In duck mode a quiet sample is a trigger, so it never rests.
    bool atRest() const;
    // The first sample of a span, signal[j][t], whose level is above the
    // threshold, or n.
    int32_t firstTrigger(const float* const* signal, int32_t n) const;
    // The gate byte of each of gateChannels() channels after the last sample.
    const unsigned char* gates() const { return gateOut; }
    int32_t gateChannels() const { return activeChannels; }

    // Main thread: room for n channels, so that a later resize on the audio
    // thread only clears. Keeps the current channels and their state.
    void reserveChannels(int32_t n);

    void updateTiming();

    static void detectLinked(TriggerDetector&, const float* detectorSignal);
    static void detectPerChannel(TriggerDetector&, const float* detectorSignal);

    float sampleRate = 44100.0f;
    int32_t channels = 0;
    int32_t activeChannels = 1;
    bool linked = true;
    bool duck = false;
    float threshold = 0.0f;
    float cycleRate = 1.0f;
    int32_t cycles = 1;
    float onsetMs = 0.0f;
    int32_t cycleMode = 0;
    GateRoutine gateRoutine;
    DetectRoutine detectRoutine;

    int32_t holdLength = 0;
    int32_t onsetLength = 0;
    int32_t gateLength = 0; // onset included

    // activeChannels entries each.
    int32_t* holdCount = nullptr;
    int32_t* onsetCount = nullptr;
    int32_t* gateCount = nullptr;
    unsigned char* gateOpen = nullptr;
    unsigned char* gateOut = nullptr;

    // Allocated entries behind each array; never below activeChannels.
    int32_t holdCapacity = 0;
    int32_t onsetCapacity = 0;
    int32_t gateCapacity = 0;
    int32_t gateOpenCapacity = 0;
    int32_t gateOutCapacity = 0;

private:
    void resize();
    void runChannel(float level, int32_t channel);
    template <GateRoutine gate> void runChannelWith(float level, int32_t channel);
    template <GateRoutine gate> void detectSpanWith(const float* const* signal, int32_t n, unsigned char* gates,
                                                    int32_t gateStride);
};

bool gateAtLeast(TriggerDetector&, bool trigger, int32_t channel);
bool gateAtMost(TriggerDetector&, bool trigger, int32_t channel);
bool gateExactly(TriggerDetector&, bool trigger, int32_t channel);
bool gateThroughPointer(TriggerDetector&, bool trigger, int32_t channel);

} // namespace hv
