// The engine's steady state and its structural changes within the reserved
// room must not allocate on the audio thread.
#include "EngineFixture.h"
#include "TestSignals.h"

#include "AllocationCounter.h"

using namespace hv;
using hv::testing::Buffers;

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
    };

    hv::testing::AllocationCounter counter;
    for (Change change : changes) {
        change(engine);
        // Long enough for every fade to reach its bottom and come back.
        runWithoutAllocating(engine, in, side, out, 24064);
    }
    EXPECT_EQ(counter.count(), 0);
}

} // namespace
