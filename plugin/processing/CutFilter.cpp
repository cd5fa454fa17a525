#include "CutFilter.h"

#include "DspArrays.h"
#include "Glide.h"
#include "SafeCast.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <math.h>

#if defined(__SSE2__) || defined(_M_X64)
#define HV_CUT_FILTER_SSE2 1
#include <emmintrin.h>
#else
#define HV_CUT_FILTER_SSE2 0
#endif

namespace hv {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr float kGlideThreshold = 0.031622775f;  // -30 dB as a ratio
constexpr double kGlideTime = 19.99999905005102; // gives 50 ms to the threshold
constexpr float kFadeThreshold = 0.001f;
static_assert(std::bit_cast<uint32_t>(kGlideThreshold) == 0x3D0186E2u);
static_assert(std::bit_cast<uint64_t>(kGlideTime) == 0x4033FFFFF010000Dull);
static_assert(std::bit_cast<uint32_t>(kFadeThreshold) == 0x3A83126Fu);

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

#if HV_CUT_FILTER_SSE2
// runCascade for channels 0 and 1 at once, one channel per lane: every lane
// takes the single channel's double operations in the same order (no FMA), so
// both give the same bits. The rows of the two channels are separate blocks.
void runCascadePair(double*** state, const double* c, float input0, float input1, float* output0, float* output1)
{
    const __m128d b0 = _mm_set1_pd(c[B0]);
    const __m128d b1 = _mm_set1_pd(c[B1]);
    const __m128d b2 = _mm_set1_pd(c[B2]);
    const __m128d a1 = _mm_set1_pd(c[A1]);
    const __m128d a2 = _mm_set1_pd(c[A2]);
    __m128d x = _mm_set_pd(static_cast<double>(input1), static_cast<double>(input0));
    for (int32_t s = 0; s < CutFilter::kSections; ++s) {
        double* row0 = state[s][0];
        double* row1 = state[s][1];
        const __m128d q0 = _mm_loadh_pd(_mm_load_sd(row0), row1);
        const __m128d q1 = _mm_loadh_pd(_mm_load_sd(row0 + 1), row1 + 1);
        const __m128d q2 = _mm_loadh_pd(_mm_load_sd(row0 + 2), row1 + 2);
        const __m128d y = _mm_add_pd(_mm_mul_pd(b0, x), q0);
        const __m128d n0 = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(b1, x), _mm_mul_pd(a1, y)), q1);
        const __m128d n1 = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(b2, x), _mm_mul_pd(a2, y)), q2);
        _mm_storel_pd(row0, n0);
        _mm_storeh_pd(row1, n0);
        _mm_storel_pd(row0 + 1, n1);
        _mm_storeh_pd(row1 + 1, n1);
        x = y;
    }
    // Both results within float range: the common case, rounded as the single path rounds.
    const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), x);
    if (_mm_movemask_pd(_mm_cmple_pd(magnitude, _mm_set1_pd(static_cast<double>(FLT_MAX)))) == 3) {
        const __m128 result = _mm_cvtpd_ps(x);
        _mm_store_ss(output0, result);
        _mm_store_ss(output1, _mm_shuffle_ps(result, result, 1));
        return;
    }
    // Otherwise each channel alone, exactly as runCascade finishes it.
    const double y[2] = {_mm_cvtsd_f64(x), _mm_cvtsd_f64(_mm_unpackhi_pd(x, x))};
    float* outputs[2] = {output0, output1};
    for (int32_t channel = 0; channel < 2; ++channel) {
        const double v = y[channel];
        if (std::fabs(v) <= static_cast<double>(FLT_MAX)) {
            *outputs[channel] = static_cast<float>(v);
        } else if (std::isfinite(v)) {
            *outputs[channel] = v > 0.0 ? FLT_MAX : -FLT_MAX;
        } else {
            for (int32_t s = 0; s < CutFilter::kSections; ++s)
                std::memset(state[s][channel], 0, sizeof(double) * CutFilter::kSlots);
            *outputs[channel] = 0.0f;
        }
    }
}

// One cascade for a span: coefficients and state held in locals, channel 0
// in the low lane and channel 1 (or channel 0 again) in the high lane.
struct SpanCascade {
    __m128d b0, b1, b2, a1, a2;
    __m128d q0[CutFilter::kSections], q1[CutFilter::kSections], q2[CutFilter::kSections];

    void load(double*** state, const double* c, int32_t channel1)
    {
        b0 = _mm_set1_pd(c[B0]);
        b1 = _mm_set1_pd(c[B1]);
        b2 = _mm_set1_pd(c[B2]);
        a1 = _mm_set1_pd(c[A1]);
        a2 = _mm_set1_pd(c[A2]);
        for (int32_t s = 0; s < CutFilter::kSections; ++s) {
            const double* row0 = state[s][0];
            const double* row1 = state[s][channel1];
            q0[s] = _mm_set_pd(row1[0], row0[0]);
            q1[s] = _mm_set_pd(row1[1], row0[1]);
            q2[s] = _mm_set_pd(row1[2], row0[2]); // stays 0, but is added as in runCascade
        }
    }

    void store(double*** state, bool pair) const
    {
        for (int32_t s = 0; s < CutFilter::kSections; ++s) {
            _mm_storel_pd(state[s][0], q0[s]);
            _mm_storel_pd(state[s][0] + 1, q1[s]);
            if (pair) {
                _mm_storeh_pd(state[s][1], q0[s]);
                _mm_storeh_pd(state[s][1] + 1, q1[s]);
            }
        }
    }

    // One sample through the sections, the new state into n0 and n1 (not yet
    // taken): the operations of runCascade in its order.
    __m128d run(__m128d x, __m128d* n0, __m128d* n1) const
    {
        for (int32_t s = 0; s < CutFilter::kSections; ++s) {
            const __m128d y = _mm_add_pd(_mm_mul_pd(b0, x), q0[s]);
            n0[s] = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(b1, x), _mm_mul_pd(a1, y)), q1[s]);
            n1[s] = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(b2, x), _mm_mul_pd(a2, y)), q2[s]);
            x = y;
        }
        return x;
    }

    void take(const __m128d* n0, const __m128d* n1)
    {
        for (int32_t s = 0; s < CutFilter::kSections; ++s) {
            q0[s] = n0[s];
            q1[s] = n1[s];
        }
    }
};

// Both lanes within float range, where runCascade rounds the result plainly.
inline bool inFloatRange(__m128d y)
{
    const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), y);
    return _mm_movemask_pd(_mm_cmple_pd(magnitude, _mm_set1_pd(static_cast<double>(FLT_MAX)))) == 3;
}

// The lo-cut and then the hi-cut (either may be off) over a span of one or
// two channels; see CutFilter::processSpan.
int32_t runSpan(SpanCascade* lo, SpanCascade* hi, float* x0, float* x1, int32_t n)
{
    __m128d n0[CutFilter::kSections], n1[CutFilter::kSections];
    __m128d m0[CutFilter::kSections], m1[CutFilter::kSections];
    int32_t t = 0;
    for (; t < n; ++t) {
        __m128 v = _mm_unpacklo_ps(_mm_load_ss(x0 + t), _mm_load_ss(x1 + t));
        if (lo != nullptr) {
            const __m128d y = lo->run(_mm_cvtps_pd(v), n0, n1);
            if (!inFloatRange(y))
                break;
            v = _mm_cvtpd_ps(y); // the float between the two cuts, as process() hands it on
        }
        if (hi != nullptr) {
            const __m128d y = hi->run(_mm_cvtps_pd(v), m0, m1);
            if (!inFloatRange(y))
                break;
            v = _mm_cvtpd_ps(y);
        }
        if (lo != nullptr)
            lo->take(n0, n1);
        if (hi != nullptr)
            hi->take(m0, m1);
        _mm_store_ss(x0 + t, v);
        _mm_store_ss(x1 + t, _mm_shuffle_ps(v, v, 1));
    }
    return t;
}
#else
void runCascadePair(double*** state, const double* c, float input0, float input1, float* output0, float* output1)
{
    runCascade(state, c, input0, 0, output0);
    runCascade(state, c, input1, 1, output1);
}
#endif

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
    fadeCoefficient = powf(kFadeThreshold, kFadeConstant / sampleRate);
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
    glideCutoff(hiCutCurrent, hiCutTarget, glideCoefficient, glideThreshold);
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
    glideCutoff(loCutCurrent, loCutTarget, glideCoefficient, glideThreshold);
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

void CutFilter::processPair(float input0, float input1, float* output0, float* output1)
{
    // The glides advance where channel 0's call would advance them: before
    // its cascade, once per sample. Lo-cut and hi-cut share no state.
    const bool lo = routine != processHiCut;
    const bool hi = routine != processLoCut;
    if (lo && differs(loCutTarget, loCutCurrent))
        designLoCut();
    if (hi && differs(hiCutTarget, hiCutCurrent))
        designHiCut();
    if (lo) {
        runCascadePair(loCutState, loCutCoefficients, input0, input1, output0, output1);
        input0 = *output0;
        input1 = *output1;
    }
    if (hi)
        runCascadePair(hiCutState, hiCutCoefficients, input0, input1, output0, output1);
}

bool CutFilter::spansRun(int32_t channels) const
{
#if HV_CUT_FILTER_SSE2
    if (channels < 1 || channels > 2 || requestedChannels < channels)
        return false;
    const bool lo = routine == processLoCut || routine == processBoth;
    const bool hi = routine == processHiCut || routine == processBoth;
    return (lo || hi) && !(lo && differs(loCutTarget, loCutCurrent)) && !(hi && differs(hiCutTarget, hiCutCurrent));
#else
    (void)channels;
    return false;
#endif
}

int32_t CutFilter::processSpan(float* const* signal, int32_t channels, int32_t n)
{
#if HV_CUT_FILTER_SSE2
    const bool pair = channels == 2;
    const int32_t channel1 = pair ? 1 : 0; // one channel runs in both lanes
    SpanCascade lo, hi;
    SpanCascade* loUsed = nullptr;
    SpanCascade* hiUsed = nullptr;
    if (routine != processHiCut) {
        lo.load(loCutState, loCutCoefficients, channel1);
        loUsed = &lo;
    }
    if (routine != processLoCut) {
        hi.load(hiCutState, hiCutCoefficients, channel1);
        hiUsed = &hi;
    }
    // A single channel runs in both lanes alike, the same samples in and out.
    const int32_t done = runSpan(loUsed, hiUsed, signal[0], signal[channel1], n);
    if (loUsed != nullptr)
        lo.store(loCutState, pair);
    if (hiUsed != nullptr)
        hi.store(hiCutState, pair);
    return done;
#else
    (void)signal;
    (void)channels;
    (void)n;
    return 0;
#endif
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
