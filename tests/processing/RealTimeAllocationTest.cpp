// The engine's steady state and its structural changes within the reserved
// room must not allocate on the audio thread, and neither does the processor
// for any lookahead: a longer ring comes from the main thread.
#include "EngineFixture.h"
#include "ParameterTag.h"
#include "ProcessorHarness.h"
#include "TestSignals.h"

#include "AllocationCounter.h"

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

using namespace hv;
using hv::testing::Buffers;
using hv::testing::ProcessDataBuilder;
using hv::testing::ProcessorHarness;
using Steinberg::uint32;
using Steinberg::Vst::ParamID;

namespace {

// Blocks over preset buffers; unlike the fixture's runner it builds no vectors.
void runWithoutAllocating(ModulationEngine& engine, Buffers& in, Buffers& side, Buffers& out, int32_t n)
{
    constexpr int32_t kBlock = 256;
    for (int32_t start = 0; start + kBlock <= n; start += kBlock) {
        const float* inCh[] = {in[0].data() + start, in[1].data() + start};
        const float* sideCh[] = {side[0].data() + start, side[1].data() + start};
        float* outCh[] = {out[0].data() + start, out[1].data() + start};
        engine.processBlock(sideCh, inCh, outCh, kBlock);
    }
}



TEST(RealTimeAllocation, ProcessingAndItsStructuralChangesAllocateNothing)
{
    ModulationEngine engine;
    hv::testing::setUpEngine(engine, 48000.0f, 2, 0, 2);
    engine.setLookaheadTime(5.0f);
    engine.applySettingsNow();

    const int32_t n = 48000;
    Buffers in(2, n), side(2, n), out(2, n);
    in[0] = signals::kickPattern(48000.0, 120.0, n);
    in[1] = signals::pad(48000.0, n);
    side[0] = signals::kickPattern(48000.0, 150.0, n);
    side[1] = side[0];

    // Warm up anything lazily made on the first blocks.
    hv::testing::runBlocks(engine, in, out, 1024, 256, &side);

    // Each step is one block's worth of settings changes, as process makes them.
    using Change = void (*)(ModulationEngine&);
    const Change changes[] = {
        [](ModulationEngine&) {},
        [](ModulationEngine& e) { e.setSideChainChannels(2); },
        [](ModulationEngine& e) { e.setLookaheadTime(900.0f); },
        [](ModulationEngine& e) { e.setLoCut(200.0f, true); },
        [](ModulationEngine& e) { e.setHiCut(2000.0f, true); },
        [](ModulationEngine& e) { e.setLinkChannels(false); },
        [](ModulationEngine& e) { e.setOversampling(4); },
        [](ModulationEngine& e) { e.setWaveform(9); },
        [](ModulationEngine& e) { e.setSideChainChannels(1); },
        [](ModulationEngine& e) { e.setInputChannels(1); },
        [](ModulationEngine& e) { e.setOutputChannels(1); },
        [](ModulationEngine& e) { e.setLookaheadTime(1.0f); },
        [](ModulationEngine& e) { e.setSideChainChannels(0); },
        [](ModulationEngine& e) { e.setInputChannels(2); },
        [](ModulationEngine& e) { e.setOutputChannels(2); },
        [](ModulationEngine& e) { e.setLinkChannels(true); },
        [](ModulationEngine& e) { e.setLoCut(50.0f, false); },
        [](ModulationEngine& e) { e.setTempo(133.0f); },
        [](ModulationEngine& e) { e.setOversampling(6); },
        // 1/1 at 133 BPM, 1.8 s: longer than the ring made at set-up.
        [](ModulationEngine& e) {
            e.setLookaheadSync(true);
            e.setLookaheadNotes(25.0f);
        },
        [](ModulationEngine& e) { e.setLookaheadSync(false); },
    };

    hv::testing::AllocationCounter counter;
    for (Change change : changes) {
        change(engine);
        // Long enough for every fade to reach its bottom and come back.
        runWithoutAllocating(engine, in, side, out, 24064);
    }
    EXPECT_EQ(counter.count(), 0);
}

// ---- the whole processor ----

constexpr int kFrames = 256;
// Blocks of 256 samples at 48 kHz that take the output-mode fade past its
// bottom (100 ms), where the ring takes its new length.
constexpr int kPastTheFade = 30;

using Changes = std::vector<std::pair<ParamID, double>>;

struct Block {
    double tempo;
    Changes changes;
};

// Blocks prepared up front, so that running them builds nothing.
struct Blocks {
    std::vector<std::unique_ptr<ProcessDataBuilder>> list;

    ProcessDataBuilder& add(const Block& b)
    {
        list.push_back(std::make_unique<ProcessDataBuilder>(2, 2, 2, kFrames));
        ProcessDataBuilder& block = *list.back();
        block.withTempo(b.tempo);
        for (const auto& [id, v] : b.changes)
            block.changes().add(id, {v});
        return block;
    }
};

void runQuiet(ProcessorHarness& h, ProcessDataBuilder& quiet, int blocks = kPastTheFade)
{
    for (int i = 0; i < blocks; ++i)
        h.process(quiet);
}

double normalizedTime(float ms)
{
    ParamRangeTable table;
    return table.toNormalized(LookaheadTime, ms);
}

struct LongLookaheadCase {
    const char* what;
    std::vector<Block> before; // settled first; fits the ring made at set-up
    Block change;              // asks for a lookahead longer than the ring
    uint32 previous, latency;
};

const LongLookaheadCase kLongLookaheads[] = {
    {"synced 1/1 at 20 BPM", {{20.0, {}}}, {20.0, {{LookaheadSync, 1.0}, {LookaheadNotes, 1.0}}}, 0, 576000},
    {"automation raises a synced lookahead",
     {{100.0, {{LookaheadSync, 1.0}, {LookaheadNotes, 13.0 / 25.0}}}},
     {100.0, {{LookaheadNotes, 1.0}}},
     28800,
     115200},
    {"note menu", {{60.0, {{LookaheadSync, 1.0}}}}, {60.0, {{LookaheadMenu, 1.0}}}, 0, 192000},
    {"tempo falls under a synced lookahead",
     {{120.0, {{LookaheadSync, 1.0}, {LookaheadNotes, 13.0 / 25.0}}}},
     {30.0, {}},
     24000,
     96000},
    {"bank switch",
     {{240.0, {{AB, 1.0}, {LookaheadSync, 1.0}, {LookaheadNotes, 1.0}}}, {240.0, {{AB, 0.0}}}, {50.0, {}}},
     {50.0, {{AB, 1.0}}},
     0,
     230400},
};

TEST(RealTimeLookahead, ALongerRingIsMadeOnTheMainThreadTickAndTakenWithoutAllocating)
{
    for (const LongLookaheadCase& c : kLongLookaheads) {
        SCOPED_TRACE(c.what);
        ProcessorHarness h;
        h.start(48000.0, true);
        Steinberg::Vst::EffProcessor& p = *h.processor;
        Blocks blocks;
        for (const Block& b : c.before) {
            h.process(blocks.add(b));
            runQuiet(h, blocks.add({b.tempo, {}}));
            h.runLoop.fire();
        }
        ASSERT_EQ(p.getLatencySamples(), c.previous);
        ASSERT_EQ(p.engine.delay.ringLength, static_cast<int32_t>(c.previous) + 1);
        const size_t messages = h.peer.count("Look Ahead");
        ProcessDataBuilder& change = blocks.add(c.change);
        ProcessDataBuilder& quiet = blocks.add({c.change.tempo, {}});

        {
            hv::testing::AllocationCounter counter;
            h.process(change);
            runQuiet(h, quiet);
            EXPECT_EQ(counter.count(), 0) << "the audio thread asked for the ring";
        }
        EXPECT_EQ(p.getLatencySamples(), c.previous) << "the previous lookahead stays in force";
        EXPECT_EQ(p.engine.delay.ringLength, static_cast<int32_t>(c.previous) + 1);

        h.runLoop.fire(); // the main thread makes the ring
        EXPECT_EQ(p.getLatencySamples(), c.previous) << "taken by the audio thread's next block";
        {
            hv::testing::AllocationCounter counter;
            runQuiet(h, quiet);
            EXPECT_EQ(counter.count(), 0) << "the audio thread took the ring";
        }
        EXPECT_EQ(p.getLatencySamples(), c.latency);
        EXPECT_EQ(p.engine.delay.ringLength, static_cast<int32_t>(c.latency) + 1);
        EXPECT_EQ(h.peer.count("Look Ahead"), messages) << "nothing is sent from the audio thread";
        h.runLoop.fire();
        EXPECT_EQ(h.peer.count("Look Ahead"), messages + 1);
    }
}

TEST(RealTimeLookahead, WithoutAnyTickTheRingIsMadeUpFrontOrAtTheNextMainThreadCall)
{
    if (!hv::testing::kHostMayGiveNoTick)
        GTEST_SKIP() << "a Windows thread always has its message loop";
    ProcessorHarness h;
    h.start(48000.0); // no run loop, no queue of the host's: no main-thread tick
    Steinberg::Vst::EffProcessor& p = *h.processor;
    Blocks blocks;

    // Made at activation: the longest synced lookahead at the tempo then (1/1
    // at 100 BPM, 2.4 s).
    const int32_t capacity = p.engine.delay.lengthCapacity;
    EXPECT_GE(capacity, 115201);
    h.process(blocks.add({100.0, {{LookaheadSync, 1.0}, {LookaheadNotes, 1.0}}}));
    EXPECT_EQ(p.getLatencySamples(), 115200u);
    runQuiet(h, blocks.add({100.0, {}}));
    EXPECT_EQ(p.engine.delay.ringLength, 115201);
    EXPECT_EQ(p.engine.delay.lengthCapacity, capacity);

    // Slower: 1/1 at 20 BPM waits for the host's next call on the main thread.
    ProcessDataBuilder& slower = blocks.add({20.0, {}});
    {
        hv::testing::AllocationCounter counter;
        runQuiet(h, slower);
        EXPECT_EQ(counter.count(), 0);
    }
    EXPECT_EQ(p.getLatencySamples(), 115200u);
    EXPECT_EQ(p.engine.delay.ringLength, 115201);
    const size_t messages = h.peer.count("Look Ahead");
    h.getState();
    runQuiet(h, slower);
    EXPECT_EQ(p.getLatencySamples(), 576000u);
    EXPECT_EQ(p.engine.delay.ringLength, 576001);
    EXPECT_EQ(h.peer.count("Look Ahead"), messages + 1);
}

struct RestoredCase {
    const char* what;
    Changes bankA;  // normalized values written into bank A of the state
    uint32 latency; // 0: whatever the engine makes of a damaged value
};

TEST(RealTimeLookahead, AStateRestoredWhileProcessingReportsItsLatencyAtOnceAndTellsItAtTheTick)
{
    const RestoredCase cases[] = {
        {"10 ms", {{LookaheadTime, normalizedTime(10.0f)}}, 480},
        {"synced 1/1 at 20 BPM", {{LookaheadSync, 1.0}, {LookaheadNotes, 1.0}}, 576000},
        {"damaged time", {{LookaheadTime, 1.2}}, 0},
    };
    for (const RestoredCase& c : cases) {
        SCOPED_TRACE(c.what);
        ProcessorHarness h;
        h.start(48000.0, true);
        Steinberg::Vst::EffProcessor& p = *h.processor;
        ProcessDataBuilder quiet(2, 2, 2, kFrames);
        quiet.withTempo(20.0);
        h.process(quiet);
        std::vector<float> state = h.getState();
        for (const auto& [id, v] : c.bankA)
            state[id] = static_cast<float>(v);

        ASSERT_EQ(h.setState(state), Steinberg::kResultOk);
        const uint32 restored = p.getLatencySamples();
        if (c.latency != 0) {
            EXPECT_EQ(restored, c.latency) << "before the audio thread's next block";
        }
        EXPECT_GT(restored, 0u);
        EXPECT_EQ(h.peer.count("Look Ahead"), 0u) << "nothing is told inside setState";
        EXPECT_EQ(p.state[LookaheadTime], 0.0f) << "the audio thread takes the state at its next block";

        {
            hv::testing::AllocationCounter counter;
            h.process(quiet);
            EXPECT_EQ(counter.count(), 0);
        }
        EXPECT_EQ(p.state[LookaheadTime], std::min(state[LookaheadTime], 1.0f)) << "kept inside 0..1";
        EXPECT_EQ(p.getLatencySamples(), restored);
        EXPECT_EQ(p.engine.delay.ringLength, static_cast<int32_t>(restored) + 1);
        EXPECT_EQ(h.peer.count("Look Ahead"), 0u) << "the main thread's tick tells it";
        h.runLoop.fire();
        EXPECT_EQ(h.peer.count("Look Ahead"), 1u);
        h.runLoop.fire();
        EXPECT_EQ(h.peer.count("Look Ahead"), 1u);
    }
}

TEST(RealTimeLookahead, ASampleRateSetWhileProcessingBringsItsRing)
{
    ProcessorHarness h;
    h.start(48000.0, true);
    Steinberg::Vst::EffProcessor& p = *h.processor;
    ProcessDataBuilder quiet(2, 2, 2, kFrames);
    quiet.changes().add(LookaheadTime, {normalizedTime(1000.0f)});
    runQuiet(h, quiet, 2);
    Steinberg::Vst::ProcessSetup setup{Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, 8192, 192000.0};
    p.setupProcessing(setup); // some hosts do this while processing
    {
        hv::testing::AllocationCounter counter;
        h.process(quiet);
        EXPECT_EQ(counter.count(), 0);
    }
    EXPECT_EQ(p.getLatencySamples(), 192000u);
}

} // namespace
