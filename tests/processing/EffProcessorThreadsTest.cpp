// The processor's audio thread and the host's main thread at once: process on
// one thread while the other restores and saves state and reads the meter
// memory as the controller does. Run under ThreadSanitizer in CI.
#include "ProcessorHarness.h"

#include "MeterExchangeBlock.h"
#include "ParamRangeTable.h"
#include "ParameterTag.h"
#include "SharedMemory.h"
#include "TestSignals.h"

#include <atomic>
#include <cmath>
#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;
using hv::testing::ProcessDataBuilder;
using hv::testing::ProcessorHarness;

namespace {

TEST(EffProcessorThreads, ProcessRunsWhileTheMainThreadUsesStateAndMeterMemory)
{
    ProcessorHarness h;
    h.start(48000.0, true);
    EffProcessor& p = *h.processor;
    std::atomic<bool> done{false};

    // Every block sets four parameters of the active bank (all 0 by default)
    // to one value, so a saved state that mixes two blocks shows up as
    // unequal slots.
    std::thread audio([&] {
        ProcessDataBuilder block(2, 2, 2, 128);
        block.setInput(0, 0, hv::signals::kickPattern(48000.0, 240.0, 128));
        hv::ParamRangeTable table;
        for (int i = 0; i < 3000; ++i) {
            const double v = (i % 97) / 97.0;
            block.changes().clear();
            block.changes().add(hv::Duck, {v}).add(hv::LFOSync, {v}).add(hv::OnsetDelaySync, {v}).add(hv::ScopeSync, {v});
            if (i % 50 == 0)
                block.changes().add(hv::Paste, {1.0});
            if (i % 70 == 0)
                block.changes().add(hv::Undo, {1.0});
            if (i % 90 == 0)
                block.changes().add(hv::LookaheadTime, {table.toNormalized(hv::LookaheadTime, static_cast<float>(i % 20))});
            block.withTempo(100.0 + (i / 300));
            h.process(block);
        }
        done = true;
    });

    hv::MeterExchangeBlock addresses{};
    addresses.elapsedSeconds = &p.engine.meters.elapsedTotal;
    addresses.parameterMirror = p.mirror;
    addresses.processorState = p.state;
    addresses.scopeWriteIndex = &p.engine.meters.columnWriteIndex;
    addresses.scopeMinimums = p.engine.meters.columnMinimums;
    addresses.scopeMaximums = p.engine.meters.columnMaximums;

    int restores = 0;
    while (!done) {
        const std::vector<float> s = h.getState();
        const size_t base = hv::selectsBankA(s[0]) ? 0 : 28;
        for (size_t b : {size_t{0}, size_t{28}}) {
            EXPECT_EQ(s[b + hv::Duck], s[b + hv::ScopeSync]) << "a state mixed from two blocks";
            EXPECT_EQ(s[b + hv::LFOSync], s[b + hv::OnsetDelaySync]);
            EXPECT_EQ(s[b + hv::Duck], s[b + hv::LFOSync]);
        }
        if (++restores % 10 == 0)
            h.setState(s);
        if (restores % 25 == 0) {
            // Set-up calls that some hosts make while processing runs.
            ProcessSetup setup{kRealtime, kSample32, 8192, 48000.0};
            p.setupProcessing(setup);
            SpeakerArrangement in[] = {SpeakerArr::kStereo, SpeakerArr::kStereo};
            SpeakerArrangement out[] = {SpeakerArr::kStereo};
            p.setBusArrangements(in, 2, out, 1);
        }

        // What the controller does with a meter block.
        ASSERT_TRUE(hv::LiveProcessorRegistry::contains(addresses));
        hv::exchangeShared(addresses.elapsedSeconds, 0.0f);
        const int32_t index = hv::loadShared(addresses.scopeWriteIndex, std::memory_order_acquire);
        float sum = 0.0f;
        for (int c = 0; c < hv::kScopeColumns; ++c)
            sum += hv::loadShared(&addresses.scopeMaximums[c]) + hv::loadShared(&addresses.scopeMinimums[c]);
        for (int id = 0; id < 30; ++id) {
            const float mirrored = hv::loadShared(&addresses.parameterMirror[id]);
            const float value = hv::loadShared(&addresses.processorState[id < 2 ? id : id + static_cast<int>(base)]);
            if (mirrored != value)
                hv::storeShared(&addresses.parameterMirror[id], value);
        }
        EXPECT_GE(index, 0);
        EXPECT_LT(index, hv::kScopeColumns);
        EXPECT_FALSE(std::isnan(sum));
        p.dataExchange->pumpMessages();
        h.runLoop.fire();
        std::this_thread::yield();
    }
    audio.join();
    EXPECT_GT(restores, 0);
}

// Long synced lookaheads while the tempo moves and states are restored: the
// rings are made by the main thread's tick and by setState, and taken by the
// audio thread between its blocks.
TEST(EffProcessorThreads, LongerRingsComeFromTheMainThreadWhileProcessing)
{
    ProcessorHarness h;
    h.start(48000.0, true);
    EffProcessor& p = *h.processor;
    std::atomic<bool> done{false};
    const double tempos[] = {240.0, 180.0, 120.0, 90.0, 60.0};

    std::thread audio([&] {
        ProcessDataBuilder block(2, 2, 2, 256);
        block.setInput(0, 0, hv::signals::kickPattern(48000.0, 240.0, 256));
        for (int i = 0; i < 1500; ++i) {
            block.changes().clear();
            if (i % 40 == 0)
                block.changes().add(hv::LookaheadSync, {1.0}).add(hv::LookaheadNotes, {(13 + (i / 40) % 13) / 25.0});
            block.withTempo(tempos[(i / 100) % 5]);
            h.process(block);
            EXPECT_LE(p.getLatencySamples(), 192000u); // hosts ask from more than one thread
        }
        done = true;
    });

    std::vector<float> state = h.getState();
    state[hv::LookaheadSync] = 1.0f;
    int round = 0;
    while (!done) {
        h.runLoop.fire();
        EXPECT_LE(p.getLatencySamples(), 192000u); // 1/1 at 60 BPM
        if (++round % 50 == 0) {
            state[hv::LookaheadNotes] = static_cast<float>(round / 50 % 26) / 25.0f;
            h.setState(state);
        }
        std::this_thread::yield();
    }
    audio.join();

    // Settled: the lookahead in force is the one the settings ask for.
    h.runLoop.fire();
    h.runSilence(40);
    h.runLoop.fire();
    h.runSilence(40);
    hv::ParamRangeTable table;
    const float* bank = p.activeBank;
    const int32_t wanted = hv::ModulationEngine::lookaheadSamplesFor(
        true, table.toPlainAt(hv::LookaheadTime, bank), table.toPlainAt(hv::LookaheadNotes, bank),
        static_cast<float>(p.tempo), 48000.0f);
    EXPECT_EQ(p.getLatencySamples(), static_cast<uint32>(wanted));
    EXPECT_EQ(p.engine.delay.ringLength, wanted + 1);
    EXPECT_GT(p.engine.delay.lengthCapacity, 48001) << "a ring longer than a second was handed over";
}

} // namespace

// A host whose audio thread calls process whatever the main thread does
// meanwhile (Ardour 6.9-7.2 deactivate and reactivate on their GUI thread):
// activation, set-up, arrangements, states while inactive and a reconnection
// run against a running process. Blocks that meet the main thread's work play
// silence and touch nothing; the others play the signal, finite. Run under
// ThreadSanitizer and AddressSanitizer in CI.
TEST(EffProcessorThreads, ProcessGoesOnWhileTheMainThreadDeactivatesAndReconfigures)
{
    ProcessorHarness h;
    h.start(48000.0, true);
    EffProcessor& p = *h.processor;
    std::atomic<bool> done{false};
    std::atomic<int> blocks{0}, silent{0}, broken{0};

    std::thread audio([&] {
        ProcessDataBuilder block(2, 2, 2, 128);
        const std::vector<float> tone = hv::signals::pad(48000.0, 128);
        while (!done) {
            block.setInput(0, 0, tone);
            block.setInput(0, 1, tone);
            block.changes().clear();
            block.changes().add(hv::Depth, {(blocks % 13) / 13.0});
            h.process(block);
            bool quiet = true;
            for (float v : block.output(0)) {
                quiet = quiet && v == 0.0f;
                if (!std::isfinite(v))
                    ++broken;
            }
            silent += quiet ? 1 : 0;
            ++blocks;
        }
    });

    std::vector<float> state = h.getState();
    hv::ParamRangeTable table;
    for (int round = 0; round < 200; ++round) {
        h.setActive(false);
        h.setupProcessing(round % 2 == 0 ? 48000.0 : 96000.0);
        SpeakerArrangement in[] = {round % 3 == 0 ? SpeakerArr::kMono : SpeakerArr::kStereo, SpeakerArr::kStereo};
        SpeakerArrangement out[] = {SpeakerArr::kStereo};
        p.setBusArrangements(in, 2, out, 1);
        state[hv::LookaheadTime] = table.toNormalized(hv::LookaheadTime, static_cast<float>(round % 25));
        state[hv::Oversampling] = static_cast<float>(round % 5) / 4.0f;
        ASSERT_EQ(h.setState(state), kResultOk);
        if (round % 10 == 0) {
            p.disconnect(&h.peer);
            p.connect(&h.peer);
        }
        h.setActive(true);
        h.runLoop.fire();
        std::this_thread::yield();
    }
    // Enough blocks while active to have heard something.
    while (blocks < 400)
        std::this_thread::yield();
    done = true;
    audio.join();
    EXPECT_EQ(broken, 0);
    EXPECT_LT(silent, blocks) << "some blocks played";
    EXPECT_EQ(p.getLatencySamples(), static_cast<uint32>(std::lround(0.024 * 96000.0)) + 10u)
        << "24 ms and the filters at setting 4, 96 kHz: the last round's";
}
