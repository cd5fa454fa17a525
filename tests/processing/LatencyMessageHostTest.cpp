// The latency message as real hosts take it: handled at once on the sender's
// thread, some hosts (Ardour 6.9-7.2) cycling the processor's activation
// inside the restart it leads to; and what the processor calls in the host
// from process while a tempo ramp or automation moves its latency.
#include "EffProcessor.h"
#include "TestHost.h"
#include "MainThreadLoop.h"
#include "ParamRangeTable.h"
#include "ParameterTag.h"
#include "ProcessDataBuilder.h"

#include "pluginterfaces/vst/vstspeaker.h"
#include "public.sdk/source/common/memorystream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using hv::testing::CountedFake;
using hv::testing::TestHost;
using hv::testing::MainThreadLoop;
using hv::testing::ProcessDataBuilder;

namespace {

constexpr double kRate = 48000.0;

// The controller and the host in one: "Look Ahead" becomes a restart at once,
// on the calling thread. A reactivating host deactivates the processor when
// it is active and activates it, inside the call, before it reads the latency.
class RestartingHost : public CountedFake<IConnectionPoint> {
public:
    IPtr<EffProcessor> processor;
    bool reactivates = true;
    bool active = false;
    bool insideProcess = false;  // set by the test around each process call
    bool insideHostCall = false; // set around the test's own calls into the processor

    int restarts = 0;
    int restartsInsideProcess = 0;
    int restartsInsideHostCalls = 0;
    int deepest = 0;
    std::vector<uint32> latencies; // read at each restart

    tresult PLUGIN_API connect(IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API disconnect(IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API notify(IMessage* message) override
    {
        if (message == nullptr || std::strcmp(message->getMessageID(), "Look Ahead") != 0)
            return kResultFalse;
        ++restarts;
        if (insideProcess)
            ++restartsInsideProcess;
        if (insideHostCall)
            ++restartsInsideHostCalls;
        // A processor that sends again from the activation loops: stop here
        // and let the count show it rather than overflow the stack.
        if (depth_ >= 8)
            return kResultOk;
        ++depth_;
        deepest = std::max(deepest, depth_);
        if (reactivates) {
            if (active)
                processor->setActive(false);
            processor->setActive(true);
            active = true;
        }
        latencies.push_back(processor->getLatencySamples());
        --depth_;
        return kResultOk;
    }

private:
    int depth_ = 0;
};

struct Instance {
    TestHost context;
    MainThreadLoop runLoop;
    RestartingHost host;
    int objectsCreatedInsideProcess = 0;

    explicit Instance(bool withTick)
    {
        host.processor = owned(new EffProcessor());
        if (withTick)
            runLoop.offerThrough(context);
        EXPECT_EQ(host.processor->initialize(&context), kResultOk);
        ProcessSetup setup {kRealtime, kSample32, 1024, kRate};
        host.processor->setupProcessing(setup);
        SpeakerArrangement in[] = {SpeakerArr::kStereo, SpeakerArr::kStereo};
        SpeakerArrangement out[] = {SpeakerArr::kStereo};
        host.processor->setBusArrangements(in, 2, out, 1);
        host.processor->connect(&host);
    }
    ~Instance()
    {
        EXPECT_EQ(host.restartsInsideHostCalls, 0) << "\"Look Ahead\" inside a call of the host";
        if (host.active)
            host.processor->setActive(false);
        host.processor->disconnect(&host);
        host.processor->terminate();
    }
    void activate()
    {
        host.insideHostCall = true;
        host.processor->setActive(true);
        host.insideHostCall = false;
        host.active = true;
    }
    tresult setState(const std::vector<float>& values)
    {
        IPtr<MemoryStream> stream = owned(new MemoryStream());
        int32 written = 0;
        stream->write(const_cast<float*>(values.data()), static_cast<int32>(values.size() * sizeof(float)), &written);
        stream->seek(0, IBStream::kIBSeekSet, nullptr);
        host.insideHostCall = true;
        const tresult result = host.processor->setState(stream);
        host.insideHostCall = false;
        return result;
    }
    std::vector<float> getState()
    {
        IPtr<MemoryStream> stream = owned(new MemoryStream());
        host.processor->getState(stream);
        std::vector<float> values(static_cast<size_t>(stream->getSize()) / sizeof(float));
        std::memcpy(values.data(), stream->getData(), values.size() * sizeof(float));
        return values;
    }
    // One block, as the host's audio thread runs it, then the main thread's turn.
    void process(ProcessDataBuilder& block)
    {
        const int createdBefore = context.messagesCreated();
        host.insideProcess = true;
        host.processor->process(block.data());
        host.insideProcess = false;
        objectsCreatedInsideProcess += context.messagesCreated() - createdBefore;
        runLoop.fire();
    }
};

float lookaheadMs(float ms)
{
    static const hv::ParamRangeTable table;
    return table.toNormalized(hv::LookaheadTime, ms);
}

// 1/4 from the lookahead note table, at 120 BPM and at 70 BPM.
constexpr double kQuarterNote = 13.0 / 25.0;
constexpr uint32 kQuarterAt120 = 24000;
constexpr uint32 kQuarterAt70 = 41143; // 48000 * 60 / 70, rounded

struct ReentryCase {
    const char* what;
    bool tick;     // the processor has a main-thread tick
    bool inactive; // the change comes before the first activation
    std::function<void(Instance&)> change;
    uint32 latency;
};

TEST(LatencyMessageHost, AHostThatReactivatesInsideTheRestartGetsOneRestartPerChange)
{
    const auto restoreLookahead = [](Instance& i) {
        std::vector<float> state = i.getState();
        state[hv::LookaheadTime] = lookaheadMs(20.0f);
        ASSERT_EQ(i.setState(state), kResultOk);
    };
    const auto lookaheadFromQueue = [](Instance& i) {
        ProcessDataBuilder block(2, 2, 2, 256);
        block.changes().add(hv::LookaheadTime, {lookaheadMs(20.0f)});
        i.process(block);
    };
    const auto syncedLookaheadAtNewTempo = [](Instance& i) {
        ProcessDataBuilder block(2, 2, 2, 256);
        block.withTempo(120.0);
        block.changes().add(hv::LookaheadSync, {1.0}).add(hv::LookaheadNotes, {kQuarterNote});
        i.process(block);
    };
    const ReentryCase cases[] = {
        {"a state with 20 ms, before activation", true, true, restoreLookahead, 960},
        {"a state with 20 ms, while active", true, false, restoreLookahead, 960},
        {"20 ms from a queue, ticked", true, false, lookaheadFromQueue, 960},
        {"a synced 1/4 at 120 BPM, ticked", true, false, syncedLookaheadAtNewTempo, kQuarterAt120},
        {"a state with 20 ms, before activation, no tick", false, true, restoreLookahead, 960},
        {"a state with 20 ms, while active, no tick", false, false, restoreLookahead, 960},
        {"20 ms from a queue, no tick", false, false, lookaheadFromQueue, 960},
        {"a synced 1/4 at 120 BPM, no tick", false, false, syncedLookaheadAtNewTempo, kQuarterAt120},
    };
    for (const ReentryCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.tick && !hv::testing::kHostMayGiveNoTick)
            continue;
        Instance i(c.tick);
        if (!c.inactive)
            i.activate();
        c.change(i);
        // A longer ring may take a tick and a block to come into force.
        ProcessDataBuilder block(2, 2, 2, 256);
        for (int b = 0; b < 50; ++b)
            i.process(block);
        EXPECT_EQ(i.host.restarts, 1);
        EXPECT_EQ(i.host.deepest, 1) << "the activation inside the restart sent again";
        ASSERT_FALSE(i.host.latencies.empty());
        EXPECT_EQ(i.host.latencies.back(), c.latency);
        EXPECT_EQ(i.host.processor->getLatencySamples(), c.latency);
        EXPECT_TRUE(i.host.active);
    }
}

struct RampCase {
    const char* what;
    bool tick;
    bool reactivates;
};

// 200 blocks of 512 samples (2.13 s) whose latency changes in every block,
// then a third of a second of quiet blocks.
void expectCoalescedReports(const RampCase& c, const std::function<void(ProcessDataBuilder&, int block)>& move,
                            uint32 finalLatency)
{
    SCOPED_TRACE(c.what);
    Instance i(c.tick);
    i.host.reactivates = c.reactivates;
    i.activate();
    constexpr int kBlocks = 200, kFrames = 512, kQuiet = 32;
    for (int b = 0; b < kBlocks + kQuiet; ++b) {
        ProcessDataBuilder block(2, 2, 2, kFrames);
        move(block, std::min(b, kBlocks - 1));
        i.process(block);
    }
    // Nothing the host makes, from process: every message was made beforehand.
    EXPECT_EQ(i.objectsCreatedInsideProcess, 0);
    if (c.tick) {
        EXPECT_EQ(i.host.restartsInsideProcess, 0) << "the tick tells the host on the main thread";
    }
    // Told at once, then at most four times a second: 1 + 2.13 * 4.
    EXPECT_GE(i.host.restarts, 2);
    EXPECT_LE(i.host.restarts, 1 + 9);
    EXPECT_EQ(i.host.deepest, 1);
    // The host always learns the last value.
    EXPECT_EQ(i.host.processor->getLatencySamples(), finalLatency);
    ASSERT_FALSE(i.host.latencies.empty());
    EXPECT_EQ(i.host.latencies.back(), finalLatency);
}

const RampCase kRampCases[] = {
    {"ticked", true, false},
    {"ticked, the host reactivating", true, true},
    {"no tick", false, false},
    {"no tick, the host reactivating", false, true},
};

TEST(LatencyMessageHost, ATempoRampUnderASyncedLookaheadIsToldAFewTimesASecond)
{
    for (const RampCase& c : kRampCases) {
        if (!c.tick && !hv::testing::kHostMayGiveNoTick)
            continue;
        expectCoalescedReports(
            c,
            [](ProcessDataBuilder& block, int b) {
                block.withTempo(120.0 - 50.0 * b / 199.0);
                if (b == 0)
                    block.changes().add(hv::LookaheadSync, {1.0}).add(hv::LookaheadNotes, {kQuarterNote});
            },
            kQuarterAt70);
    }
}

TEST(LatencyMessageHost, LookaheadAutomatedEveryBlockIsToldAFewTimesASecond)
{
    for (const RampCase& c : kRampCases) {
        if (!c.tick && !hv::testing::kHostMayGiveNoTick)
            continue;
        expectCoalescedReports(
            c,
            [](ProcessDataBuilder& block, int b) {
                block.changes().add(hv::LookaheadTime, {lookaheadMs(static_cast<float>(20.0 * b / 199.0))});
            },
            960);
    }
}

} // namespace
