#include "ModulationEngine.h"

#include "DenormalGuard.h"
#include "DspArrays.h"
#include "Glide.h"
#include "NoteTables.h"
#include "SafeCast.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace hv {

namespace {

constexpr float kFadeFloor = 1e-15f; // fades aim here, not at 0

inline float dbToGain(float db) { return powf(10.0f, db * 0.05f); }

inline float clampDb(float db) { return std::clamp(db, -ModulationEngine::kMaxGainDb, ModulationEngine::kMaxGainDb); }

} // namespace

ModulationEngine::ModulationEngine()
{
    lfo.setType(0);
    detector.setCycleRate(lfo.cycleRateHz());
}

ModulationEngine::~ModulationEngine()
{
    freeArray(&detectorSignal);
    freeArray(&delayedSamples);
    freeArray(&wetSamples);
}

// ---- parameter setters ----

void ModulationEngine::setBypass(bool on)
{
    const OutputRoutine before = selectedRoutine();
    bypass = on;
    fadeIfRoutineChanges(before);
}

void ModulationEngine::setMonitorTrigger(bool on)
{
    const OutputRoutine before = selectedRoutine();
    monitorTrigger = on;
    fadeIfRoutineChanges(before);
}

void ModulationEngine::setLinkChannels(bool on)
{
    detector.setLinked(on);
    lfo.setLinked(on);
}

void ModulationEngine::setDuck(bool on) { detector.setDuck(on); }

void ModulationEngine::setOversampling(int32_t setting)
{
    oversamplingPending = setting;
    if (setting != oversamplingApplied)
        outputModeFading = true;
    // Its filters' delay is part of the latency, which follows at once.
    if (followLookahead())
        fadeToLookaheadInForce();
}

void ModulationEngine::setWaveform(int32_t type)
{
    waveformPending = type;
    if (type != waveformApplied)
        waveformFading = true;
}

void ModulationEngine::setOutputGain(float db)
{
    if (!isFinite(db))
        return;
    outputGainTarget = dbToGain(clampDb(db));
}

void ModulationEngine::setTriggerLevel(float db)
{
    if (!isFinite(db))
        return;
    const float newTarget = dbToGain(clampDb(db));
    const float oldTarget = triggerGainTarget;
    triggerGainTarget = newTarget;
    if (oldTarget != 0.0f)
        meters.rescaleHistory(newTarget, oldTarget);
}

void ModulationEngine::setThreshold(float db) { detector.setThresholdDb(db); }

void ModulationEngine::setDepth(float db) { lfo.setDepth(db); }

void ModulationEngine::setLfoSync(bool on)
{
    lfoSync = on;
    updateLfoRate();
}

void ModulationEngine::setLfoRate(float hz)
{
    lfoRateHz = hz;
    updateLfoRate();
}

void ModulationEngine::setLfoNotes(float index)
{
    lfoNoteIndex = index;
    updateLfoRate();
}

void ModulationEngine::setLfoPhase(float radians)
{
    lfoPhasePending = radians;
    lfo.setPhaseOffset(radians);
}

void ModulationEngine::setLfoShape(float width) { lfo.setWidth(width); }

void ModulationEngine::setNumberOfCycles(float count) { detector.setCycles(truncToInt(count)); }

void ModulationEngine::setCycleMode(int32_t mode) { detector.setCycleMode(mode); }

void ModulationEngine::setOnsetDelaySync(bool on)
{
    onsetDelaySync = on;
    passOnsetDelayOn();
}

void ModulationEngine::setOnsetDelayTime(float ms)
{
    onsetDelayMs = ms;
    passOnsetDelayOn();
}

void ModulationEngine::setOnsetDelayNotes(float index)
{
    onsetDelayNoteIndex = index;
    passOnsetDelayOn();
}

void ModulationEngine::setLookaheadSync(bool on)
{
    lookaheadSync = on;
    if (followLookahead())
        fadeToLookaheadInForce();
}

void ModulationEngine::setLookaheadTime(float ms)
{
    lookaheadMs = ms;
    if (followLookahead())
        fadeToLookaheadInForce();
}

void ModulationEngine::setLookaheadNotes(float index)
{
    lookaheadNoteIndex = index;
    if (followLookahead())
        fadeToLookaheadInForce();
}

void ModulationEngine::setLoCut(float hz, bool on) { cutFilter.setLoCut(hz, on); }

void ModulationEngine::setHiCut(float hz, bool on) { cutFilter.setHiCut(hz, on); }

void ModulationEngine::setScopeSync(bool on)
{
    scopeSync = on;
    passScrollTimeOn();
}

void ModulationEngine::setScrollTime(float seconds)
{
    scrollTimeSeconds = seconds;
    passScrollTimeOn();
}

void ModulationEngine::setScrollNotes(float index)
{
    scrollNoteIndex = index;
    passScrollTimeOn();
}

void ModulationEngine::passOnsetDelayOn()
{
    detector.setOnsetDelayMs(onsetDelaySync ? delayNoteMs(truncToInt(onsetDelayNoteIndex), tempoBpm) : onsetDelayMs);
}

void ModulationEngine::passScrollTimeOn()
{
    meters.setScrollSeconds(scopeSync ? scrollNoteMs(truncToInt(scrollNoteIndex), tempoBpm) * 0.001f
                                      : scrollTimeSeconds);
}

// ---- host context ----

void ModulationEngine::setSampleRate(float hz)
{
    // A rate that is not a positive number would make every constant NaN.
    if (!(hz > 0.0f) || !isFinite(hz))
        return;
    glideThreshold = 0.001f;
    glideCoefficient = powf(0.001f, (1.0f / hz) * kGlideConstant);
    switchThreshold = 0.0001f;
    switchCoefficient = powf(0.0001f, (1.0f / hz) * kFadeConstant);
    if (hz != sampleRateApplied)
        outputModeFading = true; // the ring takes the new length at the bottom
    sampleRatePending = hz;
    // Set-up runs on the main thread: give the ring room for a second of
    // lookahead now, so the usual lookahead changes never allocate later. (A
    // rate handed over while processing finds the room offered beforehand.)
    delay.reserve(reservedInputChannels, reservedRingLength(hz));
    updateSampleRate();
    followLookahead();
}

void ModulationEngine::setTempo(float bpm)
{
    // Hosts without a transport may report 0; the note lengths divide by it,
    // and a tempo below 1 BPM would ask for a lookahead of minutes.
    if (!(bpm >= 1.0f) || !isFinite(bpm))
        return;
    tempoBpm = bpm;
    updateLfoRate();
    passOnsetDelayOn();
    passScrollTimeOn();
    // Only a synced lookahead follows the tempo, and only a new length fades.
    if (followLookahead())
        fadeToLookaheadInForce();
}

void ModulationEngine::setTransportMoving(bool moving) { meters.setTransportMoving(moving); }

void ModulationEngine::reserveChannels(int32_t input, int32_t sideChain, int32_t output)
{
    input = std::max(input, 0);
    sideChain = std::max(sideChain, 0);
    output = std::max(output, 0);
    const int32_t detectorMax = std::max(input, sideChain);
    reservedInputChannels = std::max(reservedInputChannels, input);
    meters.reserveChannels(input, output, detectorMax);
    lfo.reserveChannels(detectorMax);
    detector.reserveChannels(detectorMax);
    cutFilter.reserveChannels(detectorMax);
    oversampler.reserveRows(output);
    delay.reserve(reservedInputChannels, std::max(delay.length(), 1));
    reserveZeroed(&detectorSignal, &detectorCapacity, detectorMax);
    reserveOutputScratch(output);
}

// Per-output scratch of the gain path; its contents are rewritten every sample.
void ModulationEngine::reserveOutputScratch(int32_t output)
{
    reserveZeroed(&delayedSamples, &delayedCapacity, output);
    reserveZeroed(&wetSamples, &wetCapacity, output);
}

// ---- channel counts ----

void ModulationEngine::setInputChannels(int32_t n)
{
    inputChannels = std::max(n, 0);
    meters.setInputChannels(inputChannels);
    resizeDetectorChannels();
    // The filters' rows follow the output channels, but their signal comes from the inputs.
    oversampler.clearState();
    updateLookahead();
}

void ModulationEngine::setSideChainChannels(int32_t n)
{
    sideChainChannels = std::max(n, 0);
    resizeDetectorChannels();
}

void ModulationEngine::setOutputChannels(int32_t n)
{
    outputChannels = std::max(n, 0);
    meters.setOutputChannels(outputChannels);
    oversampler.setOutputChannels(outputChannels);
    reserveOutputScratch(outputChannels);
}

void ModulationEngine::resizeDetectorChannels()
{
    detectorChannels = sideChainChannels > 0 ? sideChainChannels : inputChannels;
    remakeZeroed(&detectorSignal, &detectorCapacity, detectorChannels);
    cutFilter.setChannels(detectorChannels);
    detector.setChannels(detectorChannels);
    lfo.setChannels(detectorChannels);
    meters.setScopeChannels(detectorChannels);
}

// ---- derived settings ----

void ModulationEngine::updateLfoRate()
{
    const float rate = lfoSync ? 1000.0f / lfoNoteMs(truncToInt(lfoNoteIndex), tempoBpm) : lfoRateHz;
    if (!(rate < lfoRateApplied || rate > lfoRateApplied))
        return;
    lfo.setRate(rate);
    detector.setCycleRate(lfo.cycleRateHz());
    lfoRateApplied = rate;
}

int32_t ModulationEngine::reservedRingLength(float sampleRate)
{
    return std::min(truncToInt(sampleRate), kMaxReservedRingLength) + 1;
}

int32_t ModulationEngine::lookaheadSamplesFor(bool sync, float ms, float noteIndex, float bpm, float sampleRate)
{
    const float length = sync ? delayNoteMs(truncToInt(noteIndex), bpm) : ms;
    const int32_t samples = truncToInt(length * sampleRate * 0.001f + 0.5f);
    return std::clamp(samples, 0, kMaxLookaheadSamples);
}

int32_t ModulationEngine::latencySamplesFor(bool sync, float ms, float noteIndex, float bpm, float sampleRate,
                                            int32_t oversampling)
{
    const int64_t total = static_cast<int64_t>(lookaheadSamplesFor(sync, ms, noteIndex, bpm, sampleRate)) +
                          OversamplingFilter::delayFor(oversampling, sampleRate);
    return static_cast<int32_t>(std::min<int64_t>(total, kMaxLookaheadSamples));
}

int32_t ModulationEngine::latencyWanted() const
{
    return latencySamplesFor(lookaheadSync, lookaheadMs, lookaheadNoteIndex, tempoBpm, sampleRateApplied,
                             oversamplingPending);
}

// Runs wherever the settings of the lookahead change, on either thread: never
// allocates, and asks the main thread for room when the ring is too short.
bool ModulationEngine::followLookahead()
{
    const int32_t wanted = latencyWanted();
    if (!delay.hasRoomFor(wanted + 1)) {
        delay.requestRoom(std::max(inputChannels, delay.rowCapacity()), wanted + 1);
        return false;
    }
    delay.requestRoom(0, 0);
    if (wanted == lookaheadInForce)
        return false;
    lookaheadInForce = wanted;
    return true;
}

// A lookahead put in force outside its setters reaches the ring through the
// output-mode fade, like any other lookahead change.
void ModulationEngine::fadeToLookaheadInForce()
{
    if (lookaheadInForce + 1 != delay.length())
        outputModeFading = true;
}

void ModulationEngine::reserveLookahead()
{
    delay.reserve(std::max(reservedInputChannels, inputChannels), latencyWanted() + 1);
    if (followLookahead())
        fadeToLookaheadInForce();
}

void ModulationEngine::reserveSyncedLookahead()
{
    const int32_t longest = latencySamplesFor(true, 0.0f, static_cast<float>(kDelayNoteCount - 1), tempoBpm,
                                              sampleRateApplied, oversamplingPending);
    delay.reserve(std::max(reservedInputChannels, inputChannels), longest + 1);
    if (followLookahead())
        fadeToLookaheadInForce();
}

void ModulationEngine::offerRoomForLookahead(int32_t samples)
{
    delay.offerRoom(reservedInputChannels, std::clamp(samples, 0, kMaxLookaheadSamples) + 1);
}

void ModulationEngine::offerRoomForSampleRate(float hz)
{
    if (hz > 0.0f && isFinite(hz))
        delay.offerRoom(reservedInputChannels, reservedRingLength(hz));
}

bool ModulationEngine::takePreparedRing()
{
    if (!delay.takeOfferedRoom() || !followLookahead())
        return false;
    fadeToLookaheadInForce();
    return true;
}

void ModulationEngine::updateLookahead()
{
    const int32_t length = lookaheadInForce + 1;
    if (length == delay.length() && inputChannels == delay.rows())
        return;
    delay.fadeRingAtWrite(sampleRateApplied, length, delay.length());
    delay.resizeRing(inputChannels, length);
}

void ModulationEngine::updateSampleRate()
{
    const bool rateChanged = sampleRatePending != sampleRateApplied;
    if (rateChanged) {
        detector.setSampleRate(sampleRatePending);
        meters.setSampleRate(sampleRatePending);
        cutFilter.setSampleRate(static_cast<double>(sampleRatePending));
        oversampler.setSampleRate(sampleRatePending);
    }
    if (oversamplingPending != oversamplingApplied || rateChanged) {
        oversampler.setSetting(oversamplingPending);
        lfo.setSampleRate(oversampler.oversampledRate(sampleRatePending));
    }
    oversamplingApplied = oversamplingPending;
    sampleRateApplied = sampleRatePending;
}

ModulationEngine::OutputRoutine ModulationEngine::selectedRoutine() const
{
    if (bypass)
        return &ModulationEngine::outputBypass;
    if (monitorTrigger)
        return &ModulationEngine::outputMonitorTrigger;
    return &ModulationEngine::outputNormal;
}

void ModulationEngine::chooseOutputRoutine() { outputRoutine = selectedRoutine(); }

// The output-mode fade hides a switch of the delay or the output routine; a
// setting that leaves both as they are applies without one.
void ModulationEngine::fadeIfRoutineChanges(OutputRoutine before)
{
    if (selectedRoutine() != before)
        outputModeFading = true;
}


void ModulationEngine::startOutputModeFade() { outputModeFading = true; }

void ModulationEngine::applySettingsNow()
{
    if (lfoPhasePending != lfoPhaseApplied) {
        lfo.setPhaseOffset(lfoPhasePending);
        lfoPhaseApplied = lfoPhasePending;
    }
    updateSampleRate();
    chooseOutputRoutine();
    if (waveformPending != waveformApplied) {
        lfo.setType(waveformPending);
        detector.setCycleRate(lfo.cycleRateHz());
        waveformApplied = waveformPending;
    }
    updateLookahead();
    cutFilter.commit();
    lfo.reset();
    outputGain = outputGainTarget;
    triggerGain = triggerGainTarget;
    outputModeFading = false;
    waveformFading = false;
    wetTarget = wetGain = 1.0f;
    dryTarget = dryGain = 0.0f;
}

// ---- processing ----

// Steps the LFO once and runs the first oversampling step of every output
// channel's gain path: the delayed sample through the up filter, times the
// LFO gain, through the down filter.
void ModulationEngine::runGainPath(int32_t)
{
    lfo.step(detector.gates());
    const int32_t rows = delay.rows();
    const int32_t lfoChannels = lfo.channelCount();
    const int32_t outputs = outputChannels;
    float* const delayed = delayedSamples;
    float* const wet = wetSamples;
    if (rows == 0 || lfoChannels == 0) {
        // No input row or no LFO channel to take: every output stays silent.
        std::fill(delayed, delayed + outputs, 0.0f);
        std::fill(wet, wet + outputs, 0.0f);
        return;
    }
    const float* const gains = lfo.gains();
    // Output channel i reads ring row i mod rows and LFO channel i mod
    // lfoChannels; the counters wrap instead of dividing per sample.
    int32_t row = 0, lfoChannel = 0;
    if (oversampler.unfiltered()) {
        // Without a filter both passes return their input and the factor is
        // 1, so the path is the product itself, bit for bit.
        for (int32_t i = 0; i < outputs; ++i) {
            const float x = delay.read(row);
            delayed[i] = x;
            wet[i] = x * gains[lfoChannel];
            if (++row == rows)
                row = 0;
            if (++lfoChannel == lfoChannels)
                lfoChannel = 0;
        }
        return;
    }
    // The filters delay the gain path by themselves: it reads the ring that
    // much younger, so that it leaves them as late as the dry and bypass paths
    // read the ring.
    const int32_t tap = std::clamp(oversampler.delaySamples(), 0, std::max(delay.length() - 1, 0));
    // Channels in pairs through the filters' two-row path, a last odd one alone.
    int32_t i = 0;
    for (; i + 1 < outputs; i += 2) {
        const int32_t row1 = row + 1 == rows ? 0 : row + 1;
        const int32_t lfoChannel1 = lfoChannel + 1 == lfoChannels ? 0 : lfoChannel + 1;
        float u0, u1, v0, v1;
        oversampler.upsamplePair(delay.readNewer(row, tap), delay.readNewer(row1, tap), &u0, &u1, i);
        oversampler.downsamplePair(u0 * gains[lfoChannel], u1 * gains[lfoChannel1], &v0, &v1, i);
        delayed[i] = delay.read(row);
        delayed[i + 1] = delay.read(row1);
        wet[i] = v0;
        wet[i + 1] = v1;
        row = row1 + 1 == rows ? 0 : row1 + 1;
        lfoChannel = lfoChannel1 + 1 == lfoChannels ? 0 : lfoChannel1 + 1;
    }
    if (i < outputs) {
        float u, v;
        oversampler.upsample(delay.readNewer(row, tap), &u, i);
        oversampler.downsample(u * gains[lfoChannel], &v, i);
        delayed[i] = delay.read(row);
        wet[i] = v;
    }
}

// The remaining oversampling steps of this host sample: zeros into the up
// filter, the down filter's results discarded.
void ModulationEngine::runZeroStuffedSteps()
{
    const int32_t steps = oversampler.stepsPerSample();
    if (steps <= 1)
        return;
    const int32_t lfoChannels = lfo.channelCount();
    const int32_t outputs = outputChannels;
    const bool silent = delay.rows() == 0 || lfoChannels == 0;
    if (blockwiseSpans && lfoChannels <= kSpanChannels && steps - 1 <= kZeroStuffedSteps &&
        lfoChannels <= detector.gateChannels()) {
        // The LFO does not hear the filters: its gains for all the steps
        // first, on the same gate bytes, then each channel's filters through them.
        float* gains[kSpanChannels] = {zeroStuffedGain[0], zeroStuffedGain[1]};
        lfo.stepSpan(detector.gates(), 0, steps - 1, gains);
        if (silent)
            return;
        int32_t lfoChannel = 0;
        int32_t i = 0;
        for (; i + 1 < outputs; i += 2) {
            const int32_t lfoChannel1 = lfoChannel + 1 == lfoChannels ? 0 : lfoChannel + 1;
            oversampler.runZeroStuffedPair(i, gains[lfoChannel], gains[lfoChannel1], steps - 1);
            lfoChannel = lfoChannel1 + 1 == lfoChannels ? 0 : lfoChannel1 + 1;
        }
        if (i < outputs)
            oversampler.runZeroStuffed(i, gains[lfoChannel], steps - 1);
        return;
    }
    for (int32_t k = 1; k < steps; ++k) {
        lfo.step(detector.gates());
        if (silent)
            continue;
        const float* const gains = lfo.gains();
        int32_t lfoChannel = 0;
        int32_t i = 0;
        for (; i + 1 < outputs; i += 2) {
            const int32_t lfoChannel1 = lfoChannel + 1 == lfoChannels ? 0 : lfoChannel + 1;
            float u0, u1, discarded0, discarded1;
            oversampler.upsampleZeroPair(&u0, &u1, i);
            oversampler.downsamplePair(u0 * gains[lfoChannel], u1 * gains[lfoChannel1], &discarded0, &discarded1, i);
            lfoChannel = lfoChannel1 + 1 == lfoChannels ? 0 : lfoChannel1 + 1;
        }
        if (i < outputs) {
            float u, discarded;
            oversampler.upsampleZero(&u, i);
            oversampler.downsample(u * gains[lfoChannel], &discarded, i);
        }
    }
}

void ModulationEngine::outputNormal(ModulationEngine& e, const float* const*, float* const* output, int32_t s)
{
    e.runGainPath(s);
    const float dry = e.dryGain, wetGain = e.wetGain, switchGain = e.switchGain, outGain = e.outputGain;
    const float* const delayed = e.delayedSamples;
    const float* const wet = e.wetSamples;
    for (int32_t i = 0, n = e.outputChannels; i < n; ++i)
        output[i][s] = (delayed[i] * dry + wet[i] * wetGain) * switchGain * outGain;
    e.runZeroStuffedSteps();
}

// The input delayed by the lookahead, as the reported latency says: a host
// that compensates it keeps a bypassed track aligned with its neighbours.
void ModulationEngine::outputBypass(ModulationEngine& e, const float* const*, float* const* output, int32_t s)
{
    e.runGainPath(s);
    const float switchGain = e.switchGain;
    const float* const delayed = e.delayedSamples;
    const int32_t carried = std::min(e.inputChannels, e.outputChannels);
    for (int32_t i = 0; i < carried; ++i)
        output[i][s] = delayed[i] * switchGain;
    for (int32_t i = carried, n = e.outputChannels; i < n; ++i)
        output[i][s] = 0.0f;
    e.runZeroStuffedSteps();
}

void ModulationEngine::outputMonitorTrigger(ModulationEngine& e, const float* const*, float* const* output, int32_t s)
{
    e.runGainPath(s);
    const float switchGain = e.switchGain;
    const float* const detectorSignal = e.detectorSignal;
    const int32_t carried = std::min(e.detectorChannels, e.outputChannels);
    for (int32_t i = 0; i < carried; ++i)
        output[i][s] = detectorSignal[i] * switchGain;
    for (int32_t i = carried, n = e.outputChannels; i < n; ++i)
        output[i][s] = 0.0f;
    e.runZeroStuffedSteps();
}

// ---- block-wise steady state ----

namespace {

// out[t] = (x[t] * dry + x[t] * gain * wet) * switchGain * outGain, the output
// expression of one sample with the LFO gain held.
void applyHeldGain(const float* x, float* out, int32_t n, float gain, float dry, float wet, float switchGain,
                   float outGain)
{
    for (int32_t t = 0; t < n; ++t)
        out[t] = (x[t] * dry + x[t] * gain * wet) * switchGain * outGain;
}

// The same with the LFO gain of each sample.
void applyGains(const float* x, const float* gain, float* out, int32_t n, float dry, float wet, float switchGain,
                float outGain)
{
    for (int32_t t = 0; t < n; ++t)
        out[t] = (x[t] * dry + x[t] * gain[t] * wet) * switchGain * outGain;
}

} // namespace

bool ModulationEngine::spanStateHolds() const
{
    return !outputModeFading && !waveformFading && outputRoutine == &ModulationEngine::outputNormal &&
           gainGlideSettled(switchGain, 1.0f) && gainGlideSettled(wetGain, wetTarget) &&
           gainGlideSettled(dryGain, dryTarget) && gainGlideSettled(outputGain, outputGainTarget) &&
           gainGlideSettled(triggerGain, triggerGainTarget) &&
           oversampler.unfiltered() && oversampler.stepsPerSample() <= 1 && delay.spansRun(kSpanChannels) &&
           lfo.channelCount() >= 1 && lfo.channelCount() <= kSpanChannels && detectorChannels >= 1 &&
           detectorChannels <= kSpanChannels && meters.scopeFits(detectorChannels) &&
           (cutFilter.passesThrough() || cutFilter.spansRun(detectorChannels));
}

// Runs samples s, s + 1, ... as whole arrays while no engine gain or fade
// moves, in normal output without oversampling: the detector signal through
// the cuts as a span, the detector and the LFO sample by sample with the gains
// into a buffer (or held while both rest on quiet samples), then the input
// meters, the delayed rows, the ring, the output and the scope in loops over
// the span. Each sample gets the per-sample path's operations in its order;
// only the loops run the other way round. Returns how many samples it ran, 0
// where the per-sample path must take sample s.
int32_t ModulationEngine::runSteadySpan(const float* const* source, const float* const* input, float* const* output,
                                        int32_t s, int32_t available)
{
    if (!spanStateHolds())
        return 0;
    int32_t n = std::min(available, kSpanLength);

    float* signal[kSpanChannels];
    for (int32_t j = 0; j < detectorChannels; ++j) {
        signal[j] = spanSignal[j];
        const float* x = source[j] + s;
        const float g = triggerGain;
        for (int32_t t = 0; t < n; ++t)
            signal[j][t] = x[t] * g;
    }
    // The cuts end the span before a result out of float range.
    if (!cutFilter.passesThrough()) {
        n = cutFilter.processSpan(signal, detectorChannels, n);
        if (n == 0)
            return 0;
    }

    // A quiet sample leaves a resting detector and a parked LFO as they are:
    // up to the first trigger the gains hold. From there both step per sample.
    const int32_t lfoChannels = lfo.channelCount();
    float heldGain[kSpanChannels];
    for (int32_t c = 0; c < lfoChannels; ++c)
        heldGain[c] = lfo.gainOf(c);
    int32_t held = 0;
    if (detector.atRest() && lfo.stepChangesNothing(detector.gates()))
        held = detector.firstTrigger(signal, n);
    if (held < n && lfoChannels <= detector.gateChannels()) {
        // The detector does not hear the LFO: its gate bytes for the rest of
        // the span first, then the LFO's steps on them.
        const float* from[kSpanChannels];
        float* gains[kSpanChannels];
        for (int32_t j = 0; j < kSpanChannels; ++j) {
            from[j] = spanSignal[j] + held;
            gains[j] = spanGain[j] + held;
        }
        detector.detectSpan(from, n - held, spanGates, kSpanChannels);
        lfo.stepSpan(spanGates, kSpanChannels, n - held, gains);
    } else {
        for (int32_t t = held; t < n; ++t) {
            float frame[kSpanChannels];
            for (int32_t j = 0; j < detectorChannels; ++j)
                frame[j] = signal[j][t];
            detector.detect(frame);
            lfo.step(detector.gates());
            for (int32_t c = 0; c < lfoChannels; ++c)
                spanGain[c][t] = lfo.gainOf(c);
        }
    }

    // Every read of the span's input comes before the first write of its
    // output: a host may hand the same buffers for both (in place), or one
    // buffer for several inputs.
    meters.addInputSpan(input, s, n);
    float* delayed[kSpanChannels] = {spanDelayed[0], spanDelayed[1]};
    delay.delaySpan(input, s, n, delayed);

    // Output channel i plays ring row i mod rows with LFO channel i mod lfoChannels.
    const int32_t rows = delay.rows();
    const float dry = dryGain, wet = wetGain, sw = switchGain, og = outputGain;
    int32_t row = 0, lfoChannel = 0;
    for (int32_t i = 0; i < outputChannels; ++i) {
        const float* x = spanDelayed[row];
        float* out = output[i] + s;
        applyHeldGain(x, out, held, heldGain[lfoChannel], dry, wet, sw, og);
        applyGains(x + held, spanGain[lfoChannel] + held, out + held, n - held, dry, wet, sw, og);
        if (++row == rows)
            row = 0;
        if (++lfoChannel == lfoChannels)
            lfoChannel = 0;
    }
    meters.addOutputSpan(output, s, n);

    for (int32_t j = 0; j < detectorChannels; ++j)
        detectorSignal[j] = signal[j][n - 1];
    meters.addScopeSpan(signal, n);
    return n;
}

void ModulationEngine::processBlock(const float* const* sideChain, const float* const* input, float* const* output,
                                    int32_t n)
{
    DenormalGuard flushDenormals;
    if (outputRoutine == nullptr)
        chooseOutputRoutine();
    const float* const* source = sideChainChannels > 0 ? sideChain : input;

    for (int32_t s = 0; s < n; ++s) {
        if (blockwiseSpans) {
            // Whole stretches of the steady state at once; the span ends where
            // anything would start to move, and that sample goes on below.
            int32_t done = 0;
            while (s < n && (done = runSteadySpan(source, input, output, s, n - s)) > 0)
                s += done;
            if (s == n)
                break;
        }
        if (outputModeFading) {
            switchGain = (1.0f - switchCoefficient) * kFadeFloor + switchCoefficient * switchGain;
            if (switchGain < switchThreshold) {
                outputModeFading = false;
                chooseOutputRoutine();
                updateSampleRate();
                updateLookahead();
            }
        }
        if (waveformFading) {
            const float c = glideCoefficient;
            dryGain = c * dryGain + (1.0f - c) * 1.0f;
            wetGain = c * wetGain + (1.0f - c) * kFadeFloor;
            if (std::fabs(1.0f - dryGain) < glideThreshold && wetGain < glideThreshold) {
                waveformFading = false;
                if (lfoPhasePending != lfoPhaseApplied) {
                    lfo.setPhaseOffset(lfoPhasePending);
                    lfoPhaseApplied = lfoPhasePending;
                }
                if (waveformPending != waveformApplied) {
                    lfo.setType(waveformPending);
                    detector.setCycleRate(lfo.cycleRateHz());
                    waveformApplied = waveformPending;
                }
            }
        }
        if (!outputModeFading)
            glideGain(switchGain, 1.0f, switchCoefficient, switchThreshold);
        if (!waveformFading) {
            glideGain(wetGain, wetTarget, glideCoefficient, glideThreshold);
            glideGain(dryGain, dryTarget, glideCoefficient, glideThreshold);
        }
        glideGain(outputGain, outputGainTarget, glideCoefficient, glideThreshold);
        glideGain(triggerGain, triggerGainTarget, glideCoefficient, glideThreshold);

        meters.addInputSample(input, s);
        delay.writeFrame(input, s);
        // With both cuts off and no switch running the routine is the
        // identity; skipping the call per channel changes no bit.
        if (cutFilter.passesThrough()) {
            for (int32_t j = 0; j < detectorChannels; ++j)
                detectorSignal[j] = source[j][s] * triggerGain;
        } else if (detectorChannels == 2 && cutFilter.pairsRun()) {
            cutFilter.processPair(source[0][s] * triggerGain, source[1][s] * triggerGain, &detectorSignal[0],
                                  &detectorSignal[1]);
        } else {
            for (int32_t j = 0; j < detectorChannels; ++j)
                cutFilter.process(source[j][s] * triggerGain, j, &detectorSignal[j]);
        }
        detector.detect(detectorSignal);
        outputRoutine(*this, input, output, s);
        meters.addOutputSample(output, s);
        meters.addScopeSample(detectorSignal);
    }

    lfo.publishValues();
    meters.endBlock(std::max(n, 0));
}

} // namespace hv
