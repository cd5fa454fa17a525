/*
 * Tests of the processor's state, latency reports, parameter handling, fades, routing and meter
 * messages, each driven through ProcessorHarness blocks built by ProcessDataBuilder. The state is
 * 58 floats (232 bytes): slot 0 picks the bank, slot 1 precedes the parameter slots, and each
 * parameter ID from 2 to 29 has a bank A slot at its ID and a bank B slot 28 higher. Parameter
 * changes arrive as host queues inside a block and are checked through activeBank, the mirror the
 * controller echoes, the undo rings and the engine's targets. Latency reports are counted as "Look
 * Ahead" messages on the harness peer; they leave only on a main-thread tick, a run-loop timer or
 * the end of a later block.
 */
#include "ProcessorHarness.h"

#include "MeterExchangeBlock.h"
#include "ParameterTag.h"
#include "TestSignals.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using namespace Steinberg;
using namespace Steinberg::Vst;
using hv::testing::ProcessDataBuilder;
using hv::testing::ProcessorHarness;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class EffProcessorTest : public ::testing::Test {
protected:
    ProcessorHarness h;
    // Shortcut to the harness's processor; valid only while the harness holds one.
    EffProcessor& p() { return *h.processor; }

    // One block whose queues hold the given changes, in order.
    void change(std::initializer_list<std::pair<ParamID, double>> points, int frames = 64)
    {
        // Every block here has two input buses of two channels and two outputs, so the side-chain
        // bus is present even when inactive.
        ProcessDataBuilder block(2, 2, 2, frames);
        for (const auto& [id, v] : points)
            block.changes().add(id, {v});
        h.process(block);
    }
    // Reads the active bank, so the value depends on slot 0 and on the bank switches made before.
    float bankValue(ParamID id) { return p().activeBank[id]; }
};

TEST_F(EffProcessorTest, FreshStateHoldsTheNormalizedDefaultsInBothBanks)
{
    h.start();
    const std::vector<float> s = h.getState();
    // 58 slots of 4 bytes each give the 232 bytes the stream tests read and write.
    ASSERT_EQ(s.size(), 58u);
    EXPECT_EQ(s[0], 0.0f);
    EXPECT_EQ(s[1], 0.0f);
    // Both banks start equal, so only slots 2..29 and their copies 30..57 are compared.
    for (int id = 2; id < 30; ++id)
        EXPECT_EQ(s[static_cast<size_t>(id)], s[static_cast<size_t>(id + 28)]) << "ID " << id;
    EXPECT_EQ(s[26], 1.0f) << "HiCut off, inside 0..1";
    EXPECT_EQ(s[18], 0.0f) << "OnsetDelayTime off, inside 0..1";
    EXPECT_EQ(s[4], 1.0f);
    EXPECT_EQ(s[20], 0.0f);
}

TEST_F(EffProcessorTest, StateRoundTripsBitForBit)
{
    h.start();
    std::vector<float> values = h.getState();
    values[0] = 0.7f; // bank B
    values[11] = 0.1f;
    values[40] = 1.0f;
    // A denormal-sized value checks that restoring copies the bits and does not flush or round
    // them.
    values[57] = 1e-30f;
    ASSERT_EQ(h.setState(values), kResultOk);
    h.runSilence(1);
    const std::vector<float> back = h.getState();
    EXPECT_EQ(std::memcmp(values.data(), back.data(), 232), 0);
    // Slot 0 at 0.7 selects bank B, so activeBank must point at the bank B slots, 28 past the
    // start of the state.
    EXPECT_EQ(p().activeBank, p().state + 28);
}

TEST_F(EffProcessorTest, StateRestoredWhileActiveIsWhatGetStateWritesAndTheNextBlockApplies)
{
    h.start();
    std::vector<float> values = h.getState();
    values[hv::Depth] = 0.125f;
    values[0] = 1.0f;
    ASSERT_EQ(h.setState(values), kResultOk);
    // Before any block runs, getState already answers the restored values, not what the audio
    // thread still plays.
    EXPECT_EQ(h.getState(), values) << "the state waiting for the audio thread";
    h.runSilence(1);
    EXPECT_EQ(p().activeBank, p().state + 28);
    EXPECT_EQ(h.getState(), values);
    hv::ParamRangeTable table;
    // The engine takes the depth from slot Depth + 28 because slot 0 at 1.0 selects bank B.
    EXPECT_EQ(p().engine.lfo.depthTarget, table.toPlain(hv::Depth, values[hv::Depth + 28]));
}

TEST_F(EffProcessorTest, ShortStreamsAreRefusedAndLongOnesReadTheirFirst232Bytes)
{
    h.start();
    const std::vector<float> before = h.getState();
    std::vector<float> values = before;
    values[9] = 0.9f;
    // One byte short of the 232 is refused, and the state is left as it was.
    EXPECT_EQ(h.setStateBytes(values.data(), 231), kResultFalse);
    EXPECT_EQ(h.getState(), before);
    EXPECT_EQ(h.processor->setState(nullptr), kResultFalse);

    // The bytes after the first 232 are filler that must be ignored; the state reads back exactly
    // as the first 232 bytes.
    std::vector<unsigned char> longer(300, 0x7f);
    std::memcpy(longer.data(), values.data(), 232);
    EXPECT_EQ(h.setStateBytes(longer.data(), longer.size()), kResultOk);
    EXPECT_EQ(h.getState(), values);
}

// A stream that takes nothing.
class RefusingStream : public IBStream {
public:
    // read and write report zero bytes moved whenever a count pointer is given, and always fail.
    tresult PLUGIN_API read(void*, int32, int32* n) override { return n ? (*n = 0, kResultFalse) : kResultFalse; }
    tresult PLUGIN_API write(void*, int32, int32* n) override { return n ? (*n = 0, kResultFalse) : kResultFalse; }
    tresult PLUGIN_API seek(int64, int32, int64*) override { return kResultFalse; }
    tresult PLUGIN_API tell(int64*) override { return kResultFalse; }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override { return (*obj = nullptr, kNoInterface); }
    // addRef and release only return 1 and free nothing, so a stack instance stays alive through
    // the calls.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

TEST_F(EffProcessorTest, GetStateReportsAStreamThatRefusesToWrite)
{
    h.start();
    RefusingStream stream;
    // getState must pass on the stream's write failure instead of answering success.
    EXPECT_EQ(p().getState(&stream), kResultFalse);
    EXPECT_EQ(p().getState(nullptr), kResultFalse);
}

TEST_F(EffProcessorTest, AnswersSampleSizeTailAndLatencyBeforeInitialize)
{
    // These queries run before start(), so they need no set-up or sample rate.
    EXPECT_EQ(p().canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(p().canProcessSampleSize(kSample64), kResultFalse);
    EXPECT_EQ(p().getTailSamples(), kNoTail);
    EXPECT_EQ(p().getLatencySamples(), 0u);
}

// One latency scenario: sample rate, host tempo (0 means none is sent), sync on or off, the time
// in milliseconds, the note index as sent over 25, and the expected latency in samples.
struct LatencyCase {
    const char* what;
    double rate, tempo;
    bool sync;
    float timeMs;
    int note;
    uint32 latency;
};

// Blocks with no changes, each followed by the main thread's tick, for longer
// than the quarter second that coalesces the latency changes of the audio
// thread: a change it saw has been told on return.
void settleLatencyReports(ProcessorHarness& h, double tempo = 0.0)
{
    ProcessDataBuilder quiet(2, 2, 2, 256);
    if (tempo > 0.0)
        quiet.withTempo(tempo);
    for (int i = 0; i < 100; ++i) // 0.27 s at 96 kHz
        h.processThenTick(quiet);
}

TEST(EffProcessorLatency, FollowsTheLookaheadWithOneMessagePerChange)
{
    // 480 is 10 ms at 48 kHz; 24000 is half a second, one beat at 120 BPM; 28800 is 0.6 s, one
    // beat at 100 BPM, which is what plays when no tempo is sent; note 0 with sync gives no
    // latency and no message.
    const LatencyCase cases[] = {
        {"10 ms at 48 kHz", 48000.0, 0.0, false, 10.0f, 0, 480},
        {"1/4 at 120 BPM", 48000.0, 120.0, true, 0.0f, 13, 24000},
        {"1/4 at the default 100 BPM", 48000.0, 0.0, true, 0.0f, 13, 28800},
        {"off", 48000.0, 120.0, true, 0.0f, 0, 0},
    };
    hv::ParamRangeTable table;
    for (const LatencyCase& c : cases) {
        ProcessorHarness h;
        h.start(c.rate);
        ProcessDataBuilder block(2, 2, 2, 64);
        if (c.tempo > 0)
            block.withTempo(c.tempo);
        block.changes().add(hv::LookaheadSync, {c.sync ? 1.0 : 0.0});
        block.changes().add(hv::LookaheadTime, {table.toNormalized(hv::LookaheadTime, c.timeMs)});
        block.changes().add(hv::LookaheadNotes, {c.note / 25.0});
        h.processThenTick(block);
        EXPECT_EQ(h.processor->getLatencySamples(), c.latency) << c.what;
        // A zero latency must send no message, since nothing differs from the starting value of 0.
        EXPECT_EQ(h.peer.count("Look Ahead"), c.latency != 0 ? 1u : 0u) << c.what;
        // Resending the same three values must not produce a second report.
        h.processThenTick(block); // the same values again
        EXPECT_EQ(h.peer.count("Look Ahead"), c.latency != 0 ? 1u : 0u) << c.what << ", unchanged";
    }
}

// A restored state changes the latency the host reads at once; the host is
// told after the call (at the end of the next block where there is no
// main-thread tick, as on Linux here; at the next tick on Windows, where the
// thread's message loop always gives one), and the same state again tells
// nothing.
TEST(EffProcessorLatency, RestoredLookaheadSendsOneMessageAfterTheCallAndTheSameStateNone)
{
    for (bool whileActive : {false, true}) {
        SCOPED_TRACE(whileActive ? "restored while active" : "restored while inactive");
        ProcessorHarness h;
        h.start(48000.0);
        std::vector<float> s = h.getState();
        hv::ParamRangeTable table;
        s[hv::LookaheadTime] = table.toNormalized(hv::LookaheadTime, 10.0f);
        if (!whileActive)
            h.setActive(false);
        ASSERT_EQ(h.setState(s), kResultOk);
        // The host reads the new latency right after setState returns, before any block or tick.
        EXPECT_EQ(h.processor->getLatencySamples(), 480u);
        // The second setState with the same values sits before the count check so that a duplicate
        // would show up there.
        ASSERT_EQ(h.setState(s), kResultOk);
        EXPECT_EQ(h.peer.count("Look Ahead"), 0u) << "nothing is told inside setState";
        if (!whileActive)
            h.setActive(true);
        EXPECT_EQ(h.peer.count("Look Ahead"), 0u) << "nor inside setActive";
        // One block, then a run-loop fire, covers both ways a report can leave: at the end of a
        // block or at the tick.
        h.runSilence(1);
        h.runLoop.fire();
        EXPECT_EQ(h.peer.count("Look Ahead"), 1u);
        ASSERT_EQ(h.setState(s), kResultOk);
        // The same state restored again, even after 100 blocks and a tick, adds no second report.
        h.runSilence(100);
        h.runLoop.fire();
        EXPECT_EQ(h.peer.count("Look Ahead"), 1u);
        EXPECT_EQ(h.processor->getLatencySamples(), 480u);
    }
}

TEST(EffProcessorLatency, ANewSampleRateRefreshesTheLastReportedLatency)
{
    // 10 ms reported as 480 at 48 kHz; at 96 kHz the host reads 960; 5 ms then
    // gives 480 again, which must still be reported.
    ProcessorHarness h;
    h.start(48000.0);
    hv::ParamRangeTable table;
    auto setTime = [&](float ms) {
        ProcessDataBuilder block(2, 2, 2, 64);
        block.changes().add(hv::LookaheadTime, {table.toNormalized(hv::LookaheadTime, ms)});
        h.processThenTick(block);
    };
    setTime(10.0f);
    EXPECT_EQ(h.peer.count("Look Ahead"), 1u);
    h.setActive(false);
    // At 96 kHz the 10 ms lookahead is 960 samples, answered before any block runs.
    h.setupProcessing(96000.0);
    EXPECT_EQ(h.processor->getLatencySamples(), 960u);
    h.setActive(true);
    // 5 ms at 96 kHz is 480 again, equal to the first report; the count of 2 proves the rate
    // change reset what was last reported.
    setTime(5.0f);
    settleLatencyReports(h);
    EXPECT_EQ(h.processor->getLatencySamples(), 480u);
    EXPECT_EQ(h.peer.count("Look Ahead"), 2u);
}

TEST(EffProcessorLatency, TempoChangeReportsOnceAndInvalidTemposAreIgnored)
{
    ProcessorHarness h;
    h.start(48000.0);
    {
        ProcessDataBuilder block(2, 2, 2, 64);
        // Note 13 over 25 with sync on and no tempo gives the 28800 of the 100 BPM fallback.
        block.changes().add(hv::LookaheadSync, {1.0}).add(hv::LookaheadNotes, {13 / 25.0});
        h.processThenTick(block);
    }
    EXPECT_EQ(h.processor->getLatencySamples(), 28800u);
    const size_t before = h.peer.count("Look Ahead");
    // Only the first 120 changes anything; the repeat and each invalid tempo (zero, negative, NaN,
    // infinite) keep 120, so latency stays at 24000.
    for (double tempo : {120.0, 120.0, 0.0, -5.0, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity()}) {
        ProcessDataBuilder block(2, 2, 2, 64);
        block.withTempo(tempo);
        h.processThenTick(block);
        EXPECT_EQ(h.processor->getLatencySamples(), 24000u) << tempo;
        EXPECT_EQ(h.processor->tempo, 120.0) << tempo;
    }
    // The count is checked only after settling, as reports are coalesced; exactly one is expected
    // for the whole loop.
    settleLatencyReports(h, 120.0);
    EXPECT_EQ(h.peer.count("Look Ahead"), before + 1);
}

TEST(EffProcessorLatency, WithARunLoopTheMessageLeavesOnTheMainThreadTick)
{
    ProcessorHarness h;
    // The second argument starts the harness with a run loop, and the processor must have
    // registered at least one timer on it.
    h.start(48000.0, true);
    ASSERT_GE(h.runLoop.timerCount(), 1u);
    hv::ParamRangeTable table;
    ProcessDataBuilder block(2, 2, 2, 64);
    block.changes().add(hv::LookaheadTime, {table.toNormalized(hv::LookaheadTime, 10.0f)});
    h.process(block);
    EXPECT_EQ(h.processor->getLatencySamples(), 480u);
    // process alone leaves the report pending; only the timer fire sends it, and a second fire
    // sends nothing new.
    EXPECT_EQ(h.peer.count("Look Ahead"), 0u) << "nothing is sent from the audio thread";
    h.runLoop.fire();
    EXPECT_EQ(h.peer.count("Look Ahead"), 1u);
    h.runLoop.fire();
    EXPECT_EQ(h.peer.count("Look Ahead"), 1u);
}

TEST(EffProcessorLatency, WithTheHostsOwnQueueTheControllersTickSendsTheMessage)
{
    hv::testing::FakeDataExchangeHandler hostQueue; // outlives the processor's use of it
    ProcessorHarness h;
    h.host.setDataExchangeHandler(&hostQueue);
    h.start(48000.0);
    // With the host's data-exchange handler in use, the processor registers no timer of its own,
    // so the message waits for the controller's tick.
    ASSERT_TRUE(h.processor->dataExchange->usesHostQueue());
    hv::ParamRangeTable table;
    ProcessDataBuilder block(2, 2, 2, 64);
    block.changes().add(hv::LookaheadTime, {table.toNormalized(hv::LookaheadTime, 10.0f)});
    h.process(block);
    EXPECT_EQ(h.peer.count("Look Ahead"), 0u);
    EffProcessor& p = *h.processor;
    // The tick sender finds the processor from this block of addresses; each field must point into
    // the live processor or the lookup fails.
    hv::MeterExchangeBlock addresses{};
    addresses.elapsedSeconds = &p.engine.meters.elapsedTotal;
    addresses.parameterMirror = p.mirror;
    addresses.processorState = p.state;
    addresses.scopeWriteIndex = &p.engine.meters.columnWriteIndex;
    addresses.scopeMinimums = p.engine.meters.columnMinimums;
    addresses.scopeMaximums = p.engine.meters.columnMaximums;
    // tickSender answers true for a registered processor and sends its pending latency report as a
    // side effect.
    EXPECT_TRUE(hv::LiveProcessorRegistry::tickSender(addresses));
    EXPECT_EQ(h.peer.count("Look Ahead"), 1u);
    h.stop();
}

TEST_F(EffProcessorTest, OnlyTheLastPointOfAQueueCountsAndEmptyQueuesAreSkipped)
{
    h.start();
    ProcessDataBuilder block(2, 2, 2, 64);
    // Three points for Depth in one queue apply only 0.3; a Threshold queue with no points must
    // leave Threshold untouched.
    block.changes().add(hv::Depth, {0.1, 0.2, 0.3}).addEmpty(hv::Threshold);
    const float threshold = bankValue(hv::Threshold);
    h.process(block);
    EXPECT_EQ(bankValue(hv::Depth), 0.3f);
    EXPECT_EQ(p().mirror[hv::Depth], 0.3f);
    EXPECT_EQ(bankValue(hv::Threshold), threshold);
    hv::ParamRangeTable table;
    EXPECT_EQ(p().engine.lfo.depthTarget, table.toPlain(hv::Depth, 0.3f));
}

TEST_F(EffProcessorTest, BankSwitchStoresZeroOrOneAndPasteCopiesTheActiveBank)
{
    h.start();
    change({{hv::Depth, 0.25}});
    // Any AB value of 0.5 or more stores 1 in slot 0; 0.49 stores 0 and returns to bank A with its
    // 0.25 depth.
    change({{hv::AB, 0.5}});
    EXPECT_EQ(p().state[0], 1.0f);
    EXPECT_EQ(bankValue(hv::Depth), p().state[hv::Depth + 28]);
    EXPECT_NE(bankValue(hv::Depth), 0.25f);
    change({{hv::AB, 0.49}});
    EXPECT_EQ(p().state[0], 0.0f);
    EXPECT_EQ(bankValue(hv::Depth), 0.25f);

    const float mirrorBefore = p().mirror[hv::Depth];
    // Paste copies bank A into bank B, switches to B, and records the copy as the newest snapshot
    // of ring B.
    change({{hv::Paste, 1.0}});
    EXPECT_EQ(p().state[0], 1.0f);
    EXPECT_EQ(p().state[hv::Depth + 28], 0.25f);
    EXPECT_EQ(p().activeUndoRing, &p().undoRingB);
    // Snapshots index parameters from ID 2, hence Depth - 2.
    EXPECT_EQ(p().undoRingB.snapshots[p().undoRingB.current][hv::Depth - 2], 0.25f);
    EXPECT_EQ(p().mirror[hv::Depth], mirrorBefore) << "a paste writes no mirror entry";
}

TEST_F(EffProcessorTest, CycleAndWaveformStepsStopAtTheirEdges)
{
    h.start();
    // Cycle counts follow normalized * 99 + 1: 4/99 steps up to 5/99, which plays 6 cycles; 1.0 is
    // 100 and 0.0 is 1, and steps beyond either end stay put.
    change({{hv::NumberOfCycles, 4.0 / 99.0}});
    change({{hv::IncreaseCycles, 0.0}});
    EXPECT_FLOAT_EQ(bankValue(hv::NumberOfCycles), 5.0f / 99.0f);
    EXPECT_EQ(p().engine.detector.cycles, 6);
    change({{hv::NumberOfCycles, 1.0}});
    change({{hv::IncreaseCycles, 1.0}});
    EXPECT_EQ(p().engine.detector.cycles, 100);
    change({{hv::NumberOfCycles, 0.0}});
    change({{hv::DecreaseCycles, 1.0}});
    EXPECT_EQ(p().engine.detector.cycles, 1);
    EXPECT_EQ(bankValue(hv::NumberOfCycles), 0.0f);

    // 6/22 is waveform 6; one step up stores 7/20 = 0.35, the value of type 7, and queues type 7
    // in the engine.
    change({{hv::Waveform, 6.0 / 22.0}});
    change({{hv::NextWaveform, 1.0}});
    EXPECT_EQ(bankValue(hv::Waveform), 0.35f);
    EXPECT_EQ(EffProcessor::waveformType(0.35f), 7);
    EXPECT_EQ(p().engine.waveformPending, 7);
    change({{hv::Waveform, 0.0}});
    // Stepping below the first waveform or past the last leaves the stored value at 0.0 or 1.0.
    change({{hv::PreviousWaveform, 1.0}});
    EXPECT_EQ(bankValue(hv::Waveform), 0.0f);
    change({{hv::Waveform, 1.0}});
    change({{hv::NextWaveform, 1.0}});
    EXPECT_EQ(bankValue(hv::Waveform), 1.0f);
}

TEST_F(EffProcessorTest, WaveformListRuleSkipsTheSeparators)
{
    // Values index a list of 23 entries: 7.5/23 falls on entry 7, a separator, and plays type 6;
    // 8/23 is entry 8 and type 7; entries 15 and 14.5/23 both give 13. Values above 1, below 0 or
    // NaN are limited to 20 or 0.
    const std::pair<float, int32> cases[] = {
        {0.0f, 0}, {6.0f / 23.0f, 6}, {7.5f / 23.0f, 6}, {8.0f / 23.0f, 7}, {14.5f / 23.0f, 13},
        {15.5f / 23.0f, 13}, {16.0f / 23.0f, 14}, {1.0f, 20}, {5.0f, 20}, {-1.0f, 0}, {kNaN, 0},
    };
    for (const auto& [v, type] : cases)
        EXPECT_EQ(EffProcessor::waveformType(v), type) << v;
    // Stored values t/20 must map back to exactly type t for all 21 types.
    for (int t = 0; t <= 20; ++t)
        EXPECT_EQ(EffProcessor::waveformType(static_cast<float>(t) / 20.0f), t);
}

TEST_F(EffProcessorTest, CommandsActOncePerBlockThatCarriesThem)
{
    h.start();
    // The command acts whatever value it carries: two blocks, two steps up, ending at 3 cycles.
    change({{hv::IncreaseCycles, 1.0}});
    change({{hv::IncreaseCycles, 0.0}});
    EXPECT_EQ(p().engine.detector.cycles, 3);
}

TEST_F(EffProcessorTest, LoCutAndHiCutPullEachOther)
{
    h.start();
    change({{hv::HiCut, 0.6}});
    const float hiMirror = p().mirror[hv::HiCut];
    // A LoCut above HiCut pulls HiCut up to it; only LoCut's mirror changes, so the host is told
    // nothing about the pulled HiCut.
    change({{hv::LoCut, 0.8}});
    EXPECT_EQ(bankValue(hv::HiCut), 0.8f);
    EXPECT_EQ(p().mirror[hv::LoCut], 0.8f);
    EXPECT_EQ(p().mirror[hv::HiCut], hiMirror);
    change({{hv::LoCut, 0.8}}); // equal: no pull
    EXPECT_EQ(bankValue(hv::HiCut), 0.8f);
    // The pull works the other way too: a HiCut below LoCut drags LoCut down.
    change({{hv::HiCut, 0.3}});
    EXPECT_EQ(bankValue(hv::LoCut), 0.3f);
    change({{hv::LoCut, 1.0}});
    EXPECT_EQ(bankValue(hv::HiCut), 1.0f);
    EXPECT_EQ(p().engine.cutFilter.hiCutOn, 0) << "pulled up to 1, the hi-cut is off";
}

TEST_F(EffProcessorTest, NoteMenusWriteTheirNoteParameterAndOnlyTheirOwnMirrorEntry)
{
    h.start();
    const float noteMirror = p().mirror[hv::LFONotes];
    // The menu value is written unchanged into LFONotes; the note parameter's mirror stays as it
    // was.
    change({{hv::LFOMenu, 17.0 / 27.0}});
    EXPECT_EQ(bankValue(hv::LFONotes), static_cast<float>(17.0 / 27.0));
    EXPECT_EQ(p().mirror[hv::LFOMenu], static_cast<float>(17.0 / 27.0));
    EXPECT_EQ(p().mirror[hv::LFONotes], noteMirror);
}

TEST_F(EffProcessorTest, UndoAndRedoWithinABlock)
{
    h.start();
    const float original = bankValue(hv::Depth);
    // Points in one block apply in queue order: the depth change is recorded first, then undone.
    change({{hv::Depth, 0.4}, {hv::Undo, 1.0}});
    EXPECT_EQ(bankValue(hv::Depth), original) << "the change is recorded, then undone";
    change({{hv::Redo, 1.0}});
    EXPECT_EQ(bankValue(hv::Depth), 0.4f);
    // A second redo with nothing left to redo leaves the depth at 0.4.
    change({{hv::Redo, 1.0}});
    EXPECT_EQ(bankValue(hv::Depth), 0.4f);
    // With undo first, the later depth change is what remains.
    change({{hv::Undo, 1.0}, {hv::Depth, 0.6}});
    EXPECT_EQ(bankValue(hv::Depth), 0.6f) << "undo first: the later change stays";
}

TEST_F(EffProcessorTest, ChangeThenSwitchThenGetStateRecordsTheChangeInRingA)
{
    h.start();
    // The depth change and the switch to bank B come in one block; the change still belongs to
    // ring A.
    change({{hv::Depth, 0.45}, {hv::AB, 1.0}});
    const int before = p().undoRingA.current;
    h.getState();
    h.runSilence(1); // the audio thread owns the rings while active
    // The snapshot is written by the audio thread, so it shows only after a block following
    // getState.
    EXPECT_NE(p().undoRingA.current, before);
    EXPECT_EQ(p().undoRingA.snapshots[p().undoRingA.current][hv::Depth - 2], 0.45f);
}

TEST_F(EffProcessorTest, BypassPlaysTheInputDelayedByTheLatencyMonitorUndelayedAndRoutingWrapsTheInputs)
{
    h.start();
    hv::ParamRangeTable table;
    change({{hv::LookaheadTime, table.toNormalized(hv::LookaheadTime, 10.0f)}, {hv::Threshold, 1.0}});
    // The 100 silent blocks of 256 samples let the lookahead fade finish before outputs are
    // compared.
    h.runSilence(100, 256); // past the lookahead fade
    ASSERT_EQ(p().getLatencySamples(), 480u);
    // Two blocks of noise after silence, in bypass and in monitor mode.
    auto playTwoBlocks = [&](std::vector<float>* in, std::vector<float>* out) {
        for (int b = 0; b < 2; ++b) {
            ProcessDataBuilder block(2, 2, 2, 512);
            for (int c = 0; c < 2; ++c) {
                // Each channel and block gets its own noise seed, so a swap of channels or blocks
                // would show.
                block.setInput(0, c, hv::signals::quietNoise(512, static_cast<uint32_t>(3 + 2 * b + c)));
                in[c].insert(in[c].end(), block.input(0, c).begin(), block.input(0, c).end());
            }
            h.process(block);
            for (int c = 0; c < 2; ++c)
                out[c].insert(out[c].end(), block.output(c).begin(), block.output(c).end());
        }
    };
    {
        change({{hv::Bypass, 1.0}});
        h.runSilence(100, 256);
        std::vector<float> in[2], out[2];
        playTwoBlocks(in, out);
        for (int c = 0; c < 2; ++c) {
            // The first 480 samples are the silence buffered before the noise; after them each
            // output sample is the input 480 samples earlier.
            for (size_t t = 0; t < 480; ++t)
                ASSERT_EQ(out[c][t], 0.0f) << "bypass, channel " << c << " sample " << t;
            for (size_t t = 480; t < out[c].size(); ++t)
                ASSERT_EQ(out[c][t], in[c][t - 480]) << "bypass, channel " << c << " sample " << t;
        }
    }
    {
        change({{hv::Bypass, 0.0}, {hv::MonitorTrigger, 1.0}});
        h.runSilence(100, 256);
        std::vector<float> in[2], out[2];
        playTwoBlocks(in, out);
        // Monitor mode plays the input without the lookahead delay, sample for sample.
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(out[c], in[c]) << "monitor, channel " << c;
    }
    // Lookahead back to zero, so the routing check below has no delay to account for.
    change({{hv::MonitorTrigger, 0.0}, {hv::LookaheadTime, 0.0}});
    h.runSilence(100, 256);
    // A mono input and three outputs, negotiated as a host does it: while inactive.
    h.setActive(false);
    SpeakerArrangement in[] = {SpeakerArr::kMono, SpeakerArr::kStereo};
    SpeakerArrangement out[] = {SpeakerArr::k30Cine};
    // Two input buses (mono main, stereo side chain) and one three-channel output bus.
    p().setBusArrangements(in, 2, out, 1);
    h.setActive(true);
    ProcessDataBuilder mono(1, 2, 3, 512);
    mono.setInput(0, 0, hv::signals::quietNoise(512, 5));
    h.process(mono);
    // Only the second block is compared, after the channel change has taken effect.
    h.process(mono); // after the channel change settled
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(mono.output(c), mono.input(0, 0)) << "output " << c;
}

TEST_F(EffProcessorTest, BlocksWithoutBusesStillApplyTheirChanges)
{
    h.start();
    const int tickCounter = p().undoRingA.counter;
    ProcessDataBuilder block(2, 2, 2, 64);
    // A block with no audio buses still applies its parameter queue and returns kResultOk.
    block.withoutBuses().changes().add(hv::Depth, {0.5});
    EXPECT_EQ(h.process(block), kResultOk);
    EXPECT_EQ(bankValue(hv::Depth), 0.5f);
    // The undo ring's counter must not advance for a block without audio.
    EXPECT_EQ(p().undoRingA.counter, tickCounter);
}

TEST_F(EffProcessorTest, SideChainFollowsTheBusActivation)
{
    h.start();
    ProcessDataBuilder block(2, 2, 2, 64);
    h.process(block);
    // Side-chain buffers are passed in every block, but count only while the bus is active.
    EXPECT_EQ(p().engine.sideChainChannels, 0) << "inactive bus: its buffers do not count";
    p().activateBus(kAudio, kInput, 1, true);
    h.process(block);
    EXPECT_EQ(p().engine.sideChainChannels, 2);
    p().activateBus(kAudio, kInput, 1, false);
    h.process(block);
    EXPECT_EQ(p().engine.sideChainChannels, 0);
}

TEST_F(EffProcessorTest, SideChainStartsInactiveAgainAfterTerminateAndInitialize)
{
    h.start();
    p().activateBus(kAudio, kInput, 1, true);
    h.runSilence(1, 64);
    ASSERT_EQ(p().engine.sideChainChannels, 2);
    h.stop();
    h.start();
    // After terminate and initialize the side-chain bus must report itself as not active by
    // default.
    BusInfo info{};
    ASSERT_EQ(p().getBusInfo(kAudio, kInput, 1, info), kResultOk);
    ASSERT_EQ(info.flags & BusInfo::kDefaultActive, 0u);
    // A loud main input with a silent side-chain buffer: the main input triggers.
    ProcessDataBuilder block(2, 2, 2, 4800);
    // 4800 samples at 0.9 on both main channels give the detector a loud input while the side
    // chain stays silent.
    block.setInput(0, 0, std::vector<float>(4800, 0.9f));
    block.setInput(0, 1, block.input(0, 0));
    h.process(block);
    EXPECT_EQ(p().engine.sideChainChannels, 0) << "the new side-chain bus is inactive";
    // The gate opens from the main input because the side chain does not count.
    EXPECT_EQ(p().engine.detector.gateOut[0], 1);
}

TEST_F(EffProcessorTest, FuzzedStatesNeverBreakTheOutput)
{
    h.start();
    // A fixed seed makes the fuzzed states the same on every run.
    std::mt19937 rng(99);
    const float specials[] = {kNaN, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                              1e30f, -1e30f, 2.0f, -1.0f, 0.5f, 1e-38f};
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<size_t> pick(0, std::size(specials) - 1);
    for (int round = 0; round < 30; ++round) {
        std::vector<float> s(58);
        for (float& v : s)
            v = unit(rng) < 0.4f ? specials[pick(rng)] : unit(rng);
        ASSERT_EQ(h.setState(s), kResultOk);
        ProcessDataBuilder block(2, 2, 2, 1024);
        block.setInput(0, 0, hv::signals::kickPattern(48000.0, 480.0, 1024));
        block.setInput(0, 1, block.input(0, 0));
        for (int b = 0; b < 3; ++b) {
            h.process(block);
            for (int c = 0; c < 2; ++c)
                for (float v : block.output(c))
                    ASSERT_FALSE(std::isnan(v)) << "round " << round;
        }
    }
}

TEST_F(EffProcessorTest, ValuesBeyondTheirRangeReachTheEngineAndAreStoredLimited)
{
    h.start();
    hv::ParamRangeTable table;
    auto plainAt = [&](int32 id, float normalized) { return table.toPlain(id, normalized); };
    std::vector<float> damaged = h.getState();
    damaged[hv::LookaheadTime] = 1.2f;
    damaged[hv::OutputGain] = 3.0f;
    damaged[hv::Depth] = 1.5f;
    damaged[hv::LFORate] = -4.0f;
    damaged[hv::LFOPhase] = -10.9696f;
    damaged[hv::NumberOfCycles] = 3.0f;
    damaged[hv::CycleMode] = 5.0f;
    damaged[hv::HiCut] = 7.0f;
    damaged[hv::OnsetDelayTime] = -3.0f;
    // Restored while inactive, the engine takes the values at once and the checks below need no
    // block.
    h.setActive(false);
    ASSERT_EQ(h.setState(damaged), kResultOk);
    const hv::ModulationEngine& e = p().engine;
    // 48000 samples is one second at 48 kHz; a LookaheadTime of 1.2 plays as 1.0.
    EXPECT_EQ(p().getLatencySamples(), 48000u) << "a second of lookahead at most";
    EXPECT_EQ(e.lookaheadMs, plainAt(hv::LookaheadTime, 1.0f));
    // An OutputGain of 3.0 plays as 1.0, which is +40 dB: 10 to the power 40 * 0.05 = 100.
    EXPECT_EQ(e.outputGainTarget, powf(10.0f, 40.0f * 0.05f));
    EXPECT_EQ(e.lfo.depthTarget, plainAt(hv::Depth, 1.0f));
    EXPECT_EQ(e.lfoRateHz, plainAt(hv::LFORate, 0.0f));
    EXPECT_EQ(e.lfoPhasePending, 0.0f);
    EXPECT_EQ(e.detector.cycles, 100);
    // A CycleMode of 5.0 plays as the highest mode, 2.
    EXPECT_EQ(e.detector.cycleMode, 2);
    // A HiCut or OnsetDelayTime outside 0..1 plays the table default, which leaves the hi-cut off.
    EXPECT_EQ(e.cutFilter.hiCutTarget, plainAt(hv::HiCut, table.toNormalizedAt(hv::HiCut, table.defaults)));
    EXPECT_EQ(e.cutFilter.hiCutOn, 0);
    EXPECT_EQ(e.detector.onsetMs, plainAt(hv::OnsetDelayTime, table.toNormalizedAt(hv::OnsetDelayTime, table.defaults)));
    h.setActive(true);
    const std::vector<float> kept = h.getState();
    for (size_t slot = 0; slot < kept.size(); ++slot)
        EXPECT_EQ(kept[slot], std::clamp(damaged[slot], 0.0f, 1.0f)) << "slot " << slot;

    // The same from the host, and the defaults just outside 0..1 keep their exact values.
    const float hiCutDefault = table.toNormalizedAt(hv::HiCut, table.defaults);
    // A threshold of -7 from the host plays as the lowest, -60 dB, which is 0.001.
    change({{hv::LookaheadTime, 2.5}, {hv::Threshold, -7.0}, {hv::HiCut, hiCutDefault}});
    EXPECT_EQ(p().getLatencySamples(), 48000u);
    EXPECT_EQ(e.detector.threshold, powf(10.0f, -60.0f * 0.05f));
    // The HiCut default lies outside 0..1, so the host sending it exactly keeps that plain value
    // rather than a limited one.
    EXPECT_EQ(e.cutFilter.hiCutTarget, plainAt(hv::HiCut, hiCutDefault));
    EXPECT_EQ(bankValue(hv::LookaheadTime), 1.0f);
    // The stored value is limited to 1.0 while the mirror keeps the host's 2.5.
    EXPECT_EQ(p().mirror[hv::LookaheadTime], 2.5f) << "what the host sent, so the controller reports what is kept";
}

TEST(EffProcessorFades, HostHabitsThatChangeNothingLeaveTheOutputUntouched)
{
    // Quiet noise below the threshold, no lookahead: the output is the input
    // to the bit unless a fade pulls it down.
    struct Case {
        const char* what;
        // Runs once after start; eachBlock then shapes every block before it is processed.
        void (*before)(ProcessorHarness&);
        void (*eachBlock)(ProcessDataBuilder&, int block);
    };
    const Case cases[] = {
        {"a fresh instance at 120 BPM", [](ProcessorHarness&) {},
         [](ProcessDataBuilder& b, int) { b.withTempo(120.0); }},
        {"a tempo ramp", [](ProcessorHarness&) {},
         [](ProcessDataBuilder& b, int block) { b.withTempo(90.0 + 0.25 * block); }},
        {"re-activation after a set-up at the same rate",
         [](ProcessorHarness& h) {
             h.setActive(false);
             ProcessSetup setup{kOffline, kSample32, 8192, 48000.0};
             h.processor->setupProcessing(setup);
             h.setActive(true);
         },
         [](ProcessDataBuilder&, int) {}},
        {"automation points repeated in every block", [](ProcessorHarness&) {},
         [](ProcessDataBuilder& b, int) {
             b.changes()
                 .add(hv::Bypass, {0.0})
                 .add(hv::AB, {0.0})
                 .add(hv::MonitorTrigger, {0.0})
                 .add(hv::LookaheadTime, {0.0})
                 .add(hv::LookaheadSync, {0.0})
                 .add(hv::LookaheadMenu, {0.0});
         }},
    };
    // 60 blocks of 256 samples, 0.32 s at 48 kHz, long enough for any fade started by a case to
    // show.
    const int frames = 256, blocks = 60;
    for (const Case& c : cases) {
        ProcessorHarness h;
        h.start(48000.0);
        c.before(h);
        for (int b = 0; b < blocks; ++b) {
            ProcessDataBuilder block(2, 2, 2, frames);
            // Separate seed ranges keep the two channels different in every block.
            block.setInput(0, 0, hv::signals::quietNoise(frames, 20u + static_cast<uint32_t>(b)));
            block.setInput(0, 1, hv::signals::quietNoise(frames, 90u + static_cast<uint32_t>(b)));
            c.eachBlock(block, b);
            h.process(block);
            // Output must equal the input bit for bit; any fade would lower some samples.
            ASSERT_EQ(block.output(0), block.input(0, 0)) << c.what << ", block " << b;
            ASSERT_EQ(block.output(1), block.input(0, 1)) << c.what << ", block " << b;
        }
    }
}

TEST_F(EffProcessorTest, AnotherBankOrARestoringUndoFadesAndTheSameBankDoesNot)
{
    h.start();
    const hv::ModulationEngine& e = p().engine;
    // Switching to the bank already active must not start the output fade.
    change({{hv::AB, 0.0}});
    EXPECT_FALSE(e.outputModeFading) << "bank A again";
    change({{hv::AB, 1.0}});
    EXPECT_TRUE(e.outputModeFading) << "bank B";
    h.runSilence(100);
    // 0.7 also selects bank B, so this is the same bank again and must not fade.
    change({{hv::AB, 0.7}});
    EXPECT_FALSE(e.outputModeFading) << "bank B again";

    change({{hv::Depth, 0.4}});
    // An undo that changes values fades; the second undo, with nothing older, does not.
    change({{hv::Undo, 1.0}});
    EXPECT_TRUE(e.outputModeFading) << "an undo that restores the earlier depth";
    h.runSilence(100);
    change({{hv::Undo, 1.0}});
    EXPECT_FALSE(e.outputModeFading) << "nothing older to restore";
}

// Runs blocks of a constant input on both channels; answers the output's peak.
float peakOfConstantInput(ProcessorHarness& h, float level, int blocks, int frames = 512)
{
    ProcessDataBuilder block(2, 2, 2, frames);
    block.setInput(0, 0, std::vector<float>(static_cast<size_t>(frames), level));
    block.setInput(0, 1, block.input(0, 0));
    float peak = 0.0f;
    for (int b = 0; b < blocks; ++b) {
        h.process(block);
        for (int c = 0; c < 2; ++c)
            for (float v : block.output(c))
                peak = std::isnan(v) ? std::numeric_limits<float>::infinity() : std::max(peak, std::fabs(v));
    }
    return peak;
}

TEST_F(EffProcessorTest, ADamagedLfoPhaseNeverLiftsTheOutputAboveTheInput)
{
    // Bank B with a phase far below zero, restored while active and played;
    // then an in-range state restored while inactive starts from where the
    // damaged one left the oscillator.
    h.start();
    const std::vector<float> inRange = h.getState();
    std::vector<float> damaged = inRange;
    damaged[0] = 1.0f;
    // Bank B gets a phase far below zero; CycleMode 0 is set for the oscillator to run on the loud
    // input.
    damaged[hv::LFOPhase + 28] = -10.9696f;
    damaged[hv::CycleMode + 28] = 0.0f;
    ASSERT_EQ(h.setState(damaged), kResultOk);
    const float loud = 0.9f; // above the default threshold: the LFO runs
    const float damagedPeak = peakOfConstantInput(h, loud, 200);
    h.setActive(false);
    ASSERT_EQ(h.setState(inRange), kResultOk);
    h.setActive(true);
    // The in-range state is played after the damaged one without a new instance, so the oscillator
    // carries on from the damaged run.
    const float restoredPeak = peakOfConstantInput(h, loud, 200);
    // At 0 dB output gain nothing in range lifts a sample above its input.
    EXPECT_LE(damagedPeak, loud);
    EXPECT_LE(restoredPeak, loud);
}

TEST_F(EffProcessorTest, MeterBlocksGoOutAboutSixtyTimesASecond)
{
    h.start();
    // 64-sample blocks at 48 kHz: a latch needs more than 800 samples.
    ProcessDataBuilder small(2, 2, 2, 64);
    int sent = 0;
    // 750 blocks of 64 samples make 48000 samples; a latch every 13 blocks (832 samples) gives 57
    // blocks in the second.
    for (int i = 0; i < 750; ++i) { // one second
        h.process(small);
        p().dataExchange->pumpMessages();
    }
    sent = static_cast<int>(h.peer.count("DataExchange"));
    EXPECT_NEAR(sent, 57, 2);
    ProcessDataBuilder large(2, 2, 2, 4096);
    // Each 4096-sample block exceeds 800 samples, so every pumped block sends one message.
    for (int i = 0; i < 10; ++i) {
        h.process(large);
        p().dataExchange->pumpMessages();
    }
    EXPECT_EQ(static_cast<int>(h.peer.count("DataExchange")), sent + 10);
    // Nobody takes the block: later latches are dropped, and the elapsed time
    // keeps adding up for the one that finally goes out.
    for (int i = 0; i < 10; ++i)
        h.process(large);
    // Ten blocks latched without pumping send one message, not ten.
    p().dataExchange->pumpMessages();
    EXPECT_EQ(static_cast<int>(h.peer.count("DataExchange")), sent + 11);
}

TEST_F(EffProcessorTest, BlocksCarryTheProcessorsOwnAddressesWhileItLives)
{
    h.start();
    // Built from the same live addresses as in the host-queue test; the registry must recognize
    // this exact set.
    hv::MeterExchangeBlock block{};
    block.elapsedSeconds = &p().engine.meters.elapsedTotal;
    block.parameterMirror = p().mirror;
    block.processorState = p().state;
    block.scopeWriteIndex = &p().engine.meters.columnWriteIndex;
    block.scopeMinimums = p().engine.meters.columnMinimums;
    block.scopeMaximums = p().engine.meters.columnMaximums;
    EXPECT_TRUE(hv::LiveProcessorRegistry::contains(block));
    hv::MeterExchangeBlock foreign = block;
    // One wrong pointer is enough for the lookup to fail.
    foreign.parameterMirror = nullptr;
    EXPECT_FALSE(hv::LiveProcessorRegistry::contains(foreign));
    h.stop();
    // After stop() and destruction the same addresses must no longer be found, so stale meter
    // blocks are rejected.
    h.processor = nullptr; // destroyed
    EXPECT_FALSE(hv::LiveProcessorRegistry::contains(block));
}

TEST_F(EffProcessorTest, DisconnectedProcessorSendsNothingAndKeepsWorking)
{
    h.start();
    // After disconnect, a block that would latch a meter message still processes and sends
    // nothing.
    p().disconnect(&h.peer);
    ProcessDataBuilder block(2, 2, 2, 4096);
    EXPECT_EQ(h.process(block), kResultOk);
    EXPECT_EQ(h.peer.count("DataExchange"), 0u);
    // The peer is connected again before the test ends.
    p().connect(&h.peer);
}

} // namespace
