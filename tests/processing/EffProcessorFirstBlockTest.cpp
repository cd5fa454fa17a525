// The first audio after an activation, in every order a host may set up the
// processor: nothing has been heard yet, so it plays every setting at once, at
// full level from its first sample, with the lookahead already in place. A
// change while the audio plays still fades.
#include "ParamRangeTable.h"
#include "ParameterTag.h"
#include "ProcessorHarness.h"

#include <cmath>
#include <functional>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using hv::testing::ProcessDataBuilder;
using hv::testing::ProcessorHarness;

namespace {

constexpr int kFrames = 256;

// A steady 1 kHz tone at -30 dBFS: below the default threshold, so nothing
// modulates it.
float tone(double rate, long n) { return 0.0316f * static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * n / rate)); }

// Converts milliseconds to the normalized value the queue and state carry; the table is built once
// and shared by every call.
float lookaheadMs(float ms)
{
    static const hv::ParamRangeTable table;
    return table.toNormalized(hv::LookaheadTime, ms);
}

void stereo(EffProcessor& p)
{
    SpeakerArrangement in[] = {SpeakerArr::kStereo, SpeakerArr::kStereo};
    SpeakerArrangement out[] = {SpeakerArr::kStereo};
    // Stereo on the main and side-chain inputs and on the output; the result is not checked.
    p.setBusArrangements(in, 2, out, 1);
}

void setUp(EffProcessor& p, double rate)
{
    // Realtime, 32-bit samples, at most 8192 samples per block, at the given rate.
    ProcessSetup setup{kRealtime, kSample32, 8192, rate};
    p.setupProcessing(setup);
}

struct SetUpCase {
    const char* what;
    double rate;                                   // what the processor plays at (44.1 kHz without a set-up)
    std::function<void(ProcessorHarness&)> before; // after initialize and connect, before setActive(true)
    std::function<void(ProcessDataBuilder&)> firstBlock;
    bool bypass;
    // The expected delay in samples: 480 for 10 ms at 48 kHz, and 0 with no lookahead or with
    // bypass.
    long latency;
};

// Blocks of the tone; output channel 0 against the tone delayed by the latency.
void expectFullLevelFromTheFirstSample(const SetUpCase& c)
{
    SCOPED_TRACE(c.what);
    ProcessorHarness h;
    ASSERT_EQ(h.processor->initialize(&h.host), kResultOk);
    h.processor->connect(&h.peer);
    // The case's own set-up steps run between connect and activation, in the order under test.
    c.before(h);
    h.processor->setActive(true);
    // A running sample index across blocks, so the tone stays continuous from block to block.
    long n = 0;
    float worst = 0.0f;
    long worstAt = -1;
    for (int b = 0; b < 40; ++b) {
        ProcessDataBuilder block(2, 2, 2, kFrames);
        std::vector<float> in(kFrames);
        for (int i = 0; i < kFrames; ++i)
            in[i] = tone(c.rate, n + i);
        block.setInput(0, 0, in);
        block.setInput(0, 1, in);
        if (b == 0 && c.firstBlock)
            c.firstBlock(block);
        h.process(block);
        for (int i = 0; i < kFrames; ++i, ++n) {
            // Before the latency has passed, the output must be exact silence. With 480 samples of
            // latency, samples 0 to 479 expect 0, and sample 481 expects the tone's second sample.
            const float expected = n >= c.latency ? tone(c.rate, n - c.latency) : 0.0f;
            const float error = std::fabs(block.output(0)[i] - expected);
            if (error > worst) {
                worst = error;
                worstAt = n;
            }
        }
    }
    EXPECT_EQ(h.processor->getLatencySamples(), static_cast<uint32>(c.latency));
    // A 1e-6 tolerance leaves no room for a fade-in, so any ramp at the start fails here.
    EXPECT_LT(worst, 1e-6f) << "the output differs by " << worst << " at sample " << worstAt;
    h.processor->setActive(false);
    h.processor->disconnect(&h.peer);
    h.processor->terminate();
}

TEST(EffProcessorFirstBlock, PlaysEverySettingAtOnceInEverySetUpOrder)
{
    const auto lookaheadInQueue = [](ProcessDataBuilder& b) { b.changes().add(hv::LookaheadTime, {lookaheadMs(10.0f)}); };
    const auto bypassInQueue = [](ProcessDataBuilder& b) { b.changes().add(hv::Bypass, {1.0}); };
    const auto lookaheadInState = [](ProcessorHarness& h) {
        std::vector<float> s = h.getState();
        // The state is indexed by parameter tag, so only the lookahead entry changes.
        s[hv::LookaheadTime] = lookaheadMs(10.0f);
        ASSERT_EQ(h.setState(s), kResultOk);
    };
    const SetUpCase cases[] = {
        {"set-up, then buses", 48000.0, [](ProcessorHarness& h) { setUp(*h.processor, 48000.0); stereo(*h.processor); },
         nullptr, false, 0},
        {"buses, then set-up", 48000.0, [](ProcessorHarness& h) { stereo(*h.processor); setUp(*h.processor, 48000.0); },
         nullptr, false, 0},
        {"set-up only", 48000.0, [](ProcessorHarness& h) { setUp(*h.processor, 48000.0); }, nullptr, false, 0},
        {"neither: 44.1 kHz", 44100.0, [](ProcessorHarness&) {}, nullptr, false, 0},
        {"set-up at 96 kHz twice", 96000.0,
         [](ProcessorHarness& h) { setUp(*h.processor, 48000.0); setUp(*h.processor, 96000.0); }, nullptr, false, 0},
        {"10 ms in the first block's queue", 48000.0, [](ProcessorHarness& h) { setUp(*h.processor, 48000.0); },
         lookaheadInQueue, false, 480},
        {"10 ms in the first block's queue, buses after the set-up", 48000.0,
         [](ProcessorHarness& h) { setUp(*h.processor, 48000.0); stereo(*h.processor); }, lookaheadInQueue, false, 480},
        {"10 ms in a state, then set-up", 48000.0,
         [&](ProcessorHarness& h) { lookaheadInState(h); setUp(*h.processor, 48000.0); }, nullptr, false, 480},
        {"set-up, then 10 ms in a state", 48000.0,
         [&](ProcessorHarness& h) { setUp(*h.processor, 48000.0); lookaheadInState(h); }, nullptr, false, 480},
        {"bypass in the first block's queue", 48000.0, [](ProcessorHarness& h) { setUp(*h.processor, 48000.0); },
         bypassInQueue, true, 0},
    };
    for (const SetUpCase& c : cases)
        expectFullLevelFromTheFirstSample(c);
}

// A set-up between two activations: the next activation starts afresh too.
TEST(EffProcessorFirstBlock, AReactivationAfterANewRateStartsAtFullLevel)
{
    ProcessorHarness h;
    h.start(48000.0);
    // Four blocks of silence let the processor run before the rate changes.
    h.runSilence(4);
    h.setActive(false);
    h.setupProcessing(96000.0);
    h.setActive(true);
    ProcessDataBuilder block(2, 2, 2, kFrames);
    std::vector<float> in(kFrames);
    for (int i = 0; i < kFrames; ++i)
        in[i] = tone(96000.0, i);
    block.setInput(0, 0, in);
        block.setInput(0, 1, in);
    h.process(block);
    // The first block after reactivating at 96 kHz must equal the input within 1e-6, with no
    // fade-in.
    for (int i = 0; i < kFrames; ++i)
        ASSERT_NEAR(block.output(0)[i], in[i], 1e-6f) << i;
}

// While the audio plays, the same changes fade: down from the full level and back.
TEST(EffProcessorFirstBlock, ChangesWhileTheAudioPlaysStillFade)
{
    const std::function<void(ProcessDataBuilder&)> changes[] = {
        [](ProcessDataBuilder& b) { b.changes().add(hv::LookaheadTime, {lookaheadMs(10.0f)}); },
        [](ProcessDataBuilder& b) { b.changes().add(hv::Bypass, {1.0}); },
    };
    for (const auto& change : changes) {
        ProcessorHarness h;
        h.start(48000.0);
        long n = 0;
        // Plays one block of the continuing tone, optionally with the change in its queue, and
        // returns the output's peak on channel 0.
        auto run = [&](bool withChange) {
            ProcessDataBuilder block(2, 2, 2, kFrames);
            std::vector<float> in(kFrames);
            for (int i = 0; i < kFrames; ++i)
                in[i] = tone(48000.0, n + i);
            n += kFrames;
            block.setInput(0, 0, in);
        block.setInput(0, 1, in);
            if (withChange)
                change(block);
            h.process(block);
            float peak = 0.0f;
            for (float v : block.output(0))
                peak = std::max(peak, std::fabs(v));
            return peak;
        };
        // The tone peaks at about 0.0316, so above 0.03 means full level before the change.
        for (int b = 0; b < 4; ++b)
            EXPECT_GT(run(false), 0.03f);
        run(true);
        float lowest = 1.0f;
        for (int b = 0; b < 10; ++b)
            lowest = std::min(lowest, run(false));
        // Within the next ten blocks, about 53 ms at 48 kHz, the output must dip below 0.001: the
        // change fades down before it switches.
        EXPECT_LT(lowest, 0.001f) << "a fade down to switch";
    }
}

} // namespace
