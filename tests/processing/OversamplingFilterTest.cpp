/*
 * Checks OversamplingFilter against a plain double-precision reference cascade and against its own
 * single calls. The filter keeps up and down IIR state indexed [section][row][slot]. Helpers
 * configure a filter (channels, then rate, then setting), drive host samples the engine's way (the
 * sample on the first oversampled step, zero-stuffed steps after it), and read the state arrays
 * directly. The tests cover how rate and setting pick the factor and coefficient set, pass-through
 * without a set, DC level, row independence, row allocation and recovery from non-finite values.
 * They also check that the pair and batched kernels match single calls bit for bit on each
 * instruction set the processor runs, with denormals kept and flushed.
 */
#include <gtest/gtest.h>

#include "OversamplingFilter.h"

#include "DenormalGuard.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <vector>

using namespace hv;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Deterministic test signal in -1..1.
struct Noise {
    // Fixed seed, so every Noise object yields the same sequence; excite and the tests rely on
    // that to feed two filters identical input.
    uint32_t state = 12345;
    float next()
    {
        // Unsigned multiply and add wrap modulo 2^32, giving a linear congruential step.
        state = state * 1664525u + 1013904223u;
        // The top 24 bits, 0 to 16777215, divided by 2^23 span 0 to just under 2; subtracting 1
        // gives -1 to just under 1, so for example 8388608 maps to 0.
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
};

// The cascade written out plainly: transposed direct form II, double precision.
struct ReferenceCascade {
    // count holds order + 1 coefficients per polynomial; every section uses the same b and a, and
    // q keeps count doubles per section, all starting at zero.
    explicit ReferenceCascade(const OversamplingSet& set)
        : count(set.order + 1), sections(set.sections),
          b(set.numerator, set.numerator + count), a(set.denominator, set.denominator + count),
          q(static_cast<size_t>(sections * count), 0.0)
    {
    }
    // Passes one sample through each section in turn, the output of one being the input of the
    // next; with zero sections y stays the input. Everything runs in double and is rounded to
    // float once, on return.
    float run(float input)
    {
        double x = input;
        double y = x;
        for (int32_t s = 0; s < sections; ++s) {
            double* row = &q[static_cast<size_t>(s * count)];
            // Output of the section: b0 times its input plus the first held slot.
            y = b[0] * x + row[0];
            // Slot j-1 takes slot j plus this step's input and output terms; the last slot is read
            // but never written, so here it stays at zero.
            for (int32_t j = 1; j < count; ++j)
                row[j - 1] = row[j] - y * a[j] + x * b[j];
            x = y;
        }
        return static_cast<float>(y);
    }
    int32_t count;
    int32_t sections;
    // b and a are copied from the set's numerator and denominator; q is the state, section s
    // starting at offset s * count.
    std::vector<double> b, a, q;
};

// Channels first, then rate, then setting, the order used throughout; rows defaults to one.
void configure(OversamplingFilter& f, float rate, int32_t setting, int32_t rows = 1)
{
    f.setOutputChannels(rows);
    f.setSampleRate(rate);
    f.setSetting(setting);
}

// True when both filters hold only zeros in every section and slot up to the maximum sizes, over
// the requested rows only.
bool stateIsZero(const OversamplingFilter& f)
{
    for (double*** state : {f.upState, f.downState})
        for (int32_t s = 0; s < kOversamplingMaxSections; ++s)
            for (int32_t r = 0; r < f.requestedRows; ++r)
                for (int32_t k = 0; k < kOversamplingMaxCount; ++k)
                    if (state[s][r][k] != 0.0)
                        return false;
    return true;
}

// Runs one host sample the engine's way: the sample at the first step, zeros after.
void hostStep(OversamplingFilter& f, float input, int32_t row, float* upOut, float* downOut)
{
    // factor is a float; its integer part is the number of oversampled steps per host sample, e.g.
    // 8 at 44100 Hz with setting 1.
    const int32_t steps = static_cast<int32_t>(f.factor);
    for (int32_t i = 0; i < steps; ++i) {
        float up = 0.0f;
        if (i == 0)
            f.upsample(input, &up, row);
        else
            f.upsampleZero(&up, row);
        float down = 0.0f;
        // The down filter receives half of each up output, so its input is not the same signal as
        // the up filter's output.
        f.downsample(up * 0.5f, &down, row);
        if (upOut != nullptr)
            upOut[i] = up;
        // Only the first step's down output is kept, one per host sample; the others are
        // discarded.
        if (i == 0 && downOut != nullptr)
            *downOut = down;
    }
}

// A default filter has factor 1 and no set, so both calls return their input at row 0 even though
// no row has been requested, and clearState has nothing to clear.
TEST(OversamplingFilterTest, StartsAsAPassThroughAtFactorOne)
{
    OversamplingFilter f;
    EXPECT_EQ(f.factor, 1.0f);
    EXPECT_EQ(f.setting, 0);
    EXPECT_EQ(f.count, 0);
    EXPECT_EQ(f.sections, 0);
    EXPECT_EQ(f.requestedRows, 0);
    EXPECT_EQ(f.sampleRate, 44100.0f);
    f.clearState(); // nothing held yet
    float out = 1.0f;
    f.upsample(0.25f, &out, 0);
    EXPECT_EQ(out, 0.25f);
    f.downsample(-0.75f, &out, 0);
    EXPECT_EQ(out, -0.75f);
}

// One expected line per host rate: the factor for each setting from -1 to 7 and the keys used to
// look up the coefficient set.
struct FactorRow {
    float rate;
    float factors[9];   // settings -1, 0, 1, ..., 7
    int32_t listedRate; // the rate the oversampled key is built from
    int32_t hostKey;    // the set used at the factor 1, 0 for none
};

TEST(OversamplingFilterTest, FactorAndSetFollowTheRateAndSetting)
{
    const float nan = kNaN;
    // Settings 1 to 6 multiply the rate by a factor that halves as the rate doubles, reaching 1 at
    // 352.8 and 384 kHz for setting 1; settings -1, 0 and 7 give factor 1. Rates are truncated to
    // whole hertz, so 44099.9 becomes 44099, which is not listed, and every setting keeps factor
    // 1.
    const FactorRow rows[] = {
        {44100.0f, {1, 1, 8, 16, 24, 32, 40, 48, 1}, 44100, 0},
        {48000.0f, {1, 1, 8, 16, 24, 32, 40, 48, 1}, 48000, 0},
        {88200.0f, {1, 1, 4, 8, 12, 16, 20, 24, 1}, 88200, 0},
        {96000.0f, {1, 1, 4, 8, 12, 16, 20, 24, 1}, 96000, 0},
        {176400.0f, {1, 1, 2, 4, 6, 8, 10, 12, 1}, 176400, 0},
        {192000.0f, {1, 1, 2, 4, 6, 8, 10, 12, 1}, 192000, 0},
        {352800.0f, {1, 1, 1, 2, 3, 4, 5, 6, 1}, 352800, 352800},
        {384000.0f, {1, 1, 1, 2, 3, 4, 5, 6, 1}, 384000, 384000},
        // Truncates to a listed rate; the set comes from the listed rate, not 352805.
        {44100.7f, {1, 1, 8, 16, 24, 32, 40, 48, 1}, 44100, 0},
        {48000.9f, {1, 1, 8, 16, 24, 32, 40, 48, 1}, 48000, 0},
        {44099.9f, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0, 0},
        {705600.0f, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0, 705600},
        {705600.5f, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0, 705600},
        {1536000.0f, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0, 1536000},
        {3072000.0f, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0, 3072000},
        {22050.0f, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0, 0},
        {0.0f, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0, 0},
        {-44100.0f, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0, 0},
        {-352800.0f, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0, 0},
        {nan, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0, 0},
        {kInf, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0, 0},
        {-kInf, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0, 0},
        {1e30f, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0, 0},
    };
    for (const FactorRow& row : rows)
        for (int32_t setting = -1; setting <= 7; ++setting) {
            OversamplingFilter f;
            configure(f, row.rate, setting);
            const float factor = row.factors[setting + 1];
            EXPECT_EQ(f.factor, factor) << row.rate << " Hz, setting " << setting;
            // Above factor 1 the key is the listed rate times the factor, e.g. 96000 with setting
            // 4 gives 16 and key 1536000; at factor 1 it is the host rate's own set, which in this
            // table only the rows from 352800 Hz upward have, or 0.
            const int32_t key = factor > 1.0f ? row.listedRate * static_cast<int32_t>(factor) : row.hostKey;
            const OversamplingSet* set = findOversamplingSet(key);
            // A nonzero key must find a set, so the dereferences below are reached only with one.
            if (key != 0) {
                ASSERT_NE(set, nullptr) << key;
            }
            EXPECT_EQ(f.count, set != nullptr ? set->order + 1 : 0) << row.rate << " Hz, setting " << setting;
            EXPECT_EQ(f.sections, set != nullptr ? set->sections : 0) << row.rate << " Hz, setting " << setting;
            // What the engine reads: whole steps per host sample, the oversampled rate, and no filter without a set.
            EXPECT_EQ(f.stepsPerSample(), static_cast<int32_t>(factor)) << row.rate << " Hz, setting " << setting;
            EXPECT_EQ(f.oversampledRate(1000.0f), 1000.0f * factor) << row.rate << " Hz, setting " << setting;
            EXPECT_EQ(f.unfiltered(), set == nullptr) << row.rate << " Hz, setting " << setting;
            // Coefficient slots past count stay zero; set is dereferenced only when j < count,
            // which is zero without a set.
            for (int32_t j = 0; j < kOversamplingMaxCount; ++j) {
                EXPECT_EQ(f.numerator[j], j < f.count ? set->numerator[j] : 0.0) << key << " b" << j;
                EXPECT_EQ(f.denominator[j], j < f.count ? set->denominator[j] : 0.0) << key << " a" << j;
            }
        }
}

// With two rows and no set, both calls return the input exactly, including a subnormal, a value
// near the float maximum and minus infinity.
TEST(OversamplingFilterTest, WithoutASetBothFiltersReturnTheirInputExactly)
{
    OversamplingFilter f;
    configure(f, 44100.0f, 0, 2);
    ASSERT_EQ(f.factor, 1.0f);
    ASSERT_EQ(f.sections, 0);
    for (float x : {0.0f, -0.0f, 1.0f, -0.3f, 1e-40f, 3.0e38f, -kInf}) {
        float up = 7.0f;
        float down = 7.0f;
        f.upsample(x, &up, 1);
        f.downsample(x, &down, 0);
        EXPECT_EQ(up, x);
        EXPECT_EQ(down, x);
        // EXPECT_EQ treats -0 and 0 as equal, so the sign of zero is checked on its own.
        EXPECT_EQ(std::signbit(up), std::signbit(x));
    }
}

// 96 kHz with setting 4 gives factor 16 and key 1536000, a set of order 7 (count 8) run as two
// sections with the same coefficients.
TEST(OversamplingFilterTest, Setting4At96kRunsTheOrder7SetTwice)
{
    OversamplingFilter f;
    configure(f, 96000.0f, 4, 2);
    EXPECT_EQ(f.factor, 16.0f);
    EXPECT_EQ(f.count, 8);
    EXPECT_EQ(f.sections, 2);
    const OversamplingSet* set = findOversamplingSet(1536000);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->edge, 20000.0);
    for (int32_t j = 0; j < 8; ++j) {
        EXPECT_EQ(f.numerator[j], set->numerator[j]);
        EXPECT_EQ(f.denominator[j], set->denominator[j]);
    }
}

// A host rate, a setting and the key of the set they lead to: the listed rate times the factor, or
// the host rate itself where the factor is 1, as for 2822400 and 3072000.
struct SetCase {
    float rate;
    int32_t setting;
    int32_t key;
};

// Every one of the sets, reached the way the engine reaches it.
const SetCase kEverySet[] = {
    {44100, 1, 352800},   {48000, 1, 384000},   {44100, 2, 705600},    {48000, 2, 768000},
    {88200, 3, 1058400},  {96000, 3, 1152000},  {176400, 4, 1411200},  {192000, 4, 1536000},
    {44100, 5, 1764000},  {48000, 5, 1920000},  {352800, 6, 2116800},  {384000, 6, 2304000},
    {2822400, 0, 2822400}, {3072000, 4, 3072000},
};

// For every set, 300 host samples of noise go through both filters and two reference cascades;
// each output must equal the reference exactly, and the final state must equal the reference's q
// slot for slot.
TEST(OversamplingFilterTest, BothFiltersMatchThePlainCascadeBitForBit)
{
    for (const SetCase& c : kEverySet) {
        OversamplingFilter f;
        configure(f, c.rate, c.setting);
        const OversamplingSet* set = findOversamplingSet(c.key);
        ASSERT_NE(set, nullptr);
        ASSERT_EQ(f.count, set->order + 1) << c.key;
        ReferenceCascade up(*set);
        ReferenceCascade down(*set);
        const int32_t steps = static_cast<int32_t>(f.factor);
        Noise noise;
        for (int32_t n = 0; n < 300; ++n) {
            const float x = noise.next();
            for (int32_t i = 0; i < steps; ++i) {
                float out = 0.0f;
                if (i == 0) {
                    f.upsample(x, &out, 0);
                    // The first step's sample is multiplied by the factor before the reference
                    // runs it, matching the scaling upsample applies to make up for the
                    // zero-stuffed steps.
                    ASSERT_EQ(out, up.run(x * f.factor)) << c.key << " step " << n;
                } else {
                    f.upsampleZero(&out, 0);
                    ASSERT_EQ(out, up.run(0.0f)) << c.key << " step " << n;
                }
                // A scaled copy of the up output, so the two cascades see different signals.
                const float product = out * 0.7f;
                f.downsample(product, &out, 0);
                ASSERT_EQ(out, down.run(product)) << c.key << " step " << n;
            }
        }
        for (int32_t s = 0; s < kOversamplingMaxSections; ++s)
            for (int32_t k = 0; k < kOversamplingMaxCount; ++k) {
                // Slots in sections past the set's count, or past count, must stay zero; used ones
                // map to q at s * count + k, e.g. section 1, slot 3 with count 8 is q[11].
                const bool used = s < set->sections && k < f.count;
                const size_t at = static_cast<size_t>(s * f.count + k);
                EXPECT_EQ(f.upState[s][0][k], used ? up.q[at] : 0.0) << c.key << " [" << s << "][" << k << "]";
                EXPECT_EQ(f.downState[s][0][k], used ? down.q[at] : 0.0) << c.key << " [" << s << "][" << k << "]";
            }
    }
}

// upsampleZero must give exactly what upsample(0) gives, output by output and in the final state,
// through 500 steps of zeros at the end.
TEST(OversamplingFilterTest, ZeroStuffedStepEqualsUpsamplingZero)
{
    for (const SetCase& c : kEverySet) {
        OversamplingFilter viaZero;
        OversamplingFilter viaUpsample;
        configure(viaZero, c.rate, c.setting);
        configure(viaUpsample, c.rate, c.setting);
        Noise noise;
        for (int32_t n = 0; n < 2000; ++n) {
            // A sample every fourth step, zeros between, and a long run of zeros at the end.
            const float x = (n % 4 == 0 && n < 1500) ? noise.next() : 0.0f;
            float a = 0.0f;
            float b = 0.0f;
            // Nonzero samples take upsample in both filters; only the zero steps differ in the
            // call used.
            if (x != 0.0f) {
                viaZero.upsample(x, &a, 0);
                viaUpsample.upsample(x, &b, 0);
            } else {
                viaZero.upsampleZero(&a, 0);
                viaUpsample.upsample(0.0f, &b, 0);
            }
            ASSERT_EQ(a, b) << c.key << " step " << n;
        }
        for (int32_t s = 0; s < kOversamplingMaxSections; ++s)
            for (int32_t k = 0; k < kOversamplingMaxCount; ++k)
                ASSERT_EQ(viaZero.upState[s][0][k], viaUpsample.upState[s][0][k]) << c.key;
    }
    // Without a set, a zero-stuffed step outputs zero.
    OversamplingFilter plain;
    configure(plain, 44100.0f, 0);
    float out = 1.0f;
    plain.upsampleZero(&out, 0);
    EXPECT_EQ(out, 0.0f);
}

struct LevelCase {
    float rate;
    int32_t setting;
    float expectedFactor;
    int32_t key;
};

// Feeds a constant through the engine's step loop and checks the mean up output level against the
// set's passband ripple.
TEST(OversamplingFilterTest, ZeroStuffedConstantKeepsItsLevelWithinTheRipple)
{
    const LevelCase cases[] = {
        {44100.0f, 1, 8, 352800},    {48000.0f, 2, 16, 768000},   {44100.0f, 3, 24, 1058400},
        {96000.0f, 4, 16, 1536000},  {44100.0f, 5, 40, 1764000},  {48000.0f, 6, 48, 2304000},
        {44100.7f, 1, 8, 352800},    {44100.7f, 4, 32, 1411200},  {352800.0f, 0, 1, 352800},
        {352800.0f, 1, 1, 352800},   {705600.0f, 3, 1, 705600},   {2822400.0f, 2, 1, 2822400},
        {192000.0f, 2, 4, 768000},
    };
    constexpr float kInput = 0.4f;
    for (const LevelCase& c : cases) {
        OversamplingFilter f;
        configure(f, c.rate, c.setting);
        ASSERT_EQ(f.factor, c.expectedFactor) << c.rate << " Hz, setting " << c.setting;
        const OversamplingSet* set = findOversamplingSet(c.key);
        ASSERT_NE(set, nullptr);
        ASSERT_EQ(f.numerator[0], set->numerator[0]) << c.rate << " Hz, setting " << c.setting;
        const int32_t steps = static_cast<int32_t>(f.factor);
        std::vector<float> up(static_cast<size_t>(steps));
        // About 60000 oversampled steps to settle plus 64 host samples to measure; with factor 8
        // that is 7500 + 64 = 7564 host samples.
        const int32_t hostSamples = 60000 / steps + 64;
        double sum = 0;
        int32_t summed = 0;
        for (int32_t n = 0; n < hostSamples; ++n) {
            hostStep(f, kInput, 0, up.data(), nullptr);
            // Only the last 64 host samples count, each contributing all of its steps.
            if (n >= hostSamples - 64)
                for (float v : up) {
                    sum += v;
                    ++summed;
                }
        }
        // In dB; the tolerance covers the coefficients' rounding near DC (about 1e-4 dB a section).
        const double levelDb = 20 * std::log10(sum / summed / kInput);
        // Each section adds the set's ripple in dB, so two sections allow twice the ripple.
        const double rippleDb = set->sections * set->ripple;
        constexpr double kTolerance = 3e-4;
        EXPECT_LE(levelDb, kTolerance) << c.rate << " Hz, setting " << c.setting;
        EXPECT_GE(levelDb, -rippleDb - kTolerance) << c.rate << " Hz, setting " << c.setting;
        // The DC gain: 0 dB for an odd order, the full ripple for an even one.
        EXPECT_NEAR(levelDb, set->order % 2 == 1 ? 0.0 : -rippleDb, kTolerance) << c.rate << " Hz, setting " << c.setting;
    }
}

// A two-row filter must give each row the same outputs as a one-row filter fed only that row, so
// rows share coefficients but no state.
TEST(OversamplingFilterTest, RowsAdvanceIndependently)
{
    OversamplingFilter both;
    OversamplingFilter first;
    OversamplingFilter second;
    configure(both, 48000.0f, 3, 2);
    configure(first, 48000.0f, 3, 1);
    configure(second, 48000.0f, 3, 1);
    Noise noise;
    std::vector<float> upBoth(24), upAlone(24);
    for (int32_t n = 0; n < 400; ++n) {
        const float left = noise.next();
        // The right row is nonzero one host sample in three, so the two rows carry different
        // state.
        const float right = n % 3 == 0 ? noise.next() : 0.0f;
        float downBoth = 0.0f;
        float downAlone = 0.0f;
        hostStep(both, left, 0, upBoth.data(), &downBoth);
        hostStep(first, left, 0, upAlone.data(), &downAlone);
        ASSERT_EQ(upBoth, upAlone) << n;
        ASSERT_EQ(downBoth, downAlone) << n;
        hostStep(both, right, 1, upBoth.data(), &downBoth);
        hostStep(second, right, 0, upAlone.data(), &downAlone);
        ASSERT_EQ(upBoth, upAlone) << n;
        ASSERT_EQ(downBoth, downAlone) << n;
    }
}

// Puts non-zero content into every used row of both filters.
void excite(OversamplingFilter& f)
{
    // A fresh Noise each call, so every call feeds the same 20 host samples, interleaved across
    // rows.
    Noise noise;
    for (int32_t n = 0; n < 20; ++n)
        for (int32_t r = 0; r < f.requestedRows; ++r)
            hostStep(f, noise.next(), r, nullptr, nullptr);
}

// Each setter, even with the value already held, must zero the state of both filters and keep the
// factor and set: 44.1 kHz with setting 4 stays at factor 32 and count 8.
TEST(OversamplingFilterTest, EverySetterAndClearStateStartTheFiltersFromZero)
{
    using Setter = void (*)(OversamplingFilter&);
    const Setter setters[] = {
        [](OversamplingFilter& f) { f.setSetting(f.setting); },
        [](OversamplingFilter& f) { f.setSampleRate(f.sampleRate); },
        [](OversamplingFilter& f) { f.clearState(); },
        [](OversamplingFilter& f) { f.setOutputChannels(f.requestedRows); },
    };
    for (Setter set : setters) {
        OversamplingFilter f;
        configure(f, 44100.0f, 4, 2);
        excite(f);
        ASSERT_FALSE(stateIsZero(f));
        set(f);
        EXPECT_TRUE(stateIsZero(f));
        EXPECT_EQ(f.factor, 32.0f);
        EXPECT_EQ(f.count, 8);
    }
}

TEST(OversamplingFilterTest, OutputChannelCountGivesZeroedRows)
{
    OversamplingFilter f;
    configure(f, 48000.0f, 1, 2);
    excite(f);
    // Raising the channel count from 2 to 3 zeroes every row, old ones included.
    f.setOutputChannels(3);
    EXPECT_EQ(f.requestedRows, 3);
    // rowCapacity may exceed the request; only requestedRows rows are used.
    EXPECT_GE(f.rowCapacity, 3);
    EXPECT_TRUE(stateIsZero(f));

    // The new row behaves like the only row of a fresh filter.
    OversamplingFilter fresh;
    configure(fresh, 48000.0f, 1, 1);
    std::vector<float> a(8), b(8);
    Noise noise;
    for (int32_t n = 0; n < 100; ++n) {
        const float x = noise.next();
        float downA = 0.0f;
        float downB = 0.0f;
        // Row 2, new here, must track row 0 of a fresh one-row filter.
        hostStep(f, x, 2, a.data(), &downA);
        hostStep(fresh, x, 0, b.data(), &downB);
        ASSERT_EQ(a, b) << n;
        ASSERT_EQ(downA, downB) << n;
    }

    // A negative count is clamped to zero rows; with a set in use, row 0 is then outside the held
    // ones and gives silence.
    f.setOutputChannels(-4);
    EXPECT_EQ(f.requestedRows, 0);
    float out = 5.0f;
    f.upsample(1.0f, &out, 0); // no row is held any more
    EXPECT_EQ(out, 0.0f);
}

TEST(OversamplingFilterTest, ReservedRowsMakeChannelChangesAllocationFree)
{
    OversamplingFilter f;
    // After reserveRows(6), any channel count up to 6, including 0 and negative, reuses the same
    // arrays, checked through the outer pointer and the pointer for section 1, row 5.
    f.reserveRows(6);
    configure(f, 44100.0f, 2, 2);
    double*** up = f.upState;
    double* row5 = f.upState[1][5];
    for (int32_t rows : {6, 1, 0, 4, -1, 6}) {
        f.setOutputChannels(rows);
        EXPECT_EQ(f.upState, up) << rows;
        EXPECT_EQ(f.upState[1][5], row5) << rows;
        excite(f);
    }
    f.reserveRows(3); // below the capacity: nothing changes
    EXPECT_EQ(f.upState, up);

    // Beyond the capacity the rows are made anew, still zeroed.
    f.setOutputChannels(9);
    EXPECT_EQ(f.requestedRows, 9);
    // Growing past capacity still zeroes the state and leaves all nine rows usable by excite.
    EXPECT_TRUE(stateIsZero(f));
    excite(f);
}

// Reserving more rows in the middle of a run must keep the rows' state: outputs stay equal to an
// untouched filter after host sample 50.
TEST(OversamplingFilterTest, ReservingRowsKeepsTheRunningState)
{
    OversamplingFilter grown;
    OversamplingFilter kept;
    configure(grown, 96000.0f, 4, 2);
    configure(kept, 96000.0f, 4, 2);
    Noise noise;
    std::vector<float> a(16), b(16);
    for (int32_t n = 0; n < 200; ++n) {
        if (n == 50)
            grown.reserveRows(12);
        const float x = noise.next();
        for (int32_t r = 0; r < 2; ++r) {
            float downA = 0.0f;
            float downB = 0.0f;
            hostStep(grown, x, r, a.data(), &downA);
            hostStep(kept, x, r, b.data(), &downB);
            ASSERT_EQ(a, b) << n;
            ASSERT_EQ(downA, downB) << n;
        }
    }
    // Reserving does not change the requested row count.
    EXPECT_EQ(grown.requestedRows, 2);
}

TEST(OversamplingFilterTest, NonFiniteResultsClearTheRowAndItRecovers)
{
    // 3.0e38 is finite, but the factor here is 32, and the scaled value overflows float.
    for (float bad : {kNaN, kInf, -kInf, 3.0e38f}) {
        OversamplingFilter f;
        OversamplingFilter clean;
        configure(f, 48000.0f, 4, 2);
        configure(clean, 48000.0f, 4, 2);
        excite(f);
        excite(clean);
        float out = 0.0f;
        f.upsample(bad, &out, 0);
        EXPECT_TRUE(std::isfinite(out)) << bad;
        // The down call gets the bad value times the factor on row 1, so each filter loses a
        // different row.
        f.downsample(bad * f.factor, &out, 1);
        EXPECT_TRUE(std::isfinite(out)) << bad;
        for (int32_t s = 0; s < kOversamplingMaxSections; ++s)
            for (int32_t k = 0; k < kOversamplingMaxCount; ++k) {
                EXPECT_EQ(f.upState[s][0][k], 0.0) << bad;
                EXPECT_EQ(f.downState[s][1][k], 0.0) << bad;
            }
        // The untouched rows go on as before.
        for (int32_t k = 0; k < f.count - 1; ++k) {
            EXPECT_EQ(f.upState[0][1][k], clean.upState[0][1][k]) << bad;
            EXPECT_EQ(f.downState[0][0][k], clean.downState[0][0][k]) << bad;
        }
        // The cleared rows run on like fresh ones.
        OversamplingFilter fresh;
        configure(fresh, 48000.0f, 4, 1);
        Noise noise;
        for (int32_t n = 0; n < 50; ++n) {
            const float x = noise.next();
            float a = 0.0f;
            float b = 0.0f;
            f.upsample(x, &a, 0);
            fresh.upsample(x, &b, 0);
            ASSERT_EQ(a, b) << bad << " step " << n;
            // Row 1's down state was cleared, so it must match a fresh filter's row 0.
            f.downsample(x, &a, 1);
            fresh.downsample(x, &b, 0);
            ASSERT_EQ(a, b) << bad << " step " << n;
        }
    }
}

// Rows 2 (equal to the requested count), 100 and -1 give zero from every call and leave all state
// at zero.
TEST(OversamplingFilterTest, RowOutsideTheHeldOnesGivesSilence)
{
    OversamplingFilter f;
    configure(f, 44100.0f, 1, 2);
    for (int32_t row : {2, 100, -1}) {
        float out = 3.0f;
        f.upsample(0.5f, &out, row);
        EXPECT_EQ(out, 0.0f) << row;
        out = 3.0f;
        f.upsampleZero(&out, row);
        EXPECT_EQ(out, 0.0f) << row;
        out = 3.0f;
        f.downsample(0.5f, &out, row);
        EXPECT_EQ(out, 0.0f) << row;
    }
    EXPECT_TRUE(stateIsZero(f));
}

// Bit patterns, so that 0 and -0 count as different.
uint32_t bitsOf(float x)
{
    // memcpy reads the representation without an aliasing cast; comparing bits also makes two NaNs
    // with the same pattern equal, where == would fail.
    uint32_t u = 0;
    std::memcpy(&u, &x, sizeof(u));
    return u;
}

uint64_t bitsOf(double x)
{
    uint64_t u = 0;
    std::memcpy(&u, &x, sizeof(u));
    return u;
}

const char* nameOf(OversamplingIsa isa)
{
    static const char* const kNames[] = {"scalar", "SSE2", "AVX", "AVX-512"};
    // Indexes by the enum's value, so the names follow its order, scalar at 0.
    return kNames[static_cast<int32_t>(isa)];
}

// Each instruction set whose kernels this processor runs, with denormals kept
// and flushed (as the engine runs).
struct KernelPass {
    OversamplingIsa isa;
    bool flush;
};

std::vector<KernelPass> kernelPasses()
{
    // One pass for each instruction set from the first up to widestOversamplingIsa(), first with
    // denormals kept, then flushed; a processor whose widest is AVX gives six passes.
    std::vector<KernelPass> passes;
    for (bool flush : {false, true})
        for (int32_t i = 0; i <= static_cast<int32_t>(widestOversamplingIsa()); ++i)
            passes.push_back({static_cast<OversamplingIsa>(i), flush});
    return passes;
}

// The first state slot (up state, then down state) whose bits differ, or -1.
int32_t firstStateDifference(const OversamplingFilter& a, const OversamplingFilter& b)
{
    // The index runs over up then down state, section, row and slot, so with three rows and M
    // slots, up section 1, row 2, slot 0 is 3M + 2M; a's requested rows bound both filters.
    int32_t at = 0;
    for (int32_t which = 0; which < 2; ++which) {
        double*** x = which == 0 ? a.upState : a.downState;
        double*** y = which == 0 ? b.upState : b.downState;
        for (int32_t s = 0; s < kOversamplingMaxSections; ++s)
            for (int32_t r = 0; r < a.requestedRows; ++r)
                for (int32_t k = 0; k < kOversamplingMaxCount; ++k, ++at)
                    if (bitsOf(x[s][r][k]) != bitsOf(y[s][r][k]))
                        return at;
    }
    return -1;
}

bool rowIsZero(double*** state, int32_t row)
{
    // Checks every section and slot of one row, whatever the set's size.
    for (int32_t s = 0; s < kOversamplingMaxSections; ++s)
        for (int32_t k = 0; k < kOversamplingMaxCount; ++k)
            if (state[s][row][k] != 0.0)
                return false;
    return true;
}

// Fills the used slots of every row with signed zeros and tiny values, where
// only the exact order of operations keeps the signs and the flushed results.
// q[0] is the zero given, which the zero-stuffed step takes as its output. The
// last slot, which the recursion reads and never writes, gets a value of its
// own that must stay.
void seedSignedZeros(OversamplingFilter& f, double first)
{
    // Negative zeros alternate with tiny values, all but -1e-300 below the smallest normal double;
    // rows start at different points of the list through k + r.
    const double values[] = {-0.0, -4.9e-324, -0.0, 1e-310, -0.0, -1e-300, -0.0, 2e-308};
    for (double*** state : {f.upState, f.downState})
        for (int32_t s = 0; s < f.sections; ++s)
            for (int32_t r = 0; r < f.requestedRows; ++r) {
                // Only the sections in use and the slots before the last; unused sections keep
                // their zeros.
                for (int32_t k = 0; k + 1 < f.count; ++k)
                    state[s][r][k] = k == 0 ? first : values[static_cast<size_t>(k + r) % std::size(values)];
                // 1e-3 in the last slot must survive, since the recursion never writes it.
                state[s][r][f.count - 1] = 1e-3;
            }
}

// For every set plus the no-set case, on each kernel pass, a three-row filter driven through pair
// calls must match single calls bit for bit in outputs and state, through signed zeros, subnormal
// seeds and non-finite inputs and gains.
TEST(OversamplingFilterTest, PairCallsGiveTheSingleCallsBitsOnEverySet)
{
    std::vector<SetCase> cases(std::begin(kEverySet), std::end(kEverySet));
    cases.push_back({44100, 0, 0}); // no set: both filters pass their input
    for (const KernelPass& pass : kernelPasses())
        for (const SetCase& c : cases) {
            const char* const isa = nameOf(pass.isa);
            const bool flush = pass.flush;
            // The guard lives until the end of this case, so the whole case runs with denormals
            // flushed.
            std::optional<DenormalGuard> flushDenormals;
            if (flush)
                flushDenormals.emplace();
            // Three rows: the pair (0, 1) as the engine runs it, and the pair
            // (2, 3) whose second row is not held, against single calls.
            OversamplingFilter paired;
            OversamplingFilter single;
            // Only the paired filter has its instruction set chosen; the single calls keep the
            // filter's default.
            paired.widestIsa = pass.isa;
            configure(paired, c.rate, c.setting, 3);
            configure(single, c.rate, c.setting, 3);
            ASSERT_EQ(paired.sections, single.sections);
            const int32_t steps = static_cast<int32_t>(paired.factor);
            const bool filtered = paired.sections > 0;
            Noise noise;
            for (int32_t n = 0; n < 160; ++n) {
                // Four inputs for rows 0 to 3; with three rows configured, row 3 is not held.
                float in[4] = {noise.next(), noise.next(), noise.next(), noise.next()};
                // Signed zero inputs alternating by row at samples 20-23 and 90-93, the host
                // samples where the state is also seeded with signed zeros.
                if ((n >= 20 && n < 24) || (n >= 90 && n < 94))
                    for (int32_t k = 0; k < 4; ++k)
                        in[k] = (n + k) % 2 == 0 ? -0.0f : 0.0f;
                // Non-finite values into one row of a pair at a time.
                if (n == 40)
                    in[0] = kNaN;
                if (n == 70)
                    in[1] = kInf;
                if (n == 100)
                    in[2] = -kInf;
                if (n == 130)
                    in[1] = 3.0e38f; // finite, but not once scaled by the factor
                // A NaN gain on row 2 at sample 55 makes that row's down input non-finite.
                const float gain[4] = {noise.next(), noise.next(), n == 55 ? kNaN : noise.next(), noise.next()};
                for (int32_t i = 0; i < steps; ++i) {
                    // Into the zero-stuffed steps, or the next full step without them.
                    if ((n == 20 || n == 90) && i == std::min(1, steps - 1)) {
                        seedSignedZeros(paired, n == 20 ? -0.0 : 0.0);
                        seedSignedZeros(single, n == 20 ? -0.0 : 0.0);
                    }
                    float up[2][4];
                    float down[2][4];
                    // r = 0 runs the pair (0, 1), r = 2 the pair (2, 3).
                    for (int32_t r = 0; r < 4; r += 2) {
                        if (i == 0)
                            paired.upsamplePair(in[r], in[r + 1], &up[0][r], &up[0][r + 1], r);
                        else
                            paired.upsampleZeroPair(&up[0][r], &up[0][r + 1], r);
                        for (int32_t k = r; k < r + 2; ++k)
                            if (i == 0)
                                single.upsample(in[k], &up[1][k], k);
                            else
                                single.upsampleZero(&up[1][k], k);
                        paired.downsamplePair(up[0][r] * gain[r], up[0][r + 1] * gain[r + 1], &down[0][r],
                                              &down[0][r + 1], r);
                        for (int32_t k = r; k < r + 2; ++k)
                            single.downsample(up[1][k] * gain[k], &down[1][k], k);
                    }
                    for (int32_t k = 0; k < 4; ++k) {
                        ASSERT_EQ(bitsOf(up[0][k]), bitsOf(up[1][k]))
                            << c.key << " flush " << flush << " " << isa << " sample " << n << " step " << i
                            << " row " << k;
                        ASSERT_EQ(bitsOf(down[0][k]), bitsOf(down[1][k]))
                            << c.key << " flush " << flush << " " << isa << " sample " << n << " step " << i
                            << " row " << k;
                    }
                    ASSERT_EQ(firstStateDifference(paired, single), -1)
                        << c.key << " flush " << flush << " " << isa << " sample " << n << " step " << i;
                    // With no set the outputs pass through, so row 3's silence is checked only
                    // with one.
                    if (filtered) {
                        // The row not held stays silent; the NaN gives silence on its row.
                        ASSERT_EQ(bitsOf(up[0][3]), bitsOf(0.0f));
                        ASSERT_EQ(bitsOf(down[0][3]), bitsOf(0.0f));
                        if (n == 40 && i == 0) {
                            ASSERT_EQ(bitsOf(up[0][0]), bitsOf(0.0f)) << c.key;
                        }
                    }
                }
                if (filtered && n == 40) {
                    // The NaN cleared its row only; the steps after it started from silence.
                    EXPECT_FALSE(rowIsZero(paired.upState, 1)) << c.key;
                    EXPECT_FALSE(rowIsZero(paired.downState, 1)) << c.key;
                }
            }
        }
}

TEST(OversamplingFilterTest, ZeroStuffedRunsGiveTheSingleStepsBitsOnEverySet)
{
    // A host sample's zero-stuffed steps in one call (rows 0 and 1 as a pair,
    // row 2 alone) against the single calls step by step, with a NaN and a
    // huge gain that make the down filter's result non-finite in some steps.
    for (const KernelPass& pass : kernelPasses())
        for (const SetCase& c : kEverySet) {
            std::optional<DenormalGuard> flushDenormals;
            if (pass.flush)
                flushDenormals.emplace();
            OversamplingFilter batched;
            OversamplingFilter single;
            batched.widestIsa = pass.isa;
            configure(batched, c.rate, c.setting, 3);
            configure(single, c.rate, c.setting, 3);
            const int32_t steps = static_cast<int32_t>(batched.factor);
            Noise noise;
            for (int32_t n = 0; n < 40; ++n) {
                // steps - 1 gains per row, one per zero-stuffed step; at factor 1 they are empty
                // and the batched calls run no steps.
                std::vector<float> gains[3];
                for (auto& g : gains)
                    for (int32_t k = 1; k < steps; ++k)
                        g.push_back(noise.next());
                // The guards keep indexes inside the steps - 1 gains: index 1 needs steps > 2,
                // index 2 needs steps > 3.
                if (n == 10 && steps > 2)
                    gains[0][1] = kNaN;
                if (n == 20 && steps > 3)
                    gains[1][2] = 1.0e30f;
                if (n == 30 && steps > 2)
                    gains[2][steps - 2] = -kInf;
                // The full first step is taken with single calls on both filters, so only the
                // zero-stuffed steps differ in the calls used.
                for (int32_t r = 0; r < 3; ++r) {
                    const float x = noise.next();
                    float u[2], v[2];
                    batched.upsample(x, &u[0], r);
                    single.upsample(x, &u[1], r);
                    batched.downsample(u[0] * 0.5f, &v[0], r);
                    single.downsample(u[1] * 0.5f, &v[1], r);
                }
                if (n == 25 || n == 35) {
                    // Signed zeros in the state, which the zero input's steps must keep.
                    seedSignedZeros(batched, n == 25 ? -0.0 : 0.0);
                    seedSignedZeros(single, n == 25 ? -0.0 : 0.0);
                }
                // Each step feeds the up output times its gain to the down filter; these calls
                // take no output pointers, so only the state is compared.
                batched.runZeroStuffedPair(0, gains[0].data(), gains[1].data(), steps - 1);
                batched.runZeroStuffed(2, gains[2].data(), steps - 1);
                // Step by step over the rows; rows share no state, so the order of rows within a
                // step does not change the bits.
                for (int32_t k = 0; k < steps - 1; ++k)
                    for (int32_t r = 0; r < 3; ++r) {
                        float u, discarded;
                        single.upsampleZero(&u, r);
                        single.downsample(u * gains[r][static_cast<size_t>(k)], &discarded, r);
                    }
                ASSERT_EQ(firstStateDifference(batched, single), -1)
                    << c.key << " " << nameOf(pass.isa) << " flush " << pass.flush << " sample " << n;
            }
        }
}

// A NaN into the first row of an up pair clears that row and outputs +0 while the second row goes
// on; an infinity into the second row of a down pair does the same the other way round.
TEST(OversamplingFilterTest, NonFiniteInputClearsOnlyItsRowOfAPair)
{
    for (const KernelPass& pass : kernelPasses()) {
        const char* const isa = nameOf(pass.isa);
        std::optional<DenormalGuard> flushDenormals;
        if (pass.flush)
            flushDenormals.emplace();
        OversamplingFilter f;
        f.widestIsa = pass.isa;
        configure(f, 48000.0f, 4, 2);
        excite(f);
        float a = 1.0f;
        float b = 0.0f;
        f.upsamplePair(kNaN, 0.5f, &a, &b, 0);
        EXPECT_EQ(bitsOf(a), bitsOf(0.0f)) << isa;
        EXPECT_TRUE(std::isfinite(b) && b != 0.0f) << isa;
        EXPECT_TRUE(rowIsZero(f.upState, 0)) << isa;
        EXPECT_FALSE(rowIsZero(f.upState, 1)) << isa;
        f.downsamplePair(0.25f, kInf, &a, &b, 0);
        EXPECT_TRUE(std::isfinite(a) && a != 0.0f) << isa;
        EXPECT_EQ(bitsOf(b), bitsOf(0.0f)) << isa;
        EXPECT_FALSE(rowIsZero(f.downState, 0)) << isa;
        EXPECT_TRUE(rowIsZero(f.downState, 1)) << isa;
    }
}

// Row indexes at and past the bounds of the held rows, including the int32 extremes, must give
// each pair call the results of the two single calls.
TEST(OversamplingFilterTest, PairsOutsideTheHeldRowsActLikeSingleCalls)
{
    OversamplingFilter paired;
    OversamplingFilter single;
    configure(paired, 44100.0f, 1, 2);
    configure(single, 44100.0f, 1, 2);
    for (int32_t row : {-1, 1, 2, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()}) {
        // The second row of the pair, as far as it exists as an index.
        const int32_t second = row == std::numeric_limits<int32_t>::max() ? -1 : row + 1;
        float p[6] = {3.0f, 3.0f, 3.0f, 3.0f, 3.0f, 3.0f};
        float s[6] = {4.0f, 4.0f, 4.0f, 4.0f, 4.0f, 4.0f};
        paired.upsamplePair(0.5f, -0.25f, &p[0], &p[1], row);
        paired.upsampleZeroPair(&p[2], &p[3], row);
        paired.downsamplePair(0.5f, -0.25f, &p[4], &p[5], row);
        single.upsample(0.5f, &s[0], row);
        single.upsample(-0.25f, &s[1], second);
        single.upsampleZero(&s[2], row);
        single.upsampleZero(&s[3], second);
        single.downsample(0.5f, &s[4], row);
        single.downsample(-0.25f, &s[5], second);
        for (int32_t k = 0; k < 6; ++k)
            EXPECT_EQ(bitsOf(p[k]), bitsOf(s[k])) << row << " output " << k;
        // Both filters started equal and took the same writes, so their states must still agree.
        EXPECT_EQ(firstStateDifference(paired, single), -1) << row;
    }
    // Row -1's pair reaches row 0, which is held.
    EXPECT_FALSE(stateIsZero(paired));
}

} // namespace
