/*
 * Tests ParameterBanks, which keeps a single state array. Slot 0 holds the A/B switch and slot 1
 * holds bypass. Bank A's values sit at their parameter ids from 2 upward, and bank B's copy of
 * each id sits kBankBOffset further on. Beside the state are a mirror of what the host last sent
 * and one undo ring per bank. change(id, value, block) routes each id to its handling and returns
 * a BankChange naming the plain values the engine must apply, whether to reapply everything and
 * whether to crossfade. The tests compare raw state and mirror bits before and after each call, so
 * they also pin down what a call must leave untouched.
 */
#include <gtest/gtest.h>

#include "ParamRangeTable.h"
#include "ParameterBanks.h"
#include "ParameterTag.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using namespace hv;

namespace {

// A quiet NaN, to check where non-finite host values end up.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr int32_t kBlock = 64;

class ParameterBanksTest : public ::testing::Test {
protected:
    void SetUp() override { banks.setInterval(48000.0f); }

    // Reads through activeBank by parameter id, so after a switch to B the same id reads B's copy.
    float bank(int32_t id) const { return banks.activeBank[id]; }
    // Everything the banks keep that a reader sees: the state, then the mirror.
    std::vector<float> memory() const
    {
        std::vector<float> all(banks.state, banks.state + kStateSlots);
        all.insert(all.end(), banks.mirror, banks.mirror + kMirrorSize);
        return all;
    }
    // memcmp compares bits, so two NaNs count as equal and 0 and -0 count as different, which is
    // stricter than comparing floats with ==.
    static bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
    {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
    }

    ParamRangeTable table;
    ParameterBanks banks{table};
};

TEST_F(ParameterBanksTest, StartsWithBothBanksAtTheNormalizedDefaultsAndBankAActive)
{
    // Slot 0 starts at 0, so bank A is selected, and bypass in slot 1 starts at 0.
    EXPECT_EQ(banks.state[0], 0.0f);
    EXPECT_EQ(banks.state[1], 0.0f);
    // Each parameter id from 2 up holds its normalized default in both banks.
    for (int32_t id = 2; id < kStoredParameterCount; ++id) {
        EXPECT_EQ(banks.state[id], table.normalizedDefault(id)) << id;
        EXPECT_EQ(banks.state[id + kBankBOffset], banks.state[id]) << id;
    }
    EXPECT_EQ(banks.state[HiCut], 1.0f) << "a default beyond 1 is kept at 1";
    for (int32_t id = 0; id < kMirrorSize; ++id)
        EXPECT_EQ(banks.mirror[id], 0.0f) << id;
    EXPECT_EQ(banks.activeBank, banks.state);
    EXPECT_EQ(banks.activeUndoRing, &banks.undoRingA);
    EXPECT_EQ(banks.undoRingA.liveBank, banks.state + 2);
    EXPECT_EQ(banks.undoRingB.liveBank, banks.state + 2 + kBankBOffset);
    // Each ring holds 64 snapshots, and each snapshot spans a whole bank of kBankSize values.
    EXPECT_EQ(banks.undoRingA.capacity, 64);
    EXPECT_EQ(banks.undoRingA.width, kBankSize);
}

TEST_F(ParameterBanksTest, BankSwitchStoresZeroOrOneAndFadesOnlyIntoTheOtherBank)
{
    struct Case {
        float from; // "AB" before
        float v;
        float slot;
        bool bankB;
        bool fade;
    };
    // Any value from 0.5 up selects B, NaN included, while lower values such as -3 select A. The
    // slot always stores exactly 0 or 1. A fade is requested only when the active bank actually
    // changes, as in moving from 1 to 7, which stays on B with no fade.
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, false, false}, {0.0f, 0.49f, 0.0f, false, false}, {0.0f, 0.5f, 1.0f, true, true},
        {0.0f, 1.0f, 1.0f, true, true},   {0.0f, kNaN, 1.0f, true, true},    {1.0f, 1.0f, 1.0f, true, false},
        {1.0f, 0.2f, 0.0f, false, true},  {1.0f, -3.0f, 0.0f, false, true},  {1.0f, 7.0f, 1.0f, true, false},
    };
    for (const Case& c : cases) {
        // Each case first switches to its starting bank; the result of that call is not checked.
        banks.change(AB, c.from, kBlock);
        const int32_t currentA = banks.undoRingA.current;
        const int32_t currentB = banks.undoRingB.current;
        const std::vector<float> mirror(banks.mirror, banks.mirror + kMirrorSize);

        const BankChange change = banks.change(AB, c.v, kBlock);
        EXPECT_EQ(banks.state[0], c.slot) << c.from << " -> " << c.v;
        EXPECT_EQ(banks.activeBank, c.bankB ? banks.state + kBankBOffset : banks.state) << c.v;
        EXPECT_EQ(banks.activeUndoRing, c.bankB ? &banks.undoRingB : &banks.undoRingA) << c.v;
        EXPECT_TRUE(change.applyAll) << "the same bank again is applied again too";
        EXPECT_EQ(change.fade, c.fade) << c.from << " -> " << c.v;
        EXPECT_EQ(change.valueCount, 0);
        // A ring's current index stays put when the bank is switched.
        EXPECT_EQ(banks.undoRingA.current, currentA) << "a switch takes no snapshot";
        EXPECT_EQ(banks.undoRingB.current, currentB);
        EXPECT_TRUE(sameBits(mirror, std::vector<float>(banks.mirror, banks.mirror + kMirrorSize)));
    }
}

TEST_F(ParameterBanksTest, PasteCopiesTheActiveBankOverTheOtherAndRecordsItThere)
{
    struct Case {
        float from; // "AB" before
        float slotAfter;
    };
    // The 0.7 case counts as bank B, so it pastes into A and slot 0 ends at 0.
    const Case cases[] = {{0.0f, 1.0f}, {1.0f, 0.0f}, {0.7f, 0.0f}};
    for (const Case& c : cases) {
        banks.change(AB, c.from, kBlock);
        const bool fromA = c.from < 0.5f;
        // Gives every id from 3 up a distinct value, 0.5 higher in B, so a copy taken from the
        // wrong bank would show.
        for (int32_t id = 3; id < kStoredParameterCount; ++id)
            banks.change(static_cast<uint32_t>(id), 0.01f * static_cast<float>(id) + (fromA ? 0.0f : 0.5f), kBlock);
        const std::vector<float> source(banks.activeBank + 2, banks.activeBank + 2 + kBankSize);
        const std::vector<float> mirror(banks.mirror, banks.mirror + kMirrorSize);
        UndoRing& into = fromA ? banks.undoRingB : banks.undoRingA;

        // Paste also switches to the bank it wrote into and records a snapshot in that bank's
        // ring. The engine already plays these values, so nothing is returned, reapplied or faded.
        const BankChange change = banks.change(Paste, 1.0f, kBlock);
        EXPECT_EQ(banks.state[0], c.slotAfter) << c.from;
        float* pasted = fromA ? banks.state + 2 + kBankBOffset : banks.state + 2;
        EXPECT_TRUE(sameBits(source, std::vector<float>(pasted, pasted + kBankSize))) << c.from;
        // After the paste, activeBank points at the destination bank, not the source.
        EXPECT_EQ(banks.activeBank + 2, pasted);
        EXPECT_EQ(banks.activeUndoRing, &into);
        EXPECT_TRUE(sameBits(source, std::vector<float>(into.snapshots[into.current], into.snapshots[into.current] + kBankSize)))
            << "undo in the bank pasted into takes the paste back";
        EXPECT_EQ(change.valueCount, 0) << "the engine plays these values already";
        EXPECT_FALSE(change.applyAll);
        EXPECT_FALSE(change.fade);
        EXPECT_TRUE(sameBits(mirror, std::vector<float>(banks.mirror, banks.mirror + kMirrorSize)));
    }
}

TEST_F(ParameterBanksTest, UndoAndRedoStepWithinTheRingsLimits)
{
    const float original = bank(Depth);
    banks.change(Depth, 0.4f, kBlock);
    // An undo that restores an older snapshot reapplies everything and fades.
    BankChange step = banks.change(Undo, 1.0f, kBlock);
    EXPECT_EQ(bank(Depth), original) << "the change is recorded, then undone";
    EXPECT_TRUE(step.applyAll);
    EXPECT_TRUE(step.fade);
    // With nothing older, the undo still reports applyAll but does not fade.
    step = banks.change(Undo, 1.0f, kBlock);
    EXPECT_EQ(bank(Depth), original) << "nothing older";
    EXPECT_TRUE(step.applyAll);
    EXPECT_FALSE(step.fade) << "a step that restores nothing new plays on";
    banks.change(Redo, 1.0f, kBlock);
    EXPECT_EQ(bank(Depth), 0.4f);
    step = banks.change(Redo, 1.0f, kBlock);
    EXPECT_EQ(bank(Depth), 0.4f) << "nothing newer";
    EXPECT_FALSE(step.fade);

    // 70 recorded changes: at most 63 steps back, the 64th changes nothing.
    for (int32_t k = 1; k <= 70; ++k) {
        // Each change is followed by recordBoth, so every one of the 70 values becomes its own
        // snapshot in the active ring.
        banks.change(Depth, static_cast<float>(k) / 100.0f, kBlock);
        banks.recordBoth();
    }
    // Each undo steps back one snapshot, so after k undos Depth reads (70 - k) / 100. After 63
    // undos it reads 0.07, the oldest value the 64-slot ring still holds.
    for (int32_t k = 1; k <= 63; ++k) {
        banks.change(Undo, 1.0f, kBlock);
        EXPECT_EQ(bank(Depth), static_cast<float>(70 - k) / 100.0f) << k;
    }
    const std::vector<float> oldest = memory();
    // One undo past the oldest snapshot must leave every state and mirror bit as it was, and must
    // not fade.
    step = banks.change(Undo, 1.0f, kBlock);
    EXPECT_TRUE(sameBits(oldest, memory()));
    EXPECT_FALSE(step.fade);
}

TEST_F(ParameterBanksTest, EachBankHasItsOwnHistory)
{
    banks.change(Depth, 0.4f, kBlock);
    banks.change(AB, 1.0f, kBlock);
    banks.change(Depth, 0.7f, kBlock);
    // Undo uses the active ring, which here is B's, so A's change to 0.4 is not touched.
    banks.change(Undo, 1.0f, kBlock);
    EXPECT_EQ(bank(Depth), table.normalizedDefault(Depth)) << "bank B undoes its own change";
    banks.change(AB, 0.0f, kBlock);
    EXPECT_EQ(bank(Depth), 0.4f) << "bank A keeps its own";
    banks.change(Undo, 1.0f, kBlock);
    EXPECT_EQ(bank(Depth), table.normalizedDefault(Depth));
}

TEST_F(ParameterBanksTest, CommandsStepOnceEachTimeAndStopAtTheirEnds)
{
    struct Case {
        int32_t command;
        int32_t id; // the parameter it steps
        float start;
        float stored;
        float plain; // what the engine hears
    };
    // Stored and plain values use different scales. Cycles map 0..1 onto 1..100 in steps of 1/99,
    // so 4/99 steps to 5/99, which plays 6. Waveform steps in 0.05, so a start of 6/22 that plays
    // type 6 steps to a stored 0.35, which plays 7. Each command stops at its end: 1.0 stays at
    // 100 cycles or type 20.
    const Case cases[] = {
        {IncreaseCycles, NumberOfCycles, 4.0f / 99.0f, 5.0f / 99.0f, 6.0f},
        {IncreaseCycles, NumberOfCycles, 1.0f, 1.0f, 100.0f},
        {DecreaseCycles, NumberOfCycles, 4.0f / 99.0f, 3.0f / 99.0f, 4.0f},
        {DecreaseCycles, NumberOfCycles, 0.0f, 0.0f, 1.0f},
        {NextWaveform, Waveform, 6.0f / 22.0f, 0.35f, 7.0f},
        {NextWaveform, Waveform, 1.0f, 1.0f, 20.0f},
        {PreviousWaveform, Waveform, 0.35f, 0.3f, 6.0f},
        {PreviousWaveform, Waveform, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        banks.change(static_cast<uint32_t>(c.id), c.start, kBlock);
        const std::vector<float> mirror(banks.mirror, banks.mirror + kMirrorSize);
        // Every command call acts once whatever its value. The reported normalized value is the
        // command's own 0.25, not the stepped parameter's.
        const BankChange change = banks.change(static_cast<uint32_t>(c.command), 0.25f, kBlock);
        EXPECT_FLOAT_EQ(bank(c.id), c.stored) << c.command << " from " << c.start;
        ASSERT_EQ(change.valueCount, 1);
        EXPECT_EQ(change.values[0].id, c.id);
        EXPECT_EQ(change.values[0].plain, c.plain) << c.command << " from " << c.start;
        EXPECT_EQ(change.values[0].normalized, 0.25f) << "the command's own value";
        EXPECT_FALSE(change.applyAll);
        EXPECT_TRUE(sameBits(mirror, std::vector<float>(banks.mirror, banks.mirror + kMirrorSize)))
            << "the controller finds the step by comparing";
    }
    // Whatever a point's value, each one acts once.
    banks.change(NumberOfCycles, 0.0f, kBlock);
    banks.change(IncreaseCycles, 1.0f, kBlock);
    banks.change(IncreaseCycles, 0.0f, kBlock);
    EXPECT_EQ(banks.change(IncreaseCycles, 0.0f, kBlock).values[0].plain, 4.0f);
}

TEST_F(ParameterBanksTest, StoredValuesStayInsideTheRangeAndTheMirrorKeepsTheHostsValue)
{
    struct Case {
        uint32_t id;
        float v;
        float stored;
        float mirror;
    };
    // The stored value is clamped to 0..1 while the mirror keeps exactly what the host sent. NaN
    // is the exception: it stores the row's default and leaves the mirror at 0. Waveform positions
    // such as 7.5/23 land on a stored type, here 0.3.
    const Case cases[] = {
        {Depth, 0.3f, 0.3f, 0.3f},
        {Depth, 1.5f, 1.0f, 1.5f},
        {Depth, -0.5f, 0.0f, -0.5f},
        {Depth, kNaN, table.normalizedDefault(Depth), 0.0f},
        {Waveform, 7.5f / 23.0f, 0.3f, 7.5f / 23.0f}, // a separator plays the type before it
        {Waveform, 15.5f / 23.0f, 0.65f, 15.5f / 23.0f},
        {Threshold, 1.0f, 1.0f, 1.0f},
        {ScrollNotes, 8.0f / 12.0f, 8.0f / 12.0f, 8.0f / 12.0f},
    };
    for (const Case& c : cases) {
        const BankChange change = banks.change(c.id, c.v, kBlock);
        const int32_t id = static_cast<int32_t>(c.id);
        EXPECT_EQ(bank(id), c.stored) << c.id << " at " << c.v;
        EXPECT_EQ(banks.mirror[c.id], c.mirror) << c.id << " at " << c.v;
        ASSERT_EQ(change.valueCount, 1);
        EXPECT_EQ(change.values[0].id, id);
        // The plain value is computed from the active bank after clamping, so it follows the
        // stored value, not the host's.
        EXPECT_EQ(change.values[0].plain, banks.plainValue(id, banks.activeBank));
        EXPECT_EQ(change.values[0].normalized, c.stored);
    }

    // "Bypass" lives beside the banks and writes no mirror entry.
    const BankChange bypass = banks.change(Bypass, 2.0f, kBlock);
    EXPECT_EQ(banks.state[1], 1.0f);
    EXPECT_EQ(banks.mirror[Bypass], 0.0f);
    ASSERT_EQ(bypass.valueCount, 1);
    EXPECT_EQ(bypass.values[0].plain, 1.0f);
}

TEST_F(ParameterBanksTest, IdsWithoutAMeaningHereChangeNothing)
{
    // Ids 30, 31, 32 and 37 have no row; the list adds three named ids and the largest uint32.
    // None of them may change state or mirror bits, and none may return anything.
    const uint32_t ids[] = {30, 31, 32, 37, SideChainStatus, TimeBar, ScopeMaxFirst, 0xFFFFFFFFu};
    for (uint32_t id : ids) {
        const std::vector<float> before = memory();
        const BankChange change = banks.change(id, 0.5f, kBlock);
        EXPECT_TRUE(sameBits(before, memory())) << id;
        EXPECT_EQ(change.valueCount, 0) << id;
        EXPECT_FALSE(change.applyAll) << id;
    }
}

TEST_F(ParameterBanksTest, CutsPullEachOtherAndTheEngineHearsThePartnerFirst)
{
    struct Case {
        float lo, hi; // before
        uint32_t id;
        float v;
        int32_t partner; // -1: no pull
        float partnerValue;
    };
    // Raising LoCut above HiCut drags HiCut up to the same value, and lowering HiCut below LoCut
    // drags LoCut down. Equal values pull nothing.
    const Case cases[] = {
        {0.2f, 0.6f, LoCut, 0.8f, HiCut, 0.8f},
        {0.2f, 0.6f, LoCut, 0.6f, -1, 0.0f}, // equal pulls nothing
        {0.2f, 0.6f, HiCut, 0.1f, LoCut, 0.1f},
        {0.2f, 0.6f, HiCut, 0.3f, -1, 0.0f},
        {0.2f, 0.6f, LoCut, 1.0f, HiCut, 1.0f},
    };
    for (const Case& c : cases) {
        banks.change(LoCut, c.lo, kBlock);
        banks.change(HiCut, c.hi, kBlock);
        const float partnerMirror = c.partner < 0 ? 0.0f : banks.mirror[c.partner];
        const BankChange change = banks.change(c.id, c.v, kBlock);
        const int32_t id = static_cast<int32_t>(c.id);
        // With a pull there are two values and the moved id is always last, so the partner is
        // applied first and the engine never hears the cuts crossed.
        ASSERT_EQ(change.valueCount, c.partner < 0 ? 1 : 2) << c.id << " at " << c.v;
        EXPECT_EQ(change.values[change.valueCount - 1].id, id);
        if (c.partner < 0)
            continue;
        EXPECT_EQ(bank(c.partner), c.partnerValue);
        EXPECT_EQ(change.values[0].id, c.partner);
        EXPECT_EQ(change.values[0].plain, banks.plainValue(c.partner, banks.activeBank));
        EXPECT_EQ(change.values[0].normalized, c.partnerValue);
        // The partner's mirror entry is left as it was; only the stored value follows the pull.
        EXPECT_EQ(banks.mirror[c.partner], partnerMirror) << "the controller reports the partner";
    }
}

TEST_F(ParameterBanksTest, NoteMenusWriteTheirNoteParameterAndOnlyTheirOwnMirrorEntry)
{
    struct Case {
        uint32_t menu;
        int32_t note;
        float v;
    };
    // Each menu value is written to the menu's note parameter in the active bank. The mirror
    // changes only at the menu's own id, and the engine receives the note id with its plain value.
    const Case cases[] = {
        {LFOMenu, LFONotes, 17.0f / 27.0f},
        {OnsetDelayMenu, OnsetDelayNotes, 3.0f / 25.0f},
        {ScrollMenu, ScrollNotes, 8.0f / 12.0f},
        {LookaheadMenu, LookaheadNotes, 5.0f / 25.0f},
    };
    for (const Case& c : cases) {
        const float noteMirror = banks.mirror[c.note];
        const BankChange change = banks.change(c.menu, c.v, kBlock);
        EXPECT_EQ(bank(c.note), c.v) << c.menu;
        EXPECT_EQ(banks.mirror[c.menu], c.v) << c.menu;
        EXPECT_EQ(banks.mirror[c.note], noteMirror) << c.menu;
        ASSERT_EQ(change.valueCount, 1);
        EXPECT_EQ(change.values[0].id, c.note);
        EXPECT_EQ(change.values[0].plain, table.toPlain(c.note, c.v));
    }
}

TEST_F(ParameterBanksTest, RestoredStateIsLimitedSlotBySlotAndRecordedInBothRings)
{
    float values[kStateSlots];
    // Starts from the current state so that only the altered slots differ from valid values.
    std::copy(banks.state, banks.state + kStateSlots, values);
    values[0] = kNaN;
    values[Depth] = 3.0f;
    values[Depth + kBankBOffset] = -1.0f;
    values[Threshold + kBankBOffset] = kNaN;
    values[OutputGain + kBankBOffset] = 0.125f;
    // limitState works slot by slot. NaN in slot 0 becomes 1, Depth is clamped to 0..1 in each
    // bank, and NaN in bank B's Threshold becomes Threshold's default.
    banks.limitState(values);
    EXPECT_EQ(values[0], 1.0f) << "NaN keeps bank B";
    EXPECT_EQ(values[Depth], 1.0f);
    EXPECT_EQ(values[Depth + kBankBOffset], 0.0f);
    EXPECT_EQ(values[Threshold + kBankBOffset], table.normalizedDefault(Threshold)) << "bank B's slots use their ID's row";

    const int32_t currentA = banks.undoRingA.current;
    const int32_t currentB = banks.undoRingB.current;
    // Storing does not select a bank by itself; selectActiveBank then reads slot 0, here 1, so
    // bank B is selected. recordBoth then adds one snapshot to each ring.
    banks.storeState(values);
    banks.selectActiveBank();
    banks.recordBoth();
    EXPECT_EQ(banks.activeBank, banks.state + kBankBOffset);
    EXPECT_EQ(banks.undoRingA.current, currentA + 1);
    EXPECT_EQ(banks.undoRingB.current, currentB + 1);
    // Snapshots start at parameter id 2, so Depth is at index Depth - 2, and B's snapshot holds
    // the clamped 0.
    EXPECT_EQ(banks.undoRingB.snapshots[banks.undoRingB.current][Depth - 2], 0.0f);
}

} // namespace
