/*
 * Checks MeterScope, a level meter and scrolling scope, by calling its public setters and sample
 * adders and then reading its fields directly. Input and output peaks build up per channel until
 * endBlock has counted more samples than latchPeriod. At that point they collapse to a left/right
 * pair in the latched fields and reset to a floor of 1e-25. Scope peaks build up separately and,
 * every samplesPerColumn samples, close into one slot of a 258-slot minimum/maximum ring. The
 * cases pin down rounding, saturation, guards against damaged input, capacity reuse, and that the
 * span adders match the per-sample ones exactly.
 */
#include <gtest/gtest.h>

#include "MeterScope.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using namespace hv;

namespace {

// The value a peak is expected to hold after a latch or a closed column; freshly sized peak arrays
// start at 0 instead.
constexpr float kFloor = 1e-25f;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Feeds one frame per call through the meter inputs, like the engine does.
void feedMeters(MeterScope& m, const std::vector<float>& frame)
{
    // Each channel pointer aims at one element of frame, so sample index 0 reads that channel's
    // value; the pointers stay valid only while frame lives, which covers both calls.
    std::vector<const float*> ptrs;
    for (const float& v : frame)
        ptrs.push_back(&v);
    m.addInputSample(ptrs.data(), 0);
    m.addOutputSample(ptrs.data(), 0);
}

// Closes exactly one column with the given detector values in its last sample.
void closeColumn(MeterScope& m, const std::vector<float>& detector)
{
    // Requires a column boundary on entry. samplesPerColumn - 1 adds leave the counter one short,
    // and the final add closes the column. The counter is then back at 0, and exactly one ring
    // slot was written or, with a stopped transport, dropped.
    ASSERT_EQ(m.columnCounter, 0);
    for (int32_t i = 1; i < m.samplesPerColumn; ++i)
        m.addScopeSample(detector.data());
    m.addScopeSample(detector.data());
    ASSERT_EQ(m.columnCounter, 0);
}

// Expected latched pair: with two channels, left and right map to channels 0 and 1. One channel
// fills both sides, more than two give the smallest and largest absolute peak, and none gives 0.
struct LatchCase {
    const char* name;
    std::vector<float> peaks; // one frame; the sign must not matter
    float left;
    float right;
};

TEST(MeterScopeLatch, PairsFollowTheChannelCount)
{
    const LatchCase cases[] = {
        {"two channels keep their order", {0.5f, -0.25f}, 0.5f, 0.25f},
        {"two channels, right louder", {-0.125f, 0.75f}, 0.125f, 0.75f},
        {"one channel on both sides", {-0.5f}, 0.5f, 0.5f},
        {"three: least and greatest", {0.1f, -0.7f, 0.3f}, 0.1f, 0.7f},
        {"three, extremes reversed", {0.7f, 0.1f, 0.3f}, 0.1f, 0.7f},
        {"four channels", {0.4f, 0.2f, -0.9f, 0.6f}, 0.2f, 0.9f},
        {"no channel", {}, 0.0f, 0.0f},
        {"silent channels latch 0", {0.0f, 0.0f, 0.0f}, 0.0f, 0.0f},
    };
    for (const LatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        MeterScope m;
        m.setSampleRate(44100.0f);
        const int32_t n = static_cast<int32_t>(c.peaks.size());
        m.setInputChannels(n);
        m.setOutputChannels(n);
        feedMeters(m, c.peaks);
        feedMeters(m, std::vector<float>(c.peaks.size(), 0.0f)); // a quieter frame does not lower the peak
        // 736 samples exceed the 735-sample period at 44.1 kHz, so this single call latches.
        m.endBlock(736);
        ASSERT_TRUE(m.metersLatched);
        EXPECT_EQ(m.latchedInLeft, c.left);
        EXPECT_EQ(m.latchedInRight, c.right);
        EXPECT_EQ(m.latchedOutLeft, c.left);
        EXPECT_EQ(m.latchedOutRight, c.right);
        // Latching resets each active channel's peak to the floor, not to 0.
        for (int32_t ch = 0; ch < n; ++ch) {
            EXPECT_EQ(m.inputPeaks[ch], kFloor);
            EXPECT_EQ(m.outputPeaks[ch], kFloor);
        }
    }
}

TEST(MeterScopeLatch, InputAndOutputAreSeparate)
{
    MeterScope m;
    m.setSampleRate(44100.0f);
    m.setInputChannels(2);
    m.setOutputChannels(1);
    const float l[] = {0.3f}, r[] = {0.6f}, o[] = {-0.9f};
    const float* in[] = {l, r};
    const float* out[] = {o};
    m.addInputSample(in, 0);
    m.addOutputSample(out, 0);
    // 1000 exceeds 735, so one block latches; the single output channel fills both output sides.
    m.endBlock(1000);
    EXPECT_EQ(m.latchedInLeft, 0.3f);
    EXPECT_EQ(m.latchedInRight, 0.6f);
    EXPECT_EQ(m.latchedOutLeft, 0.9f);
    EXPECT_EQ(m.latchedOutRight, 0.9f);
}

TEST(MeterScopeLatch, SampleIndexSelectsTheFrame)
{
    MeterScope m;
    m.setSampleRate(44100.0f);
    m.setInputChannels(2);
    const float l[] = {0.9f, 0.1f}, r[] = {0.9f, 0.2f};
    const float* in[] = {l, r};
    // Index 1 picks the second element of each channel array, so the louder 0.9 at index 0 is
    // never read.
    m.addInputSample(in, 1);
    m.endBlock(736);
    EXPECT_EQ(m.latchedInLeft, 0.1f);
    EXPECT_EQ(m.latchedInRight, 0.2f);
}

TEST(MeterScopeLatch, SilentChannelLatchesFloorThenZeroAfterCountChange)
{
    MeterScope m;
    m.setSampleRate(44100.0f);
    m.setInputChannels(2);
    // First latch: freshly sized peaks start at 0 and nothing was added.
    m.endBlock(736);
    EXPECT_EQ(m.latchedInLeft, 0.0f);
    EXPECT_EQ(m.latchedInRight, 0.0f);
    // The second latch reports the floor left behind by the first reset.
    m.endBlock(736);
    EXPECT_EQ(m.latchedInLeft, kFloor);
    EXPECT_EQ(m.latchedInRight, kFloor);
    // Changing the count restarts the peaks at 0, even for the two channels that stayed.
    m.setInputChannels(3);
    m.endBlock(736);
    EXPECT_EQ(m.latchedInLeft, 0.0f);
    EXPECT_EQ(m.latchedInRight, 0.0f);
    m.endBlock(736);
    EXPECT_EQ(m.latchedInLeft, kFloor);
    EXPECT_EQ(m.latchedInRight, kFloor);
}

struct PeriodCase {
    int32_t block;
    int32_t every; // a latch at every this-th block
};

TEST(MeterScopeLatch, PeriodAt44100)
{
    // Latching needs the running count to exceed 735 (44100 / 60), not just reach it. Block 512
    // latches at block 2 (1024), and 64 at block 12 (768, while 704 falls short). 735 latches only
    // at block 2, 736 at every block, and 100 at block 8 (800 after 700).
    const PeriodCase cases[] = {{512, 2}, {64, 12}, {1024, 1}, {735, 2}, {736, 1}, {100, 8}};
    for (const PeriodCase& c : cases) {
        SCOPED_TRACE(c.block);
        MeterScope m;
        m.setSampleRate(44100.0f);
        ASSERT_EQ(m.latchPeriod, 735);
        for (int32_t b = 1; b <= 48; ++b) {
            m.endBlock(c.block);
            EXPECT_EQ(m.metersLatched, b % c.every == 0) << "block " << b;
            m.metersLatched = false; // as the send step does
        }
    }
}

TEST(MeterScopeLatch, ExcessIsNotCarried)
{
    MeterScope m;
    m.setSampleRate(44100.0f);
    // 1024 exceeds 735; the counter restarts at 0 instead of keeping the 289 over the period.
    m.endBlock(1024);
    ASSERT_TRUE(m.metersLatched);
    EXPECT_EQ(m.latchCounter, 0);
    m.metersLatched = false;
    m.endBlock(512); // 289 + 512 would exceed the period
    EXPECT_FALSE(m.metersLatched);
    // 512 + 224 = 736, one past the period.
    m.endBlock(224);
    EXPECT_TRUE(m.metersLatched);
}

TEST(MeterScopeLatch, NothingLatchesBeforeTheSampleRate)
{
    MeterScope m;
    m.setInputChannels(1);
    // With no sample rate set, the period acts as one billion samples. 500 blocks of 2^20
    // (524,288,000) plus the remainder reach exactly one billion without latching, and one more
    // sample latches.
    for (int i = 0; i < 500; ++i)
        m.endBlock(1 << 20);
    EXPECT_FALSE(m.metersLatched);
    m.endBlock(1000000000 - 500 * (1 << 20));
    EXPECT_FALSE(m.metersLatched);
    m.endBlock(1);
    EXPECT_TRUE(m.metersLatched);
}

TEST(MeterScopeLatch, CounterSaturatesInsteadOfOverflowing)
{
    MeterScope m;
    // A rate of 1e30 gives a period beyond int32, which saturates at INT32_MAX. Two maximal blocks
    // would overflow a plain sum, but the counter stops at INT32_MAX and, since it does not exceed
    // the period, never latches.
    m.setSampleRate(1e30f);
    EXPECT_EQ(m.latchPeriod, std::numeric_limits<int32_t>::max());
    m.endBlock(std::numeric_limits<int32_t>::max());
    m.endBlock(std::numeric_limits<int32_t>::max());
    EXPECT_EQ(m.latchCounter, std::numeric_limits<int32_t>::max());
    EXPECT_FALSE(m.metersLatched);
}

TEST(MeterScopeTime, ElapsedAccumulatesEveryBlock)
{
    MeterScope m;
    m.setSampleRate(1000.0f);
    float expected = 0.0f;
    // Each block adds n / rate seconds; 250, 250, 125 and 375 ms are exact binary fractions, so
    // the float sum is exactly 1.
    for (int32_t n : {250, 250, 125, 375}) {
        m.endBlock(n);
        expected += static_cast<float>(n) / 1000.0f;
    }
    EXPECT_EQ(expected, 1.0f);
    EXPECT_EQ(m.elapsedTotal, 1.0f);
    m.elapsedTotal = 0.0f; // the controller takes it
    m.endBlock(500);
    EXPECT_EQ(m.elapsedTotal, 0.5f);
}

TEST(MeterScopeTime, DefaultRateBeforeSetSampleRate)
{
    MeterScope m;
    // Without setSampleRate, elapsed time is counted at 44100 Hz.
    m.endBlock(441);
    EXPECT_EQ(m.elapsedTotal, 441.0f / 44100.0f);
}

struct WidthCase {
    float rate;
    float seconds;
    bool rateLast;
    int32_t expected;
};

TEST(MeterScopeColumns, SamplesPerColumn)
{
    const float odd = 0x1.b851eap+0f; // a scroll time where the two product orders differ
    // Widths match rate × seconds spread over the 258 ring slots, truncated toward zero. 44100 × 4
    // = 176400 / 258 ≈ 683.7 gives 683; 48000 × 4 gives 744; 10 s gives 1709; 0 s gives 0; −1 s
    // gives −170.9, which becomes −170. For the odd scroll time the two setter orders give 293 and
    // 294, because the float products round differently.
    const WidthCase cases[] = {
        {44100.0f, 4.0f, true, 683}, {44100.0f, 4.0f, false, 683}, {48000.0f, 4.0f, true, 744},
        {48000.0f, 4.0f, false, 744}, {44100.0f, 10.0f, true, 1709}, {44100.0f, odd, true, 293},
        {44100.0f, odd, false, 294},  {44100.0f, 0.0f, true, 0},     {44100.0f, -1.0f, false, -170},
    };
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.seconds << " s, rate last " << c.rateLast);
        MeterScope m;
        if (c.rateLast) {
            m.setScrollSeconds(c.seconds);
            m.setSampleRate(c.rate);
        } else {
            m.setSampleRate(c.rate);
            m.setScrollSeconds(c.seconds);
        }
        EXPECT_EQ(m.samplesPerColumn, c.expected);
    }
}

TEST(MeterScopeColumns, DefaultWidthBeforeAnySetter)
{
    MeterScope m;
    EXPECT_EQ(m.samplesPerColumn, 1709); // 10 s at 44.1 kHz
}

class MeterScopeColumnTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m.setSampleRate(44100.0f);
        m.setScrollSeconds(0.05f); // 8 samples per column
        m.setScopeChannels(2);
        // 0.05 s × 44100 = 2205 samples over 258 slots is about 8.5, truncated to 8.
        ASSERT_EQ(m.samplesPerColumn, 8);
    }
    MeterScope m;
};

TEST_F(MeterScopeColumnTest, ClosesEverySamplesPerColumn)
{
    const float d[] = {0.5f, 0.25f};
    // Seven adds stay inside the first column, and the eighth closes it into slot 0. The minimum
    // takes the smaller channel peak, the maximum the larger, and both channel peaks drop to the
    // floor.
    for (int i = 0; i < 7; ++i)
        m.addScopeSample(d);
    EXPECT_EQ(m.columnWriteIndex, 0);
    m.addScopeSample(d);
    EXPECT_EQ(m.columnWriteIndex, 1);
    EXPECT_EQ(m.columnMinimums[0], 0.25f);
    EXPECT_EQ(m.columnMaximums[0], 0.5f);
    EXPECT_EQ(m.scopePeaks[0], kFloor);
    EXPECT_EQ(m.scopePeaks[1], kFloor);
}

TEST_F(MeterScopeColumnTest, ColumnHoldsEachChannelsPeakOverTheColumn)
{
    // Peaks are absolute values over the column: channel 0 reaches 0.6 from −0.6 and channel 1
    // reaches 0.4, so the slot holds 0.4 as minimum and 0.6 as maximum.
    const float frames[][2] = {{0.1f, -0.2f}, {-0.6f, 0.05f}, {0.3f, 0.4f}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
    for (const auto& f : frames)
        m.addScopeSample(f);
    EXPECT_EQ(m.columnMinimums[0], 0.4f);
    EXPECT_EQ(m.columnMaximums[0], 0.6f);
    // The next column of silence only sees the reset peaks.
    const float zero[] = {0.0f, 0.0f};
    for (int i = 0; i < 8; ++i)
        m.addScopeSample(zero);
    EXPECT_EQ(m.columnMinimums[1], kFloor);
    EXPECT_EQ(m.columnMaximums[1], kFloor);
}

TEST_F(MeterScopeColumnTest, LoudPeaksClampOnlyTheMinimum)
{
    // The minimum of the channel peaks is capped at 1, while the maximum keeps 3 from −3.
    closeColumn(m, {2.0f, -3.0f});
    EXPECT_EQ(m.columnMinimums[0], 1.0f);
    EXPECT_EQ(m.columnMaximums[0], 3.0f);
}

struct TransportCase {
    bool moving;
    float level;
    bool advances;
};

TEST_F(MeterScopeColumnTest, StoppedTransportKeepsOnlyAudibleColumns)
{
    // With the transport stopped, a column is kept only when its maximum exceeds 0.001. 0.0005 and
    // exactly 0.001 are dropped, while 0.0011 and |−0.5| are kept. While moving, these cases keep
    // even silent columns. The cases run in order on one object, so 'before' follows the slot each
    // close targets.
    const TransportCase cases[] = {
        {false, 0.0005f, false}, {false, 0.001f, false}, {false, 0.0011f, true}, {false, -0.5f, true},
        {true, 0.0f, true},      {true, 0.0005f, true},
    };
    for (const TransportCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "moving " << c.moving << ", level " << c.level);
        m.setTransportMoving(c.moving);
        const int32_t before = m.columnWriteIndex;
        const float previousMax = m.columnMaximums[before];
        closeColumn(m, {c.level, 0.0f});
        EXPECT_EQ(m.columnWriteIndex, before + (c.advances ? 1 : 0));
        // A dropped column leaves the slot untouched; a kept one stores the absolute level, raised
        // to the floor for silence.
        EXPECT_EQ(m.columnMaximums[before], c.advances ? std::max(std::fabs(c.level), kFloor) : previousMax);
        EXPECT_EQ(m.scopePeaks[0], kFloor); // reset whether written or dropped
    }
}

TEST_F(MeterScopeColumnTest, WriteIndexWrapsAfter257)
{
    // 257 closes fill slots 0 to 256; the next one writes slot 257 and wraps the index to 0, so
    // the ring has 258 slots.
    for (int32_t i = 0; i < 257; ++i)
        closeColumn(m, {0.5f, 0.5f});
    ASSERT_EQ(m.columnWriteIndex, 257);
    closeColumn(m, {0.75f, 0.75f});
    EXPECT_EQ(m.columnWriteIndex, 0);
    EXPECT_EQ(m.columnMaximums[257], 0.75f);
    closeColumn(m, {0.25f, 0.25f});
    EXPECT_EQ(m.columnWriteIndex, 1);
    EXPECT_EQ(m.columnMaximums[0], 0.25f);
}

TEST(MeterScopeColumns, NoDetectorChannel)
{
    MeterScope m;
    // With no detector channel, the minimum stays at its cap of 1 and the maximum at the floor.
    m.setScrollSeconds(0.0f); // a column at every sample
    m.addScopeSample(nullptr);
    EXPECT_EQ(m.columnWriteIndex, 1);
    EXPECT_EQ(m.columnMinimums[0], 1.0f);
    EXPECT_EQ(m.columnMaximums[0], kFloor);
    m.setTransportMoving(false);
    // Stopped, with a floor maximum below 0.001, the column is dropped and the index stays at 1.
    m.addScopeSample(nullptr);
    EXPECT_EQ(m.columnWriteIndex, 1);
}

TEST_F(MeterScopeColumnTest, RescaleMultipliesBothRings)
{
    closeColumn(m, {0.25f, 0.5f});
    closeColumn(m, {0.125f, 0.0625f});
    // +6 dB as a linear gain of about 1.995; rescaling from gain 1 multiplies every stored value
    // by that ratio, so slot 0's maximum of 0.5 lands near 1.
    const float newGain = std::pow(10.0f, 6.0f / 20.0f);
    m.rescaleHistory(newGain, 1.0f);
    const float r = newGain / 1.0f;
    EXPECT_TRUE(m.historyRescaled);
    EXPECT_EQ(m.columnWriteIndex, 2);
    EXPECT_EQ(m.columnMinimums[0], 0.25f * r);
    EXPECT_EQ(m.columnMaximums[0], 0.5f * r);
    EXPECT_EQ(m.columnMinimums[1], 0.0625f * r);
    EXPECT_EQ(m.columnMaximums[1], 0.125f * r);
    EXPECT_NEAR(m.columnMaximums[0], 1.0f, 0.01f);
    // Unwritten slots hold 0, which stays 0 after any multiply.
    for (int32_t i = 2; i < MeterScope::kColumns; ++i) {
        EXPECT_EQ(m.columnMinimums[i], 0.0f);
        EXPECT_EQ(m.columnMaximums[i], 0.0f);
    }
    // The ratio is formed first: 3/6 is exactly one half.
    m.rescaleHistory(3.0f, 6.0f);
    EXPECT_EQ(m.columnMaximums[0], 0.5f * r * 0.5f);
}

TEST_F(MeterScopeColumnTest, RescaleIgnoresZeroAndNonFiniteRatios)
{
    closeColumn(m, {0.25f, 0.5f});
    // Each pair forms a ratio that is zero, NaN or infinite: 0/x, x/0, NaN, x/inf, inf/2, and
    // 3e38/1e-10, which overflows float. The test expects none of them to touch the ring or set
    // historyRescaled.
    const float bad[][2] = {{1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, 0.0f}, {kNaN, 1.0f}, {1.0f, kInf}, {kInf, 2.0f}, {3e38f, 1e-10f}};
    for (const auto& b : bad) {
        SCOPED_TRACE(testing::Message() << b[0] << " / " << b[1]);
        m.rescaleHistory(b[0], b[1]);
        EXPECT_FALSE(m.historyRescaled);
        EXPECT_EQ(m.columnMinimums[0], 0.25f);
        EXPECT_EQ(m.columnMaximums[0], 0.5f);
    }
}

TEST(MeterScopeGuards, DamagedRatesAndTimesAreIgnored)
{
    MeterScope m;
    m.setSampleRate(48000.0f);
    m.setScrollSeconds(4.0f);
    // NaN, infinite, zero and negative rates leave the rate and both derived widths unchanged:
    // 48000 / 60 = 800 and 192000 / 258 truncates to 744.
    for (float bad : {kNaN, kInf, -kInf, 0.0f, -44100.0f}) {
        SCOPED_TRACE(bad);
        m.setSampleRate(bad);
        EXPECT_EQ(m.sampleRate, 48000.0f);
        EXPECT_EQ(m.latchPeriod, 800);
        EXPECT_EQ(m.samplesPerColumn, 744);
    }
    // Only non-finite scroll times are refused here; 0 and negative times are accepted by other
    // cases.
    for (float bad : {kNaN, kInf, -kInf}) {
        SCOPED_TRACE(bad);
        m.setScrollSeconds(bad);
        EXPECT_EQ(m.scrollSeconds, 4.0f);
        EXPECT_EQ(m.samplesPerColumn, 744);
    }
    // 480 / 48000 = 0.01 s confirms the rate stayed at 48000.
    m.endBlock(480);
    EXPECT_EQ(m.elapsedTotal, 0.01f);
}

TEST(MeterScopeGuards, HugeProductsSaturate)
{
    MeterScope m;
    // 3e38 × 44100 overflows to infinity, which saturates the width at INT32_MAX, and its negative
    // at INT32_MIN rather than wrapping.
    m.setScrollSeconds(3e38f);
    EXPECT_EQ(m.samplesPerColumn, std::numeric_limits<int32_t>::max());
    m.setScrollSeconds(-3e38f);
    EXPECT_EQ(m.samplesPerColumn, std::numeric_limits<int32_t>::min());
    m.setSampleRate(3e38f);
    EXPECT_EQ(m.latchPeriod, std::numeric_limits<int32_t>::max());
    // A negative width closes a column at every sample.
    m.addScopeSample(nullptr);
    EXPECT_EQ(m.columnWriteIndex, 1);
}

TEST(MeterScopeGuards, NegativeChannelCountsCountAsNone)
{
    MeterScope m;
    m.setSampleRate(44100.0f);
    // Negative counts clamp to 0. The null channel tables passed afterwards are then accepted, and
    // latching reports 0.
    m.setInputChannels(-3);
    m.setOutputChannels(-1);
    m.setScopeChannels(-7);
    EXPECT_EQ(m.inputChannelCount, 0);
    EXPECT_EQ(m.outputChannelCount, 0);
    EXPECT_EQ(m.scopeChannelCount, 0);
    m.addInputSample(nullptr, 0);
    m.addOutputSample(nullptr, 0);
    m.addScopeSample(nullptr);
    m.endBlock(736);
    EXPECT_EQ(m.latchedInLeft, 0.0f);
    EXPECT_EQ(m.latchedOutRight, 0.0f);
}

TEST(MeterScopeCapacity, ReservedCountsReuseTheArraysAndRestartAtZero)
{
    MeterScope m;
    m.setSampleRate(44100.0f);
    // Reserving 8 lets later count changes up to 8 keep the same arrays. Each change zeroes the
    // first n peaks, even though the previous round left 0.5 in them.
    m.reserveChannels(8, 8, 8);
    float* const in = m.inputPeaks;
    float* const out = m.outputPeaks;
    float* const scope = m.scopePeaks;
    for (int32_t n : {2, 8, 1, 0, 6}) {
        SCOPED_TRACE(n);
        m.setInputChannels(n);
        m.setOutputChannels(n);
        m.setScopeChannels(n);
        EXPECT_EQ(m.inputPeaks, in);
        EXPECT_EQ(m.outputPeaks, out);
        EXPECT_EQ(m.scopePeaks, scope);
        for (int32_t c = 0; c < n; ++c) {
            EXPECT_EQ(m.inputPeaks[c], 0.0f);
            EXPECT_EQ(m.outputPeaks[c], 0.0f);
            EXPECT_EQ(m.scopePeaks[c], 0.0f);
        }
        // Dirty them for the next round.
        feedMeters(m, std::vector<float>(static_cast<size_t>(n), 0.5f));
        std::vector<float> d(static_cast<size_t>(n), 0.5f);
        m.addScopeSample(d.data());
    }
    // A count past the reservation grows the input array to exactly 9.
    m.setInputChannels(9); // beyond the capacity: allowed to grow
    EXPECT_EQ(m.inputChannelCount, 9);
    EXPECT_EQ(m.inputPeaksCapacity, 9);
}

TEST(MeterScopeCapacity, ReserveKeepsCurrentPeaks)
{
    MeterScope m;
    m.setSampleRate(44100.0f);
    m.setInputChannels(2);
    m.setOutputChannels(2);
    m.setScopeChannels(2);
    feedMeters(m, {0.5f, 0.25f});
    const float d[] = {0.125f, 0.75f};
    m.addScopeSample(d);
    // Reserving more room changes neither the counts nor the peaks gathered so far; the scope
    // reservation of 1, below the current 2, still keeps both scope peaks.
    m.reserveChannels(16, 4, 1);
    EXPECT_EQ(m.inputChannelCount, 2);
    EXPECT_GE(m.inputPeaksCapacity, 16);
    EXPECT_EQ(m.scopePeaks[0], 0.125f);
    EXPECT_EQ(m.scopePeaks[1], 0.75f);
    m.endBlock(736);
    EXPECT_EQ(m.latchedInLeft, 0.5f);
    EXPECT_EQ(m.latchedInRight, 0.25f);
    EXPECT_EQ(m.latchedOutLeft, 0.5f);
    EXPECT_EQ(m.latchedOutRight, 0.25f);
}

TEST(MeterScopeCapacity, RingsNeverMove)
{
    MeterScope m;
    // The column rings keep fixed addresses through reserving, resizing, rate changes and
    // rescaling.
    const float* const mins = m.columnMinimums;
    const float* const maxs = m.columnMaximums;
    m.reserveChannels(4, 4, 4);
    m.setScopeChannels(3);
    m.setSampleRate(96000.0f);
    m.setScrollSeconds(1.0f);
    m.rescaleHistory(2.0f, 1.0f);
    EXPECT_EQ(m.columnMinimums, mins);
    EXPECT_EQ(m.columnMaximums, maxs);
}

// The span operations against the per-sample ones on the same signal: the
// column boundaries fall inside, at the start and at the end of spans, and
// damaged column lengths (0, negative) close a column on every sample.
TEST(MeterScopeSpans, GiveThePeaksAndColumnsOfSampleBySampleAdds)
{
    // 0.05 s gives 8-sample columns, 0.006 s gives 1 (264.6 / 258), 0.3 s gives 51, and 0 and −1 s
    // take the close-on-every-sample path.
    const float scrollSeconds[] = {0.05f, 0.006f, 0.3f, 0.0f, -1.0f};
    // The lengths cycle so that span edges fall both on and between column boundaries.
    const int32_t spanLengths[] = {1, 7, 8, 9, 256, 3, 300, 64};
    constexpr int32_t kChannels = 2;
    constexpr int32_t kLength = 2000;
    std::vector<float> rows[kChannels];
    uint32_t seed = 12345u;
    for (int32_t c = 0; c < kChannels; ++c) {
        for (int32_t t = 0; t < kLength; ++t) {
            // A linear congruential step; the top 24 bits become a signed value in [−1, 1).
            seed = seed * 1664525u + 1013904223u;
            float v = static_cast<float>(static_cast<int32_t>(seed >> 8) - (1 << 23)) * 0x1p-23f;
            // NaNs fall at different times in the two channels, and some samples are scaled to ±8
            // so the cap on the column minimum comes into play.
            if (t % 97 == 13 + c)
                v = kNaN;
            else if (t % 211 == 5)
                v *= 8.0f;
            rows[c].push_back(v);
        }
    }
    for (const float seconds : scrollSeconds) {
        SCOPED_TRACE(testing::Message() << "scroll " << seconds << " s");
        MeterScope bySample, bySpan;
        for (MeterScope* m : {&bySample, &bySpan}) {
            m->setSampleRate(44100.0f);
            m->setScrollSeconds(seconds);
            m->setInputChannels(kChannels);
            m->setOutputChannels(kChannels);
            m->setScopeChannels(kChannels);
        }
        const float* signal[kChannels] = {rows[0].data(), rows[1].data()};
        for (int32_t s = 0, k = 0; s < kLength; ++k) {
            // The last span is trimmed so s ends exactly at kLength.
            const int32_t n = std::min(spanLengths[k % std::size(spanLengths)], kLength - s);
            for (int32_t t = s; t < s + n; ++t) {
                bySample.addInputSample(signal, t);
                bySample.addOutputSample(signal, t);
                const float frame[kChannels] = {signal[0][t], signal[1][t]};
                bySample.addScopeSample(frame);
            }
            bySpan.addInputSpan(signal, s, n);
            bySpan.addOutputSpan(signal, s, n);
            const float* from[kChannels] = {signal[0] + s, signal[1] + s};
            bySpan.addScopeSpan(from, n);
            s += n;
            // Matching counters after every span show the span adder closes columns at the same
            // samples as the per-sample adder.
            ASSERT_EQ(bySpan.columnCounter, bySample.columnCounter) << "after sample " << s;
        }
        EXPECT_EQ(bySpan.columnWriteIndex, bySample.columnWriteIndex);
        // Exact equality also requires that no peak ends up NaN despite the NaN inputs, since NaN
        // never compares equal.
        for (int32_t c = 0; c < kChannels; ++c) {
            EXPECT_EQ(bySpan.inputPeaks[c], bySample.inputPeaks[c]);
            EXPECT_EQ(bySpan.outputPeaks[c], bySample.outputPeaks[c]);
            EXPECT_EQ(bySpan.scopePeaks[c], bySample.scopePeaks[c]);
        }
        for (int32_t i = 0; i < MeterScope::kColumns; ++i) {
            EXPECT_EQ(bySpan.columnMinimums[i], bySample.columnMinimums[i]) << "column " << i;
            EXPECT_EQ(bySpan.columnMaximums[i], bySample.columnMaximums[i]) << "column " << i;
        }
    }
}

} // namespace
