/*
 * Checks hv::Lfo, a gated per-channel oscillator whose setters derive a period target, shape and
 * segment routines and breakpoints, and whose step() advances each channel one sample while its
 * gate is open or until the phase comes back round to the start phase, where the channel parks.
 * Each channel's value is 1 minus the segment routine's g at its phase, and its gain is
 * 10^(value·depth·0.05), capped at 1. Period, depth and phase offset glide toward their targets;
 * reset() jumps them there. FloatReference is a float model of the phase bookkeeping, stepped in
 * lockstep to check bit equality. stepSpan is checked against repeated step() calls.
 */
#include <gtest/gtest.h>

#include "Lfo.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace hv;

namespace {

// Double pi for the closed forms and for the expected wraps of the phase offset; the float NaN and
// infinity feed the setters in the damaged-input tests.
constexpr double kPiD = 3.14159265358979323846;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Compares raw bits, so 0.0 and -0.0 count as different and a float result must match exactly, not
// merely compare equal.
uint32_t bits(float x) { return std::bit_cast<uint32_t>(x); }

// An Lfo at a given rate and type, reset: the period starts at the base period.
void setUp(Lfo& lfo, float sampleRate, float rate, int32_t type, int32_t channels = 1)
{
    // Sample rate before rate, so the period is derived from the right sample rate.
    lfo.setSampleRate(sampleRate);
    lfo.setRate(rate);
    lfo.setType(type);
    // Linked only for one channel: a linked Lfo keeps a single channel even when more are asked
    // for (see UnlinkedChannelsRunIndependently), so linking must be settled before setChannels.
    lfo.setLinked(channels == 1);
    lfo.setChannels(channels);
    lfo.reset();
}

// Steps with all gates closed until the period has glided to its target.
void settlePeriod(Lfo& lfo)
{
    // At least one byte, so the gate pointer stays valid when the Lfo has 0 channels.
    const std::vector<unsigned char> closed(static_cast<size_t>(std::max(lfo.channels, 1)), 0);
    // The step bound keeps a glide that never meets its target from hanging the test; the
    // assertion below then reports it. Because it is in a void helper, a failed ASSERT only leaves
    // the helper.
    for (int n = 0; n < 100000 && lfo.period != lfo.periodTarget; ++n)
        lfo.step(closed.data());
    ASSERT_EQ(lfo.period, lfo.periodTarget);
}

TEST(LfoTest, StartsAsTypeZeroAtTheDefaultRates)
{
    Lfo lfo;
    EXPECT_EQ(lfo.shapeRoutine, &shapeTriangle);
    EXPECT_EQ(lfo.segmentRoutine, &segmentPlain);
    EXPECT_EQ(lfo.breakpoint1, 0.5f);
    EXPECT_EQ(lfo.basePeriod, 44100.0f);
    EXPECT_EQ(lfo.periodTarget, 44100.0f);
    EXPECT_EQ(lfo.period, 44100.0f);
    EXPECT_EQ(lfo.cycleRate, 1.0f);
    EXPECT_EQ(lfo.channels, 0);
    EXPECT_TRUE(lfo.linked);
    // Compared exactly against the same float expression, so the coefficient must come from this
    // very order of float operations.
    EXPECT_EQ(lfo.glideCoefficient, powf(0.001f, std::bit_cast<float>(0x4147FFFFu) / 44100.0f));
    EXPECT_EQ(lfo.glideThreshold, 0.001f);

    // Without channels a step only glides, and nothing is published.
    lfo.setDepth(-30.0f);
    // With 0 channels the gate pointer is not read. One step moves depth from its starting value
    // toward -30 without reaching it.
    lfo.step(nullptr);
    EXPECT_GT(lfo.depth, -60.0f);
    EXPECT_LT(lfo.depth, -30.0f);
    lfo.publishValues();
    EXPECT_EQ(lfo.published0, 0.0f);
    EXPECT_EQ(lfo.published1, 0.0f);
}

// The cases agree with type / 7 choosing the pattern (plain, Ab, Abb) and type % 7 the shape. At 3
// Hz and 48 kHz the base period is 16000; Ab triples it and Abb quadruples it, and cycleRateHz
// divides by the same factor, e.g. type 14 gives 64000 samples and 0.75 Hz.
TEST(LfoTest, TypeSelectsShapeAndPattern)
{
    struct Case {
        int32_t type;
        Lfo::ShapeRoutine shape;
        Lfo::SegmentRoutine segment;
        float periodFactor;
        float cycleRate; // at 3 Hz
    };
    const Case cases[] = {
        {0, shapeTriangle, segmentPlain, 1.0f, 3.0f},
        {1, shapeSquare, segmentPlain, 1.0f, 3.0f},
        {5, shapeCosineLow, segmentPlain, 1.0f, 3.0f},
        {7, shapeTriangle, segmentAb, 3.0f, 3.0f * 0.33333334f},
        {9, shapeSawDown, segmentAb, 3.0f, 3.0f * 0.33333334f},
        {13, shapeCosineHigh, segmentAb, 3.0f, 3.0f * 0.33333334f},
        {14, shapeTriangle, segmentAbb, 4.0f, 0.75f},
        {17, shapeSawUp, segmentAbb, 4.0f, 0.75f},
        {18, shapeCosine, segmentAbb, 4.0f, 0.75f},
    };
    for (const Case& c : cases) {
        Lfo lfo;
        lfo.setSampleRate(48000.0f);
        lfo.setRate(3.0f);
        lfo.setType(c.type);
        EXPECT_EQ(lfo.shapeRoutine, c.shape) << "type " << c.type;
        EXPECT_EQ(lfo.segmentRoutine, c.segment) << "type " << c.type;
        EXPECT_EQ(lfo.periodTarget, 16000.0f * c.periodFactor) << "type " << c.type;
        EXPECT_EQ(lfo.cycleRateHz(), c.cycleRate) << "type " << c.type;
    }
}

// Type 8 is the Ab pattern with the Square shape. Any value outside 0..20, including the int32
// extremes, is stored in type but leaves type 8's routines, pattern factor and cycle rate of 1/3
// in place.
TEST(LfoTest, TypeOutsideTheRangeIsStoredAndChangesNothingElse)
{
    for (int32_t bad : {-1, 21, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
        Lfo lfo;
        lfo.setSampleRate(48000.0f);
        lfo.setType(8);
        lfo.setType(bad);
        EXPECT_EQ(lfo.type, bad);
        EXPECT_EQ(lfo.shapeRoutine, &shapeSquare);
        EXPECT_EQ(lfo.segmentRoutine, &segmentAb);
        lfo.setRate(2.0f);
        lfo.setWidth(0.5f);
        // 2 Hz at 48 kHz gives a base period of 48000 / 2 = 24000.
        EXPECT_EQ(lfo.basePeriod, 24000.0f);
        EXPECT_EQ(lfo.periodTarget, 144000.0f); // still 3 x 48000 from 1 Hz
        EXPECT_EQ(lfo.cycleRate, 0.33333334f);
        EXPECT_EQ(lfo.breakpoint1, 0.0625f * 0.5f);
    }
}

// The gate closes 48 samples before the cycle ends, yet the run finishes the cycle: the running
// steps add up to exactly one period of 48000.
TEST(LfoTest, OneCycleGateRunsExactlyOnePeriodAndParksAtTheStart)
{
    Lfo lfo;
    setUp(lfo, 48000.0f, 1.0f, 0);
    EXPECT_EQ(lfo.basePeriod, 48000.0f);
    EXPECT_EQ(lfo.period, 48000.0f);

    int runningSteps = 0;
    for (int n = 0; n < 60000; ++n) {
        const unsigned char gate = n < 47952 ? 1 : 0;
        lfo.step(&gate);
        runningSteps += lfo.running[0];
    }
    EXPECT_EQ(runningSteps, 48000);
    // Parked back at start phase 0: the triangle gives g = 1 there, so value 0 and gain 10^0 = 1.
    EXPECT_EQ(lfo.phase[0], 0.0);
    EXPECT_EQ(lfo.value[0], 0.0f);
    EXPECT_EQ(lfo.gain[0], 1.0f);
}

// Type 7 at 3 Hz and type 14 at 4 Hz both reach a settled period of 48000, so the segment
// boundaries fall on multiples of 16000 and 12000.
TEST(LfoTest, PatternExtremaFallOnTheSegmentBoundaries)
{
    struct Case {
        int32_t type;
        float rate;
        std::vector<int> minima;
        std::vector<int> maxima; // interior ones; g is back at 1 after the whole pattern
    };
    const Case cases[] = {
        {7, 3.0f, {16000, 40000}, {32000}},
        {14, 4.0f, {12000, 30000, 42000}, {24000, 36000}},
    };
    for (const Case& c : cases) {
        Lfo lfo;
        setUp(lfo, 48000.0f, c.rate, c.type);
        EXPECT_EQ(lfo.periodTarget, 48000.0f);
        EXPECT_NEAR(lfo.cycleRate, 1.0f, 1e-6f);
        // After the reset the period starts at the base period and glides up.
        EXPECT_EQ(lfo.period, 48000.0f / static_cast<float>(c.type / 7 == 1 ? 3 : 4));
        // Settling first measures the extrema at the steady period, not during the glide.
        settlePeriod(lfo);

        // g[n] holds g after n steps; g[0] is never compared. Strict comparisons on both
        // neighbours ignore flat stretches, so only sharp turns count.
        std::vector<float> g(48001, 0.0f);
        const unsigned char open = 1;
        for (int n = 1; n <= 48000; ++n) {
            lfo.step(&open);
            g[static_cast<size_t>(n)] = 1.0f - lfo.value[0];
        }
        std::vector<int> minima, maxima;
        for (int n = 2; n < 48000; ++n) {
            const size_t i = static_cast<size_t>(n);
            if (g[i] < g[i - 1] && g[i] < g[i + 1])
                minima.push_back(n);
            if (g[i] > g[i - 1] && g[i] > g[i + 1])
                maxima.push_back(n);
        }
        EXPECT_EQ(minima, c.minima) << "type " << c.type;
        EXPECT_EQ(maxima, c.maxima) << "type " << c.type;
        for (int n : c.minima)
            EXPECT_NEAR(g[static_cast<size_t>(n)], 0.0f, 1e-6f) << "type " << c.type << " at " << n;
        for (int n : c.maxima)
            EXPECT_EQ(g[static_cast<size_t>(n)], 1.0f) << "type " << c.type << " at " << n;
        // After 48000 steps the whole pattern is done: g is 1 again and the phase has wrapped to
        // 0.
        EXPECT_EQ(g[48000], 1.0f);
        EXPECT_EQ(lfo.phase[0], 0.0);
    }
}

// Width and depth are set before setUp, and its reset() takes depth at once, so -15 is in force
// from the first value.
TEST(LfoTest, GainIsTenToTheAttenuationTimesDepth)
{
    // A parked Square at width 0 holds g = 0, a parked Triangle g = 1.
    Lfo lfo;
    lfo.setWidth(0.0f);
    lfo.setDepth(-15.0f);
    setUp(lfo, 48000.0f, 1.0f, 1);
    EXPECT_EQ(lfo.value[0], 1.0f);
    // Value 1 and depth -15 give 10^(1 · -15 · 0.05) = 10^-0.75, about 0.1778.
    EXPECT_EQ(lfo.gain[0], powf(10.0f, -0.75f));
    EXPECT_NEAR(lfo.gain[0], 0.17782794f, 1e-7f);

    // The parked channel re-evaluates its shape on each step: the triangle gives g = 1 at phase 0,
    // so value 0 and gain 1.
    lfo.setType(0);
    const unsigned char closed = 0;
    lfo.step(&closed);
    EXPECT_EQ(lfo.value[0], 0.0f);
    EXPECT_EQ(lfo.gain[0], 1.0f);
}

// Type 4 is the full cosine. An offset of pi puts the start phase half way through the
// 48000-sample period, at 24000, where hc(pi) = 0 gives g = 0 and value 1.
TEST(LfoTest, PhaseOffsetOfPiParksCosineAtFullAttenuation)
{
    Lfo lfo;
    lfo.setPhaseOffset(3.1415927f);
    setUp(lfo, 48000.0f, 1.0f, 4);
    const unsigned char closed = 0;
    const unsigned char open = 1;
    // The start phase is checked only after a step.
    lfo.step(&closed);
    EXPECT_NEAR(lfo.startPhase, 24000.0f, 0.01f);
    EXPECT_EQ(lfo.phase[0], static_cast<double>(lfo.startPhase));
    EXPECT_NEAR(lfo.value[0], 1.0f, 1e-6f);
    for (int n = 0; n < 1000; ++n)
        lfo.step(&closed);
    EXPECT_EQ(lfo.running[0], 0);
    EXPECT_EQ(lfo.phase[0], static_cast<double>(lfo.startPhase));

    // One open step runs the whole cycle through g = 1 and back to the start.
    lfo.step(&open);
    int runningSteps = 1;
    float lowestValue = 1.0f;
    for (int n = 0; n < 50000; ++n) {
        lfo.step(&closed);
        runningSteps += lfo.running[0];
        lowestValue = std::min(lowestValue, lfo.value[0]);
    }
    EXPECT_EQ(runningSteps, 48000);
    EXPECT_NEAR(lowestValue, 0.0f, 1e-6f);
    EXPECT_EQ(lfo.phase[0], static_cast<double>(lfo.startPhase));
}

// A positive offset is reduced with fmod. A negative one is raised by 2 pi: -1 becomes about
// 5.283.
TEST(LfoTest, PhaseOffsetIsTakenModuloTwoPi)
{
    Lfo lfo;
    lfo.setPhaseOffset(7.0f);
    EXPECT_EQ(lfo.phaseOffsetTarget, static_cast<float>(std::fmod(7.0, 2.0 * kPiD)));
    lfo.setPhaseOffset(-1.0f);
    EXPECT_EQ(lfo.phaseOffsetTarget, static_cast<float>(2.0 * kPiD - 1.0)) << "a negative offset wraps upward";
    // Only the target moves; phaseOffset stays 0 until steps glide it or a reset takes it.
    EXPECT_EQ(lfo.phaseOffset, 0.0f); // glides; only a reset takes it at once
}

TEST(LfoTest, EveryPhaseOffsetLandsInOneTurnAndKeepsTheGainAtMostOne)
{
    // -1e-9 plus 2 pi rounds in float to the float 2 pi itself, so that case tests the strict
    // upper bound. The ±1e9 cases need a large reduction.
    const float offsets[] = {-68.92f, -10.9696f, -6.2831855f, -3.0f, -1e-9f, -0.0f, 0.0f, 3.0f, 6.2831855f, 1e9f, -1e9f};
    for (float offset : offsets) {
        for (int32_t type : {0, 1, 2, 3, 4, 5, 6, 9, 16}) {
            Lfo lfo;
            lfo.setDepth(-90.0f);
            lfo.setPhaseOffset(offset);
            EXPECT_GE(lfo.phaseOffsetTarget, 0.0f) << offset;
            EXPECT_LT(lfo.phaseOffsetTarget, 6.2831855f) << offset;
            setUp(lfo, 48000.0f, 7.0f, type);
            // The gate pattern is 5000 steps open, then 10000 closed, so runs start, finish and
            // park many times.
            const unsigned char gates[3] = {1, 0, 0};
            for (int n = 0; n < 30000; ++n) {
                lfo.step(&gates[(n / 5000) % 3]);
                ASSERT_GE(lfo.phase[0], 0.0) << "offset " << offset << " type " << type << " step " << n;
                ASSERT_LT(lfo.phase[0], static_cast<double>(lfo.period)) << "offset " << offset << " type " << type;
                ASSERT_LE(lfo.gain[0], 1.0f) << "offset " << offset << " type " << type << " step " << n;
            }
        }
    }
}

// At 4 Hz the base period is 12000, so -12000 is exactly one period below zero and -11999.5 lies
// just inside it.
TEST(LfoTest, ResetWrapsAStartPhaseBelowZeroIntoThePeriod)
{
    // A start phase below zero, as an oscillator damaged elsewhere leaves it:
    // the reset restarts every channel inside the period, never before it.
    Lfo lfo;
    lfo.setDepth(-90.0f);
    setUp(lfo, 48000.0f, 4.0f, 0);
    for (float start : {-1.0f, -11999.5f, -12000.0f, -46561.2f, -1e9f}) {
        lfo.startPhase = start;
        lfo.reset();
        EXPECT_GE(lfo.phase[0], 0.0) << start;
        EXPECT_LT(lfo.phase[0], static_cast<double>(lfo.period)) << start;
        EXPECT_LE(lfo.gain[0], 1.0f) << start;
        EXPECT_GE(lfo.value[0], 0.0f) << start;
    }
}

// Closed forms of the shapes over one period P, in double.
double closedForm(int shape, double w, double x, double p)
{
    auto hc = [](double t) { return (std::cos(t) + 1.0) / 2.0; };
    switch (shape) {
    case 0:
        // With p = 1000, x = 250 gives 0.5 and x = 640 gives 0.28.
        return x < p / 2 ? 1 - 2 * x / p : 2 * x / p - 1;
    case 1: {
        const double e = w * p / 2;
        if (x < e)
            return hc(kPiD * x / e);
        if (x < p / 2)
            return 0;
        if (x >= p / 2 + e)
            return 1;
        // With w = 0.2 and p = 1000 the edge e is 100, so x = 550 gives hc(1.5 pi) = 0.5, the
        // rising midpoint checked in the Square test below.
        return hc(kPiD * (x - p / 2) / e + kPiD);
    }
    case 2:
    case 3: {
        const double a = shape == 2 ? p * (1 - w / 2) : p * w / 2;
        return x < a ? hc(kPiD * x / a) : hc(kPiD * (x - a) / (p - a) + kPiD);
    }
    case 4:
        return hc(2 * kPiD * x / p);
    case 5:
        return x < p / 4 || x >= 3 * p / 4 ? hc(4 * kPiD * x / p) : 0;
    default:
        return x < p / 2 ? hc(4 * kPiD * x / p) : 1;
    }
}

TEST(LfoTest, ShapesFollowTheirClosedForms)
{
    const float xs[] = {0.0f, 37.0f, 90.5f, 160.0f, 250.0f, 433.0f, 512.0f, 580.0f, 640.0f, 777.0f, 951.0f, 999.0f};
    for (int shape = 0; shape < 7; ++shape) {
        for (float w : {0.2f, 0.7f, 1.0f}) {
            Lfo lfo;
            lfo.setWidth(w);
            lfo.setType(shape);
            // Set directly: the shape routines read only lfo.period, and no glide runs here. A
            // tolerance of 2e-6 absorbs the float evaluation against the double closed form.
            lfo.period = 1000.0f;
            for (float x : xs) {
                const double expected = closedForm(shape, w, x, 1000.0);
                EXPECT_NEAR(lfo.shapeRoutine(lfo, x), expected, 2e-6)
                    << "shape " << shape << " width " << w << " at " << x;
            }
        }
    }
}

TEST(LfoTest, SquareAtWidthPointTwoHasItsEdgesInTheRightPlaces)
{
    Lfo lfo;
    lfo.setWidth(0.2f);
    lfo.setType(1);
    // The breakpoints are fractions of the period: the fall ends at w/2 = 0.1, the rise starts at
    // 1/2 and ends at 1/2 + w/2 = 0.6.
    EXPECT_FLOAT_EQ(lfo.breakpoint1, 0.1f);
    EXPECT_FLOAT_EQ(lfo.breakpoint2, 0.5f);
    EXPECT_FLOAT_EQ(lfo.breakpoint3, 0.6f);
    lfo.period = 1000.0f;
    struct Point {
        float x, g;
    };
    const Point points[] = {{0, 1}, {50, 0.5f}, {100, 0}, {300, 0}, {499, 0}, {550, 0.5f}, {600, 1}, {800, 1}};
    for (const Point& p : points)
        EXPECT_NEAR(shapeSquare(lfo, p.x), p.g, 1e-6f) << "at " << p.x;
}

TEST(LfoTest, EveryShapeStartsAtOneExceptTheZeroWidthEdges)
{
    for (int shape = 0; shape < 7; ++shape) {
        for (float w : {0.0f, 0.0625f, 1.0f}) {
            Lfo lfo;
            lfo.setWidth(w);
            lfo.setType(shape);
            // At width 0, Square and SawUp have a falling edge of zero length, so at x = 0 they
            // are already at g = 0. Every other combination starts at g = 1.
            const bool zero = w == 0.0f && (shape == 1 || shape == 3);
            EXPECT_EQ(lfo.shapeRoutine(lfo, 0.0f), zero ? 0.0f : 1.0f) << "shape " << shape << " width " << w;
        }
    }
}

// At width 0 SawDown falls over the whole period, so it is near 0 at x = 999. At and past the
// period it gives 1 instead of carrying the fall on below 0.
TEST(LfoTest, SawDownWithoutARiseGivesOneAtAndPastThePeriod)
{
    Lfo lfo;
    lfo.setWidth(0.0f);
    lfo.setType(2);
    lfo.period = 1000.0f;
    EXPECT_NEAR(shapeSawDown(lfo, 999.0f), 0.0f, 1e-5f);
    EXPECT_EQ(shapeSawDown(lfo, 1000.0f), 1.0f);
    EXPECT_EQ(shapeSawDown(lfo, 2500.0f), 1.0f);
}

TEST(LfoTest, RateChangeGlidesThePeriodWhileThePhaseRunsOn)
{
    Lfo lfo;
    setUp(lfo, 48000.0f, 1.0f, 0);
    const unsigned char open = 1;
    for (int n = 0; n < 10000; ++n)
        lfo.step(&open);
    ASSERT_EQ(lfo.phase[0], 10000.0);

    // Halving the rate halves the period target to 24000, while the period itself only glides.
    lfo.setRate(2.0f);
    EXPECT_EQ(lfo.periodTarget, 24000.0f);
    int snapStep = -1;
    float lastPeriod = lfo.period;
    for (int n = 1; n <= 14000; ++n) {
        lfo.step(&open);
        // At step 14000 the phase reaches 10000 + 14000 = 24000, the new period, and wraps to 0;
        // so the count is checked only before that step.
        if (n < 14000) {
            ASSERT_EQ(lfo.phase[0], 10000.0 + n) << "step " << n;
        }
        if (snapStep < 0) {
            ASSERT_LT(lfo.period, lastPeriod) << "step " << n;
            if (lfo.period == lfo.periodTarget)
                snapStep = n;
        }
        lastPeriod = lfo.period;
    }
    // Halving the period leaves a relative distance of c^n = 0.001^(12.5 n / 48000),
    // which reaches the snap threshold 0.001 at n = 3840 (80 ms). The phase then
    // wraps at the new period.
    EXPECT_NEAR(snapStep, 3840, 20);
    EXPECT_EQ(lfo.phase[0], 0.0);
}

// Two unlinked channels: each parks or runs on its own gate byte.
TEST(LfoTest, UnlinkedChannelsRunIndependently)
{
    Lfo lfo;
    setUp(lfo, 48000.0f, 1.0f, 0, 2);
    ASSERT_EQ(lfo.channels, 2);
    const unsigned char onlySecond[2] = {0, 1};
    for (int n = 0; n < 1000; ++n)
        lfo.step(onlySecond);
    EXPECT_EQ(lfo.running[0], 0);
    EXPECT_EQ(lfo.running[1], 1);
    EXPECT_EQ(lfo.phase[0], 0.0);
    EXPECT_EQ(lfo.phase[1], 1000.0);
    lfo.publishValues();
    EXPECT_EQ(lfo.published0, 0.0f);
    EXPECT_EQ(lfo.published1, lfo.value[1]);
    // Triangle at phase 1000: g = 1 - 2·1000/48000, so value = 2000/48000.
    EXPECT_NEAR(lfo.published1, 2000.0f / 48000.0f, 1e-6f);

    // The second finishes its cycle on its own while the first starts.
    const unsigned char onlyFirst[2] = {1, 0};
    // Channel 1 keeps running with its gate shut. After 47000 more steps its phase reaches 48000
    // and wraps to 0, still running on that step; the next step finds the start crossed and parks
    // it.
    for (int n = 0; n < 47000; ++n)
        lfo.step(onlyFirst);
    EXPECT_EQ(lfo.phase[0], 47000.0);
    EXPECT_EQ(lfo.phase[1], 0.0);
    EXPECT_EQ(lfo.running[1], 1);
    lfo.step(onlyFirst);
    EXPECT_EQ(lfo.running[1], 0);
    EXPECT_EQ(lfo.phase[1], 0.0);

    Lfo linked;
    setUp(linked, 48000.0f, 1.0f, 0, 1);
    // A linked Lfo holds one channel whatever count is asked for, and publishValues writes that
    // channel's value to both outputs.
    linked.setChannels(2);
    EXPECT_EQ(linked.channels, 1);
    linked.step(onlyFirst);
    linked.publishValues();
    EXPECT_EQ(linked.published0, linked.value[0]);
    EXPECT_EQ(linked.published1, linked.value[0]);
}

TEST(LfoTest, ResizeRestartsEveryChannelFromTheWholeSamplesOfChannelZero)
{
    Lfo lfo;
    // Reserving 4 channels up front lets the later resizes to 3 and 2 reuse the same arrays.
    lfo.reserveChannels(4);
    // 1 rad at 48000 samples gives a start phase of 48000 / (2 pi), about 7639.4, not a whole
    // number, as asserted below.
    lfo.setPhaseOffset(1.0f);
    setUp(lfo, 48000.0f, 1.0f, 0, 2);
    const double* phaseBlock = lfo.phase;
    const float* gainBlock = lfo.gain;

    const unsigned char closed[4] = {0, 0, 0, 0};
    const unsigned char open[4] = {1, 1, 1, 1};
    lfo.step(closed);
    const float start = lfo.startPhase;
    ASSERT_NE(start, std::trunc(start));
    for (int n = 0; n < 100; ++n)
        lfo.step(open);
    ASSERT_EQ(lfo.phase[0], static_cast<double>(start + 100.0f));

    lfo.setChannels(3);
    ASSERT_EQ(lfo.channels, 3);
    EXPECT_EQ(lfo.phase, phaseBlock); // within the reserved capacity: cleared in place
    EXPECT_EQ(lfo.gain, gainBlock);
    // Resizing restarts every channel at the whole-sample part of channel 0's phase, with
    // prevPhase one below it and gain, value and running cleared.
    const double k = std::trunc(static_cast<double>(start + 100.0f));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lfo.phase[i], k);
        EXPECT_EQ(lfo.prevPhase[i], k - 1.0);
        EXPECT_EQ(lfo.gain[i], 0.0f);
        EXPECT_EQ(lfo.value[i], 0.0f);
        EXPECT_EQ(lfo.running[i], 0);
    }

    // Parked at a start phase between two whole samples: one step on, then parked.
    for (int n = 0; n < 50000; ++n)
        lfo.step(closed);
    ASSERT_EQ(lfo.phase[0], static_cast<double>(lfo.startPhase));
    // The resize puts the phase at trunc(start), just below the start phase, and prevPhase one
    // below that. The start is not yet crossed, so the first closed step runs to trunc(start) + 1,
    // which passes the start, and the next step parks.
    lfo.setChannels(2);
    EXPECT_EQ(lfo.phase, phaseBlock);
    lfo.step(closed);
    EXPECT_EQ(lfo.running[0], 1);
    EXPECT_EQ(lfo.running[1], 1);
    lfo.step(closed);
    EXPECT_EQ(lfo.running[0], 0);
    EXPECT_EQ(lfo.running[1], 0);
    EXPECT_EQ(lfo.phase[1], static_cast<double>(lfo.startPhase));

    // Reserving more keeps every channel's state.
    for (int n = 0; n < 10; ++n)
        lfo.step(open);
    const double phase1 = lfo.phase[1];
    const float gain1 = lfo.gain[1];
    // Growing past the reserved 4 moves the arrays to new memory, but the channel count and each
    // channel's phase, gain and running flag carry over.
    lfo.reserveChannels(16);
    EXPECT_NE(lfo.phase, phaseBlock);
    EXPECT_EQ(lfo.channels, 2);
    EXPECT_EQ(lfo.phase[1], phase1);
    EXPECT_EQ(lfo.gain[1], gain1);
    EXPECT_EQ(lfo.running[1], 1);

    // No channels: channel 0 has no phase to keep.
    lfo.setChannels(-4);
    EXPECT_EQ(lfo.channels, 0);
    lfo.setChannels(1);
    EXPECT_EQ(lfo.phase[0], 0.0);
    EXPECT_EQ(lfo.prevPhase[0], -1.0);
}

TEST(LfoTest, ParkedValuesFollowEveryChangeOfTheirInputs)
{
    Lfo lfo;
    lfo.setWidth(0.0f);
    lfo.setDepth(-15.0f);
    setUp(lfo, 48000.0f, 1.0f, 1);
    const unsigned char closed = 0;
    for (int n = 0; n < 10; ++n)
        lfo.step(&closed);
    ASSERT_EQ(lfo.value[0], 1.0f);

    lfo.setDepth(-30.0f);
    for (int n = 0; n < 5000; ++n) {
        lfo.step(&closed);
        // The expected gain repeats the Lfo's own order of float operations with value 1, so the
        // bits agree on every step of the depth glide.
        ASSERT_EQ(bits(lfo.gain[0]), bits(powf(10.0f, 1.0f * lfo.depth * 0.05f))) << "step " << n;
    }
    ASSERT_EQ(lfo.depth, -30.0f);
    // Settled from here on: only the changed setting can move the parked value.
    lfo.setWidth(0.5f);
    lfo.step(&closed);
    EXPECT_EQ(lfo.value[0], 0.0f);
    lfo.setWidth(0.0f);
    lfo.step(&closed);
    EXPECT_EQ(lfo.value[0], 1.0f);
    // The triangle gives g(0) = 1, so value 0. Type 3, SawUp at width 0, gives g(0) = 0, so value
    // 1.
    lfo.setType(0);
    lfo.step(&closed);
    EXPECT_EQ(lfo.value[0], 0.0f);
    lfo.setType(3);
    lfo.step(&closed);
    EXPECT_EQ(lfo.value[0], 1.0f);
    // A new offset moves the start phase, and a parked channel follows it, so its value changes.
    lfo.setPhaseOffset(2.0f);
    const float before = lfo.value[0];
    lfo.step(&closed);
    EXPECT_NE(lfo.value[0], before);
    EXPECT_EQ(lfo.phase[0], static_cast<double>(lfo.startPhase));
}

// Depth glides from its starting value toward a target of 0 for 20000 steps and is still not
// exactly 0. A target of -6 is reached exactly, so the snap works for a nonzero target.
TEST(LfoTest, GlideTowardZeroNeverSnaps)
{
    Lfo lfo;
    lfo.setSampleRate(48000.0f);
    lfo.setDepth(0.0f);
    for (int n = 0; n < 20000; ++n)
        lfo.step(nullptr);
    EXPECT_NE(lfo.depth, 0.0f);
    EXPECT_GT(lfo.depth, -1e-3f);
    lfo.setDepth(-6.0f);
    for (int n = 0; n < 20000; ++n)
        lfo.step(nullptr);
    EXPECT_EQ(lfo.depth, -6.0f);
}

// The oscillator as written with float phases, driven alongside the real one:
// while every phase stays below 2^24 the two agree to the bit.
struct FloatReference {
    std::vector<float> phase, prevPhase;
    std::vector<unsigned char> running;

    void resize(int32_t n)
    {
        // Like setChannels: every channel starts at the truncated phase of channel 0, or at 0 when
        // there were no channels.
        const float k = phase.empty() ? 0.0f : static_cast<float>(static_cast<int32_t>(std::trunc(phase[0])));
        phase.assign(static_cast<size_t>(n), k);
        prevPhase.assign(static_cast<size_t>(n), static_cast<float>(static_cast<int32_t>(k) - 1));
        running.assign(static_cast<size_t>(n), 0);
    }
    // After lfo.reset(): the last start phase, wrapped into the base period.
    void reset(const Lfo& lfo)
    {
        // Only a start at or past the period is wrapped.
        const float start = lfo.startPhase >= lfo.period ? fmodf(lfo.startPhase, lfo.period) : lfo.startPhase;
        for (size_t i = 0; i < phase.size(); ++i) {
            phase[i] = start;
            prevPhase[i] = start - 1.0f;
        }
    }
    // True when the step from q to p passed the start s, that is when s lies in (q, p]. If p < q
    // the step wrapped, so s is tested in both pieces. Example: period 100, q = 99, p = 0: s = 0
    // gives -1 < 0 <= 0, crossed; s = 99.5 gives 99 < 99.5 <= 100, crossed.
    static bool crossed(float p, float q, float s, float period)
    {
        if (p >= q)
            return q < s && s <= p;
        return (q - period < s && s <= p) || (q < s && s <= p + period);
    }
    // s and period of the step before; the Lfo has taken its step already.
    void step(const Lfo& lfo, const unsigned char* gates, float s, float period)
    {
        for (size_t i = 0; i < phase.size(); ++i) {
            // A channel runs while its gate is 1 or until its last step passed the start phase.
            const bool run = gates[i] == 1 || !crossed(phase[i], prevPhase[i], s, period);
            running[i] = run ? 1 : 0;
            if (run) {
                prevPhase[i] = phase[i];
                phase[i] += 1.0f;
                if (phase[i] >= lfo.period) {
                    phase[i] -= lfo.period;
                    // If the period shrank by more than one step's worth, a single subtraction can
                    // leave the phase still past the period, so fmodf finishes the wrap.
                    if (phase[i] >= lfo.period)
                        phase[i] = fmodf(phase[i], lfo.period);
                }
            } else {
                // A parked channel sits at the start with prevPhase one below it. The next
                // crossing test finds s in (s - 1, s], so with the gate shut it stays parked.
                phase[i] = lfo.startPhase;
                prevPhase[i] = lfo.startPhase - 1.0f;
            }
        }
    }
    // Compares everything the Lfo exposes per channel.
    bool matches(const Lfo& lfo, long stepIndex) const
    {
        if (static_cast<size_t>(lfo.channels) != phase.size()) {
            ADD_FAILURE() << "channel count at step " << stepIndex;
            return false;
        }
        for (size_t i = 0; i < phase.size(); ++i) {
            const float g = lfo.segmentRoutine(lfo, phase[i]);
            const float value = 1.0f - g;
            // The same gain formula the Lfo uses, capped at 1. depth is read from the Lfo, so its
            // glide is not modelled here.
            const float gain = std::min(powf(10.0f, value * lfo.depth * 0.05f), 1.0f);
            if (lfo.phase[i] != static_cast<double>(phase[i]) || lfo.prevPhase[i] != static_cast<double>(prevPhase[i]) ||
                lfo.running[i] != running[i] || bits(lfo.value[i]) != bits(value) || bits(lfo.gain[i]) != bits(gain)) {
                ADD_FAILURE() << "step " << stepIndex << " channel " << i << ": phase " << lfo.phase[i] << " vs "
                              << phase[i] << ", value " << lfo.value[i] << " vs " << value << ", gain " << lfo.gain[i]
                              << " vs " << gain;
                return false;
            }
        }
        return true;
    }
};

TEST(LfoTest, MatchesFloatPhasesBitForBitBelowTwoToTheTwentyFour)
{
    // A fixed seed makes every run see the same sequence of settings and gates.
    std::mt19937 rng(20240611u);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

    Lfo lfo;
    lfo.reserveChannels(3);
    lfo.setSampleRate(8000.0f);
    lfo.setRate(5.0f);
    lfo.setLinked(false);
    lfo.setChannels(3);
    FloatReference ref;
    ref.resize(3);
    lfo.reset();
    ref.reset(lfo);

    std::vector<int> gateRemaining(3, 0);
    std::vector<unsigned char> gates(3, 0);
    long channelSteps = 0;
    long parkedSteps = 0;
    // The slowest case, 0.25 Hz at 192000 with a four-segment pattern, is 192000 / 0.25 · 4 =
    // 3072000 samples, far below 2^24 = 16777216, so float phases stay exact.
    const float sampleRates[] = {8000.0f, 11025.0f, 22050.0f, 8000.0f, 44100.0f, 192000.0f};
    for (long n = 0; n < 1000000; ++n) {
        // Every 1500 steps one setting changes at random, including resets, channel counts, link
        // state and sample rate.
        if (n % 1500 == 0) {
            const int32_t before = lfo.channels;
            switch (pick(0, 8)) {
            case 0: lfo.setRate(pick(0, 3) == 0 ? uniform(0.25f, 4.0f) : uniform(4.0f, 16.0f)); break;
            case 1: lfo.setType(pick(0, 20)); break;
            case 2: {
                // Start phases below one sample round differently in float.
                const int kind = pick(0, 3);
                lfo.setPhaseOffset(kind == 0 ? 0.0f : kind == 1 ? uniform(0.0f, 1e-3f) : uniform(0.0f, 6.2831855f));
                break;
            }
            case 3: lfo.setDepth(uniform(-90.0f, 0.0f)); break;
            case 4: lfo.setWidth(pick(0, 3) == 0 ? 0.0f : uniform(0.0f, 1.0f)); break;
            case 5:
                lfo.reset();
                ref.reset(lfo);
                break;
            case 6: lfo.setChannels(pick(0, 3)); break;
            case 7: lfo.setLinked(!lfo.linked); break;
            default: lfo.setSampleRate(sampleRates[pick(0, 5)]); break;
            }
            // The reference is resized only when the count really changed, since resizing rewrites
            // every phase.
            if (lfo.channels != before)
                ref.resize(lfo.channels);
            gates.resize(static_cast<size_t>(std::max(lfo.channels, 1)), 0);
            gateRemaining.resize(gates.size(), 0);
        }
        for (size_t i = 0; i < gates.size(); ++i) {
            if (gateRemaining[i]-- <= 0) {
                gates[i] = gates[i] != 0 ? 0 : 1;
                // Gates open for up to 2000 steps and close for up to 30000, so channels both
                // finish runs and sit parked.
                gateRemaining[i] = gates[i] != 0 ? pick(0, 2000) : pick(0, 30000);
            }
        }
        // The start phase and period used by this step must be taken before step() changes them.
        const float s = lfo.startPhase;
        const float period = lfo.period;
        lfo.step(gates.data());
        ref.step(lfo, gates.data(), s, period);
        if (!ref.matches(lfo, n))
            return;
        channelSteps += lfo.channels;
        for (int32_t i = 0; i < lfo.channels; ++i)
            parkedSteps += lfo.running[i] == 0 ? 1 : 0;
    }
    // The run covered both states in good measure.
    EXPECT_GT(parkedSteps, channelSteps / 10);
    EXPECT_LT(parkedSteps, channelSteps * 9 / 10);
}

TEST(LfoTest, PhaseKeepsAdvancingPastTwoToTheTwentyFour)
{
    // A pattern of 2^25 samples with a start phase beyond 2^24: the run wraps
    // through 0, climbs past 2^24 and parks at the start again.
    Lfo lfo;
    lfo.setPhaseOffset(4.0f);
    // A sample rate of 2^25 at 1 Hz gives a period of 2^25. An offset of 4 rad puts the start at
    // 4/(2 pi) of it, about 21.4 million, beyond 2^24, where float spacing is 2 and adding 1 would
    // be lost.
    setUp(lfo, 33554432.0f, 1.0f, 0);
    ASSERT_EQ(lfo.period, 33554432.0f);
    const unsigned char closed = 0;
    const unsigned char open = 1;
    lfo.step(&closed);
    const float start = lfo.startPhase;
    ASSERT_GT(start, 16777216.0f);
    for (int n = 0; n < 100; ++n)
        lfo.step(&closed);
    EXPECT_EQ(lfo.running[0], 0);
    EXPECT_EQ(lfo.phase[0], static_cast<double>(start));
    const float parkedGain = lfo.gain[0];

    lfo.step(&open);
    EXPECT_EQ(lfo.phase[0], static_cast<double>(start) + 1.0);
    long runningSteps = 1;
    long changesPast = 0;
    float lastValue = lfo.value[0];
    float lastChangedValue = lfo.value[0];
    for (long n = 0; n < 33554432L + 1000; ++n) {
        lfo.step(&closed);
        runningSteps += lfo.running[0];
        const double p = lfo.phase[0];
        // Just past 2^24 = p/2 the triangle rises, so value = 1 - g falls. Each step lowers it by
        // 2/2^25 = 2^-24, about one float spacing below 1, so the value must fall at least every
        // other step.
        if (lfo.running[0] != 0 && p > 16777216.0 && p < 16777216.0 + 2000.0) {
            // Rising half of the triangle: the value falls at least every other step.
            if (lfo.value[0] < lastChangedValue) {
                ++changesPast;
                lastChangedValue = lfo.value[0];
            }
            ASSERT_LE(lfo.value[0], lastValue);
        } else {
            lastChangedValue = lfo.value[0];
        }
        lastValue = lfo.value[0];
    }
    EXPECT_GE(changesPast, 999);
    // Exactly one period of running steps, then parked at the start with the gain it had there
    // before.
    EXPECT_EQ(runningSteps, 33554432L);
    EXPECT_EQ(lfo.running[0], 0);
    EXPECT_EQ(lfo.phase[0], static_cast<double>(start));
    EXPECT_EQ(lfo.gain[0], parkedGain);
}

TEST(LfoTest, DamagedSettingsKeepEveryGainFinite)
{
    // NaN, infinities, zero, negatives, a denormal and huge values are fed to each setter in turn.
    const float damaged[] = {kNaN, kInf, -kInf, 0.0f, -1.0f, 1e-40f, FLT_MIN, 1e-3f, 1e30f, -1e30f, FLT_MAX, -FLT_MAX};
    enum Setter { Rate, SampleRate, PhaseOffset, Depth, Width, Count };
    for (int setter = 0; setter < Count; ++setter) {
        for (float bad : damaged) {
            for (int32_t type : {0, 1, 2, 3, 9, 12, 16, 20}) {
                Lfo lfo;
                lfo.setPhaseOffset(5.0f);
                setUp(lfo, 96000.0f, 0.5f, type, 2);
                const unsigned char gates[2] = {1, 0};
                for (int n = 0; n < 3000; ++n)
                    lfo.step(gates);
                const Lfo::ShapeRoutine shape = lfo.shapeRoutine;
                switch (setter) {
                case Rate: lfo.setRate(bad); break;
                case SampleRate: lfo.setSampleRate(bad); break;
                case PhaseOffset: lfo.setPhaseOffset(bad); break;
                case Depth: lfo.setDepth(bad); break;
                default: lfo.setWidth(bad); break;
                }
                EXPECT_EQ(lfo.shapeRoutine, shape);
                // Whatever is fed in, the base period stays between 2 and 1e12 samples.
                EXPECT_GE(lfo.basePeriod, 2.0f);
                EXPECT_LE(lfo.basePeriod, 1e12f);
                for (int round = 0; round < 3; ++round) {
                    // Three rounds of gate patterns, each followed by a reset, reach running,
                    // half-parked and fully parked states under the bad setting.
                    const unsigned char pattern[3][2] = {{1, 0}, {0, 1}, {0, 0}};
                    for (int n = 0; n < 700; ++n) {
                        lfo.step(pattern[round]);
                        for (int i = 0; i < 2; ++i) {
                            ASSERT_TRUE(std::isfinite(lfo.gain[i]) && std::isfinite(lfo.value[i]))
                                << "setter " << setter << " value " << bad << " type " << type << " step " << n;
                        }
                    }
                    lfo.reset();
                    for (int i = 0; i < 2; ++i)
                        ASSERT_TRUE(std::isfinite(lfo.gain[i])) << "reset, setter " << setter << " value " << bad;
                }
                lfo.publishValues();
                EXPECT_TRUE(std::isfinite(lfo.published0) && std::isfinite(lfo.published1));
                EXPECT_TRUE(std::isfinite(lfo.period) && std::isfinite(lfo.depth) && std::isfinite(lfo.phaseOffset));
            }
        }
    }
}

TEST(LfoTest, NonFiniteSettingsAreIgnored)
{
    for (float bad : {kNaN, kInf, -kInf}) {
        Lfo lfo;
        lfo.setSampleRate(48000.0f);
        lfo.setRate(2.0f);
        lfo.setPhaseOffset(1.0f);
        lfo.setDepth(-20.0f);
        lfo.setWidth(0.3f);
        // NaN and infinities leave every previous setting as it was.
        lfo.setRate(bad);
        lfo.setSampleRate(bad);
        lfo.setPhaseOffset(bad);
        lfo.setDepth(bad);
        lfo.setWidth(bad);
        EXPECT_EQ(lfo.rateHz, 2.0f);
        EXPECT_EQ(lfo.sampleRate, 48000.0f);
        EXPECT_EQ(lfo.basePeriod, 24000.0f);
        EXPECT_EQ(lfo.phaseOffsetTarget, 1.0f);
        EXPECT_EQ(lfo.depthTarget, -20.0f);
        EXPECT_EQ(lfo.width, 0.3f);
    }
    Lfo lfo;
    lfo.setSampleRate(48000.0f);
    // Zero and negative rates or sample rates are ignored as well, so rateHz keeps its default of
    // 1 and sampleRate stays 48000.
    lfo.setRate(0.0f);
    lfo.setRate(-3.0f);
    lfo.setSampleRate(0.0f);
    lfo.setSampleRate(-44100.0f);
    EXPECT_EQ(lfo.rateHz, 1.0f);
    EXPECT_EQ(lfo.sampleRate, 48000.0f);
    // Depth clamps at -240 and width at 1000. An absurdly slow or fast rate clamps the base period
    // to 1e12 or 2 samples.
    lfo.setDepth(-1e9f);
    EXPECT_EQ(lfo.depthTarget, -240.0f);
    lfo.setWidth(1e9f);
    EXPECT_EQ(lfo.width, 1000.0f);
    lfo.setRate(1e-30f);
    EXPECT_EQ(lfo.basePeriod, 1e12f);
    lfo.setRate(1e30f);
    EXPECT_EQ(lfo.basePeriod, 2.0f);
}

TEST(LfoTest, ResetOntoAShorterPeriodWrapsTheStartPhaseIntoIt)
{
    // The last start phase lies near four base periods when a reset puts the
    // period back to the base period; it must wrap into the new period, or the
    // triangle overshoots far above 1 and the gain explodes.
    Lfo lfo;
    lfo.setDepth(-90.0f);
    lfo.setPhaseOffset(6.2f);
    // Type 14 at 4.1 Hz has a base period of about 11707 and settles to four times that, about
    // 46829. An offset of 6.2 rad puts the start near 46200, almost four base periods in.
    setUp(lfo, 48000.0f, 4.1f, 14);
    settlePeriod(lfo);
    FloatReference ref;
    ref.resize(1);
    ref.reset(lfo); // parked at the start phase
    const unsigned char open = 1;
    float s = lfo.startPhase;
    float period = lfo.period;
    lfo.step(&open);
    ref.step(lfo, &open, s, period);
    ASSERT_TRUE(ref.matches(lfo, 0));
    const float lastStart = lfo.startPhase;
    lfo.reset();
    ASSERT_GT(lastStart, 3.0f * lfo.period);
    ref.reset(lfo);
    EXPECT_LT(lfo.phase[0], lfo.period);
    // The reset wraps the start by fmodf into the base period, as FloatReference::reset does.
    EXPECT_EQ(lfo.phase[0], static_cast<double>(fmodf(lastStart, lfo.period)));
    EXPECT_TRUE(ref.matches(lfo, 1));
    for (int n = 0; n < 2000; ++n) {
        s = lfo.startPhase;
        period = lfo.period;
        lfo.step(&open);
        ref.step(lfo, &open, s, period);
        // A start left outside the period would show up here as a gain above 1 or a value below 0.
        ASSERT_LE(lfo.gain[0], 1.0f) << "step " << n;
        ASSERT_GE(lfo.value[0], -1e-3f) << "step " << n;
        ASSERT_TRUE(ref.matches(lfo, n + 2));
    }
}

} // namespace

namespace {

// Every field a later step reads or a caller sees, bit for bit.
void expectSameState(const Lfo& a, const Lfo& b, const char* where)
{
    ASSERT_EQ(a.channels, b.channels) << where;
    EXPECT_EQ(bits(a.startPhase), bits(b.startPhase)) << where;
    for (int32_t c = 0; c < a.channels; ++c) {
        EXPECT_EQ(std::bit_cast<uint64_t>(a.phase[c]), std::bit_cast<uint64_t>(b.phase[c])) << where << " " << c;
        EXPECT_EQ(std::bit_cast<uint64_t>(a.prevPhase[c]), std::bit_cast<uint64_t>(b.prevPhase[c]))
            << where << " " << c;
        EXPECT_EQ(bits(a.value[c]), bits(b.value[c])) << where << " " << c;
        EXPECT_EQ(bits(a.gain[c]), bits(b.gain[c])) << where << " " << c;
        EXPECT_EQ(a.running[c], b.running[c]) << where << " " << c;
    }
}

} // namespace

TEST(LfoTest, SpansWithOneSetOfGatesGiveTheSingleStepsBits)
{
    // A span on one set of gate bytes (as the zero-stuffed oversampling steps
    // run it) against step() once per sample: every type, linked and not,
    // gates open, shut and mixed, spans across the internal chunk of 64, a
    // glide moving, and phases past 2^24 where the phase runs in double.
    struct Case {
        int32_t channels;
        unsigned char gate0, gate1;
        int32_t span;
        bool glide;
        double phase; // set after the reset, when not 0
        // 1536000 at 3 Hz gives a base period of 512000. 0.01 Hz makes it 153.6 million, longer
        // than 2^24.
        float rate = 3.0f;
    };
    // Phases that cross 2^24 (a period longer than that), start there, or
    // sit just below a wrap that leaves them a period or more beyond it.
    constexpr double kTwo24 = 16777216.0;
    const Case cases[] = {
        {1, 1, 1, 31, false, 0.0},           {1, 0, 0, 31, false, 0.0},
        {2, 1, 1, 127, false, 0.0},          {2, 1, 0, 31, false, 0.0},
        {2, 0, 0, 65, false, 0.0},           {1, 1, 1, 64, true, 0.0},
        {1, 1, 1, 1, false, 0.0},            {2, 1, 1, 7, false, kTwo24 + 1000.5},
        {1, 0, 0, 127, true, kTwo24 + 1000.5}, {1, 1, 1, 127, false, kTwo24 - 20.25, 0.01f},
        {2, 1, 1, 31, false, 1.5e6 + 0.1}, {1, 1, 1, 31, false, 511990.3}, {1, 1, 1, 1, false, 511990.3},
    };
    for (const Case& c : cases)
        for (int32_t type = 0; type <= 20; ++type) {
            Lfo span, single;
            for (Lfo* lfo : {&span, &single}) {
                lfo->reserveChannels(2);
                setUp(*lfo, 1536000.0f, 3.0f, type, c.channels);
                lfo->setDepth(-24.0f);
                lfo->setWidth(0.3f);
                lfo->setPhaseOffset(1.0f);
                lfo->reset();
                // The rate change needs its own reset so the slow period is in force before the
                // phase is placed.
                if (c.rate != 3.0f) {
                    lfo->setRate(c.rate);
                    lfo->reset();
                }
                if (c.phase != 0.0)
                    for (int32_t i = 0; i < lfo->channels; ++i) {
                        // Channel i is offset by i samples so that two channels differ. prevPhase
                        // one below keeps the channel counted as running.
                        lfo->phase[i] = c.phase + i;
                        lfo->prevPhase[i] = lfo->phase[i] - 1.0;
                    }
                if (c.glide)
                    lfo->setDepth(-6.0f);
            }
            const unsigned char gates[2] = {c.gate0, c.gate1};
            const unsigned char flip[2] = {static_cast<unsigned char>(1 - c.gate0),
                                           static_cast<unsigned char>(1 - c.gate1)};
            // Outputs are prefilled with -1, so a sample stepSpan leaves unwritten fails the bit
            // comparison.
            std::vector<float> gains[2], expected[2];
            for (auto& g : gains)
                g.assign(static_cast<size_t>(c.span), -1.0f);
            // Several spans in a row, with the gates flipped between some of
            // them, so that spans start running, parked and idle.
            for (int32_t round = 0; round < 12; ++round) {
                // Rounds 3, 7 and 11 flip every gate, so later spans begin with channels that have
                // just started, are still finishing a run or are parked.
                const unsigned char* g = round % 4 == 3 ? flip : gates;
                float* out[2] = {gains[0].data(), gains[1].data()};
                // One call covers the whole span on one set of gates and writes one gain per
                // sample into each channel's buffer.
                span.stepSpan(g, 0, c.span, out);
                for (auto& e : expected)
                    e.clear();
                for (int32_t t = 0; t < c.span; ++t) {
                    // The same number of single steps on the same gates gives the expected gain
                    // for each sample.
                    single.step(g);
                    for (int32_t i = 0; i < single.channels; ++i)
                        expected[i].push_back(single.gain[i]);
                }
                const std::string where = "type " + std::to_string(type) + " channels " + std::to_string(c.channels) +
                                          " span " + std::to_string(c.span) + " round " + std::to_string(round);
                for (int32_t i = 0; i < span.channels; ++i)
                    for (int32_t t = 0; t < c.span; ++t)
                        ASSERT_EQ(bits(gains[i][static_cast<size_t>(t)]), bits(expected[i][static_cast<size_t>(t)]))
                            << where << " channel " << i << " step " << t;
                expectSameState(span, single, where.c_str());
                // Stops at the first failing case so that one fault does not repeat through all
                // the types and rounds.
                if (::testing::Test::HasFailure())
                    return;
            }
        }
}
