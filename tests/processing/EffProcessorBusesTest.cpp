// Bus arrangements the processor refuses change nothing it plays, and one that
// names only some buses keeps the others as they were.
#include "ParameterTag.h"
#include "ProcessorHarness.h"
#include "TestSignals.h"
#include "CountedFake.h"

#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <functional>

using namespace Steinberg;
using namespace Steinberg::Vst;
using hv::testing::ProcessDataBuilder;
using hv::testing::ProcessorHarness;

namespace {

struct RefusedCase {
    const char* what;
    std::function<tresult(EffProcessor&)> arrange;
    tresult answer;
};

TEST(EffProcessorBuses, ARefusedArrangementChangesNothingThatPlays)
{
    // Static storage lets the captureless lambdas below use these arrays.
    static SpeakerArrangement stereo[] = {SpeakerArr::kStereo, SpeakerArr::kStereo, SpeakerArr::kStereo};
    static SpeakerArrangement mono[] = {SpeakerArr::kMono, SpeakerArr::kMono};
    // Malformed requests, with negative counts or null arrays, are expected to answer
    // kInvalidArgument; a well-formed but unsupported layout of three inputs is expected to answer
    // kResultFalse.
    const RefusedCase cases[] = {
        {"negative counts", [](EffProcessor& p) { return p.setBusArrangements(mono, -1, mono, -1); }, kInvalidArgument},
        {"a negative output count", [](EffProcessor& p) { return p.setBusArrangements(mono, 1, mono, -3); },
         kInvalidArgument},
        {"three inputs, two outputs", [](EffProcessor& p) { return p.setBusArrangements(stereo, 3, stereo, 2); },
         kResultFalse},
        {"arrangements missing", [](EffProcessor& p) { return p.setBusArrangements(nullptr, 2, nullptr, 1); },
         kInvalidArgument},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        ProcessorHarness h;
        h.start(48000.0);
        // Arrangements are offered while inactive, as a host does, and the processor is
        // reactivated afterwards.
        h.setActive(false);
        EXPECT_EQ(c.arrange(*h.processor), c.answer);
        h.setActive(true);
        ProcessDataBuilder block(2, 2, 2, 512);
        block.setInput(0, 0, hv::signals::quietNoise(512, 3));
        block.setInput(0, 1, hv::signals::quietNoise(512, 4));
        h.process(block);
        // With default settings the quiet noise passes through unchanged, so any trace of the
        // refused arrangement would break the exact match.
        EXPECT_EQ(block.output(0), block.input(0, 0)) << "the left channel plays on";
        EXPECT_EQ(block.output(1), block.input(0, 1)) << "the right channel plays on";
    }
}

// Only the main buses named; the side chain, activated later, still counts
// with the arrangement it had.
TEST(EffProcessorBuses, APartialArrangementKeepsTheBusesItLeavesOut)
{
    ProcessorHarness h;
    h.start(48000.0);
    h.setActive(false);
    SpeakerArrangement in[] = {SpeakerArr::kStereo};
    SpeakerArrangement out[] = {SpeakerArr::kStereo};
    EXPECT_EQ(h.processor->setBusArrangements(in, 1, out, 1), kResultTrue);
    EXPECT_EQ(h.processor->activateBus(kAudio, kInput, 1, true), kResultTrue);
    h.setActive(true);
    ProcessDataBuilder block(2, 2, 2, 256);
    h.process(block);
    // Two side-chain channels show the side-chain bus kept the stereo arrangement it had before
    // the partial call.
    EXPECT_EQ(h.processor->engine.sideChainChannels, 2);
    EXPECT_EQ(h.processor->engine.detectorChannels, 2) << "the detector listens to the side chain";
}

// However many queues a host claims, one block does a bounded amount of work.
class EndlessChanges : public hv::testing::CountedFake<IParameterChanges> {
public:
    // The largest int32, so a loop that trusts the count would run for billions of iterations.
    int32 PLUGIN_API getParameterCount() override { return 0x7FFFFFFF; }
    IParamValueQueue* PLUGIN_API getParameterData(int32 index) override
    {
        ++asked;
        // Only the first eight indexes reach the real changes; the Depth queue is at one of them,
        // and every other index gives no queue.
        return index < 8 ? real->getParameterData(index) : nullptr;
    }
    IParamValueQueue* PLUGIN_API addParameterData(const ParamID&, int32&) override { return nullptr; }
    IParameterChanges* real = nullptr;
    long asked = 0;
};

TEST(EffProcessorBuses, AHostThatClaimsEndlessQueuesGetsABoundedBlock)
{
    ProcessorHarness h;
    h.start(48000.0);
    ProcessDataBuilder block(2, 2, 2, 256);
    block.changes().add(hv::Depth, {0.25});
    EndlessChanges endless;
    endless.real = block.data().inputParameterChanges;
    block.data().inputParameterChanges = &endless;
    h.process(block);
    EXPECT_EQ(h.processor->activeBank[hv::Depth], 0.25f) << "the real queue still counts";
    // The processor stops asking after a bounded number of queues, here at most 4096 of the
    // 2147483647 claimed.
    EXPECT_LE(endless.asked, 4096);
}

} // namespace
