// The bundle in a host that serves a latency restart the way Ardour 6.9-7.2
// do: restartComponent(kLatencyChanged) deactivates and reactivates the
// processor inside the call, on the calling thread, and the processor's
// messages reach the controller at once on the sender's thread. In our host's
// standard mode the plug-in has a main-thread tick (the context's run loop);
// in the Ardour-like mode, with no editor open, it has none, as in Ardour
// before 8.7, and whatever it sends from process reaches the host on the audio
// thread.
#include "BundleFixture.h"
#include "ParameterTag.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace hv::testing {
namespace {

using namespace Steinberg;

// 1/4, entry 13 of the 26 lookahead notes; at 70 BPM and 48 kHz 48000 * 60 / 70, rounded.
constexpr double kQuarterNote = 13.0 / 25.0;
constexpr uint32 kQuarterAt70 = 41143;

class ReactivatingHost : public BundleFixture, public ::testing::WithParamInterface<host::HostMode> {
protected:
    void SetUp() override
    {
        host = openHost(GetParam());
        ASSERT_NE(host, nullptr);
        host->reactivateInsideRestart(true);
    }
    void TearDown() override
    {
        if (host) {
            EXPECT_EQ(host->restartsInsideHostCalls(), 0) << "a restart asked for inside a call of the host";
        }
    }
    bool ticked() const { return GetParam() == host::HostMode::Standard; }

    // The processor's state with the lookahead time set, as a saved session holds it.
    std::vector<std::uint8_t> stateWithLookahead(const char* text)
    {
        std::vector<std::uint8_t> component, controller;
        std::string error;
        EXPECT_TRUE(host->getState(component, controller, error)) << error;
        const float value = static_cast<float>(valueOf(*host, LookaheadTime, text));
        EXPECT_GE(component.size(), (LookaheadTime + 1) * sizeof(float));
        if (component.size() >= (LookaheadTime + 1) * sizeof(float))
            std::memcpy(component.data() + LookaheadTime * sizeof(float), &value, sizeof(value));
        return component;
    }
    void load(const std::vector<std::uint8_t>& component)
    {
        std::string error;
        ASSERT_TRUE(host->setState(component, {}, error)) << error;
    }
    size_t restarts() const { return host->handler().restarts().size(); }

    // What the host saw of the plug-in from inside process.
    void expectHostCallsFromProcess(int bound)
    {
        const auto calls = host->callsInsideProcess();
        EXPECT_EQ(calls.objectsCreated, 0) << "the messages sent from process are made beforehand";
        if (ticked()) {
            EXPECT_EQ(calls.messagesPassed, 0);
            EXPECT_EQ(calls.restarts, 0);
        } else {
            EXPECT_LE(calls.messagesPassed, bound);
            EXPECT_LE(calls.restarts, bound);
        }
    }

    // 200 blocks (1.07 s at 48 kHz) that each move the latency, then a third
    // of a second of quiet ones.
    void rampThenQuiet(const std::function<void(int block)>& move)
    {
        for (int b = 0; b < 200; ++b) {
            move(b);
            runBlocks(*host, 1);
        }
        runBlocks(*host, 64);
    }
};

TEST_P(ReactivatingHost, AStateWithALookaheadLoadedBeforeActivationRestartsAtMostOnce)
{
    load(stateWithLookahead("20.0 ms"));
    EXPECT_EQ(restarts(), 0u) << "nothing is asked for inside setState";
    // Not yet set up: the default 44.1 kHz.
    EXPECT_EQ(host->processor()->getLatencySamples(), 882u);
    // The main thread's next turn tells the host, where the plug-in has a tick.
    host->runMainThread(20.0);
    EXPECT_EQ(host->restartsTooDeep(), 0) << "the activation inside the restart asked again";
    EXPECT_EQ(restarts(), ticked() ? 1u : 0u);
    if (ticked()) {
        EXPECT_EQ(host->latency(), 882u) << "the host has activated it, as Ardour does";
    }

    start(*host, options());
    EXPECT_EQ(host->latency(), 960u);
    runBlocks(*host, 100);
    EXPECT_EQ(restarts(), ticked() ? 1u : 0u) << "the new sample rate is read by the host itself";
    EXPECT_EQ(host->restartsTooDeep(), 0);
    EXPECT_TRUE(host->running());
    expectHostCallsFromProcess(0);
}

TEST_P(ReactivatingHost, AStateWithALookaheadLoadedWhileActiveRestartsOnceAfterTheLoad)
{
    start(*host, options());
    runBlocks(*host, 8);
    load(stateWithLookahead("20.0 ms"));
    EXPECT_EQ(restarts(), 0u) << "nothing is asked for inside setState";
    EXPECT_EQ(host->processor()->getLatencySamples(), 960u) << "the new latency is read at once";
    // The next block (without a tick: at its end) or the main thread's turn after it tells the host.
    runBlocks(*host, 1);
    EXPECT_EQ(host->restartsTooDeep(), 0) << "the activation inside the restart asked again";
    EXPECT_EQ(restarts(), 1u);
    EXPECT_EQ(host->latency(), 960u);
    runBlocks(*host, 100);
    EXPECT_EQ(restarts(), 1u);
    EXPECT_EQ(host->restartsTooDeep(), 0);
    EXPECT_EQ(host->processor()->getLatencySamples(), 960u);
    EXPECT_TRUE(host->running());
    expectHostCallsFromProcess(1); // without a tick, told from the block after the load
}

TEST_P(ReactivatingHost, ATempoRampUnderASyncedLookaheadRestartsAFewTimesASecond)
{
    start(*host, options());
    host->setParameter(LookaheadSync, 1.0);
    host->setParameter(LookaheadNotes, kQuarterNote);
    rampThenQuiet([&](int b) { host->setTempo(120.0 - 50.0 * b / 199.0); });

    EXPECT_EQ(host->restartsTooDeep(), 0);
    // At once, then at most four times a second over 1.4 s.
    EXPECT_GE(restarts(), 2u);
    EXPECT_LE(restarts(), 1u + 6u);
    EXPECT_EQ(host->processor()->getLatencySamples(), kQuarterAt70);
    EXPECT_EQ(host->latency(), kQuarterAt70) << "the host learns the final latency";
    EXPECT_TRUE(host->running());
    expectHostCallsFromProcess(7);
}

TEST_P(ReactivatingHost, LookaheadAutomatedEveryBlockRestartsAFewTimesASecond)
{
    start(*host, options());
    const double end = valueOf(*host, LookaheadTime, "20.0 ms");
    rampThenQuiet([&](int b) { host->setParameter(LookaheadTime, end * b / 199.0); });

    EXPECT_EQ(host->restartsTooDeep(), 0);
    EXPECT_GE(restarts(), 2u);
    EXPECT_LE(restarts(), 1u + 6u);
    EXPECT_EQ(host->processor()->getLatencySamples(), 960u);
    EXPECT_EQ(host->latency(), 960u) << "the host learns the final latency";
    EXPECT_TRUE(host->running());
    expectHostCallsFromProcess(7);
}

INSTANTIATE_TEST_SUITE_P(Modes, ReactivatingHost,
                         ::testing::Values(host::HostMode::Standard, host::HostMode::ArdourLike), hostModeName);

} // namespace
} // namespace hv::testing
