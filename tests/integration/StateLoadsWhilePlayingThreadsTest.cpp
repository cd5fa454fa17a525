// Presets loaded while the audio plays, in the two ways Ardour takes them. 7.3
// holds its process lock across setState and takes it again in
// restartComponent off its audio thread, so a restart asked for inside setState
// freezes it for good. 6.9-7.2 serve a latency restart by deactivating and
// reactivating the processor on the calling thread, while their audio thread
// goes on calling process. Every preset here changes the lookahead and the
// oversampling; CI runs this under ASan/UBSan and ThreadSanitizer too.
#include "BundleFixture.h"
#include "ParameterTag.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace hv::testing {
namespace {

using namespace Steinberg;

struct Habit {
    const char* name;
    host::HostMode mode; // Standard: the plug-in has a main-thread tick; ArdourLike: none
    bool lockStateLoads; // Ardour 7.3
    bool reactivate;     // Ardour 6.9-7.2
};

const Habit kHabits[] = {
    {"Ardour73NoEditor", host::HostMode::ArdourLike, true, false},
    {"Ardour73WithTick", host::HostMode::Standard, true, false},
    {"Ardour69WithTick", host::HostMode::Standard, false, true},
    {"Ardour69NoTick", host::HostMode::ArdourLike, false, true},
};

// A 750 Hz sine at -30 dBFS, below the default threshold: nothing triggers,
// and the output is the input, delayed and (with oversampling) filtered.
void fillSine(host::PluginHost& h, int64 frame)
{
    for (int32 c = 0; c < h.inputChannels(0); ++c) {
        float* in = h.input(0, c);
        for (int32 i = 0; i < kBlock; ++i)
            in[i] = 0.0316f * static_cast<float>(std::sin(2.0 * M_PI * 750.0 * static_cast<double>(frame + i) / kRate));
    }
}

// A block-by-block render of the sine from its start, with the host's
// main-thread turn after each block; the first output channel.
std::vector<float> render(host::PluginHost& h, int blocks)
{
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b) {
        fillSine(h, static_cast<int64>(b) * kBlock);
        h.step(kBlock);
        out.insert(out.end(), h.output(0), h.output(0) + kBlock);
    }
    return out;
}

class StateLoadsWhilePlaying : public BundleFixture, public ::testing::WithParamInterface<Habit> {
protected:
    void SetUp() override
    {
        host = openHost(GetParam().mode);
        ASSERT_NE(host, nullptr);
        host->lockStateLoads(GetParam().lockStateLoads);
        host->reactivateInsideRestart(GetParam().reactivate);
    }

    // The processor's state with bank A's lookahead time and oversampling set.
    std::vector<std::uint8_t> preset(host::PluginHost& h, const char* lookahead, int oversampling)
    {
        std::vector<std::uint8_t> component, controller;
        std::string error;
        EXPECT_TRUE(h.getState(component, controller, error)) << error;
        EXPECT_GE(component.size(), 58 * sizeof(float));
        if (component.size() < 58 * sizeof(float))
            return component;
        auto put = [&](int slot, float v) { std::memcpy(component.data() + slot * sizeof(float), &v, sizeof(v)); };
        put(0, 0.0f); // bank A
        put(LookaheadTime, static_cast<float>(valueOf(h, LookaheadTime, lookahead)));
        put(Oversampling, static_cast<float>(oversampling) / 4.0f);
        return component;
    }
};

TEST_P(StateLoadsWhilePlaying, EachLoadIsToldAfterTheCallAndTheAudioAfterItIsRight)
{
    start(*host, options());
    ASSERT_TRUE(host->startAudioThread([](host::PluginHost& h, int64 frame) { fillSine(h, frame); }));

    struct Load {
        const char* lookahead;
        int oversampling;
    };
    const Load loads[] = {{"10.0 ms", 2}, {"0.0 ms", 4}, {"20.0 ms", 0}, {"5.0 ms", 1}};
    constexpr int kLoads = 20;
    for (int i = 0; i < kLoads; ++i) {
        const Load& load = loads[i % 4];
        std::string error;
        ASSERT_TRUE(host->setState(preset(*host, load.lookahead, load.oversampling), {}, error)) << error;
        // The host's main thread meanwhile: its run loop's ticks and restarts.
        for (int turn = 0; turn < 4; ++turn) {
            host->runMainThread(10.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    host->stopAudioThread();

    EXPECT_EQ(host->freezes(), 0) << "a restart asked for inside setState, under the host's lock";
    EXPECT_EQ(host->restartsInsideHostCalls(), 0);
    EXPECT_EQ(host->restartsTooDeep(), 0);
    EXPECT_FALSE(host->handler().restarts().empty());

    // The last preset, 5 ms with oversampling 1, against a fresh instance that
    // starts with it: the same latency, told to the host, and the same audio.
    auto fresh = openHost(GetParam().mode);
    ASSERT_NE(fresh, nullptr);
    std::string error;
    ASSERT_TRUE(fresh->setState(preset(*fresh, "5.0 ms", 1), {}, error)) << error;
    start(*fresh, options());
    const uint32 expected = fresh->processor()->getLatencySamples();
    EXPECT_GT(expected, 240u) << "5 ms and the oversampling filters' delay";

    const std::vector<float> played = render(*host, 200);
    const std::vector<float> reference = render(*fresh, 200);
    EXPECT_EQ(host->processor()->getLatencySamples(), expected);
    EXPECT_EQ(host->latency(), expected) << "the host learns the last latency";
    float peak = 0.0f, difference = 0.0f;
    for (std::size_t i = played.size() / 2; i < played.size(); ++i) {
        ASSERT_TRUE(std::isfinite(played[i])) << i;
        peak = std::max(peak, std::fabs(played[i]));
        difference = std::max(difference, std::fabs(played[i] - reference[i]));
    }
    EXPECT_GT(peak, 0.025f) << "the sine plays at its level";
    EXPECT_LT(difference, 1e-5f) << "the audio after the loads is the fresh instance's";
}

INSTANTIATE_TEST_SUITE_P(Hosts, StateLoadsWhilePlaying, ::testing::ValuesIn(kHabits),
                         [](const ::testing::TestParamInfo<Habit>& info) { return std::string(info.param.name); });

} // namespace
} // namespace hv::testing
