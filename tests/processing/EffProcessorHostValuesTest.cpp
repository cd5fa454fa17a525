// Values as real hosts hand them to the processor: what they store and send
// back, separators of the waveform list, streams that deliver a few bytes at
// a time, tempos and sample rates no host means.
#include "ProcessorHarness.h"
#include "ShortReadStream.h"

#include "ParameterTag.h"
#include "TestSignals.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace Steinberg;
using namespace Steinberg::Vst;
using hv::testing::ProcessDataBuilder;
using hv::testing::ProcessorHarness;
using hv::testing::ShortReadStream;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

void change(ProcessorHarness& h, std::initializer_list<std::pair<ParamID, double>> points, int frames = 64)
{
    ProcessDataBuilder block(2, 2, 2, frames);
    for (const auto& [id, v] : points)
        block.changes().add(id, {v});
    h.process(block);
}

// What a host keeps of a value: a double limited to 0..1.
float heldByHost(float v) { return v > 1.0f ? 1.0f : v > 0.0f ? v : 0.0f; }

std::vector<float> renderKicks(ProcessorHarness& h, int blocks)
{
    std::vector<float> out;
    ProcessDataBuilder block(2, 2, 2, 512);
    block.setInput(0, 0, hv::signals::kickPattern(48000.0, 480.0, 512));
    block.setInput(0, 1, block.input(0, 0));
    for (int b = 0; b < blocks; ++b) {
        h.process(block);
        for (int c = 0; c < 2; ++c)
            out.insert(out.end(), block.output(c).begin(), block.output(c).end());
    }
    return out;
}

TEST(EffProcessorHostValues, DefaultsLieInsideZeroToOneAndPlayAsTheTableDefaults)
{
    ProcessorHarness h;
    h.start();
    const std::vector<float> s = h.getState();
    for (size_t slot = 0; slot < s.size(); ++slot) {
        EXPECT_GE(s[slot], 0.0f) << "slot " << slot;
        EXPECT_LE(s[slot], 1.0f) << "slot " << slot;
    }
    EXPECT_EQ(s[hv::OnsetDelayTime], 0.0f);
    EXPECT_EQ(s[hv::HiCut], 1.0f);
    // "off" stays off: the engine plays the table's defaults, as before.
    hv::ParamRangeTable table;
    const hv::ModulationEngine& e = h.processor->engine;
    EXPECT_EQ(e.detector.onsetMs, table.toPlain(hv::OnsetDelayTime, table.toNormalizedAt(hv::OnsetDelayTime, table.defaults)));
    EXPECT_EQ(e.cutFilter.hiCutTarget, table.toPlain(hv::HiCut, table.toNormalizedAt(hv::HiCut, table.defaults)));
    EXPECT_EQ(e.cutFilter.hiCutOn, 0);
    EXPECT_EQ(e.cutFilter.routine, &hv::CutFilter::passThrough);
}

// A host saves an untouched instance, reloads it and sends every automatable
// value back as it holds it: the state and the sound stay those of the fresh one.
TEST(EffProcessorHostValues, AnUntouchedInstanceSavedAndReloadedKeepsItsStateAndItsSound)
{
    ProcessorHarness fresh;
    fresh.start();
    const std::vector<float> saved = fresh.getState();

    ProcessorHarness reloaded;
    reloaded.start();
    ASSERT_EQ(reloaded.setState(saved), kResultOk);
    ProcessDataBuilder block(2, 2, 2, 64);
    for (ParamID id = 1; id < 30; ++id)
        if (id != hv::Reserved)
            block.changes().add(id, {heldByHost(saved[id])});
    reloaded.process(block);
    fresh.runSilence(1, 64);
    EXPECT_EQ(reloaded.getState(), saved);
    const hv::ModulationEngine& e = reloaded.processor->engine;
    EXPECT_EQ(e.detector.onsetMs, fresh.processor->engine.detector.onsetMs);
    EXPECT_EQ(e.cutFilter.hiCutTarget, fresh.processor->engine.cutFilter.hiCutTarget);
    EXPECT_EQ(e.cutFilter.routine, &hv::CutFilter::passThrough) << "the detector path stays parked";
    // Values handed over again pass through the output fade; after it, the same sound.
    const std::vector<float> a = renderKicks(reloaded, 40), b = renderKicks(fresh, 40);
    EXPECT_TRUE(std::equal(a.end() - 10 * 1024, a.end(), b.end() - 10 * 1024));
}

// States saved before the defaults moved inside 0..1, and damaged ones: what
// is kept is inside 0..1 and plays as the state did.
TEST(EffProcessorHostValues, RestoredValuesAreKeptInsideZeroToOneAndPlayTheSame)
{
    hv::ParamRangeTable table;
    ProcessorHarness h;
    h.start();
    std::vector<float> old = h.getState();
    for (int bank : {0, 28}) {
        old[hv::OnsetDelayTime + bank] = table.toNormalizedAt(hv::OnsetDelayTime, table.defaults);
        old[hv::HiCut + bank] = table.toNormalizedAt(hv::HiCut, table.defaults);
    }
    old[hv::OutputGain] = 3.0f;
    old[hv::Depth + 28] = -2.0f;
    old[hv::LFORate] = kNaN;
    old[1] = kNaN;
    ASSERT_LT(old[hv::OnsetDelayTime], 0.0f);
    ASSERT_GT(old[hv::HiCut], 1.0f);

    ASSERT_EQ(h.setState(old), kResultOk);
    h.runSilence(1);
    const std::vector<float> kept = h.getState();
    for (size_t slot = 0; slot < kept.size(); ++slot) {
        EXPECT_GE(kept[slot], 0.0f) << "slot " << slot;
        EXPECT_LE(kept[slot], 1.0f) << "slot " << slot;
    }
    EXPECT_EQ(kept[hv::OnsetDelayTime], 0.0f);
    EXPECT_EQ(kept[hv::HiCut + 28], 1.0f);
    EXPECT_EQ(kept[hv::OutputGain], 1.0f);
    EXPECT_EQ(kept[hv::Depth + 28], 0.0f);
    EXPECT_EQ(kept[hv::LFORate], table.normalizedDefault(hv::LFORate)) << "NaN means the default";
    EXPECT_EQ(kept[1], 0.0f);

    const hv::ModulationEngine& e = h.processor->engine;
    EXPECT_EQ(e.detector.onsetMs, table.toPlain(hv::OnsetDelayTime, old[hv::OnsetDelayTime]));
    EXPECT_EQ(e.cutFilter.hiCutTarget, table.toPlain(hv::HiCut, old[hv::HiCut]));
    EXPECT_EQ(e.cutFilter.hiCutOn, 0);
}

// A separator of the list (entries 7 and 15 of 23) plays the waveform before
// it; the processor keeps that waveform's value, and the mirror keeps the
// host's, so the controller's echo tells the host what is played.
TEST(EffProcessorHostValues, AWaveformSeparatorPlaysAndKeepsTheWaveformBeforeIt)
{
    struct Case {
        float value;
        int32 type;
    };
    const Case cases[] = {{7.0f / 22.0f, 6}, {7.5f / 23.0f, 6}, {15.0f / 22.0f, 13}, {15.99f / 23.0f, 13}};
    for (const Case& c : cases) {
        ProcessorHarness h;
        h.start();
        change(h, {{hv::Waveform, c.value}});
        EXPECT_EQ(h.processor->engine.waveformPending, c.type) << c.value;
        EXPECT_EQ(h.processor->activeBank[hv::Waveform], static_cast<float>(c.type) / 20.0f) << c.value;
        EXPECT_EQ(h.processor->mirror[hv::Waveform], c.value) << "the host hears of the change";
        EXPECT_EQ(EffProcessor::waveformType(h.processor->activeBank[hv::Waveform]), c.type);

        std::vector<float> s = h.getState();
        s[hv::Waveform + 28] = c.value;
        s[0] = 1.0f;
        ASSERT_EQ(h.setState(s), kResultOk);
        h.runSilence(1);
        EXPECT_EQ(h.getState()[hv::Waveform + 28], static_cast<float>(c.type) / 20.0f) << c.value;
        EXPECT_EQ(h.processor->engine.waveformPending, c.type) << c.value;
    }
}

TEST(EffProcessorHostValues, AStateThroughAStreamOfShortReadsIsRestored)
{
    ProcessorHarness h;
    h.start();
    std::vector<float> values = h.getState();
    values[hv::Depth] = 0.125f;
    values[hv::LookaheadTime + 28] = 0.5f;
    for (const std::vector<int>& pieces : {std::vector<int>{1}, {3, 7}, {4}, {231, 1}, {100, 0, 200}}) {
        ShortReadStream stream(values.data(), 232, pieces);
        EXPECT_EQ(h.processor->setState(&stream), kResultOk) << pieces[0];
        h.runSilence(1);
        EXPECT_EQ(h.getState(), values) << pieces[0];
        values[hv::Depth] += 0.125f;
    }
    // A stream that ends early is still refused, whatever its pieces.
    const std::vector<float> before = h.getState();
    std::vector<float> other = before;
    other[hv::Threshold] = 0.25f;
    ShortReadStream ended(other.data(), 231, {5});
    EXPECT_EQ(h.processor->setState(&ended), kResultFalse);
    EXPECT_EQ(h.getState(), before);
}

TEST(EffProcessorHostValues, TemposBelowOneBpmDriveNoLatencyAndTheLastUsableOneStays)
{
    ProcessorHarness h;
    h.start(48000.0);
    {
        ProcessDataBuilder block(2, 2, 2, 64);
        block.withTempo(120.0).changes().add(hv::LookaheadSync, {1.0}).add(hv::LookaheadNotes, {25 / 25.0});
        h.processThenTick(block);
        // Where a main-thread tick makes the longer ring, the next block takes it.
        ProcessDataBuilder next(2, 2, 2, 64);
        next.withTempo(120.0);
        h.processThenTick(next);
    }
    const uint32 latency = h.processor->getLatencySamples();
    EXPECT_EQ(latency, 96000u);
    for (double tempo : {1e-40, 1e-300, 0.5, 0.999999}) {
        ProcessDataBuilder block(2, 2, 2, 64);
        block.withTempo(tempo);
        h.processThenTick(block);
        EXPECT_EQ(h.processor->getLatencySamples(), latency) << tempo;
        EXPECT_EQ(h.processor->tempo, 120.0) << tempo;
        EXPECT_EQ(h.processor->engine.tempoBpm, 120.0f) << tempo;
    }
    ProcessDataBuilder block(2, 2, 2, 64);
    block.withTempo(1.0);
    h.processThenTick(block);
    EXPECT_EQ(h.processor->tempo, 1.0) << "1 BPM is a tempo";
}

TEST(EffProcessorHostValues, ASampleRateThatIsNoPositiveNumberIsRefusedAndTheSetUpStays)
{
    ProcessorHarness h;
    h.start(48000.0);
    change(h, {{hv::LookaheadTime, 0.5}});
    const uint32 latency = h.processor->getLatencySamples();
    for (double rate : {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        for (bool active : {true, false}) {
            h.setActive(active);
            ProcessSetup setup {kRealtime, kSample32, 512, rate};
            EXPECT_EQ(h.processor->setupProcessing(setup), kInvalidArgument) << rate;
            h.runSilence(1);
            EXPECT_EQ(h.processor->engine.sampleRateApplied, 48000.0f) << rate;
            EXPECT_EQ(h.processor->getLatencySamples(), latency) << rate;
        }
    }
    ProcessSetup good {kRealtime, kSample32, 512, 96000.0};
    EXPECT_EQ(h.processor->setupProcessing(good), kResultOk);
}

} // namespace
