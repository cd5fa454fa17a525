// Every buffer shape a host may hand to process, against a processor that got
// the plain shape: buffers in place or shared, flush blocks, null channel
// arrays and pointers, a missing main input, more channels than negotiated and
// a new arrangement while processing. The audio comes out as the plain shape
// gives it, and the audio thread never allocates.
#include "AllocationCounter.h"
#include "ParamRangeTable.h"
#include "ParameterTag.h"
#include "ProcessorHarness.h"
#include "TestSignals.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using hv::testing::ProcessDataBuilder;
using hv::testing::ProcessorHarness;

namespace {

// The sample rate shared by both processors of every pair and by every signal in the programme, so
// the kick patterns and pads line up with what the processors expect.
constexpr double kRate = 48000.0;
// With the 256-frame blocks used below, 48 blocks come to 12288 samples of programme.
constexpr int kBlocks = 48; // past the fades of the start, and 0.25 s more

// Kicks under a pad on the left, the pad alone on the right, and kicks of
// another tempo on the side chain.
struct Programme {
    // All three channels are built with the same length of frames, so one block index selects
    // matching samples on each of them.
    std::vector<float> left, right, side;

    // The whole programme is built once, before any block, and blocks only take slices of it;
    // frames must cover every block a test reads, or the slices run past the end.
    explicit Programme(int frames)
        : left(hv::signals::pad(kRate, frames)), right(hv::signals::pad(kRate, frames, 0.1f)),
          side(hv::signals::kickPattern(kRate, 100.0, frames))
    {
        const auto kicks = hv::signals::kickPattern(kRate, 150.0, frames);
        // Each kick sample is added to the left pad at 0.8, so the left channel has transients the
        // detector can react to while the right keeps only the pad; this relies on kicks having as
        // many samples as left.
        for (size_t i = 0; i < left.size(); ++i)
            left[i] += 0.8f * kicks[i];
    }
};

// Fills the block's own main input and side-chain buffers with block b of the programme.
void feed(ProcessDataBuilder& block, const Programme& p, int b, int frames)
{
    // Copies frames samples starting at block b; for example b = 3 with 256 frames takes samples
    // 768 to 1023. The precondition is (b + 1) * frames within the programme.
    auto slice = [&](const std::vector<float>& from) {
        return std::vector<float>(from.begin() + b * frames, from.begin() + (b + 1) * frames);
    };
    block.setInput(0, 0, slice(p.left));
    block.setInput(0, 1, slice(p.right));
    // The side-chain bus gets the 100-tempo kicks on its first channel and the left main channel
    // again on its second, so the two side-chain channels differ.
    block.setInput(1, 0, slice(p.side));
    block.setInput(1, 1, slice(p.left));
}

// What the block played on output channel c: wherever its pointer led.
std::vector<float> played(ProcessDataBuilder& block, int c, int frames)
{
    // The pointer is read after processing and may have been redirected by an alias. In the case
    // where the left output is the shared input buffer, this reads that input buffer, which is
    // what the host would hear.
    const float* out = block.outputChannel(c);
    return std::vector<float>(out, out + frames);
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    // Compares raw bytes rather than float values, so the two paths must agree bit for bit: a -0
    // against a +0 fails, and two identical NaNs pass.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Two processors with the same settings: one is handed the plain shape, the
// other the shape under test.
struct Pair {
    ProcessorHarness plain, shaped;

    // settings is taken by value so it can be prepended to without touching the caller's list.
    explicit Pair(bool sideChain, std::vector<std::pair<ParamID, double>> settings = {})
    {
        hv::ParamRangeTable table;
        // Every pair runs with a 10 ms lookahead placed first in the queue, so aliasing is tested
        // while the engine delays audio. A LookaheadTime passed in settings would be queued after
        // it in the same block.
        settings.insert(settings.begin(), {hv::LookaheadTime, table.toNormalized(hv::LookaheadTime, 10.0f)});
        // Both processors are started, given the same buses and handed the same first block, so
        // they are in the same state before any compared block.
        for (ProcessorHarness* h : {&plain, &shaped}) {
            h->start(kRate);
            if (sideChain)
                h->processor->activateBus(kAudio, kInput, 1, true);
            // A short 64-frame block whose only job is to carry the settings before the compared
            // blocks begin.
            ProcessDataBuilder block(2, 2, 2, 64);
            for (const auto& [id, v] : settings)
                block.changes().add(id, {v});
            h->process(block);
        }
    }
};

// ---- in place and shared buffers ----

struct AliasCase {
    const char* what;
    std::vector<std::pair<ParamID, double>> settings;
    bool sideChain;
    bool monoSource; // the left channel on both main inputs
    bool monoInput;  // negotiated mono in, stereo out
    // Lays the shaped block's channels onto each other, data included.
    std::function<void(ProcessDataBuilder&)> alias;
};

// Copies the side-chain samples into the output buffers, then points the side-chain inputs at
// them. The shaped processor then reads its side chain from the memory it writes its output to,
// with the same samples the plain one reads from separate memory.
void sideChainOnOutputs(ProcessDataBuilder& b)
{
    for (int ch = 0; ch < 2; ++ch) {
        std::copy(b.input(1, ch).begin(), b.input(1, ch).end(), b.outputChannel(ch));
        b.inputChannel(1, ch) = b.outputChannel(ch);
    }
}

// Every alias keeps the samples the processor sees equal to the plain block's. Cases that make
// both inputs share one buffer also set monoSource, so the right input is already a copy of the
// left one.
const AliasCase kAliasCases[] = {
    {"in place", {}, false, false, false, [](ProcessDataBuilder& b) { b.inPlace(); }},
    {"in place, per-channel detection, raised output",
     {{hv::LinkChannels, 0.0}, {hv::OutputGain, 0.65}},
     false,
     false,
     false,
     [](ProcessDataBuilder& b) { b.inPlace(); }},
    {"in place, side chain", {}, true, false, false, [](ProcessDataBuilder& b) { b.inPlace(); }},
    {"one buffer for both inputs",
     {},
     false,
     true,
     false,
     [](ProcessDataBuilder& b) { b.inputChannel(0, 1) = b.inputChannel(0, 0); }},
    {"one buffer for both inputs and the left output",
     {},
     false,
     true,
     false,
     [](ProcessDataBuilder& b) {
         b.inputChannel(0, 1) = b.inputChannel(0, 0);
         // The left output now starts out holding the input data, so the processor writes over the
         // buffer it reads both inputs from.
         b.outputChannel(0) = b.inputChannel(0, 0);
     }},
    {"side chain on the output buffers", {}, true, false, false, sideChainOnOutputs},
    {"mono input in place under a stereo output",
     {},
     false,
     false,
     true,
     [](ProcessDataBuilder& b) { b.outputChannel(0) = b.inputChannel(0, 0); }},
};

TEST(EffProcessorBuffers, InPlaceAndSharedBuffersGiveTheOutputOfSeparateOnes)
{
    constexpr int kFrames = 256;
    const Programme programme(kBlocks * kFrames);
    for (const AliasCase& c : kAliasCases) {
        SCOPED_TRACE(c.what);
        Pair pair(c.sideChain, c.settings);
        // Both processors are switched to a mono main input, so the plain one also plays the
        // negotiated shape. They are deactivated around setBusArrangements because arrangements
        // are set while inactive.
        if (c.monoInput) {
            for (ProcessorHarness* h : {&pair.plain, &pair.shaped}) {
                h->processor->setActive(false);
                SpeakerArrangement in[] = {SpeakerArr::kMono, SpeakerArr::kStereo};
                SpeakerArrangement out[] = {SpeakerArr::kStereo};
                h->processor->setBusArrangements(in, 2, out, 1);
                h->processor->setActive(true);
            }
        }
        for (int b = 0; b < kBlocks; ++b) {
            // Fresh builders each block, so every alias starts from separate, freshly fed buffers.
            ProcessDataBuilder plain(2, 2, 2, kFrames), shaped(2, 2, 2, kFrames);
            for (ProcessDataBuilder* block : {&plain, &shaped}) {
                feed(*block, programme, b, kFrames);
                // Done on both blocks before the alias, so making the right input point at the
                // left one leaves the samples unchanged.
                if (c.monoSource)
                    block->setInput(0, 1, block->input(0, 0));
                if (c.monoInput)
                    block->withChannels(1, 2, 2);
            }
            // The alias runs after feeding, so the shaped block's redirected channels hold the
            // programme's data.
            c.alias(shaped);
            pair.plain.process(plain);
            pair.shaped.process(shaped);
            // played() follows the output pointers, so aliased outputs are compared at the memory
            // the processor wrote.
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_TRUE(sameBits(played(plain, ch, kFrames), played(shaped, ch, kFrames)))
                    << "block " << b << ", channel " << ch;
        }
    }
}

// ---- blocks that carry no audio ----

struct FlushCase {
    const char* what;
    std::function<void(ProcessDataBuilder&)> shape;
};

// Each shape leaves the block with nothing to play: no samples, no channel arrays, no output
// channels or no buses at all.
const FlushCase kFlushCases[] = {
    {"no samples, no channels", [](ProcessDataBuilder& b) { b.withSamples(0).withChannels(0, 0, 0); }},
    {"no samples", [](ProcessDataBuilder& b) { b.withSamples(0); }},
    {"null channel arrays",
     [](ProcessDataBuilder& b) {
         b.inputBus(0).channelBuffers32 = nullptr;
         b.inputBus(1).channelBuffers32 = nullptr;
         b.outputBus().channelBuffers32 = nullptr;
     }},
    {"no output channels", [](ProcessDataBuilder& b) { b.withChannels(2, 2, 0); }},
    {"no buses", [](ProcessDataBuilder& b) { b.withoutBuses(); }},
};

TEST(EffProcessorBuffers, AFlushBlockChangesNoAudioAndItsParametersStillApply)
{
    constexpr int kFrames = 256;
    // Block 30 lies well past the start, with the lookahead and settings settled.
    constexpr int kFlushAt = 30;
    const Programme programme(kBlocks * kFrames);
    hv::ParamRangeTable table;
    // -40 converted to the normalized value the parameter queue carries.
    const double depth = table.toNormalized(hv::Depth, -40.0f);
    for (const FlushCase& c : kFlushCases) {
        for (bool sideChain : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.what << (sideChain ? ", side chain" : ""));
            Pair pair(sideChain);
            for (int b = 0; b < kBlocks; ++b) {
                ProcessDataBuilder plain(2, 2, 2, kFrames), shaped(2, 2, 2, kFrames);
                feed(plain, programme, b, kFrames);
                feed(shaped, programme, b, kFrames);
                // Only the shaped processor gets the extra flush block, so it processes one more
                // block than the plain one. If the flush moved its audio state, every later block
                // would differ.
                if (b == kFlushAt) {
                    // The flush carries the change; the plain processor gets it with the next block.
                    ProcessDataBuilder flush(2, 2, 2, kFrames);
                    feed(flush, programme, b, kFrames);
                    c.shape(flush);
                    flush.changes().add(hv::Depth, {depth});
                    pair.shaped.process(flush);
                    // The flush's parameter change is already in the active bank after a block
                    // with no audio.
                    EXPECT_FLOAT_EQ(pair.shaped.processor->activeBank[hv::Depth], static_cast<float>(depth));
                    // The plain processor gets the same change in the next ordinary block, the one
                    // the shaped processor plays right after its flush.
                    plain.changes().add(hv::Depth, {depth});
                }
                pair.plain.process(plain);
                pair.shaped.process(shaped);
                for (int ch = 0; ch < 2; ++ch)
                    ASSERT_TRUE(sameBits(plain.output(ch), shaped.output(ch))) << "block " << b << ", channel " << ch;
            }
        }
    }
}

// ---- channels the block lacks ----

struct MissingCase {
    const char* what;
    bool sideChain;
    // Takes the channels out of the shaped block, and silences in the plain
    // one what the shaped one lacks.
    std::function<void(ProcessDataBuilder& shaped, ProcessDataBuilder& plain)> shape;
    // Whether this output still gets compared while the block is shaped; only a missing output
    // turns this off.
    bool leftOutputPlayed = true;
    bool rightOutputPlayed = true;
};

// Replaces the input with zeros of the same length, matching what the processor should play in
// place of a missing channel.
void silence(ProcessDataBuilder& b, int bus, int channel)
{
    b.setInput(bus, channel, std::vector<float>(b.input(bus, channel).size(), 0.0f));
}

// Each missing input is paired with silence in the plain block, so a missing input must sound like
// a silent one. Missing outputs have no counterpart and are simply not compared.
const MissingCase kMissingCases[] = {
    {"null left input", false,
     [](ProcessDataBuilder& s, ProcessDataBuilder& p) {
         s.inputChannel(0, 0) = nullptr;
         silence(p, 0, 0);
     }},
    {"null right input", false,
     [](ProcessDataBuilder& s, ProcessDataBuilder& p) {
         s.inputChannel(0, 1) = nullptr;
         silence(p, 0, 1);
     }},
    {"null main input array", false,
     [](ProcessDataBuilder& s, ProcessDataBuilder& p) {
         s.inputBus(0).channelBuffers32 = nullptr;
         silence(p, 0, 0);
         silence(p, 0, 1);
     }},
    {"one channel on the main input", false,
     [](ProcessDataBuilder& s, ProcessDataBuilder& p) {
         s.withChannels(1, 2, 2);
         silence(p, 0, 1);
     }},
    {"no input bus", false,
     [](ProcessDataBuilder& s, ProcessDataBuilder& p) {
         // With no input buses at all, the side chain is gone too; this case runs without it, so
         // only the main channels are silenced in the plain block.
         s.data().numInputs = 0;
         silence(p, 0, 0);
         silence(p, 0, 1);
     }},
    {"null left output", false, [](ProcessDataBuilder& s, ProcessDataBuilder&) { s.outputChannel(0) = nullptr; },
     false, true},
    {"null right output", false, [](ProcessDataBuilder& s, ProcessDataBuilder&) { s.outputChannel(1) = nullptr; },
     true, false},
    {"null side-chain channel", true,
     [](ProcessDataBuilder& s, ProcessDataBuilder& p) {
         s.inputChannel(1, 0) = nullptr;
         silence(p, 1, 0);
     }},
    {"null side-chain array", true,
     [](ProcessDataBuilder& s, ProcessDataBuilder& p) {
         s.inputBus(1).channelBuffers32 = nullptr;
         silence(p, 1, 0);
         silence(p, 1, 1);
     }},
};

// Blocks longer than one pass through the engine, with the shape on some of them.
TEST(EffProcessorBuffers, AMissingInputPlaysSilenceAndAMissingOutputIsSkipped)
{
    // 1500 frames per block, and with 16 blocks the programme holds 24000 samples.
    constexpr int kFrames = 1500;
    constexpr int kLongBlocks = 16;
    const Programme programme(kLongBlocks * kFrames);
    for (const MissingCase& c : kMissingCases) {
        SCOPED_TRACE(c.what);
        Pair pair(c.sideChain);
        for (int b = 0; b < kLongBlocks; ++b) {
            ProcessDataBuilder plain(2, 2, 2, kFrames), shaped(2, 2, 2, kFrames);
            feed(plain, programme, b, kFrames);
            feed(shaped, programme, b, kFrames);
            // Blocks 7, 8, 10, 11, 13 and 14 are shaped; blocks 9 and 12 come back whole between
            // them, so the processor must also recover from a missing channel.
            const bool shapedNow = b >= 6 && b % 3 != 0;
            if (shapedNow)
                c.shape(shaped, plain);
            // Whatever the host's buffers held must not come out.
            for (int ch = 0; ch < 2; ++ch)
                if (float* out = shaped.outputChannel(ch))
                    std::fill_n(out, kFrames, 7.0f);
            pair.plain.process(plain);
            pair.shaped.process(shaped);
            // Outputs are compared on whole blocks, and on shaped blocks only where the case says
            // the output was still played.
            const bool outputs[] = {!shapedNow || c.leftOutputPlayed, !shapedNow || c.rightOutputPlayed};
            for (int ch = 0; ch < 2; ++ch)
                if (outputs[ch]) {
                    ASSERT_TRUE(sameBits(plain.output(ch), shaped.output(ch))) << "block " << b << ", channel " << ch;
                }
        }
    }
}

// ---- more channels than negotiated ----

TEST(EffProcessorBuffers, ExtraChannelsAreIgnoredOnTheInputsAndSilentOnTheOutputWithoutAllocating)
{
    constexpr int kFrames = 256;
    const Programme programme(kBlocks * kFrames);
    // A loud 400-tempo kick pattern for the extra channels, so any leak into the negotiated ones
    // would show.
    const std::vector<float> loud = hv::signals::kickPattern(kRate, 400.0, kFrames);
    for (bool sideChain : {false, true}) {
        SCOPED_TRACE(sideChain ? "side chain" : "main input only");
        Pair pair(sideChain);
        // Both builders are reused across blocks; feed overwrites channels 0 and 1 each time, and
        // the loop refills the extra channels.
        ProcessDataBuilder plain(2, 2, 2, kFrames), wide(6, 6, 6, kFrames);
        for (int b = 0; b < kBlocks; ++b) {
            feed(plain, programme, b, kFrames);
            feed(wide, programme, b, kFrames);
            for (int ch = 2; ch < 6; ++ch) {
                wide.setInput(0, ch, loud);
                wide.setInput(1, ch, loud);
                // The extra outputs start at 3.0, so the later check proves the processor wrote
                // silence to them.
                std::fill_n(wide.outputChannel(ch), kFrames, 3.0f);
            }
            pair.plain.process(plain);
            {
                // Counts allocations only around the shaped call, so the plain processor's own
                // work does not count.
                hv::testing::AllocationCounter counter;
                pair.shaped.process(wide);
                ASSERT_EQ(counter.count(), 0) << "block " << b;
            }
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_TRUE(sameBits(plain.output(ch), wide.output(ch))) << "block " << b << ", channel " << ch;
            // Channels beyond the negotiated two must come out as exact zeros.
            for (int ch = 2; ch < 6; ++ch)
                ASSERT_TRUE(sameBits(wide.output(ch), std::vector<float>(kFrames, 0.0f)))
                    << "block " << b << ", channel " << ch;
        }
    }
}

TEST(EffProcessorBuffers, AnArrangementNegotiatedWhileProcessingWaitsForTheMainThread)
{
    constexpr int kFrames = 256;
    const Programme programme(kBlocks * kFrames);
    Pair pair(false);
    EffProcessor& shaped = *pair.shaped.processor;
    // 5.1 on both inputs and the output, six channels each, to match the wide builder.
    SpeakerArrangement in[] = {SpeakerArr::k51, SpeakerArr::k51};
    SpeakerArrangement out[] = {SpeakerArr::k51};
    ProcessDataBuilder plain(2, 2, 2, kFrames), wide(6, 6, 6, kFrames);
    for (int b = 0; b < kBlocks; ++b) {
        if (b == 10)
            shaped.setBusArrangements(in, 2, out, 1); // a host that breaks the rule
        feed(plain, programme, b, kFrames);
        feed(wide, programme, b, kFrames);
        pair.plain.process(plain);
        {
            hv::testing::AllocationCounter counter;
            pair.shaped.process(wide);
            ASSERT_EQ(counter.count(), 0) << "block " << b;
        }
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_TRUE(sameBits(plain.output(ch), wide.output(ch))) << "block " << b << ", channel " << ch;
    }
    // Still two channels after all the blocks: nothing on the audio thread applied the change.
    EXPECT_EQ(shaped.engine.inputChannels, 2);
    EXPECT_EQ(shaped.engine.outputChannels, 2);
    shaped.setActive(false);
    // Deactivation is where the pending six-channel arrangement reaches the engine.
    EXPECT_EQ(shaped.engine.inputChannels, 6);
    EXPECT_EQ(shaped.engine.outputChannels, 6);
    shaped.setActive(true);
    // The first block after reactivating with six channels allocates nothing either.
    hv::testing::AllocationCounter counter;
    pair.shaped.process(wide);
    EXPECT_EQ(counter.count(), 0);
}

} // namespace
