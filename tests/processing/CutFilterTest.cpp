/*
 * Tests CutFilter, a per-channel lo-cut and hi-cut built from cascaded second-order sections, and
 * the Complex type used in its design. The tests read the filter's members directly and compare
 * its output bit for bit with independent references. Each test configures the filter through
 * setSampleRate, setChannels, setLoCut, setHiCut and commit, then calls process once per sample
 * and channel, or processPair for two channels together. A cutoff change must glide, with
 * coefficients redesigned every sample over untouched state. A flag change must fade out through
 * the old routine, rebuild with zero state at the bottom, then fade in. Damaged rates, cutoffs,
 * channel indices and inputs must leave output and state finite.
 */
#include <gtest/gtest.h>

#include "Complex.h"
#include "CutFilter.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstring>
#include <utility>
#include <cstdint>
#include <limits>
#include <vector>

using namespace hv;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Deterministic white noise in [-1, 1).
struct Noise {
    // Fixed seed, so every run feeds the same sequence and the bit-exact comparisons repeat.
    uint32_t state = 0x12345678u;
    float next()
    {
        // Xorshift32 with shifts 13, 17 and 5, a well-known full-period generator over the nonzero
        // 32-bit values.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The top 24 bits lie in [0, 2^24). Dividing by 2^23 maps them to [0, 2), and subtracting
        // 1 gives [-1, 1). For example, state >> 8 equal to 2^23 yields 0.0. Twenty-four bits fit
        // a float's significand, so the division is exact.
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
};

// Rate, channels, both cutoffs with their flags, settled at once.
void configure(CutFilter& f, double rate, int32_t channels, float lo, bool loOn, float hi, bool hiOn)
{
    // Rate comes before the cutoffs so their designs use it. Commit comes last: it ends any
    // switching fade the flag setters began, so each test starts from the final routine.
    f.setSampleRate(rate);
    f.setChannels(channels);
    f.setLoCut(lo, loOn);
    f.setHiCut(hi, hiOn);
    f.commit();
}

// Independent four-section transposed direct form II in double, for checking
// that the filter's state runs on (or starts from zero) where it should.
struct ReferenceCascade {
    // Two state words per section, zeroed like a freshly built filter. The filter keeps a third
    // slot that the glide test expects to stay zero.
    double s[4][2] = {};
    // Uses the coefficient layout the filter stores: c[0..2] are b0, b1, b2, c[3] is a0 and
    // c[4..5] are a1, a2. c[3] is never read, so each section assumes a normalized denominator.
    // All four sections share one coefficient set.
    float run(const double* c, float input)
    {
        double x = input;
        for (auto& row : s) {
            // Transposed direct form II. The output is b0*x plus the first state word, then both
            // state words are updated using this step's output for the feedback terms.
            const double y = c[0] * x + row[0];
            row[0] = c[1] * x - c[4] * y + row[1];
            row[1] = c[2] * x - c[5] * y;
            // Each section's output becomes the next section's input.
            x = y;
        }
        // Rounds to float only once, at the end. The tests' exact equality with the filter's
        // output requires that the filter does the same.
        return static_cast<float>(x);
    }
};

// Magnitude of one section at a frequency, from its coefficients.
double sectionMagnitude(const double* c, double hz, double rate)
{
    // z^-1 on the unit circle at hz, that is e^{-j 2 pi hz / rate}. It equals 1 at hz = 0 and -1
    // at rate / 2.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * hz / rate);
    const std::complex<double> num = c[0] + c[1] * z1 + c[2] * z1 * z1;
    // Same a0 = 1 assumption as the reference cascade.
    const std::complex<double> den = 1.0 + c[4] * z1 + c[5] * z1 * z1;
    return std::abs(num / den);
}

// Four identical sections multiply their magnitudes, so the dB value is four times one section's.
// A section at -3.0103 dB gives about -12.041 dB.
double cascadeDb(const double* c, double hz, double rate) { return 4.0 * 20.0 * std::log10(sectionMagnitude(c, hz, rate)); }

bool allStateFinite(const CutFilter& f)
{
    // State is indexed [section][channel][slot]. The walk goes up to channelCapacity, not just the
    // requested channels, so spare rows are checked too.
    for (double*** a : {f.loCutState, f.hiCutState})
        for (int32_t s = 0; s < CutFilter::kSections; ++s)
            for (int32_t j = 0; j < f.channelCapacity; ++j)
                for (int32_t k = 0; k < CutFilter::kSlots; ++k)
                    if (!std::isfinite(a[s][j][k]))
                        return false;
    return true;
}

// Exact comparison with 0.0, so a -0.0 also counts as zero.
bool allStateZero(const CutFilter& f)
{
    for (double*** a : {f.loCutState, f.hiCutState})
        for (int32_t s = 0; s < CutFilter::kSections; ++s)
            for (int32_t j = 0; j < f.channelCapacity; ++j)
                for (int32_t k = 0; k < CutFilter::kSlots; ++k)
                    if (a[s][j][k] != 0.0)
                        return false;
    return true;
}

// ---- Complex ----

TEST(ComplexTest, OperationsFollowTheirAlgebra)
{
    const Complex z(1.0, 2.0);
    const Complex u(3.0, -4.0);
    // (1+2i)(3-4i) = 3 - 4i + 6i + 8 = 11 + 2i.
    const Complex p = z * u;
    EXPECT_EQ(p.re, 11.0);
    EXPECT_EQ(p.im, 2.0);
    // Real operand on the left: 5 - (1+2i) = 4 - 2i, and 5 + (1+2i) = 6 + 2i.
    const Complex rm = 5.0 - z;
    EXPECT_EQ(rm.re, 4.0);
    EXPECT_EQ(rm.im, -2.0);
    const Complex rp = 5.0 + z;
    EXPECT_EQ(rp.re, 6.0);
    EXPECT_EQ(rp.im, 2.0);
    const Complex n = -z;
    EXPECT_EQ(n.re, -1.0);
    EXPECT_EQ(n.im, -2.0);
    const Complex d = z - u;
    EXPECT_EQ(d.re, -2.0);
    EXPECT_EQ(d.im, 6.0);
    const Complex q = p / u; // back to z
    EXPECT_NEAR(q.re, 1.0, 1e-15);
    EXPECT_NEAR(q.im, 2.0, 1e-15);
    const Complex r = 5.0 / u; // (3 + 4i) / 5
    EXPECT_NEAR(r.re, 0.6, 1e-15);
    EXPECT_NEAR(r.im, 0.8, 1e-15);
    // e^{ln 2 + i pi/2} = 2(cos pi/2 + i sin pi/2) = 2i. The real part is 2 cos(pi/2) in doubles,
    // which is near zero but not exactly zero, hence the tolerance.
    const Complex e = complexExp(Complex(std::log(2.0), kPi / 2.0));
    EXPECT_NEAR(e.re, 0.0, 1e-15);
    EXPECT_NEAR(e.im, 2.0, 1e-15);
    // Default construction gives zero; one argument gives a real number.
    const Complex zero;
    const Complex real(7.5);
    EXPECT_EQ(zero.re, 0.0);
    EXPECT_EQ(zero.im, 0.0);
    EXPECT_EQ(real.re, 7.5);
    EXPECT_EQ(real.im, 0.0);
}

// Pins down the rounding order of division: the product with the conjugate is multiplied by the
// reciprocal of the squared norm. This holds for both a real and a complex numerator.
TEST(ComplexTest, QuotientsMultiplyByTheReciprocalFirst)
{
    // A pair for which x*d*(1/d^2) and x*d/d^2 round differently.
    const double x = 7.661368727868479;
    const double dd = 2.6251833548202748;
    const double reciprocalFirst = x * dd * (1.0 / (dd * dd));
    // Guards the test itself: if both orders rounded alike, the expectations below would prove
    // nothing.
    ASSERT_NE(reciprocalFirst, x * dd / (dd * dd));
    // With a real divisor, the numerator times the conjugate gives x*dd and the norm is dd*dd. The
    // real part must therefore equal x*dd times 1/(dd*dd).
    EXPECT_EQ((x / Complex(dd, 0.0)).re, reciprocalFirst);
    EXPECT_EQ((Complex(x, 0.0) / Complex(dd, 0.0)).re, reciprocalFirst);
}

// ---- construction and constants ----

TEST(CutFilterTest, ConstructionState)
{
    // Defaults before any setter: pass-through routine, a 44100 Hz rate, no channels, both cuts
    // off and no switch pending.
    CutFilter f;
    EXPECT_EQ(f.routine, &CutFilter::passThrough);
    EXPECT_EQ(f.sampleRate, 44100.0f);
    EXPECT_EQ(f.requestedChannels, 0);
    EXPECT_EQ(f.allocatedChannels, 0);
    EXPECT_EQ(f.loCutOn, 0);
    EXPECT_EQ(f.hiCutOn, 0);
    EXPECT_EQ(f.switchState, 0);
    // Prototype poles of a second-order Butterworth low-pass, at 135 and 225 degrees on the unit
    // circle: -sqrt(0.5) ± i sqrt(0.5).
    EXPECT_NEAR(f.prototypePoles[0].re, -std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(f.prototypePoles[0].im, std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(f.prototypePoles[1].re, -std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(f.prototypePoles[1].im, -std::sqrt(0.5), 1e-15);
}

TEST(CutFilterTest, GlideAndFadeConstantsFollowTheRate)
{
    // The thresholds are compared as exact bit patterns and must not change with the rate. Only
    // the per-sample coefficients scale with it.
    for (double rate : {22050.0, 44100.0, 48000.0, 96000.0, 192000.0}) {
        SCOPED_TRACE(rate);
        CutFilter f;
        f.setSampleRate(rate);
        EXPECT_EQ(std::bit_cast<uint32_t>(f.glideThreshold), 0x3D0186E2u);
        EXPECT_EQ(std::bit_cast<uint32_t>(f.fadeThreshold), 0x3A83126Fu);
        // Gain starts at full scale after a rate is set.
        EXPECT_EQ(f.fadeGain, 1.0f);
        // 50 ms to the glide threshold, 100 ms to the fade threshold.
        EXPECT_NEAR(std::pow(static_cast<double>(f.glideCoefficient), 0.05 * rate), 0.031622775, 2e-4);
        // A coefficient c reaches a threshold t after n samples when c^n = t. The tolerances
        // absorb rounding of c to float, which compounds over thousands of powers.
        EXPECT_NEAR(std::pow(static_cast<double>(f.fadeCoefficient), 0.1 * rate), 0.001, 1e-5);
    }
    CutFilter f;
    f.setSampleRate(48000.0);
    // ln(0.031622775) / 2400 and ln(0.001) / 4800 both come to about -0.0014391. So at 48 kHz the
    // glide and fade coefficients share one value, e^-0.0014391 ≈ 0.9985619.
    EXPECT_NEAR(f.glideCoefficient, 0.9985619f, 2e-7f);
    EXPECT_NEAR(f.fadeCoefficient, 0.9985619f, 2e-7f);
}

// ---- coefficients and response ----

TEST(CutFilterTest, CoefficientsAt1kHzAnd48kHz)
{
    CutFilter f;
    // Both cuts at 1 kHz, so they share the warped frequency and the denominator; only the
    // numerators differ.
    configure(f, 48000.0, 1, 1000.0f, true, 1000.0f, true);
    const double tol = 1e-11;
    // tan(pi * 1000 / 48000) = tan(0.0654498) ≈ 0.0655435, the prewarped cutoff.
    EXPECT_NEAR(f.hiCutWarped.re, 0.0655434628152, tol);
    EXPECT_EQ(f.hiCutWarped.im, 0.0);
    EXPECT_NEAR(f.loCutWarped.re, 0.0655434628152, tol);

    // With w = 0.0655435: d = 1 + sqrt2*w + w^2 ≈ 1.09699. Hi-cut b0 = w^2/d ≈ 0.0039161. Lo-cut
    // b0 = 1/d ≈ 0.911587. a1 = 2(w^2 - 1)/d ≈ -1.81534.
    struct Row {
        const char* name;
        const double* c;
        double b0, b1;
    } rows[] = {
        {"hi-cut", f.hiCutCoefficients, 0.00391612666055, 0.00783225332109},
        {"lo-cut", f.loCutCoefficients, 0.911586668013, -1.82317333603},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_NEAR(r.c[0], r.b0, tol);
        EXPECT_NEAR(r.c[1], r.b1, tol);
        EXPECT_NEAR(r.c[2], r.b0, tol);
        // a0 stays exactly 1 after normalization.
        EXPECT_EQ(r.c[3], 1.0);
        EXPECT_NEAR(r.c[4], -1.8153410827, tol);
        EXPECT_NEAR(r.c[5], 0.831005589347, tol);
    }
}

TEST(CutFilterTest, CoefficientsMatchTheClosedForm)
{
    const struct {
        double rate;
        float hz;
    } cases[] = {{44100, 9.9f}, {44100, 440.0f}, {48000, 20000.1f}, {96000, 5000.0f}, {192000, 20000.1f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, cutoff " << c.hz);
        CutFilter f;
        configure(f, c.rate, 1, c.hz, true, c.hz, true);
        // The rate is rounded through float, as the filter stores it, and then w = tan(pi*hz/rate)
        // in double. The exact checks below require the filter to compute the same bits.
        const double w = std::tan(static_cast<double>(c.hz) * kPi / static_cast<double>(static_cast<float>(c.rate)));
        // Bilinear-transform normalizer for the Butterworth prototype poles; a1 and a2 follow from
        // the same w.
        const double d = 1.0 + std::sqrt(2.0) * w + w * w;
        const double a1 = 2.0 * (w * w - 1.0) / d;
        const double a2 = (1.0 - std::sqrt(2.0) * w + w * w) / d;
        EXPECT_EQ(f.hiCutWarped.re, w);
        EXPECT_EQ(f.loCutWarped.re, w);
        const double tol = 1e-13;
        // Hi-cut numerator is w^2/d times (1, 2, 1). Lo-cut numerator is 1/d times (1, -2, 1).
        EXPECT_NEAR(f.hiCutCoefficients[0], w * w / d, tol);
        EXPECT_NEAR(f.hiCutCoefficients[1], 2.0 * w * w / d, tol);
        EXPECT_NEAR(f.loCutCoefficients[0], 1.0 / d, tol);
        EXPECT_NEAR(f.loCutCoefficients[1], -2.0 / d, tol);
        for (const double* k : {f.hiCutCoefficients, f.loCutCoefficients}) {
            EXPECT_NEAR(k[4], a1, tol);
            EXPECT_NEAR(k[5], a2, tol);
        }
    }
}

TEST(CutFilterTest, ResponseAtCutoffDcAndNyquist)
{
    const struct {
        double rate;
        float hz;
    } cases[] = {{44100, 100.0f}, {48000, 1000.0f}, {96000, 10000.0f}, {48000, 20000.1f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, cutoff " << c.hz);
        CutFilter f;
        configure(f, c.rate, 1, c.hz, true, c.hz, true);
        // -12.0412 dB is four sections at the -3.0103 dB half-power point each.
        EXPECT_NEAR(cascadeDb(f.hiCutCoefficients, c.hz, c.rate), -12.0412, 1e-3);
        EXPECT_NEAR(cascadeDb(f.loCutCoefficients, c.hz, c.rate), -12.0412, 1e-3);
        // Hi-cut numerator (1 + z^-1)^2 gives unit gain at DC and a double zero at Nyquist. Lo-cut
        // numerator (1 - z^-1)^2 mirrors this, with its zero at DC and unit gain at Nyquist.
        EXPECT_NEAR(sectionMagnitude(f.hiCutCoefficients, 0.0, c.rate), 1.0, 1e-12);
        EXPECT_NEAR(sectionMagnitude(f.hiCutCoefficients, c.rate / 2.0, c.rate), 0.0, 1e-12);
        EXPECT_NEAR(sectionMagnitude(f.loCutCoefficients, 0.0, c.rate), 0.0, 1e-12);
        EXPECT_NEAR(sectionMagnitude(f.loCutCoefficients, c.rate / 2.0, c.rate), 1.0, 1e-12);
    }
}

// Steady-state level of a sine through the running filter, in dB.
double measuredDb(CutFilter& f, double hz, double rate)
{
    const int32_t n = static_cast<int32_t>(rate); // one second, last half measured
    double inPower = 0.0, outPower = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const float x = static_cast<float>(0.5 * std::sin(2.0 * kPi * hz * i / rate));
        float y = 0.0f;
        f.process(x, 0, &y);
        if (i >= n / 2) {
            inPower += static_cast<double>(x) * x;
            outPower += static_cast<double>(y) * y;
        }
    }
    // Power ratio in dB on channel 0. The sine's amplitude of 0.5 cancels in the ratio.
    return 10.0 * std::log10(outPower / inPower);
}

TEST(CutFilterTest, SineAtTheCutoffComesOutAbout12dBDown)
{
    for (bool lo : {true, false}) {
        SCOPED_TRACE(lo ? "lo-cut" : "hi-cut");
        CutFilter f;
        // lo selects which single cut is on; the other flag is its negation.
        configure(f, 48000.0, 1, 1000.0f, lo, 1000.0f, !lo);
        EXPECT_NEAR(measuredDb(f, 1000.0, 48000.0), -12.04, 0.05);
        // Well inside the pass band nearly nothing is lost; well inside the stop band nearly everything.
        CutFilter pass;
        configure(pass, 48000.0, 1, 1000.0f, lo, 1000.0f, !lo);
        // 8 kHz is three octaves above the lo-cut and 125 Hz three below the hi-cut. At eight
        // poles, two octaves into the stop band (250 Hz or 4 kHz) falls to roughly -96 dB, hence
        // the -90 dB bound.
        EXPECT_NEAR(measuredDb(pass, lo ? 8000.0 : 125.0, 48000.0), 0.0, 0.01);
        CutFilter stop;
        configure(stop, 48000.0, 1, 1000.0f, lo, 1000.0f, !lo);
        EXPECT_LT(measuredDb(stop, lo ? 250.0 : 4000.0, 48000.0), -90.0);
    }
}

// ---- routines ----

TEST(CutFilterTest, BothCutsOffOutputIsTheInputExactly)
{
    CutFilter f;
    configure(f, 48000.0, 2, 1000.0f, false, 5000.0f, false);
    EXPECT_EQ(f.routine, &CutFilter::passThrough);
    // Pass-through must copy bits exactly: -0.0, a denormal, a huge finite value, -inf and NaN all
    // come out unchanged, and y's prior 123 is overwritten.
    const float inputs[] = {0.0f, -0.0f, 1.0f, -0.3f, 1e-42f, 3e38f, -kInf, kNaN};
    for (float x : inputs) {
        for (int32_t ch = 0; ch < 2; ++ch) {
            float y = 123.0f;
            f.process(x, ch, &y);
            EXPECT_EQ(std::bit_cast<uint32_t>(y), std::bit_cast<uint32_t>(x));
        }
    }
}

TEST(CutFilterTest, RoutineFollowsTheFlags)
{
    const struct {
        bool lo, hi;
        CutFilter::Routine expected;
    } cases[] = {
        {false, false, &CutFilter::passThrough},
        {true, false, &CutFilter::processLoCut},
        {false, true, &CutFilter::processHiCut},
        {true, true, &CutFilter::processBoth},
    };
    // With no switch pending, routine and innerRoutine agree. configure's commit has already ended
    // the fade that each flag change started.
    for (const auto& c : cases) {
        CutFilter f;
        configure(f, 48000.0, 1, 100.0f, c.lo, 5000.0f, c.hi);
        EXPECT_EQ(f.routine, c.expected);
        EXPECT_EQ(f.innerRoutine, c.expected);
    }
}

TEST(CutFilterTest, BothIsTheLoCutRoundedToFloatThenTheHiCut)
{
    CutFilter both, lo, hi;
    configure(both, 44100.0, 2, 200.0f, true, 5000.0f, true);
    configure(lo, 44100.0, 2, 200.0f, true, 5000.0f, false);
    configure(hi, 44100.0, 2, 200.0f, false, 5000.0f, true);
    Noise noise;
    for (int32_t i = 0; i < 4000; ++i) {
        for (int32_t ch = 0; ch < 2; ++ch) {
            const float x = noise.next();
            float yb = 0.0f, yl = 0.0f, yh = 0.0f;
            both.process(x, ch, &yb);
            lo.process(x, ch, &yl);
            // The chained reference rounds the lo-cut output yl to float before the hi-cut runs,
            // so bit equality pins that rounding step inside processBoth.
            hi.process(yl, ch, &yh);
            ASSERT_EQ(yb, yh) << "sample " << i << " channel " << ch;
        }
    }
}

TEST(CutFilterTest, ChannelsRunTheirOwnState)
{
    CutFilter two, one;
    configure(two, 48000.0, 2, 300.0f, true, 3000.0f, true);
    configure(one, 48000.0, 1, 300.0f, true, 3000.0f, true);
    Noise noise;
    for (int32_t i = 0; i < 2000; ++i) {
        const float x = noise.next();
        float y0 = 0.0f, y1 = 0.0f, yRef = 0.0f;
        two.process(x, 0, &y0);
        // Channel 1 gets an impulse every 7th sample. Channel 0 must still match a one-channel
        // filter bit for bit, so no state or coefficient update leaks across channels.
        two.process(i % 7 == 0 ? 1.0f : 0.0f, 1, &y1);
        one.process(x, 0, &yRef);
        ASSERT_EQ(y0, yRef) << "sample " << i;
    }
}

// ---- glides ----

TEST(CutFilterTest, CutoffChangeWhileOnGlidesUnderTheRunningState)
{
    CutFilter f;
    configure(f, 48000.0, 1, 50.0f, false, 1000.0f, true);
    ReferenceCascade ref;
    Noise noise;
    for (int32_t i = 0; i < 1000; ++i) {
        const float x = noise.next();
        float y = 0.0f;
        f.process(x, 0, &y);
        // Settled phase: the filter and the reference must agree over identical state before any
        // glide starts.
        ASSERT_EQ(y, ref.run(f.hiCutCoefficients, x));
    }
    // While the cut is on, a new cutoff sets only the target. hiCutCurrent stays at 1000 until
    // process advances it.
    f.setHiCut(2000.0f, true);
    EXPECT_EQ(f.routine, &CutFilter::processHiCut); // no fade for a cutoff change
    EXPECT_EQ(f.hiCutCurrent, 1000.0f);

    int32_t glideSamples = 0;
    float previous = f.hiCutCurrent;
    double lastB0 = f.hiCutCoefficients[0];
    // Capped at 10000 samples so a glide that never arrives fails instead of looping.
    while (f.hiCutCurrent != 2000.0f && glideSamples < 10000) {
        const float x = noise.next();
        float y = 0.0f;
        f.process(x, 0, &y);
        ++glideSamples;
        // The design of this sample filters this sample, over the untouched state.
        ASSERT_EQ(y, ref.run(f.hiCutCoefficients, x)) << "glide sample " << glideSamples;
        for (int32_t sec = 0; sec < CutFilter::kSections; ++sec) {
            // The filter's first two slots must track the reference exactly; the third slot stays
            // zero in this routine.
            ASSERT_EQ(f.hiCutState[sec][0][0], ref.s[sec][0]);
            ASSERT_EQ(f.hiCutState[sec][0][1], ref.s[sec][1]);
            ASSERT_EQ(f.hiCutState[sec][0][2], 0.0);
        }
        ASSERT_NE(f.hiCutCoefficients[0], lastB0) << "no redesign at glide sample " << glideSamples;
        if (f.hiCutCurrent != 2000.0f) { // one single-precision glide step per sample
            const float c = f.glideCoefficient;
            // The glide step is computed in float as new = (1 - c) * target + c * previous. The
            // gap to the target therefore shrinks by the factor c each sample.
            ASSERT_EQ(f.hiCutCurrent, (1.0f - c) * 2000.0f + c * previous);
        }
        lastB0 = f.hiCutCoefficients[0];
        if (f.hiCutCurrent != 2000.0f) {
            ASSERT_GT(f.hiCutCurrent, previous);
            // Until the snap, the relative gap |1 - target/current| stays at or above the glide
            // threshold. Once it falls below, current is set to the target exactly.
            ASSERT_GE(std::fabs(1.0 - static_cast<double>(2000.0f / f.hiCutCurrent)), 0.031622775);
        } else {
            // The snap comes from within the threshold.
            EXPECT_LT(std::fabs(1.0 - 2000.0 / previous), 0.0317);
        }
        previous = f.hiCutCurrent;
    }
    // 1000 -> 2000 Hz: within 3.16 % once the distance has shrunk to about 6 % (~1940 samples).
    EXPECT_GT(glideSamples, 1900);
    EXPECT_LT(glideSamples, 2000);

    // The coefficients are those of a filter set to 2000 Hz outright.
    CutFilter settled;
    configure(settled, 48000.0, 1, 50.0f, false, 2000.0f, true);
    for (int32_t k = 0; k < 6; ++k)
        EXPECT_EQ(f.hiCutCoefficients[k], settled.hiCutCoefficients[k]);

    // Settled: no further design, the state still runs on.
    for (int32_t i = 0; i < 100; ++i) {
        const float x = noise.next();
        float y = 0.0f;
        f.process(x, 0, &y);
        ASSERT_EQ(y, ref.run(f.hiCutCoefficients, x));
    }
    EXPECT_EQ(f.hiCutCoefficients[0], settled.hiCutCoefficients[0]);
}

TEST(CutFilterTest, GlideAdvancesOncePerSampleWithTwoChannels)
{
    CutFilter one, two;
    // Lo-cut starts on at 100 Hz in both filters, so the switch to 400 Hz is a glide, not a fade.
    configure(one, 48000.0, 1, 100.0f, true, 5000.0f, false);
    configure(two, 48000.0, 2, 100.0f, true, 5000.0f, false);
    one.setLoCut(400.0f, true);
    two.setLoCut(400.0f, true);
    for (int32_t i = 0; i < 500; ++i) {
        float y = 0.0f;
        one.process(0.1f, 0, &y);
        two.process(0.1f, 0, &y);
        two.process(0.1f, 1, &y);
        // Two channels per frame must leave loCutCurrent equal to the one-channel filter's. The
        // second channel's call therefore does not step the glide again.
        ASSERT_EQ(one.loCutCurrent, two.loCutCurrent);
    }
    // After 500 samples, about 10 ms at 48 kHz, the glide from 100 to 400 Hz is still under way.
    EXPECT_GT(two.loCutCurrent, 100.0f);
    EXPECT_LT(two.loCutCurrent, 400.0f);
}

TEST(CutFilterTest, CutoffChangeWhileOffMovesOnlyTheTarget)
{
    CutFilter f;
    configure(f, 48000.0, 1, 1000.0f, false, 5000.0f, false);
    // With the cut off, a cutoff change stores only the target: no fade starts, and no glide runs
    // while passing through.
    f.setLoCut(500.0f, false);
    EXPECT_EQ(f.loCutTarget, 500.0f);
    EXPECT_EQ(f.loCutCurrent, 1000.0f);
    EXPECT_EQ(f.routine, &CutFilter::passThrough);
    EXPECT_EQ(f.switchState, 0);
    float y = 0.0f;
    for (int32_t i = 0; i < 1000; ++i)
        f.process(0.25f, 0, &y);
    EXPECT_EQ(f.loCutCurrent, 1000.0f);

    // Switched on, the cut glides from the cutoff it kept.
    f.setLoCut(500.0f, true);
    // switchState is negative during the fade-out and positive during the fade-in.
    while (f.switchState < 0)
        f.process(0.25f, 0, &y);
    EXPECT_LT(f.loCutCurrent, 1000.0f);
    // Two glide steps from 1000 Hz: the rebuild's own and that sample's.
    EXPECT_GT(f.loCutCurrent, 998.0f);
    int32_t samples = 0;
    // Capped so that a glide stuck short of 500 Hz fails instead of hanging.
    while (f.loCutCurrent != 500.0f && samples < 100000) {
        f.process(0.25f, 0, &y);
        ++samples;
    }
    EXPECT_EQ(f.loCutCurrent, 500.0f);
    // More than 1000 samples from 1000 to 500 Hz shows the glide was not skipped.
    EXPECT_GT(samples, 1000);
}

// ---- switching fade ----

struct FadeRun {
    // Counts measured from the switch. down is the calls and frames up to the one where
    // switchState turned from negative to positive; up is the rest until processSwitching ends.
    int32_t downCalls = 0;
    int32_t upCalls = 0;
    int32_t downSamples = 0;
    int32_t upSamples = 0;
};

// Feeds a constant 0.5 to each channel per frame while the switching routine is active, capped at
// 100000 frames.
FadeRun runSwitch(CutFilter& f, int32_t channels)
{
    FadeRun run;
    int32_t calls = 0;
    int32_t samples = 0;
    float y = 0.0f;
    while (f.routine == &CutFilter::processSwitching && samples < 100000) {
        ++samples;
        for (int32_t ch = 0; ch < channels; ++ch) {
            const int8_t before = f.switchState;
            f.process(0.5f, ch, &y);
            ++calls;
            // Marks the call where the fade turned from down to up. Each such turn overwrites the
            // mark.
            if (before < 0 && f.switchState > 0) {
                run.downCalls = calls;
                run.downSamples = samples;
            }
        }
    }
    // The up counts are whatever remains after the turn.
    run.upCalls = calls - run.downCalls;
    run.upSamples = samples - run.downSamples;
    return run;
}

TEST(CutFilterTest, SwitchFadeLastsAbout100msEachWaySharedByTheChannels)
{
    {
        CutFilter f;
        configure(f, 48000.0, 1, 1000.0f, false, 5000.0f, false);
        // Same cutoff as already set, so only the flag changes: a pure switch.
        f.setLoCut(1000.0f, true);
        const FadeRun run = runSwitch(f, 1);
        // 4800 calls is 100 ms at 48 kHz for one channel.
        EXPECT_NEAR(run.downCalls, 4800, 5);
        EXPECT_NEAR(run.upCalls, 4800, 10);
        EXPECT_EQ(f.routine, &CutFilter::processLoCut);
        EXPECT_EQ(f.switchState, 0);
        // The fade-in ends within 0.001 of full gain; it is not forced to exactly 1.
        EXPECT_LT(1.0f - f.fadeGain, 0.001f);
    }
    {
        CutFilter f;
        configure(f, 48000.0, 2, 1000.0f, false, 5000.0f, false);
        f.setHiCut(5000.0f, true);
        const FadeRun run = runSwitch(f, 2);
        // With two channels the fade steps on every call, not every frame. It therefore ends after
        // about 2400 frames, half the one-channel count.
        EXPECT_NEAR(run.downSamples, 2400, 3);
        EXPECT_NEAR(run.upSamples, 2400, 6);
        EXPECT_EQ(f.routine, &CutFilter::processHiCut);
    }
}

TEST(CutFilterTest, SwitchOnFadesThroughTheOldFilterThenTheNewFromZeroState)
{
    CutFilter f;
    configure(f, 48000.0, 1, 1000.0f, false, 5000.0f, false);
    CutFilter fresh; // the new filter as it starts at the bottom
    configure(fresh, 48000.0, 1, 1000.0f, true, 5000.0f, false);

    f.setLoCut(1000.0f, true);
    EXPECT_EQ(f.routine, &CutFilter::processSwitching);
    EXPECT_EQ(f.innerRoutine, &CutFilter::passThrough);
    // -1 means fading out; innerRoutine is still the old pass-through.
    EXPECT_EQ(f.switchState, -1);

    Noise noise;
    float gain = 1.0f;
    bool bottomSeen = false;
    int32_t i = 0;
    for (; i < 20000 && f.routine == &CutFilter::processSwitching; ++i) {
        const float x = noise.next();
        const bool fadingOut = f.switchState < 0;
        float y = 0.0f;
        f.process(x, 0, &y);
        // fadeGain after the call is the gain applied to this call's input, so x times it
        // reproduces the scaled input.
        const float scaled = x * f.fadeGain;
        if (fadingOut && f.switchState < 0) {
            ASSERT_LT(f.fadeGain, gain);
            ASSERT_EQ(y, scaled); // the old filter: pass-through
        } else {
            // The turning call: gain has dropped below fadeThreshold, innerRoutine is now the
            // lo-cut, and that new filter already runs on this call's scaled input.
            if (fadingOut) {
                bottomSeen = true;
                EXPECT_LT(f.fadeGain, f.fadeThreshold); // the fade-in starts on the next call
                EXPECT_EQ(f.innerRoutine, &CutFilter::processLoCut);
            } else {
                ASSERT_GT(f.fadeGain, gain);
            }
            float expected = 0.0f;
            // fresh sees the same scaled inputs from the turn onward. Matching bits therefore
            // shows the new filter started from zero state.
            fresh.process(scaled, 0, &expected);
            ASSERT_EQ(y, expected) << "call " << i;
        }
        gain = f.fadeGain;
    }
    EXPECT_TRUE(bottomSeen);
    EXPECT_EQ(f.routine, &CutFilter::processLoCut);
    // Afterwards unscaled, still the same filter.
    for (int32_t k = 0; k < 200; ++k) {
        const float x = noise.next();
        float y = 0.0f, expected = 0.0f;
        f.process(x, 0, &y);
        fresh.process(x, 0, &expected);
        ASSERT_EQ(y, expected);
    }
}

TEST(CutFilterTest, SwitchingTwiceBeforeTheBottomRunsOneFadeAndRebuilds)
{
    CutFilter f;
    configure(f, 48000.0, 1, 1000.0f, true, 5000.0f, false);
    Noise noise;
    float y = 0.0f;
    for (int32_t i = 0; i < 500; ++i)
        f.process(noise.next(), 0, &y);
    // Precondition: the running state is nonzero, so a later zero-state match proves a rebuild
    // took place.
    ASSERT_FALSE(allStateZero(f));

    f.setLoCut(1000.0f, false);
    int32_t calls = 0;
    for (; calls < 1000; ++calls)
        f.process(noise.next(), 0, &y);
    const float midGain = f.fadeGain;
    // Reversing mid-fade does not restart it: the direction stays down, and the gain does not
    // jump.
    f.setLoCut(1000.0f, true); // back to the flags before the first switch
    EXPECT_EQ(f.switchState, -1);
    EXPECT_EQ(f.fadeGain, midGain); // the fade goes on from where it is
    EXPECT_EQ(f.innerRoutine, &CutFilter::processLoCut);

    CutFilter fresh;
    configure(fresh, 48000.0, 1, 1000.0f, true, 5000.0f, false);
    while (f.switchState < 0) {
        const float x = noise.next();
        f.process(x, 0, &y);
        ++calls;
        if (f.switchState > 0) {
            // Rebuilt at the bottom even though the flags came back: zero state.
            float expected = 0.0f;
            fresh.process(x * f.fadeGain, 0, &expected);
            EXPECT_EQ(y, expected);
        }
    }
    // About 4800 calls in total, one full fade-out from gain 1, as if only one switch had
    // happened.
    EXPECT_NEAR(calls, 4800, 5); // one fade-out, not two
    const FadeRun up = runSwitch(f, 1);
    EXPECT_NEAR(up.upCalls, 4800, 10);
    EXPECT_EQ(f.routine, &CutFilter::processLoCut);
}

TEST(CutFilterTest, SwitchDuringTheFadeInFadesOutFromThePresentGain)
{
    CutFilter f;
    configure(f, 48000.0, 1, 1000.0f, false, 5000.0f, false);
    f.setHiCut(5000.0f, true);
    float y = 0.0f;
    while (f.switchState < 0)
        f.process(0.5f, 0, &y);
    // 100 calls into the fade-in, gain is still below 0.5.
    for (int32_t i = 0; i < 100; ++i)
        f.process(0.5f, 0, &y);
    const float gain = f.fadeGain;
    ASSERT_LT(gain, 0.5f);
    // Switching off during the fade-in turns straight back down.
    f.setHiCut(5000.0f, false);
    EXPECT_EQ(f.switchState, -1);
    f.process(0.5f, 0, &y);
    // One step down from where the fade-in stood, so the gain stays continuous.
    EXPECT_EQ(f.fadeGain, f.fadeCoefficient * gain);
    EXPECT_EQ(f.innerRoutine, &CutFilter::processHiCut); // the old filter runs on
}

TEST(CutFilterTest, SetChannelsDuringAFadeEndsItWithZeroState)
{
    CutFilter f;
    // Room for two channels is reserved before one channel is configured.
    f.reserveChannels(2);
    configure(f, 48000.0, 1, 1000.0f, true, 5000.0f, false);
    Noise noise;
    float y = 0.0f;
    for (int32_t i = 0; i < 300; ++i)
        f.process(noise.next(), 0, &y);
    f.setHiCut(4000.0f, true);
    for (int32_t i = 0; i < 300; ++i)
        f.process(noise.next(), 0, &y);
    const float gain = f.fadeGain;
    ASSERT_LT(gain, 1.0f);

    // Changing the channel count during a fade ends it. The routine goes straight to processBoth
    // and all state is zeroed. fadeGain keeps its mid-fade value, and hiCutCurrent already holds
    // the 4000 Hz set during the fade.
    f.setChannels(2);
    EXPECT_EQ(f.routine, &CutFilter::processBoth);
    EXPECT_EQ(f.innerRoutine, &CutFilter::processBoth);
    EXPECT_EQ(f.requestedChannels, 2);
    EXPECT_EQ(f.allocatedChannels, 2);
    EXPECT_EQ(f.fadeGain, gain);
    EXPECT_EQ(f.hiCutCurrent, 4000.0f);
    EXPECT_TRUE(allStateZero(f));

    CutFilter fresh;
    configure(fresh, 48000.0, 2, 1000.0f, true, 4000.0f, true);
    // From here the output is unscaled and matches a fresh two-channel filter bit for bit.
    for (int32_t i = 0; i < 300; ++i) {
        for (int32_t ch = 0; ch < 2; ++ch) {
            const float x = noise.next();
            float expected = 0.0f;
            f.process(x, ch, &y);
            fresh.process(x, ch, &expected);
            ASSERT_EQ(y, expected);
        }
    }
    // The next switch fades out from the gain the interrupted fade left.
    f.setLoCut(1000.0f, false);
    f.process(0.5f, 0, &y);
    EXPECT_EQ(f.fadeGain, f.fadeCoefficient * gain);
}

TEST(CutFilterTest, CommitEndsAFadeAndOnlyTheRateResetsTheGain)
{
    CutFilter f;
    configure(f, 48000.0, 1, 1000.0f, false, 5000.0f, false);
    f.setLoCut(1000.0f, true);
    float y = 0.0f;
    for (int32_t i = 0; i < 50; ++i)
        f.process(0.5f, 0, &y);
    const float gain = f.fadeGain;
    // commit ends the fade at the final routine but leaves fadeGain where it was. Only
    // setSampleRate resets the gain to 1, and it keeps the routine.
    f.commit();
    EXPECT_EQ(f.routine, &CutFilter::processLoCut);
    EXPECT_EQ(f.fadeGain, gain);
    f.setSampleRate(48000.0);
    EXPECT_EQ(f.fadeGain, 1.0f);
    EXPECT_EQ(f.routine, &CutFilter::processLoCut);
}

// ---- capacity ----

TEST(CutFilterTest, NoAllocationWithinTheReservedCapacity)
{
    CutFilter f;
    f.reserveChannels(2);
    configure(f, 48000.0, 2, 1000.0f, false, 5000.0f, false);
    // Pointers kept to check that the arrays are never reallocated while the channel count stays
    // within the reserved 2.
    double*** const lo = f.loCutState;
    double*** const hi = f.hiCutState;
    ASSERT_NE(lo, nullptr);
    ASSERT_NE(hi, nullptr);

    f.setLoCut(1000.0f, true);
    runSwitch(f, 2); // rebuild at the bottom of the fade
    f.setHiCut(5000.0f, true);
    runSwitch(f, 2);
    EXPECT_EQ(f.routine, &CutFilter::processBoth);
    f.setChannels(1);
    f.setChannels(0);
    f.setChannels(2);
    // Reserving less than the present capacity does not shrink it.
    f.reserveChannels(1);
    EXPECT_EQ(f.loCutState, lo);
    EXPECT_EQ(f.hiCutState, hi);
    EXPECT_EQ(f.channelCapacity, 2);

    // Beyond the capacity the arrays grow, and every channel runs.
    f.setChannels(5);
    EXPECT_GE(f.channelCapacity, 5);
    Noise noise;
    for (int32_t i = 0; i < 100; ++i)
        for (int32_t ch = 0; ch < 5; ++ch) {
            float y = 0.0f;
            f.process(noise.next(), ch, &y);
            ASSERT_TRUE(std::isfinite(y));
        }
}

TEST(CutFilterTest, ReservingMoreRoomLeavesARunningFilterAlone)
{
    CutFilter a, b;
    configure(a, 48000.0, 2, 300.0f, true, 3000.0f, true);
    configure(b, 48000.0, 2, 300.0f, true, 3000.0f, true);
    Noise noise;
    for (int32_t i = 0; i < 2000; ++i) {
        // Reserving more room mid-stream must keep state and coefficients: output stays identical
        // to the untouched b.
        if (i == 1000)
            a.reserveChannels(8);
        for (int32_t ch = 0; ch < 2; ++ch) {
            const float x = noise.next();
            float ya = 0.0f, yb = 0.0f;
            a.process(x, ch, &ya);
            b.process(x, ch, &yb);
            ASSERT_EQ(ya, yb) << "sample " << i;
        }
    }
    EXPECT_EQ(a.requestedChannels, 2);
}

// ---- damaged values ----

TEST(CutFilterTest, CutoffsAboveNyquistStayStable)
{
    const struct {
        double rate;
        bool loOn;
    } cases[] = {{32000.0, false}, {22050.0, false}, {32000.0, true}, {22050.0, true}, {8000.0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, lo-cut " << c.loOn);
        CutFilter f;
        configure(f, c.rate, 2, c.loOn ? 20000.1f : 9.9f, c.loOn, 20000.1f, true);
        EXPECT_EQ(f.hiCutCurrent, 20000.1f); // the stored cutoff is left as set
        // The stored cutoff is not clamped, yet its design still yields a positive, finite warped
        // frequency.
        EXPECT_GT(f.hiCutWarped.re, 0.0);
        EXPECT_TRUE(std::isfinite(f.hiCutWarped.re));
        Noise noise;
        float peak = 0.0f;
        // Ten seconds of noise on two channels. A peak below 8 bounds the cascade's gain.
        for (int32_t i = 0; i < 10 * static_cast<int32_t>(c.rate); ++i)
            for (int32_t ch = 0; ch < 2; ++ch) {
                float y = 0.0f;
                f.process(noise.next(), ch, &y);
                ASSERT_TRUE(std::isfinite(y)) << "sample " << i;
                peak = std::max(peak, std::fabs(y));
            }
        EXPECT_LT(peak, 8.0f);
        EXPECT_TRUE(allStateFinite(f));
    }
}

TEST(CutFilterTest, GlideAcrossNyquistStaysStable)
{
    CutFilter f;
    configure(f, 22050.0, 1, 9.9f, false, 1000.0f, true);
    // The glide runs from 1000 Hz up past Nyquist at 11025 Hz toward 20000.1 Hz, redesigning every
    // sample on the way.
    f.setHiCut(20000.1f, true);
    Noise noise;
    for (int32_t i = 0; i < 22050; ++i) {
        float y = 0.0f;
        f.process(noise.next(), 0, &y);
        ASSERT_TRUE(std::isfinite(y)) << "sample " << i;
        ASSERT_LT(std::fabs(y), 8.0f);
    }
    // Within one second the glide reaches the full requested value.
    EXPECT_EQ(f.hiCutCurrent, 20000.1f);
}

TEST(CutFilterTest, TinyAndNegativeCutoffsStayStable)
{
    // Zero, negative and tiny cutoffs on both cuts. Only finiteness and a bound of 8 on the output
    // are required.
    for (float hz : {0.0f, -500.0f, 1e-30f}) {
        SCOPED_TRACE(hz);
        CutFilter f;
        configure(f, 48000.0, 1, hz, true, hz, true);
        Noise noise;
        for (int32_t i = 0; i < 48000; ++i) {
            float y = 0.0f;
            f.process(noise.next(), 0, &y);
            ASSERT_TRUE(std::isfinite(y)) << "sample " << i;
            ASSERT_LT(std::fabs(y), 8.0f);
        }
    }
}

TEST(CutFilterTest, NonFiniteInputDoesNotStickInTheState)
{
    const struct {
        bool lo, hi;
    } configs[] = {{true, false}, {false, true}, {true, true}};
    for (const auto& c : configs) {
        for (float bad : {kNaN, kInf, -kInf}) {
            SCOPED_TRACE(testing::Message() << "lo " << c.lo << " hi " << c.hi << " input " << bad);
            CutFilter f, clean, fresh;
            configure(f, 48000.0, 2, 200.0f, c.lo, 4000.0f, c.hi);
            configure(clean, 48000.0, 2, 200.0f, c.lo, 4000.0f, c.hi);
            // f takes the damage, clean runs the same inputs without it, and fresh starts from
            // zero state at the moment of damage.
            configure(fresh, 48000.0, 2, 200.0f, c.lo, 4000.0f, c.hi);
            Noise noise;
            float y = 0.0f, yc = 0.0f;
            for (int32_t i = 0; i < 300; ++i)
                for (int32_t ch = 0; ch < 2; ++ch) {
                    const float x = noise.next();
                    f.process(x, ch, &y);
                    clean.process(x, ch, &yc);
                }
            // One more channel-0 sample on both f and clean, so they stand at the same point when
            // the bad value hits channel 1.
            f.process(0.1f, 0, &y);
            clean.process(0.1f, 0, &yc);
            f.process(bad, 1, &y); // damage on channel 1 only
            // The bad input's own output must be finite, and no NaN or inf may reach any state
            // slot.
            EXPECT_TRUE(std::isfinite(y));
            EXPECT_TRUE(allStateFinite(f));
            for (int32_t i = 0; i < 300; ++i) {
                const float x0 = noise.next();
                const float x1 = noise.next();
                float y0 = 0.0f, y1 = 0.0f, e0 = 0.0f, e1 = 0.0f;
                f.process(x0, 0, &y0);
                f.process(x1, 1, &y1);
                clean.process(x0, 0, &e0);
                // fresh's channel 0 gets zeros only to keep the call order; e1 is overwritten by
                // the channel-1 call that follows.
                fresh.process(0.0f, 0, &e1);
                fresh.process(x1, 1, &e1);
                ASSERT_EQ(y0, e0); // the other channel never noticed
                ASSERT_TRUE(std::isfinite(y1));
                if (!(c.lo && c.hi)) { // a single cut restarts from zero state
                    ASSERT_EQ(y1, e1);
                }
            }
        }
    }
}

TEST(CutFilterTest, HugeInputsSaturateInsteadOfOverflowing)
{
    for (bool lo : {true, false}) {
        SCOPED_TRACE(lo ? "lo-cut" : "hi-cut");
        CutFilter f;
        // Lo-cut near 20 kHz with a 2-sample period, so the square wave sits at Nyquist in its
        // pass band. Hi-cut at 100 Hz with a 4800-sample period, a 10 Hz square wave at 48 kHz.
        // Each passes the wave, so the ringing overshoots FLT_MAX.
        configure(f, 48000.0, 1, lo ? 20000.0f : 9.9f, lo, lo ? 20000.1f : 100.0f, !lo);
        bool saturated = false;
        for (int32_t i = 0; i < 10000; ++i) {
            // Full-scale square waves: the step response overshoots full scale.
            const int32_t period = lo ? 2 : 4800;
            // i / (period / 2) counts half periods: even ones give +FLT_MAX, odd ones -FLT_MAX.
            const float x = (i / (period / 2)) % 2 == 0 ? FLT_MAX : -FLT_MAX;
            float y = 0.0f;
            f.process(x, 0, &y);
            ASSERT_TRUE(std::isfinite(y)) << "sample " << i;
            // Saturation means the output is clamped to exactly ±FLT_MAX.
            saturated = saturated || std::fabs(y) == FLT_MAX;
        }
        EXPECT_TRUE(saturated);
        EXPECT_TRUE(allStateFinite(f));
    }
}

TEST(CutFilterTest, NonFiniteCutoffsAreIgnoredButTheFlagsStillSwitch)
{
    for (float bad : {kNaN, kInf, -kInf}) {
        SCOPED_TRACE(bad);
        CutFilter f;
        configure(f, 48000.0, 1, 100.0f, false, 5000.0f, false);
        // Non-finite cutoffs leave the targets at their old values, but the on flags still take
        // effect and start a fade.
        f.setLoCut(bad, true);
        f.setHiCut(bad, true);
        EXPECT_EQ(f.loCutTarget, 100.0f);
        EXPECT_EQ(f.hiCutTarget, 5000.0f);
        EXPECT_EQ(f.loCutOn, 1);
        EXPECT_EQ(f.hiCutOn, 1);
        EXPECT_EQ(f.routine, &CutFilter::processSwitching);
        runSwitch(f, 1);
        // After the fade and commit, the current cutoffs equal the old finite values.
        f.commit();
        EXPECT_EQ(f.loCutCurrent, 100.0f);
        EXPECT_EQ(f.hiCutCurrent, 5000.0f);
        Noise noise;
        for (int32_t i = 0; i < 1000; ++i) {
            float y = 0.0f;
            f.process(noise.next(), 0, &y);
            ASSERT_TRUE(std::isfinite(y));
        }
    }
}

TEST(CutFilterTest, DamagedCountsRatesAndChannelIndices)
{
    CutFilter f;
    configure(f, 48000.0, 2, 100.0f, true, 5000.0f, true);
    // Zero, negative, sub-1 Hz, NaN, infinite and 1e300 rates are all rejected, leaving 48 kHz and
    // its fade coefficient unchanged.
    for (double rate : {0.0, -48000.0, 0.5, static_cast<double>(kNaN), static_cast<double>(kInf), 1e300}) {
        SCOPED_TRACE(rate);
        f.setSampleRate(rate);
        EXPECT_EQ(f.sampleRate, 48000.0f);
        EXPECT_NEAR(f.fadeCoefficient, 0.9985619f, 2e-7f);
    }
    // A negative channel count clamps to zero, and no rows stay allocated.
    f.setChannels(-3);
    EXPECT_EQ(f.requestedChannels, 0);
    EXPECT_EQ(f.allocatedChannels, 0);
    float y = 0.0f;
    // With no channels, process passes the input through for any index, including negative and
    // out-of-range ones.
    for (int32_t ch : {0, 1, -1, 7}) {
        f.process(0.5f, ch, &y); // no rows to run on: passed as it is
        EXPECT_EQ(y, 0.5f);
    }
    f.setChannels(2);
    // Index 2 is out of range for two channels and is passed through as well.
    f.process(0.5f, 2, &y);
    EXPECT_EQ(y, 0.5f);
}

} // namespace

// Two channels side by side against one at a time, through glides, signed
// zeros, non-finite and huge inputs on one channel of the pair at a time.
TEST(CutFilterPairTest, PairCallsGiveTheSingleCallsBits)
{
    const struct {
        bool lo, hi;
        double rate;
    } configs[] = {{true, false, 44100.0}, {false, true, 48000.0}, {true, true, 96000.0}, {true, true, 48000.0}};
    // Signed zeros are included so that sign handling is checked bit for bit alongside NaN,
    // infinities and near-maximum values.
    const float damage[] = {kNaN, kInf, -kInf, 3e38f, -3e38f, -0.0f, 0.0f};
    for (const auto& c : configs) {
        SCOPED_TRACE(testing::Message() << "lo " << c.lo << " hi " << c.hi << " rate " << c.rate);
        CutFilter paired, single;
        configure(paired, c.rate, 2, 120.0f, c.lo, 3000.0f, c.hi);
        configure(single, c.rate, 2, 120.0f, c.lo, 3000.0f, c.hi);
        // Precondition: pairsRun reports that processPair applies in each of these settled
        // configurations.
        ASSERT_TRUE(paired.pairsRun());
        Noise noise;
        for (int32_t i = 0; i < 6000; ++i) {
            if (i == 1000 || i == 4000) { // cutoff glides under the running state
                paired.setLoCut(i == 1000 ? 400.0f : 30.0f, c.lo);
                paired.setHiCut(i == 1000 ? 900.0f : 12000.0f, c.hi);
                single.setLoCut(i == 1000 ? 400.0f : 30.0f, c.lo);
                single.setHiCut(i == 1000 ? 900.0f : 12000.0f, c.hi);
            }
            float x0 = noise.next();
            float x1 = noise.next();
            // Damage lands on different frames for the two channels and cycles through all seven
            // values.
            if (i % 700 == 350)
                x0 = damage[(i / 700) % 7];
            if (i % 900 == 450)
                x1 = damage[(i / 900) % 7];
            if (i >= 5000)
                x0 = x1 = 0.0f; // decay toward signed zeros
            float p0 = 0.0f, p1 = 0.0f, s0 = 0.0f, s1 = 0.0f;
            paired.processPair(x0, x1, &p0, &p1);
            single.process(x0, 0, &s0);
            single.process(x1, 1, &s1);
            // Compared as bit patterns, so -0.0 against 0.0 and differing NaN bits count as
            // mismatches.
            ASSERT_EQ(std::bit_cast<uint32_t>(p0), std::bit_cast<uint32_t>(s0)) << "sample " << i;
            ASSERT_EQ(std::bit_cast<uint32_t>(p1), std::bit_cast<uint32_t>(s1)) << "sample " << i;
        }
        // Final state of both channel rows compared byte for byte, for every section of both cuts.
        for (const auto& [p, q] : {std::pair(paired.loCutState, single.loCutState), std::pair(paired.hiCutState, single.hiCutState)})
            for (int32_t s = 0; s < CutFilter::kSections; ++s)
                for (int32_t j = 0; j < 2; ++j)
                    ASSERT_EQ(std::memcmp(p[s][j], q[s][j], sizeof(double) * CutFilter::kSlots), 0);
        // The glide positions must agree bit for bit as well.
        EXPECT_EQ(std::bit_cast<uint32_t>(paired.loCutCurrent), std::bit_cast<uint32_t>(single.loCutCurrent));
        EXPECT_EQ(std::bit_cast<uint32_t>(paired.hiCutCurrent), std::bit_cast<uint32_t>(single.hiCutCurrent));
    }
}

TEST(CutFilterPairTest, PairsRunOnlyForSettledCutsOnTwoChannels)
{
    CutFilter f;
    configure(f, 48000.0, 2, 100.0f, false, 5000.0f, false);
    EXPECT_FALSE(f.pairsRun()); // both off: the engine skips the filter
    // One settled cut on two channels: pairs may run.
    configure(f, 48000.0, 2, 100.0f, true, 5000.0f, false);
    EXPECT_TRUE(f.pairsRun());
    f.setHiCut(5000.0f, true); // a switch fades per call
    EXPECT_FALSE(f.pairsRun());
    configure(f, 48000.0, 1, 100.0f, true, 5000.0f, true);
    EXPECT_FALSE(f.pairsRun()); // no state row for a second channel
}
