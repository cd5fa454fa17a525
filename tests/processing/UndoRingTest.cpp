/*
 * Tests UndoRing, a fixed-size circular history of snapshots of a float bank. init sizes the rows,
 * attach binds the live bank and records it into row zero, setInterval derives a sample interval
 * from a rate, and tick counts samples and records a new row when the bank differs from the
 * current row. undo and redo copy a neighbouring row back into the bank. The fixture drives a
 * 64-row, 28-slot ring at 48000 Hz in the order init, attach, setInterval, then tick/undo/redo.
 * The tests check the indices current, oldest and newest, counter saturation, which values count
 * as a change, calls made before init or attach, and that the steady-state calls do not allocate.
 */
#include "AllocationCounter.h"
#include <gtest/gtest.h>

#include "SafeCast.h"
#include "UndoRing.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

using namespace hv;

namespace {

// Ring capacity; the tests expect one row fewer than this in undo steps, e.g. 63 for 64 rows.
constexpr int32_t kRows = 64;
constexpr int32_t kWidth = 28;
// Samples per tick. With the 144000-sample interval at 48000 Hz, 281 blocks make 143872 samples,
// which is not enough, while 282 blocks make 144384.
constexpr int32_t kBlock = 512;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using Bank = std::array<float, kWidth>;

// Distinct nonzero values 0.01 to 0.28, so row zero can be told apart from the zeroed rows left by
// init.
Bank startValues()
{
    Bank b{};
    for (int32_t k = 0; k < kWidth; ++k)
        b[static_cast<size_t>(k)] = 0.01f * static_cast<float>(k + 1);
    return b;
}

// Compares bytes rather than using ==, so a NaN slot matches itself and 0.0f differs from -0.0f.
bool sameBits(const Bank& a, const Bank& b) { return std::memcmp(a.data(), b.data(), sizeof(float) * kWidth) == 0; }

class UndoRingTest : public ::testing::Test {
protected:
    // init must come before attach, because attach records the bank into row zero; the lifecycle
    // test shows attach does nothing without rows. At 48000 Hz the interval becomes 144000.
    void SetUp() override
    {
        bank = startValues();
        ring.init(kRows, kWidth);
        ring.attach(bank.data());
        ring.setInterval(48000.0f);
    }

    // What the processor does for "Undo" and "Redo": force a snapshot, then step.
    void pressUndo()
    {
        ring.tick(kBlock, true);
        ring.undo();
    }
    void pressRedo()
    {
        ring.tick(kBlock, true);
        ring.redo();
    }
    // One recorded change: the knob of slot 5 moves to v and a snapshot is forced.
    void recordChange(float v)
    {
        bank[5] = v;
        ring.tick(0, true);
    }

    Bank bank{};
    UndoRing ring;
};

// After init and attach, all three indices are 0, row 0 holds the bank and every other row is
// still zero.
TEST_F(UndoRingTest, InitAndAttachRecordTheBankInRowZero)
{
    EXPECT_EQ(ring.capacity, kRows);
    EXPECT_EQ(ring.width, kWidth);
    EXPECT_EQ(ring.current, 0);
    EXPECT_EQ(ring.oldest, 0);
    EXPECT_EQ(ring.newest, 0);
    EXPECT_EQ(ring.liveBank, bank.data());
    for (int32_t k = 0; k < kWidth; ++k)
        EXPECT_EQ(ring.snapshots[0][k], bank[static_cast<size_t>(k)]);
    for (int32_t r = 1; r < kRows; ++r)
        for (int32_t k = 0; k < kWidth; ++k)
            ASSERT_EQ(ring.snapshots[r][k], 0.0f);
}

// The edits to slots 3 and 20 are not yet recorded. pressUndo's forced tick writes them into row
// 1, and undo returns to row 0. The first redo brings back row 1; the second, already at newest,
// rewrites the same row.
TEST_F(UndoRingTest, UndoRestoresRedoBringsBackSecondRedoChangesNothing)
{
    const Bank before = bank;
    bank[3] = 0.9f;
    bank[20] = 0.123f;
    const Bank changed = bank;

    pressUndo();
    EXPECT_TRUE(sameBits(bank, before));
    pressRedo();
    EXPECT_TRUE(sameBits(bank, changed));
    pressRedo();
    EXPECT_TRUE(sameBits(bank, changed));
    EXPECT_EQ(ring.current, ring.newest);
}

// With nothing changed, the forced ticks record nothing. Undo at oldest and redo at newest both
// rewrite row 0 into the bank, and the indices stay at 0.
TEST_F(UndoRingTest, UndoOnAFreshRingLeavesTheBank)
{
    const Bank before = bank;
    for (int i = 0; i < 3; ++i) {
        pressUndo();
        EXPECT_TRUE(sameBits(bank, before));
        pressRedo();
        EXPECT_TRUE(sameBits(bank, before));
    }
    EXPECT_EQ(ring.current, 0);
    EXPECT_EQ(ring.newest, 0);
}

TEST_F(UndoRingTest, UndoAtTheOldestRowStillWritesTheRecordedState)
{
    // An unrecorded change is overwritten when undo meets the boundary.
    const Bank before = bank;
    // undo without a tick: current is already oldest, yet row 0 is still copied over the bank,
    // discarding the unrecorded 0.77.
    bank[7] = 0.77f;
    ring.undo();
    EXPECT_TRUE(sameBits(bank, before));
    bank[7] = 0.77f;
    ring.redo();
    EXPECT_TRUE(sameBits(bank, before));
}

TEST_F(UndoRingTest, KnobMovedForTenSecondsAfterAQuietMinute)
{
    // 60 s is 2880000 samples, or 5625 blocks; 10 s truncates to 937 blocks; 20 s is 1875 blocks.
    const int32_t quietBlocks = 60 * 48000 / kBlock;
    const int32_t movingBlocks = 10 * 48000 / kBlock;
    const int32_t tailBlocks = 20 * 48000 / kBlock;

    for (int32_t b = 0; b < quietBlocks; ++b)
        ring.tick(kBlock, false);
    // The quiet minute records no row, but the counter stays past the interval, so the first
    // changed tick snapshots at once.
    EXPECT_EQ(ring.newest, 0);
    EXPECT_GT(ring.counter, ring.interval);

    std::vector<int32_t> snapshotBlocks;
    std::vector<float> recorded;
    for (int32_t b = 0; b < movingBlocks + tailBlocks; ++b) {
        if (b < movingBlocks)
            bank[4] = 0.2f + 0.0005f * static_cast<float>(b);
        // A snapshot is detected by current moving during the tick.
        const int32_t before = ring.current;
        ring.tick(kBlock, false);
        if (ring.current != before) {
            snapshotBlocks.push_back(b);
            recorded.push_back(ring.snapshots[ring.current][4]);
        }
    }

    // A snapshot needs more than 144000 samples since the previous one.
    const int32_t gap = 144000 / kBlock + 1;
    ASSERT_GT(gap * kBlock, 144000);
    ASSERT_LE((gap - 1) * kBlock, 144000);
    std::vector<int32_t> expected;
    for (int32_t b = 0; b < movingBlocks; b += gap)
        expected.push_back(b);
    expected.push_back(expected.back() + gap); // the last, once the move has stopped
    ASSERT_GE(expected.back(), movingBlocks);
    EXPECT_EQ(snapshotBlocks, expected);
    // Block 0 sets 0.2 before its tick, so the first row holds exactly 0.2.
    EXPECT_EQ(recorded.front(), 0.2f);
    EXPECT_EQ(recorded.back(), bank[4]);
}

// Equal to the interval is not enough. Only the sample that makes the counter exceed 144000
// triggers the row, and it resets the counter to 0.
TEST_F(UndoRingTest, AnAutomaticSnapshotNeedsMoreThanTheInterval)
{
    bank[8] = 0.8f;
    ring.tick(143999, false);
    ring.tick(1, false); // exactly 144000: not yet
    EXPECT_EQ(ring.newest, 0);
    EXPECT_EQ(ring.counter, 144000);
    ring.tick(1, false);
    EXPECT_EQ(ring.newest, 1);
    EXPECT_EQ(ring.counter, 0);
}

TEST_F(UndoRingTest, ForcedSnapshotRecordsTheEndOfAMoveBeforeTheInterval)
{
    // Nothing changed, so no row is made, but the counter is left above the interval, so the first
    // moving block snapshots immediately and the next nine fall inside the new interval.
    ring.tick(ring.interval + 1, false); // quiet: nothing to record
    ASSERT_EQ(ring.newest, 0);
    for (int32_t b = 0; b < 10; ++b) {
        bank[4] = 0.3f + 0.01f * static_cast<float>(b);
        ring.tick(kBlock, false);
    }
    ASSERT_EQ(ring.newest, 1); // only the first moving block was recorded
    ring.tick(kBlock, true);
    EXPECT_EQ(ring.newest, 2);
    EXPECT_EQ(ring.snapshots[2][4], bank[4]);
    EXPECT_EQ(ring.counter, 0);
}

// 70 rows written into 64 wrap newest to 70 % 64 = 6. The surviving rows hold the values 7 to 70,
// so 63 undos reach 7 at oldest.
TEST_F(UndoRingTest, SeventyChangesLeaveSixtyThreeUndoSteps)
{
    for (int32_t i = 1; i <= 70; ++i)
        recordChange(static_cast<float>(i));
    EXPECT_EQ(ring.current, 70 % kRows);
    EXPECT_EQ(ring.newest, 70 % kRows);

    // Each forced tick finds the bank equal to the current row, so pressUndo never adds a row
    // here.
    for (int32_t step = 1; step <= 63; ++step) {
        pressUndo();
        ASSERT_EQ(bank[5], static_cast<float>(70 - step)) << "undo step " << step;
    }
    const Bank afterLastStep = bank;
    // Undo at oldest rewrites value 7 and leaves current at oldest.
    pressUndo();
    EXPECT_TRUE(sameBits(bank, afterLastStep));
    EXPECT_EQ(bank[5], 7.0f);
    EXPECT_EQ(ring.current, ring.oldest);

    for (int32_t step = 1; step <= 63; ++step) {
        pressRedo();
        ASSERT_EQ(bank[5], static_cast<float>(7 + step)) << "redo step " << step;
    }
    // The 64th redo is already at newest and keeps 70.
    pressRedo();
    EXPECT_EQ(bank[5], 70.0f);
}

TEST_F(UndoRingTest, NewSnapshotAfterUndoDiscardsTheRedoSteps)
{
    recordChange(0.1f);
    recordChange(0.2f);
    recordChange(0.3f);
    pressUndo();
    pressUndo();
    ASSERT_EQ(bank[5], 0.1f);

    bank[5] = 0.9f;
    // The changed bank is recorded into row 2, the one after current. newest drops to 2, so the
    // row holding 0.3 can no longer be reached by redo.
    ring.tick(ring.interval + 1, false); // an automatic snapshot
    ASSERT_EQ(ring.current, 2);
    EXPECT_EQ(ring.newest, 2);

    pressRedo();
    EXPECT_EQ(bank[5], 0.9f);
    pressUndo();
    EXPECT_EQ(bank[5], 0.1f);
}

// One parameter set: the value already recorded in slot 9, the value in the live bank, and whether
// a tick should see them as different.
struct CompareCase {
    const char* name;
    float recorded; // slot 9 of the current row
    float live;     // slot 9 of the bank
    bool snapshot;
};

class UndoRingCompare : public UndoRingTest, public ::testing::WithParamInterface<CompareCase> {};

TEST_P(UndoRingCompare, OnlyTwoUnequalNumbersDiffer)
{
    const CompareCase& c = GetParam();
    // Put the recorded value into the current row through a forced snapshot.
    bank[9] = c.recorded;
    bank[0] = 0.5f;
    // Changing slot 0 to 0.5, which differs from its start value of 0.01, makes this forced tick
    // record row 1 even when slot 9 holds NaN.
    ring.tick(0, true);
    ASSERT_EQ(ring.current, 1);

    // Tries an automatic tick first and then a forced one. A case expecting a snapshot stops after
    // the first, because the next tick would compare against the new row.
    for (bool force : {false, true}) {
        bank[9] = c.live;
        ring.tick(force ? 0 : ring.interval + 1, force);
        EXPECT_EQ(ring.current, c.snapshot ? 2 : 1) << (force ? "forced" : "automatic");
        if (c.snapshot)
            break;
    }
}

// The expectations: NaN on either side and signed zeros count as no change, while infinity and an
// out-of-range -3 do count. The lambda uses each case's name as the test name.
INSTANTIATE_TEST_SUITE_P(
    Values, UndoRingCompare,
    ::testing::Values(CompareCase{"Unequal", 0.5f, 0.7f, true}, CompareCase{"Equal", 0.5f, 0.5f, false},
                      CompareCase{"NaNInBank", 0.5f, kNaN, false}, CompareCase{"NaNInRow", kNaN, 0.7f, false},
                      CompareCase{"NaNBoth", kNaN, kNaN, false}, CompareCase{"SignedZeros", 0.0f, -0.0f, false},
                      CompareCase{"InfinityIsANumber", 0.5f, kInf, true},
                      CompareCase{"OutOfRangeIsKept", 0.5f, -3.0f, true}),
    [](const ::testing::TestParamInfo<CompareCase>& info) { return info.param.name; });

// Slot 3 differs, so pressUndo's forced tick records row 2 despite the NaN in slot 2. Undo and
// redo then copy the NaN back unchanged.
TEST_F(UndoRingTest, ARestoredNaNComesBackAsIs)
{
    bank[2] = kNaN;
    bank[3] = 0.4f;
    ring.tick(0, true);
    bank[3] = 0.6f;
    pressUndo();
    pressRedo();
    EXPECT_TRUE(std::isnan(bank[2]));
    EXPECT_EQ(bank[3], 0.6f);
}

struct IntervalCase {
    float sampleRate;
    int32_t interval;
};

// Expected intervals are three seconds of samples computed in single precision, e.g. 22050.5 × 3 =
// 66151.5 giving 66152. Products beyond the int range clamp to kIntMax. setInterval also resets
// the counter.
TEST(UndoRingInterval, ThreeSecondsRoundedInSinglePrecision)
{
    const IntervalCase cases[] = {
        {96000.0f, 288000}, {48000.0f, 144000}, {44100.0f, 132300}, {22050.5f, 66152},
        {0.1f, 0},          {-48000.0f, -143999}, {1.0e9f, kIntMax}, {3.0e38f, kIntMax},
    };
    for (const IntervalCase& c : cases) {
        UndoRing ring;
        ring.init(kRows, kWidth);
        ring.counter = 1234;
        ring.setInterval(c.sampleRate);
        EXPECT_EQ(ring.interval, c.interval) << c.sampleRate;
        EXPECT_EQ(ring.counter, 0) << c.sampleRate;
    }
}

// A NaN or infinite rate leaves the previous 132300 in place but still resets the counter.
TEST(UndoRingInterval, ANonFiniteRateKeepsTheInterval)
{
    UndoRing ring;
    ring.init(kRows, kWidth);
    ring.setInterval(44100.0f);
    for (float rate : {kNaN, kInf, -kInf}) {
        ring.counter = 99;
        ring.setInterval(rate);
        EXPECT_EQ(ring.interval, 132300);
        EXPECT_EQ(ring.counter, 0);
    }
}

// Changing the rate keeps the history; undo still reaches row 1's 0.25.
TEST_F(UndoRingTest, SetIntervalKeepsTheRecordedRows)
{
    recordChange(0.25f);
    recordChange(0.5f);
    ring.setInterval(96000.0f);
    EXPECT_EQ(ring.newest, 2);
    pressUndo();
    EXPECT_EQ(bank[5], 0.25f);
}

// Four additions of kIntMax/2+1 would overflow; the counter is expected to stop at kIntMax.
// Because kIntMax still exceeds the interval, the next changed tick snapshots and resets it.
TEST_F(UndoRingTest, CounterSaturatesAfterAVeryLongQuietRun)
{
    for (int i = 0; i < 4; ++i)
        ring.tick(kIntMax / 2 + 1, false);
    EXPECT_EQ(ring.counter, kIntMax);
    ring.tick(kIntMax, false);
    EXPECT_EQ(ring.counter, kIntMax);
    EXPECT_EQ(ring.newest, 0);

    bank[11] = 0.42f;
    ring.tick(kBlock, false);
    EXPECT_EQ(ring.newest, 1);
    EXPECT_EQ(ring.counter, 0);
    EXPECT_EQ(ring.snapshots[1][11], 0.42f);
}

// Negative sample counts, even the int32 minimum, leave the counter unchanged.
TEST_F(UndoRingTest, NegativeSampleCountsCountAsNone)
{
    ring.tick(1000, false);
    ring.tick(-5000, false);
    EXPECT_EQ(ring.counter, 1000);
    ring.tick(std::numeric_limits<int32_t>::min(), false);
    EXPECT_EQ(ring.counter, 1000);

    // Still no automatic snapshot before the interval has passed.
    bank[1] = 0.8f;
    ring.tick(-1, false);
    EXPECT_EQ(ring.newest, 0);
}

// Each ring compares only its own attached bank. B's automatic tick cannot see A's change, and B's
// forced tick finds b unchanged.
TEST(UndoRingPair, ASnapshotGoesOnlyToTheRingOfTheChangedBank)
{
    Bank a = startValues(), b = startValues();
    UndoRing ringA, ringB;
    ringA.init(kRows, kWidth);
    ringB.init(kRows, kWidth);
    ringA.attach(a.data());
    ringB.attach(b.data());
    ringA.setInterval(48000.0f);
    ringB.setInterval(48000.0f);

    // Bank A changes, then B becomes active: B's automatic tick sees nothing.
    a[6] = 0.66f;
    ringB.tick(200000, false);
    EXPECT_EQ(ringB.newest, 0);
    // Saving the state forces both rings.
    ringA.tick(0, true);
    ringB.tick(0, true);
    EXPECT_EQ(ringA.newest, 1);
    EXPECT_EQ(ringB.newest, 0);
    ringA.undo();
    EXPECT_EQ(a[6], startValues()[6]);
}

// Three inert rings: never initialised, initialised but never attached, and given negative sizes.
// In each, tick, undo, redo and a repeated destroy must leave the bank untouched.
TEST(UndoRingLifecycle, OperationsBeforeInitOrAttachDoNothing)
{
    Bank bank = startValues();
    const Bank before = bank;
    {
        UndoRing ring;
        ring.tick(kBlock, true);
        ring.undo();
        ring.redo();
        ring.attach(bank.data()); // no rows to record into
        ring.tick(kBlock, true);
        ring.undo();
        ring.redo();
        ring.destroy();
        ring.destroy();
        EXPECT_EQ(ring.snapshots, nullptr);
    }
    {
        UndoRing ring;
        ring.init(kRows, kWidth);
        ring.tick(kBlock, true);
        ring.undo();
        ring.redo();
        EXPECT_EQ(ring.current, 0);
        EXPECT_EQ(ring.counter, 0);
        ring.attach(bank.data());
        ring.destroy();
        ring.destroy();
        ring.tick(kBlock, true);
        ring.undo();
        ring.redo();
        EXPECT_EQ(ring.snapshots, nullptr);
    }
    {
        UndoRing ring;
        ring.init(-3, -7); // damaged sizes make an inert ring
        EXPECT_EQ(ring.capacity, 0);
        EXPECT_EQ(ring.width, 0);
        ring.attach(bank.data());
        ring.tick(kBlock, true);
        ring.undo();
        ring.redo();
    }
    EXPECT_TRUE(sameBits(bank, before));
}

// init resets the indices and detaches the bank, so attach is needed again.
TEST(UndoRingLifecycle, InitAgainStartsAFreshHistory)
{
    Bank bank = startValues();
    UndoRing ring;
    ring.init(kRows, kWidth);
    ring.attach(bank.data());
    bank[0] = 0.9f;
    ring.tick(0, true);
    ASSERT_EQ(ring.newest, 1);

    ring.init(8, kWidth);
    EXPECT_EQ(ring.capacity, 8);
    EXPECT_EQ(ring.newest, 0);
    EXPECT_EQ(ring.liveBank, nullptr);
    ring.attach(bank.data());
    // Row 0 holds 0.9 after the new attach; the 20 changes write 0 to 19, and the 8 rows keep 12
    // to 19.
    for (int32_t i = 0; i < 20; ++i) {
        bank[0] = static_cast<float>(i);
        ring.tick(0, true);
    }
    // A smaller ring keeps capacity - 1 undo steps.
    for (int32_t step = 1; step <= 7; ++step) {
        ring.undo();
        EXPECT_EQ(bank[0], static_cast<float>(19 - step));
    }
    ring.undo();
    EXPECT_EQ(bank[0], 12.0f);
}

// The test expects the counter to stay at zero across mixed ticks, undos, redos and a rate change.
TEST_F(UndoRingTest, TickUndoAndRedoDoNotAllocate)
{
    hv::testing::AllocationCounter counter;
    for (int32_t i = 0; i < 200; ++i) {
        bank[5] = static_cast<float>(i);
        ring.tick(kBlock, (i % 3) == 0);
        if (i % 7 == 0)
            ring.undo();
        if (i % 11 == 0)
            ring.redo();
    }
    ring.setInterval(96000.0f);
    EXPECT_EQ(counter.count(), 0);
}

} // namespace
