#pragma once
// The DSP core: lookahead delay, detector path, cycle gate, LFO gain with
// oversampling, output routines, meters and scope, with the glides and fades
// that keep every change click-free.
#include "CutFilter.h"
#include "DelayRing.h"
#include "Lfo.h"
#include "MeterScope.h"
#include "OversamplingFilter.h"
#include "TriggerDetector.h"

#include <cstdint>

namespace hv {

struct ModulationEngine {
    using OutputRoutine = void (*)(ModulationEngine&, const float* const* input, float* const* output, int32_t s);

    // Damaged settings can ask for any lookahead; a ring longer than this is
    // never made (about 6 minutes at 44.1 kHz, 43 s at 384 kHz).
    static constexpr int32_t kMaxLookaheadSamples = 1 << 24;
    // Set-up prepares a second of ring at the sample rate, up to this length.
    static constexpr int32_t kMaxReservedRingLength = 1 << 21;
    static int32_t reservedRingLength(float sampleRate);
    // The lookahead in samples that these settings ask for.
    static int32_t lookaheadSamplesFor(bool sync, float ms, float noteIndex, float bpm, float sampleRate);
    // The audio's whole delay that these settings ask for: the lookahead and
    // the oversampling filters' delay on the gain path.
    static int32_t latencySamplesFor(bool sync, float ms, float noteIndex, float bpm, float sampleRate,
                                     int32_t oversampling);
    // Gains in dB are kept inside this bound so that no gain becomes infinite.
    static constexpr float kMaxGainDb = 240.0f;

    ModulationEngine();
    ~ModulationEngine();
    ModulationEngine(const ModulationEngine&) = delete;
    ModulationEngine& operator=(const ModulationEngine&) = delete;

    // Parameter setters (plain values).
    void setBypass(bool on);
    void setMonitorTrigger(bool on);
    void setLinkChannels(bool on);
    void setDuck(bool on);
    void setOversampling(int32_t setting);
    void setWaveform(int32_t type);
    void setOutputGain(float db);
    void setTriggerLevel(float db);
    void setThreshold(float db);
    void setDepth(float db);
    void setLfoSync(bool on);
    void setLfoRate(float hz);
    void setLfoNotes(float index);
    void setLfoPhase(float radians);
    void setLfoShape(float width);
    void setNumberOfCycles(float count);
    void setCycleMode(int32_t mode);
    void setOnsetDelaySync(bool on);
    void setOnsetDelayTime(float ms);
    void setOnsetDelayNotes(float index);
    void setLookaheadSync(bool on);
    void setLookaheadTime(float ms);
    void setLookaheadNotes(float index);
    void setLoCut(float hz, bool on);
    void setHiCut(float hz, bool on);
    void setScopeSync(bool on);
    void setScrollTime(float seconds);
    void setScrollNotes(float index);

    // Host context, channel counts and settling.
    void setSampleRate(float hz);
    void setTempo(float bpm);
    void setInputChannels(int32_t n);
    void setSideChainChannels(int32_t n);
    void setOutputChannels(int32_t n);
    void setTransportMoving(bool moving);
    void applySettingsNow();
    // The latency in force: the delay the ring plays to every output path
    // (the lookahead, and the oversampling filters' delay, which the gain path
    // adds itself and the dry and bypass paths take from the ring), and the
    // latency to report. It follows the settings at once while the ring has
    // room for them; a longer ring is made on the main thread, and until the
    // audio thread has taken it the previous latency stays in force.
    int32_t latencySamples() const { return lookaheadInForce; }

    // Main thread, while nothing processes: room for the lookahead the
    // settings ask for, put in force at once.
    void reserveLookahead();
    // Main thread, while nothing processes: room for the longest synced
    // lookahead at the current tempo.
    void reserveSyncedLookahead();
    // Main thread, while the audio thread may be processing: offers room for
    // a lookahead of this many samples, or for a second at this sample rate,
    // before the setting that needs it is handed over.
    void offerRoomForLookahead(int32_t samples);
    void offerRoomForSampleRate(float hz);
    // Main thread tick: makes the room the audio thread asked for. True when
    // new room was offered.
    bool prepareRequestedRing() { return delay.makeRequestedRoom(); }
    // Audio thread, between blocks: takes offered room, and puts a lookahead
    // that now fits in force (the ring follows at the bottom of a fade). True
    // when the lookahead in force changed.
    bool takePreparedRing();
    // Fades the output down and back, as when the whole bank changes.
    void startOutputModeFade();

    // Main thread: room for these channel counts, so that later changes up to
    // them inside a block allocate nothing on the audio thread.
    void reserveChannels(int32_t input, int32_t sideChain, int32_t output);

    void processBlock(const float* const* sideChain, const float* const* input, float* const* output, int32_t n);

    // Off, every sample takes the per-sample path, and the zero-stuffed
    // oversampling steps run one after the other. Only the tests turn it off,
    // to hold the block-wise work to the per-sample results bit for bit.
    bool blockwiseSpans = true;

    static void outputNormal(ModulationEngine&, const float* const* input, float* const* output, int32_t s);
    static void outputBypass(ModulationEngine&, const float* const* input, float* const* output, int32_t s);
    static void outputMonitorTrigger(ModulationEngine&, const float* const* input, float* const* output, int32_t s);

    MeterScope meters;
    Lfo lfo;
    TriggerDetector detector;
    OversamplingFilter oversampler;
    CutFilter cutFilter;
    DelayRing delay;

    float tempoBpm = 100.0f;
    bool lfoSync = false;
    float lfoRateHz = 4.0f;
    float lfoNoteIndex = 0.0f;
    bool onsetDelaySync = false;
    float onsetDelayMs = 0.0f;
    float onsetDelayNoteIndex = 0.0f;
    bool lookaheadSync = false;
    float lookaheadMs = 0.0f;
    float lookaheadNoteIndex = 0.0f;
    bool scopeSync = false;
    float scrollTimeSeconds = 4.0f;
    float scrollNoteIndex = 0.0f;
    bool bypass = false;
    bool monitorTrigger = false;
    int32_t waveformPending = 0;
    int32_t waveformApplied = 0;
    float lfoPhasePending = 0.0f;
    float lfoPhaseApplied = 0.0f;
    int32_t oversamplingPending = 0;
    int32_t oversamplingApplied = 0;
    float sampleRatePending = 44100.0f;
    float sampleRateApplied = 0.0f;
    float lfoRateApplied = -1.0f;

    float switchGain = 1.0f;
    float outputGain = 0.0f, outputGainTarget = 0.0f;
    float dryGain = 0.0f, dryTarget = 0.0f;
    float wetGain = 0.0f, wetTarget = 0.0f;
    float triggerGain = 0.0f, triggerGainTarget = 0.0f;
    bool outputModeFading = false;
    bool waveformFading = false;
    float glideThreshold = 0.001f, glideCoefficient = 0.0f;
    float switchThreshold = 0.0001f, switchCoefficient = 0.0f;

    int32_t inputChannels = 0;
    int32_t sideChainChannels = 0;
    int32_t outputChannels = 0;
    int32_t detectorChannels = 0;
    float* detectorSignal = nullptr;
    OutputRoutine outputRoutine = nullptr;

    void updateLfoRate();
    void updateLookahead();
    void updateSampleRate();
    void resizeDetectorChannels();

private:
    void passOnsetDelayOn();
    void passScrollTimeOn();
    void chooseOutputRoutine();
    OutputRoutine selectedRoutine() const;
    void fadeIfRoutineChanges(OutputRoutine before);
    int32_t latencyWanted() const;
    bool followLookahead();
    void fadeToLookaheadInForce();
    void runGainPath(int32_t s);
    void runZeroStuffedSteps();
    void reserveOutputScratch(int32_t output);

    // The block-wise steady state: spans of at most kSpanLength samples with
    // at most kSpanChannels detector channels and ring rows.
    static constexpr int32_t kSpanLength = 256;
    static constexpr int32_t kSpanChannels = 2;
    bool spanStateHolds() const;
    int32_t runSteadySpan(const float* const* source, const float* const* input, float* const* output, int32_t s,
                          int32_t available);
    alignas(32) float spanSignal[kSpanChannels][kSpanLength] = {};
    alignas(32) float spanGain[kSpanChannels][kSpanLength] = {};
    alignas(32) float spanDelayed[kSpanChannels][kSpanLength] = {}; // per ring row
    unsigned char spanGates[kSpanLength * kSpanChannels] = {};
    // The LFO gains of the zero-stuffed oversampling steps of one host sample.
    static constexpr int32_t kZeroStuffedSteps = 127;
    alignas(32) float zeroStuffedGain[kSpanChannels][kZeroStuffedSteps] = {};

    int32_t detectorCapacity = 0;
    float* delayedSamples = nullptr; // per output channel: the delayed input x of this sample
    float* wetSamples = nullptr;     // per output channel: the modulated sample v of this sample
    int32_t delayedCapacity = 0;
    int32_t wetCapacity = 0;
    int32_t reservedInputChannels = 0;
    int32_t lookaheadInForce = 0;
};

} // namespace hv
