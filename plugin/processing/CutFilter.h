#pragma once
// Lo-cut (high-pass) and hi-cut (low-pass) for the detector signal: each a
// cascade of four identical second-order Butterworth sections from the bilinear
// transform with prewarping. Cutoff changes glide with a per-sample redesign;
// switching a cut on or off fades the signal out, swaps the filter with
// cleared state at the bottom and fades back in.
#include "Complex.h"

#include <cstdint>

namespace hv {

struct CutFilter {
    using Routine = void (*)(CutFilter&, float input, int32_t channel, float* output);

    static constexpr int32_t kSections = 4;
    static constexpr int32_t kSlots = 3; // two state values and a third that stays 0

    CutFilter();
    ~CutFilter();
    CutFilter(const CutFilter&) = delete;
    CutFilter& operator=(const CutFilter&) = delete;

    void setSampleRate(double hz);
    void setChannels(int32_t channels);
    void setLoCut(float hz, bool on);
    void setHiCut(float hz, bool on);
    void commit();
    void reserveChannels(int32_t n);

    void process(float input, int32_t channel, float* output) { routine(*this, input, channel, output); }
    // Both cuts off and no switch fading: process() returns its input.
    bool passesThrough() const { return routine == passThrough; }

    // Channels 0 and 1 side by side: the same bits as process() on channel 0
    // and then on channel 1. Only for a settled set of cuts (see pairsRun()).
    void processPair(float input0, float input1, float* output0, float* output1);
    // Whether processPair() may stand in for the two single calls: one or both
    // cuts on, no switch fading, and state rows for both channels.
    bool pairsRun() const
    {
        return requestedChannels >= 2 &&
               (routine == processLoCut || routine == processHiCut || routine == processBoth);
    }

    // Whether processSpan() may stand in for process() on channels
    // 0 .. channels - 1: one or both cuts on, no switch fading, no cutoff
    // gliding, state rows for every channel.
    bool spansRun(int32_t channels) const;
    // Filters signal[j][0 .. n) in place for j below channels (1 or 2), with
    // the bits of process() sample by sample. Stops before the first sample
    // whose result leaves the float range, which process() saturates or
    // clears, and returns how many samples it took; the state is that after them.
    int32_t processSpan(float* const* signal, int32_t channels, int32_t n);

    static void passThrough(CutFilter&, float input, int32_t channel, float* output);
    static void processLoCut(CutFilter& f, float input, int32_t channel, float* output);
    static void processHiCut(CutFilter& f, float input, int32_t channel, float* output);
    static void processBoth(CutFilter& f, float input, int32_t channel, float* output);
    static void processSwitching(CutFilter& f, float input, int32_t channel, float* output);

    void rebuild();
    void designLoCut();
    void designHiCut();
    void finishSwitch();
    Routine routineForFlags() const;

    Routine routine;
    Routine innerRoutine;
    float sampleRate;
    int32_t allocatedChannels;
    int32_t requestedChannels;
    float loCutTarget;
    float hiCutTarget;
    float loCutCurrent;
    float hiCutCurrent;
    float glideThreshold;
    float glideCoefficient;
    Complex prototypePoles[2];
    Complex loCutWarped;
    Complex hiCutWarped;
    uint8_t loCutOn;
    uint8_t hiCutOn;
    int8_t switchState; // 0 idle, -1 fading out, +1 fading in
    float fadeThreshold;
    float fadeCoefficient;
    float fadeGain;
    double loCutCoefficients[6]; // b0, b1, b2, a0, a1, a2
    double hiCutCoefficients[6];
    double*** loCutState; // [section][channel][slot]
    double*** hiCutState;

    // Both state arrays stay allocated at this channel dimension (never below
    // requestedChannels) so that a rebuild on the audio thread only clears them.
    int32_t channelCapacity;
};

} // namespace hv
