#include "CutFilter.h"

#include "DspArrays.h"
#include "SafeCast.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <math.h>

namespace hv {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr float kGlideThreshold = 0.031622775f;  // -30 dB as a ratio
constexpr double kGlideTime = 19.99999905005102; // gives 50 ms to the threshold
constexpr float kFadeThreshold = 0.001f;
constexpr float kFadeTime = 9.999999f;           // gives 100 ms to the threshold
static_assert(std::bit_cast<uint32_t>(kGlideThreshold) == 0x3D0186E2u);
static_assert(std::bit_cast<uint64_t>(kGlideTime) == 0x4033FFFFF010000Dull);
static_assert(std::bit_cast<uint32_t>(kFadeThreshold) == 0x3A83126Fu);
static_assert(std::bit_cast<uint32_t>(kFadeTime) == 0x411FFFFFu);

// Poles of the analog second-order Butterworth prototype, e^(i*3pi/4) and e^(i*5pi/4).
constexpr double kPoleAngle0 = 2.356194490192345;
constexpr double kPoleAngle1 = 3.9269908169872414;

// Lowest frequency the sections are designed for: keeps the prewarp tangent
// positive, so a cutoff glide toward 0 or a negative cutoff stays stable.
constexpr float kMinDesignHz = 0.001f;
// Highest design frequency as a fraction of the rate: at Nyquist and above the
// prewarp tangent is infinite or negative and the sections blow up.
constexpr float kMaxDesignRatio = 0.49f;

// Parameter defaults until the engine sets the cutoffs.
constexpr float kDefaultLoCutHz = 9.9f;
constexpr float kDefaultHiCutHz = 20000.5f;

constexpr double kNominalRate = 44100.0;

enum Coefficient { B0 = 0, B1 = 1, B2 = 2, A0 = 3, A1 = 4, A2 = 5 };

// One glide step toward the target, with the snap once within the threshold.
void glideStep(float target, float* current, float coefficient, float threshold)
{
    *current = (1.0f - coefficient) * target + coefficient * *current;
    const float quotient = target / *current;
    if (!(std::fabs(1.0 - static_cast<double>(quotient)) >= static_cast<double>(threshold)))
        *current = target;
}

// Prewarped frequency for the bilinear transform. Only the frequency used for
// the design is limited; the stored cutoffs and their glide stay untouched.
Complex warp(float current, float sampleRate)
{
    float hz = current;
    const float top = kMaxDesignRatio * sampleRate;
    if (!(hz <= top))
        hz = top;
    if (!(hz >= kMinDesignHz))
        hz = kMinDesignHz;
    return Complex(std::tan(static_cast<double>(hz) * kPi / static_cast<double>(sampleRate)), 0.0);
}

// A float comparison in which a NaN on either side counts as equal.
bool differs(float a, float b) { return a < b || a > b; }

// Four transposed direct form II sections in double, one row per section and channel.
void runCascade(double*** state, const double* c, float input, int32_t channel, float* output)
{
    double x = static_cast<double>(input);
    for (int32_t s = 0; s < CutFilter::kSections; ++s) {
        double* row = state[s][channel];
        const double y = c[B0] * x + row[0];
        row[0] = c[B1] * x - c[A1] * y + row[1];
        row[1] = c[B2] * x - c[A2] * y + row[2];
        x = y;
    }
    if (!(std::fabs(x) <= static_cast<double>(FLT_MAX))) {
        if (std::isfinite(x)) {
            // Finite but beyond float range (huge input): saturate rather than overflow.
            *output = x > 0.0 ? FLT_MAX : -FLT_MAX;
            return;
        }
        // A NaN or infinity (from a damaged input) would stay in the recursion for
        // good: clear this channel's rows so the next finite input recovers.
        for (int32_t s = 0; s < CutFilter::kSections; ++s)
            std::memset(state[s][channel], 0, sizeof(double) * CutFilter::kSlots);
        *output = 0.0f;
        return;
    }
    *output = static_cast<float>(x);
}

} // namespace

CutFilter::CutFilter()
    : routine(passThrough), innerRoutine(passThrough), sampleRate(static_cast<float>(kNominalRate)),
      allocatedChannels(0), requestedChannels(0), loCutTarget(kDefaultLoCutHz), hiCutTarget(kDefaultHiCutHz),
      loCutCurrent(kDefaultLoCutHz), hiCutCurrent(kDefaultHiCutHz), glideThreshold(kGlideThreshold),
      glideCoefficient(1.0f), loCutOn(0), hiCutOn(0), switchState(0), fadeThreshold(kFadeThreshold),
      fadeCoefficient(1.0f), fadeGain(1.0f), loCutCoefficients{}, hiCutCoefficients{}, loCutState(nullptr),
      hiCutState(nullptr), channelCapacity(0)
{
    prototypePoles[0] = complexExp(Complex(0.0, kPoleAngle0));
    prototypePoles[1] = complexExp(Complex(0.0, kPoleAngle1));
    // The engine sets the real rate before the first sample; until then every
    // constant is defined for the nominal one.
    setSampleRate(kNominalRate);
}

CutFilter::~CutFilter()
{
    freeArray3d(&loCutState, kSections, channelCapacity);
    freeArray3d(&hiCutState, kSections, channelCapacity);
}

void CutFilter::setSampleRate(double hz)
{
    // Damaged rates (NaN, infinite, below 1 Hz or beyond float range) would make
    // the constants meaningless or overflow their float conversions: keep the last one.
    if (hz >= 1.0 && hz <= static_cast<double>(FLT_MAX))
        sampleRate = static_cast<float>(hz);
    glideThreshold = kGlideThreshold;
    const float glideExponent = static_cast<float>(kGlideTime / static_cast<double>(sampleRate));
    glideCoefficient = powf(kGlideThreshold, glideExponent);
    fadeThreshold = kFadeThreshold;
    fadeCoefficient = powf(kFadeThreshold, kFadeTime / sampleRate);
    fadeGain = 1.0f;
    commit();
}

void CutFilter::reserveChannels(int32_t n)
{
    if (n <= channelCapacity)
        return;
    double*** lo = allocDoubles3d(kSections, n, kSlots);
    double*** hi = allocDoubles3d(kSections, n, kSlots);
    // Growing the room must not disturb a running filter: carry the rows over.
    for (int32_t s = 0; s < kSections; ++s) {
        for (int32_t j = 0; j < channelCapacity; ++j) {
            std::memcpy(lo[s][j], loCutState[s][j], sizeof(double) * kSlots);
            std::memcpy(hi[s][j], hiCutState[s][j], sizeof(double) * kSlots);
        }
    }
    freeArray3d(&loCutState, kSections, channelCapacity);
    freeArray3d(&hiCutState, kSections, channelCapacity);
    loCutState = lo;
    hiCutState = hi;
    channelCapacity = n;
}

void CutFilter::setChannels(int32_t channels)
{
    // A negative count from damaged state means no channels.
    channels = std::max(channels, 0);
    if (channels > channelCapacity)
        reserveChannels(channels);
    requestedChannels = channels;
    commit();
    allocatedChannels = channels;
}

void CutFilter::setLoCut(float hz, bool on)
{
    // A non-finite cutoff (damaged state) would become the current cutoff at the
    // next commit and poison the design: keep the last target.
    if (isFinite(hz))
        loCutTarget = hz;
    if ((loCutOn != 0) != on) {
        loCutOn = on ? 1 : 0;
        routine = processSwitching;
        switchState = -1;
    }
}

void CutFilter::setHiCut(float hz, bool on)
{
    // Same guard as the lo-cut.
    if (isFinite(hz))
        hiCutTarget = hz;
    if ((hiCutOn != 0) != on) {
        hiCutOn = on ? 1 : 0;
        routine = processSwitching;
        switchState = -1;
    }
}

void CutFilter::commit()
{
    loCutCurrent = loCutTarget;
    hiCutCurrent = hiCutTarget;
    rebuild();
    routine = innerRoutine = routineForFlags();
}

CutFilter::Routine CutFilter::routineForFlags() const
{
    if (loCutOn && hiCutOn)
        return processBoth;
    if (loCutOn)
        return processLoCut;
    if (hiCutOn)
        return processHiCut;
    return passThrough;
}

void CutFilter::finishSwitch() { routine = routineForFlags(); }

void CutFilter::rebuild()
{
    // Both arrays stay allocated at the reserved capacity; clearing them gives
    // the zero state of a fresh array without allocating on the audio thread.
    zeroDoubles3d(loCutState, kSections, channelCapacity, kSlots);
    zeroDoubles3d(hiCutState, kSections, channelCapacity, kSlots);
    if (loCutOn)
        designLoCut();
    if (hiCutOn)
        designHiCut();
}

void CutFilter::designHiCut()
{
    glideStep(hiCutTarget, &hiCutCurrent, glideCoefficient, glideThreshold);
    hiCutWarped = warp(hiCutCurrent, sampleRate);
    const Complex& w = hiCutWarped;
    const Complex g = w * w;
    const Complex s0 = w * prototypePoles[0];
    const Complex s1 = w * prototypePoles[1];
    const Complex k = g / ((1.0 - s0) * (1.0 - s1));
    const Complex z0 = (1.0 + s0) / (1.0 - s0);
    const Complex z1 = (1.0 + s1) / (1.0 - s1);
    const Complex a1 = -z0 - z1;
    const Complex a2 = z0 * z1;
    double* c = hiCutCoefficients;
    c[B0] = k.re;
    c[B1] = 2.0 * k.re;
    c[B2] = k.re;
    c[A0] = 1.0;
    c[A1] = a1.re;
    c[A2] = a2.re;
}

void CutFilter::designLoCut()
{
    glideStep(loCutTarget, &loCutCurrent, glideCoefficient, glideThreshold);
    loCutWarped = warp(loCutCurrent, sampleRate);
    const Complex& w = loCutWarped;
    const Complex s0 = w / prototypePoles[0];
    const Complex s1 = w / prototypePoles[1];
    const Complex k = 1.0 / ((1.0 - s0) * (1.0 - s1));
    const Complex z0 = (1.0 + s0) / (1.0 - s0);
    const Complex z1 = (1.0 + s1) / (1.0 - s1);
    const Complex a1 = -z0 - z1;
    const Complex a2 = z0 * z1;
    double* c = loCutCoefficients;
    c[B0] = k.re;
    c[B1] = -2.0 * k.re;
    c[B2] = k.re;
    c[A0] = 1.0;
    c[A1] = a1.re;
    c[A2] = a2.re;
}

void CutFilter::passThrough(CutFilter&, float input, int32_t, float* output) { *output = input; }

void CutFilter::processLoCut(CutFilter& f, float input, int32_t channel, float* output)
{
    // Only the sized channels have state rows.
    if (channel < 0 || channel >= f.requestedChannels) {
        *output = input;
        return;
    }
    // Channel 0 comes first in every sample, so the glide advances once per sample.
    if (channel == 0 && differs(f.loCutTarget, f.loCutCurrent))
        f.designLoCut();
    runCascade(f.loCutState, f.loCutCoefficients, input, channel, output);
}

void CutFilter::processHiCut(CutFilter& f, float input, int32_t channel, float* output)
{
    // Only the sized channels have state rows.
    if (channel < 0 || channel >= f.requestedChannels) {
        *output = input;
        return;
    }
    if (channel == 0 && differs(f.hiCutTarget, f.hiCutCurrent))
        f.designHiCut();
    runCascade(f.hiCutState, f.hiCutCoefficients, input, channel, output);
}

void CutFilter::processBoth(CutFilter& f, float input, int32_t channel, float* output)
{
    processLoCut(f, input, channel, output);
    processHiCut(f, *output, channel, output);
}

void CutFilter::processSwitching(CutFilter& f, float input, int32_t channel, float* output)
{
    float scaled = input;
    if (f.switchState < 0) {
        f.fadeGain = f.fadeCoefficient * f.fadeGain;
        scaled = input * f.fadeGain;
        if (!(f.fadeGain >= f.fadeThreshold)) {
            // Bottom of the fade: the new filter starts from zero state.
            f.switchState = 1;
            f.rebuild();
            f.innerRoutine = f.routineForFlags();
        }
    } else if (f.switchState > 0) {
        f.fadeGain = f.fadeCoefficient * f.fadeGain + (1.0f - f.fadeCoefficient);
        scaled = input * f.fadeGain;
        if (!(1.0f - f.fadeGain >= f.fadeThreshold)) {
            f.switchState = 0;
            f.finishSwitch();
        }
    }
    if (f.innerRoutine == passThrough)
        *output = scaled;
    else
        f.innerRoutine(f, scaled, channel, output);
}

} // namespace hv
