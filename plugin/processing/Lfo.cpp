#include "Lfo.h"

#include "DspArrays.h"
#include "Glide.h"
#include "SafeCast.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace hv {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kFourPi = 12.566371f;
constexpr float kInvTwoPi = 0.15915494f;
constexpr double kTwoPiDouble = 6.283185307179586;

// Below 2^24 the phase arithmetic is done in float; from there on adding 1 to
// a float no longer changes it, so it moves to double and the phase keeps going.
constexpr double kFloatExact = 16777216.0;

// A period below 2 samples outruns the single wrap per step and lets the
// triangle grow without bound; no real rate comes anywhere near either end.
constexpr float kMinBasePeriod = 2.0f;
constexpr float kMaxBasePeriod = 1e12f;
// Keeps 10^(value * depth / 20) finite for every shape value in 0..1.
constexpr float kMaxDepthDb = 240.0f;
// Keeps every breakpoint, and with it every shape's cosine argument, finite.
constexpr float kMaxWidth = 1000.0f;

constexpr Lfo::ShapeRoutine kShapes[7] = {shapeTriangle, shapeSquare,    shapeSawDown,   shapeSawUp,
                                          shapeCosine,   shapeCosineLow, shapeCosineHigh};
constexpr Lfo::SegmentRoutine kSegments[3] = {segmentPlain, segmentAb, segmentAbb};

bool sameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

float gainFor(float value, float depth)
{
    const float gain = powf(10.0f, value * depth * 0.05f);
    // The LFO only ever attenuates. Whatever a damaged setting does to the
    // shape value or the depth (a NaN included), the factor stays at most 1.
    return gain <= 1.0f ? gain : 1.0f;
}

// A start phase inside [0, period): the shapes are defined on one period only,
// and a phase before it drives them far outside 0..1.
float wrapIntoPeriod(float start, float period)
{
    if (start >= 0.0f && start < period)
        return start;
    float wrapped = fmodf(start, period);
    if (wrapped < 0.0f)
        wrapped += period;
    // A tiny negative remainder plus the period rounds to the period itself.
    return wrapped < period ? wrapped : 0.0f;
}

// The previous phase of a parked channel: one sample before its start phase.
double beforeStart(float start)
{
    if (std::fabs(start) <= kFloatExact)
        return static_cast<double>(start - 1.0f);
    return static_cast<double>(start) - 1.0;
}

double advance(double phase, float period)
{
    phase = std::fabs(phase) < kFloatExact ? static_cast<double>(static_cast<float>(phase) + 1.0f) : phase + 1.0;
    if (phase >= period) {
        if (phase <= kFloatExact && period <= kFloatExact)
            phase = static_cast<double>(static_cast<float>(phase) - period);
        else
            phase -= static_cast<double>(period);
        // One subtraction catches up with a period that glides; a phase left
        // a whole period or more beyond it (a reset onto a shorter period)
        // would make the shapes leave 0..1, so it wraps all the way.
        if (phase >= period)
            phase = std::fmod(phase, static_cast<double>(period));
    }
    return phase;
}

// Whether the last advance from q to p passed the start phase s (P the period).
bool crossedStart(double p, double q, float s, float period)
{
    if (std::fabs(p) <= kFloatExact && std::fabs(q) <= kFloatExact && period <= kFloatExact) {
        const float pf = static_cast<float>(p);
        const float qf = static_cast<float>(q);
        if (pf >= qf)
            return qf < s && s <= pf;
        return (qf - period < s && s <= pf) || (qf < s && s <= pf + period);
    }
    const double pd = period;
    if (p >= q)
        return q < s && s <= p;
    return (q - pd < s && s <= p) || (q < s && s <= p + pd);
}

// advance() m times from *p, each new phase as a float into x, *q the phase
// before the last step. While the phase stays below 2^24 and one subtraction
// wraps it, advance() does float arithmetic throughout: there the phase stays
// in float, without the round trips through double on the dependency chain.
void advanceSpan(double* p, double* q, float period, float* x, int32_t m)
{
    constexpr float kFloatExactF = 16777216.0f;
    double phase = *p;
    double before = *q;
    for (int32_t t = 0; t < m;) {
        if (period <= kFloatExactF && std::fabs(phase) < kFloatExact) {
            float f = static_cast<float>(phase); // as advance() rounds it
            float last = f;
            const int32_t start = t;
            for (; t < m; ++t) {
                if (!(std::fabs(f) < kFloatExactF))
                    break;
                float next = f + 1.0f;
                if (next >= period) {
                    next = next - period;
                    if (next >= period)
                        break; // the fmod case: advance() takes this step
                }
                last = f;
                f = next;
                x[t] = f;
            }
            if (t > start) {
                before = t - start == 1 ? phase : static_cast<double>(last);
                phase = static_cast<double>(f);
            }
            if (t == m)
                break;
        }
        before = phase;
        phase = advance(phase, period);
        x[t] = static_cast<float>(phase);
        ++t;
    }
    *p = phase;
    *q = before;
}

// Grows a per-channel block to n entries, keeping the first `keep` of them.
template <class T> void growKeeping(T** p, int32_t keep, int32_t n)
{
    T* fresh = detail::allocZeroed<T>(n);
    if (*p != nullptr && keep > 0)
        std::memcpy(static_cast<void*>(fresh), static_cast<const void*>(*p), sizeof(T) * static_cast<size_t>(keep));
    freeArray(p);
    *p = fresh;
}

} // namespace

float shapeTriangle(const Lfo& lfo, float x)
{
    const float p = lfo.period;
    if (x < p * lfo.breakpoint1)
        return 1.0f - (2.0f / p) * x;
    return (x - p * 0.5f) * (2.0f / p);
}

float shapeSquare(const Lfo& lfo, float x)
{
    const float p = lfo.period;
    const float b = p * lfo.breakpoint1;
    if (x < b)
        return (cosf(x * kPi / b) + 1.0f) / 2.0f;
    if (x < p * lfo.breakpoint2)
        return 0.0f;
    if (x >= p * lfo.breakpoint3)
        return 1.0f;
    return (cosf((x - p * lfo.breakpoint2) * kPi / b + kPi) + 1.0f) / 2.0f;
}

namespace {

float sawShape(const Lfo& lfo, float x)
{
    const float p = lfo.period;
    const float a = p * lfo.breakpoint1;
    if (x < a)
        return (cosf(x * kPi / a) + 1.0f) / 2.0f;
    const float rise = (1.0f - lfo.breakpoint1) * p;
    // A rise of no length (Saw Down at width 0) is only reached at or past the
    // end of the period, where the next cycle starts at 1; the formula would give 0/0.
    if (rise == 0.0f)
        return 1.0f;
    return (cosf((x - a) * kPi / rise + kPi) + 1.0f) / 2.0f;
}

} // namespace

float shapeSawDown(const Lfo& lfo, float x) { return sawShape(lfo, x); }

float shapeSawUp(const Lfo& lfo, float x) { return sawShape(lfo, x); }

float shapeCosine(const Lfo& lfo, float x) { return (cosf(x * kTwoPi / lfo.period) + 1.0f) / 2.0f; }

float shapeCosineLow(const Lfo& lfo, float x)
{
    const float p = lfo.period;
    if (x < p * lfo.breakpoint1 || x >= p * lfo.breakpoint2)
        return (cosf(x * kFourPi / p) + 1.0f) / 2.0f;
    return 0.0f;
}

float shapeCosineHigh(const Lfo& lfo, float x)
{
    const float p = lfo.period;
    if (x >= p * lfo.breakpoint1)
        return 1.0f;
    return (cosf(x * kFourPi / p) + 1.0f) / 2.0f;
}

float segmentPlain(const Lfo& lfo, float x) { return lfo.shapeRoutine(lfo, x); }

float segmentAb(const Lfo& lfo, float x)
{
    const float p = lfo.period;
    const float s1 = lfo.split1;
    if (x < s1 * p)
        return lfo.shapeRoutine(lfo, x / s1);
    return lfo.shapeRoutine(lfo, (x - s1 * p) / (1.0f - s1));
}

float segmentAbb(const Lfo& lfo, float x)
{
    const float p = lfo.period;
    const float s1 = lfo.split1;
    const float s2 = lfo.split2;
    if (x < s1 * p)
        return lfo.shapeRoutine(lfo, x / s1);
    if (x < s2 * p)
        return lfo.shapeRoutine(lfo, (x - s1 * p) / (s2 - s1));
    return lfo.shapeRoutine(lfo, (x - s2 * p) / (1.0f - s2));
}

Lfo::Lfo()
{
    glideThreshold = 0.001f;
    glideCoefficient = powf(0.001f, kGlideConstant / sampleRate);
    setType(0);
}

Lfo::~Lfo()
{
    freeArray(&phase);
    freeArray(&prevPhase);
    freeArray(&value);
    freeArray(&gain);
    freeArray(&running);
}

void Lfo::setType(int32_t t)
{
    type = t;
    if (t < 0 || t > 20)
        return;
    shapeRoutine = kShapes[t % 7];
    segmentRoutine = kSegments[t / 7];
    updateShape();
}

void Lfo::setRate(float hz)
{
    // A rate that is not a positive number has no period.
    if (!isFinite(hz) || hz <= 0.0f)
        return;
    rateHz = hz;
    basePeriod = std::clamp(sampleRate / hz, kMinBasePeriod, kMaxBasePeriod);
    updateShape();
}

void Lfo::setSampleRate(float oversampledHz)
{
    // A rate that is not a positive number would turn the glide coefficient
    // above 1, and every glide would diverge.
    if (!isFinite(oversampledHz) || oversampledHz <= 0.0f)
        return;
    sampleRate = oversampledHz;
    basePeriod = std::clamp(oversampledHz / rateHz, kMinBasePeriod, kMaxBasePeriod);
    updateShape();
    glideThreshold = 0.001f;
    glideCoefficient = powf(0.001f, kGlideConstant / oversampledHz);
}

void Lfo::setPhaseOffset(float radians)
{
    // fmod of an infinity is not a number, which would stick in the glide.
    if (!isFinite(radians))
        return;
    // fmod keeps the sign of a negative offset; one turn up lands it in [0, 2pi).
    double offset = std::fmod(static_cast<double>(radians), kTwoPiDouble);
    if (offset < 0.0)
        offset += kTwoPiDouble;
    const float rounded = static_cast<float>(offset);
    // Just below 2pi the float rounds up to the float above 2pi: a whole turn.
    phaseOffsetTarget = rounded < kTwoPi ? rounded : 0.0f;
}

void Lfo::setDepth(float db)
{
    // Non-finite or huge depths would make the gain infinite.
    if (!isFinite(db))
        return;
    depthTarget = std::clamp(db, -kMaxDepthDb, kMaxDepthDb);
}

void Lfo::setWidth(float w)
{
    // Non-finite or huge widths would put infinities into the breakpoints.
    if (!isFinite(w))
        return;
    width = std::clamp(w, -kMaxWidth, kMaxWidth);
    updateShape();
}

void Lfo::setLinked(bool isLinked)
{
    linked = isLinked;
    resizeChannels();
}

void Lfo::setChannels(int32_t n)
{
    // A negative count from a damaged caller means no channels.
    requestedChannels = std::max(n, 0);
    resizeChannels();
}

void Lfo::updateShape()
{
    if (type < 0 || type > 20)
        return;
    const float w = width;
    switch (type % 7) {
    case 0: // Triangle
    case 6: // Cosine High
        breakpoint1 = 0.5f;
        break;
    case 1: // Square
        breakpoint1 = w * 0.5f;
        breakpoint2 = (1.0f - w) * 0.5f + breakpoint1;
        breakpoint3 = breakpoint2 + breakpoint1;
        break;
    case 2: // Saw Down
        breakpoint1 = 1.0f - w * 0.5f;
        break;
    case 3: // Saw Up
        breakpoint1 = w * 0.5f;
        break;
    case 4: // Cosine
        break;
    default: // Cosine Low
        breakpoint1 = 0.25f;
        breakpoint2 = 0.75f;
        break;
    }
    switch (type / 7) {
    case 0:
        periodTarget = basePeriod;
        cycleRate = rateHz;
        break;
    case 1:
        split1 = 0.6666667f;
        periodTarget = basePeriod * 3.0f;
        cycleRate = rateHz * 0.33333334f;
        break;
    default:
        split1 = 0.5f;
        split2 = 0.75f;
        periodTarget = basePeriod * 4.0f;
        cycleRate = rateHz * 0.25f;
        break;
    }
    parkedValid = false;
}

bool Lfo::allGatesClosed(const unsigned char* gates) const
{
    for (int32_t i = 0; i < channels; ++i)
        if (gates[i] == 1)
            return false;
    return true;
}

void Lfo::step(const unsigned char* gates)
{
    const bool glidesSettled = depth == depthTarget && period == periodTarget && phaseOffset == phaseOffsetTarget;
    if (idle && parkedValid && glidesSettled && allGatesClosed(gates))
        return; // the same inputs as the last step, which changed nothing

    // The run decision looks at the start phase and period of the previous step.
    const float lastStart = startPhase;
    const float lastPeriod = period;

    glideLfoValue(depth, depthTarget, glideCoefficient, glideThreshold);
    glideLfoValue(period, periodTarget, glideCoefficient, glideThreshold);
    glideLfoValue(phaseOffset, phaseOffsetTarget, glideCoefficient, glideThreshold);
    startPhase = period * phaseOffset * kInvTwoPi;

    const bool parkedReusable = parkedValid && sameBits(startPhase, parkedStartPhase) &&
                                sameBits(period, parkedPeriod) && sameBits(depth, parkedDepth);

    int32_t reused = 0;
    for (int32_t i = 0; i < channels; ++i) {
        const bool wasParked = running[i] == 0;
        const bool run = gates[i] == 1 || !crossedStart(phase[i], prevPhase[i], lastStart, lastPeriod);
        running[i] = run ? 1 : 0;
        if (run) {
            prevPhase[i] = phase[i];
            phase[i] = advance(phase[i], period);
        } else {
            if (wasParked && parkedReusable) {
                ++reused;
                continue; // same position, same inputs: value and gain stand
            }
            phase[i] = startPhase;
            prevPhase[i] = beforeStart(startPhase);
        }
        const float g = segmentRoutine(*this, static_cast<float>(phase[i]));
        value[i] = 1.0f - g;
        gain[i] = gainFor(value[i], depth);
    }

    // Every channel stayed parked on unchanged inputs and no glide moved: a
    // following step with closed gates would repeat exactly this.
    idle = glidesSettled && reused == channels;
    parkedValid = true;
    parkedStartPhase = startPhase;
    parkedPeriod = period;
    parkedDepth = depth;
}

void Lfo::stepSpan(const unsigned char* gates, int32_t gateStride, int32_t n, float* const* gains)
{
    // With one set of gate bytes for the whole span, the choice below is the
    // same at every step: stepAllOpen moves no glide and leaves the gates.
    if (gateStride == 0 && channels > 0 && depth == depthTarget && period == periodTarget &&
        phaseOffset == phaseOffsetTarget && allGatesOpen(gates)) {
        stepAllOpenSpan(n, gains);
        return;
    }
    // A step that changes nothing leaves the same inputs to the next one.
    if (gateStride == 0 && n > 0 && stepChangesNothing(gates)) {
        for (int32_t c = 0; c < channels; ++c)
            std::fill(gains[c], gains[c] + n, gain[c]);
        return;
    }
    for (int32_t t = 0; t < n; ++t) {
        const unsigned char* g = gates + t * gateStride;
        if (channels > 0 && depth == depthTarget && period == periodTarget && phaseOffset == phaseOffsetTarget &&
            allGatesOpen(g))
            stepAllOpen();
        else
            step(g);
        for (int32_t c = 0; c < channels; ++c)
            gains[c][t] = gain[c];
    }
}

bool Lfo::allGatesOpen(const unsigned char* gates) const
{
    for (int32_t i = 0; i < channels; ++i)
        if (gates[i] != 1)
            return false;
    return true;
}

// step() with every gate open and every glide settled: the glides change
// nothing, no start phase is looked for, and every channel runs.
void Lfo::stepAllOpen()
{
    startPhase = period * phaseOffset * kInvTwoPi;
    for (int32_t i = 0; i < channels; ++i) {
        running[i] = 1;
        prevPhase[i] = phase[i];
        phase[i] = advance(phase[i], period);
        const float g = segmentRoutine(*this, static_cast<float>(phase[i]));
        value[i] = 1.0f - g;
        gain[i] = gainFor(value[i], depth);
    }
    idle = false; // no channel stayed parked
    parkedValid = true;
    parkedStartPhase = startPhase;
    parkedPeriod = period;
    parkedDepth = depth;
}

// stepAllOpen() n times, a channel at a time: the phases first, by the same
// sequential advances, then the shape values, then the gains, each value with
// the same operations as there.
void Lfo::stepAllOpenSpan(int32_t n, float* const* gains)
{
    if (n <= 0)
        return;
    constexpr int32_t kChunk = 64;
    float x[kChunk];
    const float d = depth;
    const float per = period;
    for (int32_t c = 0; c < channels; ++c) {
        double p = phase[c];
        double q = prevPhase[c];
        float* const out = gains[c];
        for (int32_t t0 = 0; t0 < n; t0 += kChunk) {
            const int32_t m = std::min(kChunk, n - t0);
            advanceSpan(&p, &q, per, x, m);
            if (type == 0)
                shapeTriangleSpan(x, m); // the common default, inlined and vectorized
            else
                for (int32_t t = 0; t < m; ++t)
                    x[t] = segmentRoutine(*this, x[t]);
            for (int32_t t = 0; t < m; ++t)
                x[t] = 1.0f - x[t];
            for (int32_t t = 0; t < m; ++t)
                out[t0 + t] = gainFor(x[t], d);
            if (t0 + m == n) {
                value[c] = x[m - 1];
                gain[c] = out[n - 1];
            }
        }
        running[c] = 1;
        phase[c] = p;
        prevPhase[c] = q;
    }
    startPhase = period * phaseOffset * kInvTwoPi;
    idle = false;
    parkedValid = true;
    parkedStartPhase = startPhase;
    parkedPeriod = period;
    parkedDepth = depth;
}

// shapeTriangle over m values in place.
void Lfo::shapeTriangleSpan(float* x, int32_t m) const
{
    const float p = period;
    const float split = p * breakpoint1;
    const float slope = 2.0f / p;
    const float middle = p * 0.5f;
    for (int32_t t = 0; t < m; ++t) {
        const float v = x[t];
        x[t] = v < split ? 1.0f - slope * v : (v - middle) * slope;
    }
}

void Lfo::reset()
{
    phaseOffset = phaseOffsetTarget;
    depth = depthTarget;
    period = basePeriod;
    // The channels restart from the last start phase; after a switch to a
    // shorter period (an AB or ABB pattern, a faster rate) it can lie beyond
    // the new period, where the shapes give values far outside 0..1.
    const float start = wrapIntoPeriod(startPhase, period);
    for (int32_t i = 0; i < channels; ++i) {
        phase[i] = start;
        prevPhase[i] = beforeStart(start);
        const float g = segmentRoutine(*this, start);
        value[i] = 1.0f - g;
        gain[i] = gainFor(1.0f - g, depth);
    }
    parkedValid = false;
}

void Lfo::publishValues()
{
    if (channels <= 0) {
        published0 = 0.0f;
        published1 = 0.0f;
        return;
    }
    published0 = value[0];
    published1 = channels > 1 ? value[1] : value[0];
}

void Lfo::remakeArrays(int32_t n)
{
    // Each block clears in place within the shared capacity; past it, all grow together.
    int32_t c = capacity;
    remakeZeroed(&phase, &c, n);
    c = capacity;
    remakeZeroed(&prevPhase, &c, n);
    c = capacity;
    remakeZeroed(&value, &c, n);
    c = capacity;
    remakeZeroed(&gain, &c, n);
    c = capacity;
    remakeZeroed(&running, &c, n);
    capacity = c;
}

void Lfo::reserveChannels(int32_t n)
{
    if (phase != nullptr && n <= capacity)
        return;
    n = std::max(n, capacity);
    const int32_t keep = phase != nullptr ? channels : 0;
    growKeeping(&phase, keep, n);
    growKeeping(&prevPhase, keep, n);
    growKeeping(&value, keep, n);
    growKeeping(&gain, keep, n);
    growKeeping(&running, keep, n);
    capacity = n;
}

void Lfo::resizeChannels()
{
    const int32_t n = linked ? 1 : requestedChannels;
    if (n == channels)
        return;
    const double k = channels > 0 ? std::trunc(phase[0]) : 0.0;
    remakeArrays(n);
    channels = n;
    for (int32_t i = 0; i < n; ++i) {
        phase[i] = k;
        prevPhase[i] = k - 1.0;
    }
    parkedValid = false;
}

} // namespace hv
