/*
 * Drives a ModulationEngine and checks its sample output and exposed state. It uses either the
 * fixture's engine with its setUpEngine and run helpers, or standalone engines with
 * hv::testing::setUpEngine and runBlocks. The cases cover the lookahead delay and its latency, LFO
 * attenuation, the output-mode and waveform fades, which setter calls must start a fade and which
 * must not, channel routing, oversampling, the scope rescale, empty blocks, out-of-range setter
 * values and a side chain enabled after setup. Many checks read engine fields directly and compare
 * floats exactly, so they depend on those names and on bit-exact results.
 */
#include "EngineFixture.h"
#include "TestSignals.h"

#include <cmath>
#include <memory>
#include <limits>
#include <random>

using namespace hv;
using hv::testing::Buffers;
using hv::testing::EngineFixture;

namespace {

// Non-finite values, fed to the setters only by the damaged-setter test.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class ModulationEngineTest : public EngineFixture {};

TEST_F(ModulationEngineTest, UntriggeredOutputIsTheInputDelayedByTheLookaheadBitForBit)
{
    // Set before setup, so the ring is sized at once: 10 ms at 44100 Hz is 441 samples, and the
    // ring holds one more, 442.
    engine.setLookaheadTime(10.0f);
    setUpEngine(44100.0f, 2, 0, 2);
    ASSERT_EQ(engine.latencySamples(), 441);
    ASSERT_EQ(engine.delay.ringLength, 442);

    const int32_t n = 4096;
    Buffers in(2, n), out(2, n);
    in[0] = signals::quietNoise(n, 7);
    in[1] = signals::quietNoise(n, 9);
    in[0][100] = 0.05f; // an impulse well below the -20 dB threshold
    run(in, out, n, 128);
    for (int32_t c = 0; c < 2; ++c) {
        for (int32_t t = 0; t < 441; ++t)
            ASSERT_EQ(out[c][t], 0.0f) << "channel " << c << " sample " << t;
        // Nothing crosses the threshold, so every later sample must equal the input from 441
        // samples earlier exactly, with no tolerance.
        for (int32_t t = 441; t < n; ++t)
            ASSERT_EQ(out[c][t], in[c][t - 441]) << "channel " << c << " sample " << t;
    }
    // The impulse at sample 100 comes out unchanged at 100 + 441 = 541.
    EXPECT_EQ(out[0][541], 0.05f);
}

TEST_F(ModulationEngineTest, TriggeredLfoAttenuatesByTheDepthAtItsMinimum)
{
    // Triangle at 1 Hz, 48 kHz: a constant loud input keeps the gate open and
    // the triangle reaches g = 0 at half the period.
    engine.setLfoRate(1.0f);
    // The rate is set on both sides of setup and then applied at once, so the LFO runs at 1 Hz
    // from the start of the run.
    setUpEngine(48000.0f, 1, 0, 1);
    engine.setLfoRate(1.0f);
    engine.applySettingsNow();
    const int32_t n = 48000;
    Buffers in(1, n), out(1, n);
    std::fill(in[0].begin(), in[0].end(), 0.5f);
    run(in, out, n);
    // The exponent is 1 × -15 × 0.05 = -0.75, so the gain is 10^-0.75 ≈ 0.178 and the quietest
    // sample should be about 0.089.
    const float expectedGain = powf(10.0f, 1.0f * -15.0f * 0.05f);
    const auto least = std::min_element(out[0].begin(), out[0].end());
    EXPECT_EQ(*least, 0.5f * expectedGain);
    // Half of the 48000-sample period is 24000 samples; 2 samples of slack allow for where the
    // minimum lands.
    EXPECT_NEAR(std::distance(out[0].begin(), least), 24000, 2);
    // A quarter period in, the triangle is partway down, so the gain lies strictly between unity
    // and the minimum.
    EXPECT_LT(out[0][12000], 0.5f);
    EXPECT_GT(out[0][12000], 0.5f * expectedGain);
}

TEST_F(ModulationEngineTest, OutputModeFadeFallsAndRisesInAboutATenthOfASecondEach)
{
    // start must begin the fade. setUpRate defaults to 48000; only the sample-rate case sets up at
    // 44100, so that setSampleRate(48000) is a real change and the counts below are still in 48
    // kHz samples.
    struct Case {
        const char* what;
        void (*start)(ModulationEngine&);
        float setUpRate = 48000.0f;
    };
    const Case cases[] = {
        {"bypass on", [](ModulationEngine& e) { e.setBypass(true); }},
        {"monitor on", [](ModulationEngine& e) { e.setMonitorTrigger(true); }},
        {"tempo under a synced lookahead",
         [](ModulationEngine& e) {
             e.setLookaheadSync(true);
             e.setLookaheadNotes(13.0f);
             e.applySettingsNow();
             // The synced note is applied before the tempo moves, so the tempo change alone has to
             // start the fade.
             e.setTempo(120.0f);
         }},
        {"a new sample rate", [](ModulationEngine& e) { e.setSampleRate(48000.0f); }, 44100.0f},
        {"lookahead time", [](ModulationEngine& e) { e.setLookaheadTime(10.0f); }},
        {"lookahead sync",
         [](ModulationEngine& e) {
             e.setLookaheadNotes(13.0f);
             e.setLookaheadSync(true);
         }},
        {"lookahead notes",
         [](ModulationEngine& e) {
             e.setLookaheadSync(true);
             e.setLookaheadNotes(13.0f);
         }},
    };
    for (const Case& c : cases) {
        auto owned = std::make_unique<ModulationEngine>();
        ModulationEngine& e = *owned;
        hv::testing::setUpEngine(e, c.setUpRate, 1, 0, 1);
        Buffers in(1, 1), out(1, 1);
        runBlocks(e, in, out, 1, 1);
        // One warm-up sample; switchGain must be at unity before the change.
        ASSERT_EQ(e.switchGain, 1.0f);
        c.start(e);
        ASSERT_TRUE(e.outputModeFading) << c.what;
        int32_t bottom = -1, back = -1;
        // bottom is the first sample after outputModeFading clears, and back is the first after
        // that where switchGain is 1 again; 4800 samples is 0.1 s each way at 48 kHz.
        for (int32_t t = 0; t < 48000 && back < 0; ++t) {
            runBlocks(e, in, out, 1, 1);
            if (bottom < 0 && !e.outputModeFading)
                bottom = t;
            if (bottom >= 0 && e.switchGain == 1.0f)
                back = t;
        }
        EXPECT_NEAR(bottom, 4800, 10) << c.what;
        EXPECT_NEAR(back - bottom, 4800, 100) << c.what;
    }
}

TEST_F(ModulationEngineTest, SettingsThatLeaveDelayAndRoutineAsTheyAreStartNoFade)
{
    // prepare runs on both engines before setup. change runs only on the second engine, after both
    // have processed the same first 64 samples.
    struct Case {
        const char* what;
        void (*prepare)(ModulationEngine&); // before the settle
        void (*change)(ModulationEngine&);
    };
    const Case cases[] = {
        {"bypass off again", [](ModulationEngine&) {}, [](ModulationEngine& e) { e.setBypass(false); }},
        {"bypass on again", [](ModulationEngine& e) { e.setBypass(true); },
         [](ModulationEngine& e) { e.setBypass(true); }},
        {"monitor under bypass", [](ModulationEngine& e) { e.setBypass(true); },
         [](ModulationEngine& e) { e.setMonitorTrigger(true); }},
        {"the same tempo", [](ModulationEngine&) {}, [](ModulationEngine& e) { e.setTempo(100.0f); }},
        {"a new tempo without a synced lookahead",
         [](ModulationEngine& e) { e.setLookaheadTime(10.0f); },
         [](ModulationEngine& e) {
             // Sweeps 60, 67, …, 179 BPM (18 tempos), none of which may start a fade while the
             // lookahead is given in milliseconds.
             for (float bpm = 60.0f; bpm < 180.0f; bpm += 7.0f)
                 e.setTempo(bpm);
         }},
        {"a new tempo with the synced note off",
         [](ModulationEngine& e) { e.setLookaheadSync(true); },
         [](ModulationEngine& e) { e.setTempo(137.0f); }},
        {"the same sample rate", [](ModulationEngine&) {}, [](ModulationEngine& e) { e.setSampleRate(48000.0f); }},
        {"the same lookahead time", [](ModulationEngine& e) { e.setLookaheadTime(10.0f); },
         [](ModulationEngine& e) { e.setLookaheadTime(10.0f); }},
        {"lookahead notes while not synced", [](ModulationEngine&) {},
         [](ModulationEngine& e) { e.setLookaheadNotes(13.0f); }},
        {"sync onto a note of the same length", [](ModulationEngine&) {},
         [](ModulationEngine& e) { e.setLookaheadSync(true); }},
        {"the same oversampling", [](ModulationEngine&) {}, [](ModulationEngine& e) { e.setOversampling(0); }},
    };
    const int32_t n = 9600;
    Buffers in(1, n);
    in[0] = signals::quietNoise(n, 5);
    for (const Case& c : cases) {
        auto reference = std::make_unique<ModulationEngine>();
        auto changed = std::make_unique<ModulationEngine>();
        for (ModulationEngine* e : {reference.get(), changed.get()}) {
            c.prepare(*e);
            hv::testing::setUpEngine(*e, 48000.0f, 1, 0, 1);
        }
        Buffers expected(1, n), out(1, n);
        // Identical input and block size keep the two engines in identical state up to the change.
        runBlocks(*reference, in, expected, 64, 64);
        runBlocks(*changed, in, out, 64, 64);
        c.change(*changed);
        EXPECT_FALSE(changed->outputModeFading) << c.what;
        Buffers restIn(1, n - 64);
        std::copy(in[0].begin() + 64, in[0].end(), restIn[0].begin());
        Buffers restExpected(1, n - 64), restOut(1, n - 64);
        runBlocks(*reference, restIn, restExpected, n - 64, 64);
        runBlocks(*changed, restIn, restOut, n - 64, 64);
        // Compared bit for bit: a change that starts no fade must also leave every later output
        // sample as it would have been.
        EXPECT_EQ(restOut[0], restExpected[0]) << c.what << ": the output plays on untouched";
    }
}

TEST_F(ModulationEngineTest, WaveformChangeCrossfadesThroughTheDrySignal)
{
    setUpEngine(48000.0f, 1, 0, 1);
    Buffers in(1, 1), out(1, 1);
    engine.setWaveform(0);
    EXPECT_FALSE(engine.waveformFading) << "the applied type starts no crossfade";
    engine.setWaveform(4);
    ASSERT_TRUE(engine.waveformFading);
    int32_t switched = -1, settled = -1;
    // One-sample steps let the loop catch the sample where waveformApplied switches to 4 and then
    // the one where wetGain returns to 1; 0.08 s is 3840 samples each way at 48 kHz.
    for (int32_t t = 0; t < 20000 && settled < 0; ++t) {
        run(in, out, 1, 1);
        if (switched < 0 && engine.waveformApplied == 4)
            switched = t;
        if (switched >= 0 && engine.wetGain == 1.0f)
            settled = t;
    }
    EXPECT_NEAR(switched, 0.08 * 48000, 20);
    EXPECT_NEAR(settled - switched, 0.08 * 48000, 60);
    EXPECT_EQ(engine.lfo.type, 4);
}

TEST_F(ModulationEngineTest, LfoPhaseActsAtOnceDuringACrossfade)
{
    setUpEngine(48000.0f, 1, 0, 1);
    engine.setWaveform(3);
    engine.setLfoPhase(1.0f);
    // The phase target updates immediately even though the waveform crossfade started on the line
    // before is still running.
    EXPECT_EQ(engine.lfo.phaseOffsetTarget, 1.0f);
}

// Only the first output-count entries of sources are read; two-output cases leave the third
// pointer null.
struct RoutingCase {
    const char* what;
    int32_t input, sideChain, output;
    bool bypass, monitor;
    // expected source of each output channel: 'i' + index (main input),
    // 's' + index (side chain, filters off, trigger gain 1), or '0' (silent)
    const char* sources[3];
};

TEST_F(ModulationEngineTest, OutputRoutingFollowsTheChannelCountsAndMode)
{
    const RoutingCase cases[] = {
        {"mono in, stereo out, normal", 1, 0, 2, false, false, {"i0", "i0"}},
        {"mono in, stereo out, bypass", 1, 0, 2, true, false, {"i0", "0"}},
        {"stereo in, stereo out, bypass and monitor: bypass wins", 2, 0, 2, true, true, {"i0", "i1"}},
        {"mono side chain under stereo, monitor", 2, 1, 2, false, true, {"s0", "0"}},
        {"stereo in, three out, normal", 2, 0, 3, false, false, {"i0", "i1", "i0"}},
        {"no input channel, normal", 0, 0, 2, false, false, {"0", "0"}},
        {"no input channel, monitor", 0, 0, 2, false, true, {"0", "0"}},
    };
    for (const RoutingCase& c : cases) {
        auto owned = std::make_unique<ModulationEngine>();
        ModulationEngine& e = *owned;
        e.setBypass(c.bypass);
        e.setMonitorTrigger(c.monitor);
        hv::testing::setUpEngine(e, 48000.0f, c.input, c.sideChain, c.output);
        e.setThreshold(0.0f); // never triggers: the gain path stays at unity
        const int32_t n = 512;
        // At least one channel each, so cases with no input or no side chain still have buffers to
        // fill, pass and index.
        Buffers in(std::max(c.input, 1), n), side(std::max(c.sideChain, 1), n), out(c.output, n);
        for (size_t ch = 0; ch < in.data.size(); ++ch)
            in[ch] = signals::quietNoise(n, 11 + static_cast<uint32_t>(ch));
        for (size_t ch = 0; ch < side.data.size(); ++ch)
            side[ch] = signals::quietNoise(n, 31 + static_cast<uint32_t>(ch));
        // The side buffer is passed only when the case declares side-chain channels.
        runBlocks(e, in, out, n, 64, c.sideChain > 0 ? &side : nullptr);
        for (int32_t o = 0; o < c.output; ++o) {
            const std::string src = c.sources[o];
            for (int32_t t = 0; t < n; ++t) {
                float expected = 0.0f;
                // src[1] - '0' turns the digit into a channel index; a source of "0" matches
                // neither branch and stays silent.
                if (src[0] == 'i')
                    expected = in[static_cast<size_t>(src[1] - '0')][static_cast<size_t>(t)];
                else if (src[0] == 's')
                    expected = side[static_cast<size_t>(src[1] - '0')][static_cast<size_t>(t)];
                ASSERT_EQ(out[static_cast<size_t>(o)][static_cast<size_t>(t)], expected)
                    << c.what << ": output " << o << " sample " << t;
            }
        }
    }
}

TEST_F(ModulationEngineTest, LatencyFollowsLookaheadTempoAndRate)
{
    struct Case {
        float rate, bpm, ms;
        bool sync;
        float note;
        int32_t latency;
    };
    // 10 ms is 441, 480 and 960 samples at 44.1, 48 and 96 kHz. A quarter note is 0.5 s at 120 BPM
    // (24000 samples) and 0.6 s at 100 BPM (28800). With sync on and note 0, the 500 ms time is
    // ignored and latency is 0.
    const Case cases[] = {
        {44100.0f, 100.0f, 10.0f, false, 0.0f, 441},
        {48000.0f, 100.0f, 10.0f, false, 0.0f, 480},
        {96000.0f, 100.0f, 10.0f, false, 0.0f, 960},
        {48000.0f, 120.0f, 0.0f, true, 13.0f, 24000}, // "1/4" at 120 BPM
        {48000.0f, 100.0f, 0.0f, true, 13.0f, 28800},
        {48000.0f, 100.0f, 500.0f, true, 0.0f, 0},    // "off"
        {48000.0f, 100.0f, 0.0f, false, 0.0f, 0},
    };
    for (const Case& c : cases) {
        auto e = std::make_unique<ModulationEngine>();
        hv::testing::setUpEngine(*e, c.rate, 2, 0, 2);
        e->setTempo(c.bpm);
        e->setLookaheadTime(c.ms);
        e->setLookaheadSync(c.sync);
        e->setLookaheadNotes(c.note);
        // latencySamples reflects the settings before they are applied; the ring only takes length
        // latency + 1 after applySettingsNow.
        EXPECT_EQ(e->latencySamples(), c.latency) << c.rate << " Hz " << c.ms << " ms";
        e->applySettingsNow();
        EXPECT_EQ(e->delay.ringLength, c.latency + 1);
    }
}

TEST_F(ModulationEngineTest, RingFollowsANewLookaheadAtTheBottomOfTheFade)
{
    setUpEngine(44100.0f, 1, 0, 1);
    engine.setLookaheadTime(10.0f);
    EXPECT_EQ(engine.latencySamples(), 441);
    // Set after setup, the lookahead shows in latencySamples at once, but the ring keeps length 1
    // until the fade reaches its bottom.
    EXPECT_EQ(engine.delay.ringLength, 1);
    Buffers in(1, 8192), out(1, 8192);
    // 8192 samples runs past the roughly 4800-sample fall of the fade.
    run(in, out, 8192, 64);
    EXPECT_EQ(engine.delay.ringLength, 442);
}

TEST_F(ModulationEngineTest, OversamplingChangesAtTheBottomOfItsFade)
{
    setUpEngine(48000.0f, 2, 0, 2);
    engine.setOversampling(0);
    EXPECT_FALSE(engine.outputModeFading) << "an unchanged setting starts no fade";
    engine.setOversampling(4);
    EXPECT_TRUE(engine.outputModeFading);
    EXPECT_EQ(engine.oversampler.factor, 1.0f);
    Buffers in(2, 6000), out(2, 6000);
    // 4000 samples is short of the fade's bottom, so the factor is still 1. After 2000 more it is
    // 32, and the LFO then runs at 48000 × 32.
    run(in, out, 4000);
    EXPECT_EQ(engine.oversampler.factor, 1.0f);
    run(in, out, 2000);
    EXPECT_EQ(engine.oversampler.factor, 32.0f);
    EXPECT_EQ(engine.lfo.sampleRate, 48000.0f * 32.0f);
}

TEST_F(ModulationEngineTest, FirstTriggerLevelLeavesTheScopeAloneAndLaterOnesRescaleIt)
{
    // Checked before any setup.
    EXPECT_EQ(engine.triggerGainTarget, 0.0f);
    engine.setTriggerLevel(0.0f);
    EXPECT_FALSE(engine.meters.historyRescaled);
    engine.meters.columnMaximums[3] = 0.5f;
    // A 6 dB level scales the stored column maximums by 10^(6/20) = 10^0.3 ≈ 1.995, so 0.5 becomes
    // about 0.998.
    engine.setTriggerLevel(6.0f);
    EXPECT_TRUE(engine.meters.historyRescaled);
    EXPECT_NEAR(engine.meters.columnMaximums[3], 0.5f * powf(10.0f, 0.3f), 1e-6f);
}

TEST_F(ModulationEngineTest, EmptyBlockStillPublishesAndEndsTheBlock)
{
    setUpEngine(48000.0f, 2, 0, 2);
    const float before = engine.meters.elapsedTotal;
    // Zero frames with null pointers: elapsedTotal must not move, yet published0 must still be
    // brought up to value[0].
    engine.processBlock(nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(engine.meters.elapsedTotal, before);
    EXPECT_EQ(engine.lfo.published0, engine.lfo.value[0]);
}

TEST_F(ModulationEngineTest, DamagedSetterValuesNeverBreakTheOutput)
{
    const float damaged[] = {kNaN, kInf, -kInf, 1e30f, -1e30f, 3.4e38f, -1.0f, 0.0f, 1e-30f, 5e9f};
    // A fixed seed makes every round's choice of values the same on each run.
    std::mt19937 rng(1234);
    std::uniform_int_distribution<size_t> pick(0, std::size(damaged) - 1);
    for (int round = 0; round < 40; ++round) {
        auto owned = std::make_unique<ModulationEngine>();
        ModulationEngine& e = *owned;
        hv::testing::setUpEngine(e, 48000.0f, 2, 0, 2);
        auto v = [&] { return damaged[pick(rng)]; };
        e.setTempo(v());
        e.setSampleRate(v());
        e.setOutputGain(v());
        e.setTriggerLevel(v());
        e.setThreshold(v());
        e.setDepth(v());
        e.setLfoSync(round % 2 == 0);
        e.setLfoRate(v());
        e.setLfoNotes(v());
        e.setLfoPhase(v());
        e.setLfoShape(v());
        e.setNumberOfCycles(v());
        // Rounds 0 to 39 give cycle modes -20 to 19, oversampling -1 to 7 and waveforms -10 to 29,
        // reaching past both ends of the valid ranges.
        e.setCycleMode(static_cast<int32_t>(round) - 20);
        e.setOnsetDelaySync(round % 3 == 0);
        e.setOnsetDelayTime(v());
        e.setOnsetDelayNotes(v());
        e.setLookaheadSync(round % 4 == 0);
        e.setLookaheadTime(v());
        e.setLookaheadNotes(v());
        e.setLoCut(v(), round % 2 == 1);
        e.setHiCut(v(), round % 5 != 0);
        e.setScopeSync(round % 2 == 1);
        e.setScrollTime(v());
        e.setScrollNotes(v());
        e.setOversampling(round % 9 - 1);
        e.setWaveform(round - 10);
        // Half the rounds apply the settings at once; the rest run with them still pending.
        if (round % 2 == 0)
            e.applySettingsNow();
        EXPECT_GE(e.latencySamples(), 0);
        EXPECT_LE(e.latencySamples(), ModulationEngine::kMaxLookaheadSamples);
        const int32_t n = 2048;
        Buffers in(2, n), out(2, n);
        in[0] = signals::kickPattern(48000.0, 480.0, n);
        in[1] = signals::quietNoise(n);
        runBlocks(e, in, out, n, 512);
        // Only NaN is rejected; large but finite output passes.
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t t = 0; t < n; ++t)
                ASSERT_FALSE(std::isnan(out[static_cast<size_t>(c)][static_cast<size_t>(t)]))
                    << "round " << round << " channel " << c << " sample " << t;
    }
}

TEST_F(ModulationEngineTest, SideChainThatBecomesActiveDrivesTheDetector)
{
    // A silent main input and a loud side chain: only the side chain can trigger.
    setUpEngine(48000.0f, 2, 0, 2);
    const int32_t n = 4800;
    Buffers in(2, n), side(2, n), out(2, n);
    // Both main channels sit at 0.01, while only side-chain channel 0 is loud.
    std::fill(in[0].begin(), in[0].end(), 0.01f);
    std::fill(in[1].begin(), in[1].end(), 0.01f);
    std::fill(side[0].begin(), side[0].end(), 0.9f);
    run(in, out, n, 256, &side);
    // Set up with no side-chain channels, the detector ignores the side buffer, and the quiet main
    // input keeps the gate closed.
    EXPECT_EQ(engine.detector.gateOut[0], 0);
    engine.setSideChainChannels(2);
    run(in, out, n, 256, &side);
    EXPECT_EQ(engine.detectorChannels, 2);
    EXPECT_EQ(engine.detector.gateOut[0], 1);
    // The last output sample is below the 0.01 input, so the side-chain gate is attenuating the
    // main signal.
    EXPECT_LT(out[0][n - 1], 0.01f);
}

} // namespace
