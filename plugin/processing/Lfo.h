#pragma once
// Low-frequency oscillator: turns the detector's gate bytes into one
// attenuation factor per channel. A channel runs while its gate is open,
// finishes the pattern cycle it is in when the gate closes, and parks at its
// start phase until the gate opens again.
#include <cstdint>

namespace hv {

struct Lfo {
    using ShapeRoutine = float (*)(const Lfo&, float x);   // x in 0..period, returns g
    using SegmentRoutine = float (*)(const Lfo&, float x); // maps x, then calls the shape routine

    Lfo();
    ~Lfo();
    Lfo(const Lfo&) = delete;
    Lfo& operator=(const Lfo&) = delete;

    void setType(int32_t type);
    void setRate(float hz);
    void setSampleRate(float oversampledHz);
    void setPhaseOffset(float radians);
    void setDepth(float db);
    void setWidth(float width);
    void setLinked(bool linked);
    void setChannels(int32_t channels);
    void reset();
    void step(const unsigned char* gates);
    // step() for each sample t of a span, with the gate bytes at
    // gates + t * gateStride; gains[c][t] receives channel c's gain after it.
    void stepSpan(const unsigned char* gates, int32_t gateStride, int32_t n, float* const* gains);
    // Whether step(gates) would return at once and change nothing: every
    // channel parked on unchanged inputs, every glide settled, the gates shut.
    bool stepChangesNothing(const unsigned char* gates) const
    {
        return idle && parkedValid && depth == depthTarget && period == periodTarget &&
               phaseOffset == phaseOffsetTarget && allGatesClosed(gates);
    }
    // Pattern cycles per second, for the detector's cycle count.
    float cycleRateHz() const { return cycleRate; }
    int32_t channelCount() const { return channels; }
    // Each channel's gain after the last step.
    const float* gains() const { return gain; }
    float gainOf(int32_t channel) const { return gain[channel]; }
    void publishValues();
    void reserveChannels(int32_t n);
    void updateShape();
    void resizeChannels();

    int32_t channels = 0;
    int32_t requestedChannels = 0;
    bool linked = true;
    int32_t type = 0;
    float rateHz = 1.0f;
    float cycleRate = 1.0f;
    float sampleRate = 44100.0f;
    float basePeriod = 44100.0f;
    float periodTarget = 44100.0f;
    float period = 44100.0f;
    float depthTarget = -60.0f;
    float depth = -60.0f;
    float phaseOffsetTarget = 0.0f;
    float phaseOffset = 0.0f;
    float startPhase = 0.0f;
    float width = 0.0625f;
    float split1 = 0.0f;
    float split2 = 0.0f;
    float breakpoint1 = 0.5f;
    float breakpoint2 = 0.0f;
    float breakpoint3 = 0.0f;
    float glideCoefficient = 0.0f;
    float glideThreshold = 0.001f;
    ShapeRoutine shapeRoutine = nullptr;
    SegmentRoutine segmentRoutine = nullptr;

    // Per channel. The phase is kept in double so that it keeps advancing past
    // 2^24 samples; below that every operation on it is done in float.
    double* phase = nullptr;
    double* prevPhase = nullptr;
    float* value = nullptr;
    float* gain = nullptr;
    unsigned char* running = nullptr;

    float published0 = 0.0f;
    float published1 = 0.0f;

private:
    void remakeArrays(int32_t n);
    bool allGatesClosed(const unsigned char* gates) const;
    bool allGatesOpen(const unsigned char* gates) const;
    void stepAllOpen();
    void stepAllOpenSpan(int32_t n, float* const* gains);
    void shapeTriangleSpan(float* x, int32_t m) const;

    int32_t capacity = 0;
    // Inputs of the last computed parked shape value: a channel that stays
    // parked with all of them unchanged keeps its value and gain.
    bool parkedValid = false;
    bool idle = false; // the last step left every channel parked and every glide settled
    float parkedStartPhase = 0.0f;
    float parkedPeriod = 0.0f;
    float parkedDepth = 0.0f;
};

float shapeTriangle(const Lfo& lfo, float x);
float shapeSquare(const Lfo& lfo, float x);
float shapeSawDown(const Lfo& lfo, float x);
float shapeSawUp(const Lfo& lfo, float x);
float shapeCosine(const Lfo& lfo, float x);
float shapeCosineLow(const Lfo& lfo, float x);
float shapeCosineHigh(const Lfo& lfo, float x);

float segmentPlain(const Lfo& lfo, float x);
float segmentAb(const Lfo& lfo, float x);
float segmentAbb(const Lfo& lfo, float x);

} // namespace hv
