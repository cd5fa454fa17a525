// The engine's block-wise spans against the per-sample path: two engines with
// the same settings, inputs, block sizes and automation, one of them forced to
// take every sample singly, must give the same outputs, meters and scope bit
// for bit, block after block.
#include "EngineFixture.h"
#include "TestSignals.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>

using namespace hv;
using hv::testing::Buffers;

namespace {

// One engine setup; runPair applies it identically to the block-wise and the per-sample engine.
struct Config {
    int32_t mode = 0; // 0 normal, 1 bypass, 2 monitor trigger
    // Passed straight to setCycleMode; the tables use 0, 1 and 2.
    int32_t cycleMode = 0;
    int32_t waveform = 0; // 0..20: the shape t % 7 in the pattern family t / 7
    // Number of LFO cycles as a float; the tables use whole numbers from 1 to 4.
    float cycles = 1.0f;
    bool linked = true;
    bool duck = false;
    int32_t cuts = 0; // bit 0 lo-cut, bit 1 hi-cut
    int32_t oversampling = 0;
    // Side-chain channel count, 0, 1 or 2 in the tables.
    int32_t sideChain = 0;
    int32_t inputs = 2;
    int32_t outputs = 2;
    float rate = 48000.0f;
    int32_t block = 256; // 0: a random size from 1 to 4096 per block
    float lookaheadMs = 0.0f;
    // When false, nothing changes between blocks and both engines keep only what configure set.
    bool automate = true;

    // Used in SCOPED_TRACE together with the seed, so a failure names the exact configuration to
    // rerun.
    std::string describe() const
    {
        std::ostringstream s;
        s << "mode " << mode << " cycle " << cycleMode << " waveform " << waveform << " cycles " << cycles << " linked " << linked << " duck " << duck << " cuts "
          << cuts << " os " << oversampling << " sc " << sideChain << " io " << inputs << "/" << outputs << " rate "
          << rate << " block " << block << " lookahead " << lookaheadMs << " automate " << automate;
        return s.str();
    }
};

// Every value of every dimension appears, combined with the others in
// changing company: each dimension steps through its values at its own stride.
std::vector<Config> configTable()
{
    const int32_t modes[] = {0, 1, 2};
    const int32_t cycleModes[] = {0, 1, 2};
    // Repeated entries weight the common values: two of five cut sets and three of six
    // oversampling values are 0, so most rows run without cuts or oversampling.
    const int32_t cutSets[] = {0, 0, 1, 2, 3};
    const int32_t oversampling[] = {0, 0, 0, 1, 4, 6};
    const int32_t sideChains[] = {0, 0, 2, 1};
    const int32_t io[][2] = {{2, 2}, {2, 2}, {1, 1}, {1, 2}, {2, 1}};
    const float rates[] = {44100.0f, 48000.0f, 96000.0f};
    const int32_t blocks[] = {1, 3, 64, 256, 4096, 0, 0, 1000};
    const float lookaheads[] = {0.0f, 0.02f, 1.0f, 10.0f};
    std::vector<Config> table;
    // Each dimension uses its own formula in i, so none move in lockstep; i = 5 gives mode modes[7
    // % 3] = 1 (bypass), waveform 55 % 21 = 13 and block blocks[25 % 8] = 3.
    for (int32_t i = 0; i < 96; ++i) {
        Config c;
        c.mode = modes[(i * 7 / 5) % 3];
        c.cycleMode = cycleModes[i % 3];
        c.waveform = (i * 11) % 21;
        c.cycles = static_cast<float>(1 + i % 3);
        c.linked = (i / 3) % 2 == 0;
        // Duck is on only for i = 5, 16, 27, 38, 49, 60, 71, 82 and 93: nine of the 96 rows.
        c.duck = i % 11 == 5;
        c.cuts = cutSets[(i * 3) % 5];
        c.oversampling = oversampling[(i * 5) % 6];
        c.sideChain = sideChains[(i / 2) % 4];
        c.inputs = io[(i * 3 + 1) % 5][0];
        c.outputs = io[(i * 3 + 1) % 5][1];
        c.rate = rates[(i / 6) % 3];
        // Since 5 and 8 share no factor, (i * 5) % 8 hits each entry 12 times; the two zeros make
        // a quarter of the rows draw a random size per block.
        c.block = blocks[(i * 5) % 8];
        c.lookaheadMs = lookaheads[(i / 4) % 4];
        // Every fourth row, i % 4 == 3, runs without automation.
        c.automate = i % 4 != 3;
        table.push_back(c);
    }
    return table;
}

// Stretches of quiet noise, silence, kicks, a steady loud tone and a pad, with
// a few lone peaks; now and then a sample that is not a number.
std::vector<float> testSignal(float rate, int32_t frames, uint32_t seed)
{
    // All randomness comes from the seed, so the same seed rebuilds the same signal for both
    // engines and for reruns.
    std::mt19937 rng(seed);
    const auto noise = signals::quietNoise(frames, seed);
    const auto kicks = signals::kickPattern(rate, 120.0, frames);
    const auto pad = signals::pad(rate, frames);
    std::vector<float> out(static_cast<size_t>(frames));
    for (int32_t start = 0; start < frames;) {
        // Segments run 200 to 6199 frames, the last one cut short at the end of the buffer.
        const int32_t len = std::min<int32_t>(static_cast<int32_t>(rng() % 6000) + 200, frames - start);
        const uint32_t kind = rng() % 6;
        for (int32_t t = start; t < start + len; ++t) {
            const size_t k = static_cast<size_t>(t);
            switch (kind) {
            case 0: out[k] = noise[k]; break;
            case 1: out[k] = 0.0f; break;
            case 2: out[k] = kicks[k] + noise[k]; break;
            // A square wave of plus or minus 0.6 that flips every 64 frames, following bit 6 of
            // the frame index.
            case 3: out[k] = (t & 64) != 0 ? 0.6f : -0.6f; break;
            case 4: out[k] = pad[k]; break;
            default: out[k] = noise[k] * 0.001f; break;
            }
        }
        start += len;
    }
    for (int32_t i = 0; i < 6; ++i)
        out[rng() % static_cast<uint32_t>(frames)] = 0.9f;
    // Only seeds divisible by 5 get a NaN, an infinity and a huge finite value; its sign follows
    // the seed's parity, so seed 10 gives +3.0e38 and seed 15 gives -3.0e38.
    if (seed % 5 == 0) {
        out[rng() % static_cast<uint32_t>(frames)] = std::numeric_limits<float>::quiet_NaN();
        out[rng() % static_cast<uint32_t>(frames)] = std::numeric_limits<float>::infinity();
        // Finite, but the cut filters' results leave the float range.
        out[rng() % static_cast<uint32_t>(frames)] = seed % 2 == 0 ? 3.0e38f : -3.0e38f;
    }
    return out;
}

void configure(ModulationEngine& e, const Config& c)
{
    // Room for two input, side-chain and output channels, the most any Config uses.
    e.reserveChannels(2, 2, 2);
    e.setSampleRate(c.rate);
    e.setTempo(120.0f);
    e.setThreshold(-20.0f);
    e.setDepth(-15.0f);
    e.setLfoRate(7.0f);
    e.setLfoShape(0.2f);
    e.setNumberOfCycles(c.cycles);
    e.setWaveform(c.waveform);
    e.setOutputGain(0.0f);
    e.setTriggerLevel(0.0f);
    e.setScrollTime(0.5f);
    // Mode sets bypass and monitor-trigger as two separate flags; mode 0 clears both.
    e.setBypass(c.mode == 1);
    e.setMonitorTrigger(c.mode == 2);
    e.setCycleMode(c.cycleMode);
    e.setLinkChannels(c.linked);
    e.setDuck(c.duck);
    e.setLoCut(80.0f, (c.cuts & 1) != 0);
    e.setHiCut(6000.0f, (c.cuts & 2) != 0);
    e.setOversampling(c.oversampling);
    e.setLookaheadTime(c.lookaheadMs);
    e.setInputChannels(c.inputs);
    e.setSideChainChannels(c.sideChain);
    e.setOutputChannels(c.outputs);
    // Called once after every setter; the changes randomChange makes between blocks are not
    // followed by it.
    e.applySettingsNow();
}

// One random change, as a host's automation or a user would make it between blocks.
void randomChange(ModulationEngine& e, std::mt19937& rng)
{
    // Picks one listed value with the caller's generator, so the choice is reproducible from that
    // generator's seed.
    auto pick = [&](std::initializer_list<float> values) { return *(values.begin() + rng() % values.size()); };
    // Values 0 to 23: each case sets one thing, and the default, reached only by 23, gives the
    // threshold a second, lower set of values.
    switch (rng() % 24) {
    case 0: e.setThreshold(pick({-40.0f, -20.0f, -6.0f, 0.0f})); break;
    case 1: e.setDepth(pick({-30.0f, -15.0f, -3.0f, 0.0f})); break;
    case 2: e.setOutputGain(pick({-6.0f, 0.0f, 3.5f})); break;
    case 3: e.setTriggerLevel(pick({-12.0f, 0.0f, 6.0f})); break;
    case 4: e.setLfoRate(pick({0.5f, 3.0f, 7.0f, 20.0f})); break;
    case 5: e.setWaveform(static_cast<int32_t>(rng() % 21)); break;
    case 6: e.setCycleMode(static_cast<int32_t>(rng() % 3)); break;
    case 7: e.setNumberOfCycles(pick({1.0f, 2.0f, 4.0f})); break;
    case 8: e.setLinkChannels(rng() % 2 == 0); break;
    case 9: e.setDuck(rng() % 4 == 0); break;
    case 10: e.setBypass(rng() % 3 == 0); break;
    case 11: e.setMonitorTrigger(rng() % 3 == 0); break;
    case 12: e.setLoCut(pick({20.0f, 80.0f, 300.0f}), rng() % 2 == 0); break;
    case 13: e.setHiCut(pick({2000.0f, 6000.0f, 15000.0f}), rng() % 2 == 0); break;
    // Oversampling changes stay within 0, 1 and 2 here, while the table also starts engines at 4
    // and 6.
    case 14: e.setOversampling(static_cast<int32_t>(rng() % 3)); break;
    case 15: e.setLookaheadTime(pick({0.0f, 0.5f, 5.0f})); break;
    case 16: e.setOnsetDelayTime(pick({0.0f, 2.0f, 20.0f})); break;
    case 17: e.setScrollTime(pick({0.05f, 0.5f, 4.0f})); break;
    case 18: e.setTransportMoving(rng() % 2 == 0); break;
    case 19: e.setLfoPhase(pick({0.0f, 1.0f, 3.0f})); break;
    case 20: e.setLfoShape(pick({0.0f, 0.2f, 0.7f})); break;
    case 21: e.setLfoSync(rng() % 4 == 0); break;
    case 22: e.setTempo(pick({90.0f, 120.0f, 174.0f})); break;
    default: e.setThreshold(pick({-60.0f, -30.0f})); break;
    }
}

// Compares bytes, not values: NaNs with the same bits count as equal and +0 differs from -0,
// unlike ==.
bool sameBits(const void* a, const void* b, size_t bytes) { return std::memcmp(a, b, bytes) == 0; }

// What the controller sees of the meters and scope, and the peaks still being gathered.
::testing::AssertionResult sameMetersAndScope(const MeterScope& a, const MeterScope& b)
{
    const float la[] = {a.latchedInLeft, a.latchedInRight, a.latchedOutLeft, a.latchedOutRight, a.elapsedTotal};
    const float lb[] = {b.latchedInLeft, b.latchedInRight, b.latchedOutLeft, b.latchedOutRight, b.elapsedTotal};
    if (!sameBits(la, lb, sizeof la))
        return ::testing::AssertionFailure() << "latched meters or elapsed time differ";
    if (a.columnWriteIndex != b.columnWriteIndex || a.columnCounter != b.columnCounter ||
        a.latchCounter != b.latchCounter || a.metersLatched != b.metersLatched)
        return ::testing::AssertionFailure() << "scope or latch counters differ";
    // Byte size of one column array of kColumns floats.
    constexpr size_t columns = sizeof(float) * MeterScope::kColumns;
    if (!sameBits(a.columnMinimums, b.columnMinimums, columns) || !sameBits(a.columnMaximums, b.columnMaximums, columns))
        return ::testing::AssertionFailure() << "scope columns differ";
    auto samePeaks = [](const float* p, const float* q, int32_t n) {
        return sameBits(p, q, sizeof(float) * static_cast<size_t>(n));
    };
    // Peaks are compared only over each side's channel count, and only after the counts themselves
    // matched.
    if (a.inputChannelCount != b.inputChannelCount || a.outputChannelCount != b.outputChannelCount ||
        a.scopeChannelCount != b.scopeChannelCount || !samePeaks(a.inputPeaks, b.inputPeaks, a.inputChannelCount) ||
        !samePeaks(a.outputPeaks, b.outputPeaks, a.outputChannelCount) ||
        !samePeaks(a.scopePeaks, b.scopePeaks, a.scopeChannelCount))
        return ::testing::AssertionFailure() << "peaks being gathered differ";
    return ::testing::AssertionSuccess();
}

// The state a later block starts from: ring, detector counters, LFO phases,
// run flags, values and gains.
::testing::AssertionResult sameEngineState(const ModulationEngine& a, const ModulationEngine& b)
{
    if (a.delay.ringChannels != b.delay.ringChannels || a.delay.ringLength != b.delay.ringLength ||
        a.delay.writeIndex != b.delay.writeIndex)
        return ::testing::AssertionFailure() << "ring shape or position differs";
    // Each row is compared over ringLength floats, which the shape check above has shown equal on
    // both sides.
    for (int32_t r = 0; r < a.delay.ringChannels; ++r)
        if (!sameBits(a.delay.ringRows[r], b.delay.ringRows[r], sizeof(float) * static_cast<size_t>(a.delay.ringLength)))
            return ::testing::AssertionFailure() << "ring row " << r << " differs";
    const TriggerDetector& p = a.detector;
    const TriggerDetector& q = b.detector;
    if (p.activeChannels != q.activeChannels)
        return ::testing::AssertionFailure() << "detector channels differ";
    const size_t counts = sizeof(int32_t) * static_cast<size_t>(p.activeChannels);
    // gateOpen and gateOut are compared over one byte per active channel.
    const size_t bytes = static_cast<size_t>(p.activeChannels);
    if (!sameBits(p.holdCount, q.holdCount, counts) || !sameBits(p.onsetCount, q.onsetCount, counts) ||
        !sameBits(p.gateCount, q.gateCount, counts) || !sameBits(p.gateOpen, q.gateOpen, bytes) ||
        !sameBits(p.gateOut, q.gateOut, bytes))
        return ::testing::AssertionFailure() << "detector state differs";
    if (a.lfo.channels != b.lfo.channels ||
        !sameBits(a.lfo.phase, b.lfo.phase, sizeof(double) * static_cast<size_t>(a.lfo.channels)) ||
        !sameBits(a.lfo.prevPhase, b.lfo.prevPhase, sizeof(double) * static_cast<size_t>(a.lfo.channels)) ||
        !sameBits(a.lfo.running, b.lfo.running, static_cast<size_t>(a.lfo.channels)) ||
        !sameBits(a.lfo.value, b.lfo.value, sizeof(float) * static_cast<size_t>(a.lfo.channels)) ||
        !sameBits(a.lfo.gain, b.lfo.gain, sizeof(float) * static_cast<size_t>(a.lfo.channels)))
        return ::testing::AssertionFailure() << "LFO state differs";
    const float ga[] = {a.switchGain, a.outputGain, a.dryGain, a.wetGain, a.triggerGain, a.lfo.published0, a.lfo.published1};
    const float gb[] = {b.switchGain, b.outputGain, b.dryGain, b.wetGain, b.triggerGain, b.lfo.published0, b.lfo.published1};
    if (!sameBits(ga, gb, sizeof ga))
        return ::testing::AssertionFailure() << "gains or published LFO values differ";
    return ::testing::AssertionSuccess();
}

// Runs the two engines side by side on the same blocks; the first block whose output, meters or
// state differ ends runPair through ASSERT.
void runPair(const Config& c, uint32_t seed, int32_t frames)
{
    SCOPED_TRACE(c.describe() + " seed " + std::to_string(seed));
    auto blockwise = std::make_unique<ModulationEngine>();
    auto perSample = std::make_unique<ModulationEngine>();
    perSample->blockwiseSpans = false;
    configure(*blockwise, c);
    configure(*perSample, c);

    Buffers in(2, frames), side(2, frames), outA(2, frames), outB(2, frames);
    in[0] = testSignal(c.rate, frames, seed);
    // Every third seed feeds the same signal to both inputs, so the linked and per-channel paths
    // also meet identical channels.
    in[1] = seed % 3 == 0 ? in[0] : testSignal(c.rate, frames, seed + 1);
    side[0] = testSignal(c.rate, frames, seed + 2);
    side[1] = testSignal(c.rate, frames, seed + 3);

    // Block sizes and automation come from their own generator, derived from the same seed as the
    // signals.
    std::mt19937 rng(seed * 7919u + 1u);
    for (int32_t start = 0, blockIndex = 0; start < frames; ++blockIndex) {
        // Block size 0 draws 1 to 4096 frames for each block; the last block is cut to what
        // remains.
        const int32_t wanted = c.block > 0 ? c.block : static_cast<int32_t>(rng() % 4096) + 1;
        const int32_t len = std::min(wanted, frames - start);
        if (c.automate && rng() % 3 == 0) {
            // Each engine gets its own generator seeded alike, so both receive the identical one
            // to three changes; one shared generator would hand them different values.
            const uint32_t changeSeed = rng();
            std::mt19937 a(changeSeed), b(changeSeed);
            for (uint32_t k = 0, n = changeSeed % 3 + 1; k < n; ++k) {
                randomChange(*blockwise, a);
                randomChange(*perSample, b);
            }
        }
        const float* inputs[] = {in[0].data() + start, in[1].data() + start};
        const float* sides[] = {side[0].data() + start, side[1].data() + start};
        float* outsA[] = {outA[0].data() + start, outA[1].data() + start};
        float* outsB[] = {outB[0].data() + start, outB[1].data() + start};
        blockwise->processBlock(sides, inputs, outsA, len);
        perSample->processBlock(sides, inputs, outsB, len);
        // Only the configured output channels are compared; with one output the second buffer goes
        // unchecked.
        for (int32_t ch = 0; ch < c.outputs; ++ch)
            ASSERT_TRUE(sameBits(outsA[ch], outsB[ch], sizeof(float) * static_cast<size_t>(len)))
                << "output " << ch << " of block " << blockIndex << " at frame " << start;
        ASSERT_TRUE(sameMetersAndScope(blockwise->meters, perSample->meters))
            << "block " << blockIndex << " at frame " << start;
        // State is compared after every block, so a divergence not yet audible is caught at the
        // block where it begins.
        ASSERT_TRUE(sameEngineState(*blockwise, *perSample)) << "block " << blockIndex << " at frame " << start;
        start += len;
    }
}

TEST(BlockwiseEquivalenceTest, BlockwiseEngineGivesThePerSampleBitsOnEveryConfiguration)
{
    const std::vector<Config> table = configTable();
    for (size_t i = 0; i < table.size(); ++i) {
        const Config& c = table[i];
        // The heavily oversampled settings cost most per frame, the tiny blocks
        // most per comparison; they run shorter.
        const int32_t frames = c.block > 0 && c.block < 8 ? 3000 : c.oversampling >= 4 ? 6000 : 16000;
        // Seeds 1 to 96, one per row: row i reruns with seed i + 1.
        runPair(c, static_cast<uint32_t>(i) + 1u, frames);
        // ASSERT inside runPair only leaves runPair; this check stops the loop at the first
        // failing configuration.
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

TEST(BlockwiseEquivalenceTest, RunningLfoSpansMatchInEveryCycleModeAndWaveform)
{
    // Normal output without oversampling, where the spans carry the running
    // LFO: every waveform in every cycle mode, with and without the cuts,
    // linked and per channel, over the block sizes.
    const int32_t cutSets[] = {0, 1, 2, 3};
    // Two of the four entries are 0, so half the cases run without a side chain.
    const int32_t sideChains[] = {0, 2, 0, 1};
    const int32_t blocks[] = {1, 7, 64, 256, 1000, 4096, 0};
    // Pre-incremented, so these 63 cases use seeds 501 to 563, apart from the table test's 1 to
    // 96.
    uint32_t seed = 500;
    for (int32_t waveform = 0; waveform < 21; ++waveform) {
        for (int32_t cycleMode = 0; cycleMode < 3; ++cycleMode) {
            Config c;
            c.waveform = waveform;
            c.cycleMode = cycleMode;
            c.cycles = static_cast<float>(1 + (waveform + cycleMode) % 4);
            c.cuts = cutSets[(waveform + cycleMode) % 4];
            c.linked = (waveform / 3 + cycleMode) % 2 == 0;
            c.sideChain = sideChains[(waveform + 2 * cycleMode) % 4];
            // Waveforms 4, 9, 14 and 19 run with one input and one output channel.
            c.inputs = c.outputs = waveform % 5 == 4 ? 1 : 2;
            c.rate = waveform % 2 == 0 ? 48000.0f : 44100.0f;
            c.block = blocks[(waveform * 3 + cycleMode) % 7];
            // Lookahead 0, 2.5 or 5 ms, by cycle mode.
            c.lookaheadMs = static_cast<float>(cycleMode) * 2.5f;
            c.automate = true;
            // Blocks of 1 or 7 frames get 4000 frames instead of 12000.
            runPair(c, ++seed, c.block > 0 && c.block < 8 ? 4000 : 12000);
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}

TEST(BlockwiseEquivalenceTest, LongSteadyStretchesAtTheDefaultsStayIdentical)
{
    // The common case the spans are for: the defaults, quiet input with rare
    // kicks, big blocks, no automation; long enough for many latches and columns.
    for (const float rate : {44100.0f, 48000.0f, 96000.0f}) {
        Config c;
        c.rate = rate;
        c.automate = false;
        c.block = 4096;
        // Seeds 45100, 49000 and 97000 follow from the rates; 100000 frames is about two seconds
        // at 48 kHz.
        runPair(c, 1000u + static_cast<uint32_t>(rate), 100000);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

} // namespace
