// The latency changed from two threads at once: a tempo ramp under a synced
// lookahead on the audio thread, with no main-thread tick, so the processor
// tells the host from process, while the host's main thread restores states
// whose lookaheads change it too (told after each setState, from process
// again). Run under ThreadSanitizer in CI.
#include "ProcessorHarness.h"

#include "ParameterTag.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using hv::testing::ProcessDataBuilder;
using hv::testing::ProcessorHarness;

namespace {

// Reads the latency at each "Look Ahead", on whichever thread it comes, as a
// host does on the restart that follows.
class LatencyReadingPeer : public hv::testing::CountedFake<IConnectionPoint> {
public:
    EffProcessor* processor = nullptr;

    tresult PLUGIN_API connect(IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API disconnect(IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API notify(IMessage* message) override
    {
        if (message == nullptr || std::strcmp(message->getMessageID(), "Look Ahead") != 0)
            return kResultFalse;
        const uint32 latency = processor->getLatencySamples();
        std::lock_guard<std::mutex> lock(mutex_);
        read_.push_back(latency);
        return kResultOk;
    }
    std::vector<uint32> read() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return read_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<uint32> read_;
};

TEST(LatencyReporterThreads, ProcessAndStateLoadsTellTheHostOfTheLastLatency)
{
    if (!hv::testing::kHostMayGiveNoTick)
        GTEST_SKIP() << "a Windows thread always has its message loop";
    ProcessorHarness h;
    LatencyReadingPeer host;
    host.processor = h.processor.get();
    h.start(48000.0); // no run loop: no main-thread tick
    h.processor->disconnect(&h.peer);
    h.processor->connect(&host);

    std::vector<float> state = h.getState();
    state[hv::LookaheadSync] = 1.0f;
    state[hv::LookaheadNotes] = 13.0f / 25.0f; // 1/4
    std::atomic<bool> loaded{false};
    constexpr int kRamp = 1300, kFrames = 256; // 7 s at 48 kHz, then 70 BPM for as long as the loads go on
    std::thread audio([&] {
        ProcessDataBuilder block(2, 2, 2, kFrames);
        for (int i = 0; i < kRamp + 200 || !loaded; ++i) {
            block.withTempo(120.0 - 50.0 * std::min(i, kRamp) / kRamp);
            h.process(block);
        }
    });
    for (int load = 0; load < 200; ++load) {
        // The synced lookahead, or none.
        state[hv::LookaheadSync] = load % 2 == 0 ? 1.0f : 0.0f;
        ASSERT_EQ(h.setState(state), kResultOk);
        std::this_thread::yield();
    }
    loaded = true;
    audio.join();

    // The last state with the synced lookahead in force at 70 BPM.
    state[hv::LookaheadSync] = 1.0f;
    ASSERT_EQ(h.setState(state), kResultOk);
    ProcessDataBuilder quiet(2, 2, 2, kFrames);
    quiet.withTempo(70.0);
    for (int i = 0; i < 100; ++i)
        h.process(quiet);
    EXPECT_EQ(h.processor->getLatencySamples(), 41143u); // 1/4 at 70 BPM, 48000 * 60 / 70 rounded
    const std::vector<uint32> read = host.read();
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(read.back(), 41143u) << "the host learns the last latency";

    h.processor->disconnect(&host);
    h.processor->connect(&h.peer);
}

} // namespace
