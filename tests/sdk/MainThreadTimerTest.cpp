#include <gtest/gtest.h>

#include "MainThreadTimer.h"
#include "host/FakeRunLoop.h"
#include "host/HostContextFake.h"

#include <memory>

using namespace Steinberg;
using hv::testing::FakeRunLoop;
using hv::testing::HostContextFake;

namespace {

class MainThreadTimerTest : public ::testing::Test {
protected:
    int ticks = 0;
    FakeRunLoop runLoop;
    HostContextFake host;
};

TEST_F(MainThreadTimerTest, TicksThroughTheContextsRunLoopUntilStopped)
{
    host.setRunLoop(&runLoop);
    MainThreadTimer timer([this] { ++ticks; });
    ASSERT_TRUE(timer.start(&host, 25));
    EXPECT_TRUE(timer.running());
    ASSERT_EQ(runLoop.timerCount(), 1u);
    EXPECT_EQ(runLoop.timers()[0].milliseconds, 25u);

    runLoop.fire();
    runLoop.fire();
    EXPECT_EQ(ticks, 2);

    timer.stop();
    EXPECT_FALSE(timer.running());
    EXPECT_EQ(runLoop.timerCount(), 0u);
    runLoop.fire();
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(runLoop.references(), 1);
    EXPECT_EQ(host.references(), 1);
}

TEST_F(MainThreadTimerTest, AcceptsARunLoopDirectlyAsAnEditorFrameOffersIt)
{
    MainThreadTimer timer([this] { ++ticks; });
    ASSERT_TRUE(timer.start(&runLoop, 10));
    runLoop.fire();
    EXPECT_EQ(ticks, 1);
}

struct RefusalCase {
    const char* name;
    bool withContext;
    bool withRunLoop;
    bool runLoopRefuses;
    uint32 intervalMs;
};

class MainThreadTimerRefusal : public MainThreadTimerTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(MainThreadTimerRefusal, StartFailsAndLeavesNothingRegistered)
{
    const RefusalCase& c = GetParam();
    if (c.withRunLoop)
        host.setRunLoop(&runLoop);
    runLoop.refuseTimers = c.runLoopRefuses;
    MainThreadTimer timer([this] { ++ticks; });
    EXPECT_FALSE(timer.start(c.withContext ? &host : nullptr, c.intervalMs));
    EXPECT_FALSE(timer.running());
    EXPECT_EQ(runLoop.timerCount(), 0u);
    EXPECT_EQ(runLoop.references(), 1);
    EXPECT_EQ(host.references(), 1);
    timer.stop();
    EXPECT_EQ(runLoop.unregisterCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MainThreadTimerRefusal,
    ::testing::Values(RefusalCase {"NoContext", false, true, false, 16},
                      RefusalCase {"ContextWithoutRunLoop", true, false, false, 16},
                      RefusalCase {"RunLoopRefusesTimer", true, true, true, 16},
                      RefusalCase {"ZeroInterval", true, true, false, 0}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST_F(MainThreadTimerTest, StartingAgainMovesTheTimerToTheNewRunLoop)
{
    FakeRunLoop other;
    MainThreadTimer timer([this] { ++ticks; });
    ASSERT_TRUE(timer.start(&runLoop, 16));
    ASSERT_TRUE(timer.start(&other, 40));
    EXPECT_EQ(runLoop.timerCount(), 0u);
    ASSERT_EQ(other.timerCount(), 1u);
    EXPECT_EQ(other.timers()[0].milliseconds, 40u);
    runLoop.fire();
    other.fire();
    EXPECT_EQ(ticks, 1);
}

TEST_F(MainThreadTimerTest, DestructorUnregisters)
{
    {
        MainThreadTimer timer([this] { ++ticks; });
        ASSERT_TRUE(timer.start(&runLoop, 16));
    }
    EXPECT_EQ(runLoop.timerCount(), 0u);
    EXPECT_EQ(runLoop.unregisterCalls, 1);
    EXPECT_EQ(runLoop.references(), 1);
}

TEST_F(MainThreadTimerTest, CallbackMayStopOrDestroyItsOwnTimer)
{
    // Stopping from inside the tick releases the handler that is running;
    // the sanitizer build catches a use after free here.
    MainThreadTimer stopping([&] {
        ++ticks;
        stopping.stop();
    });
    ASSERT_TRUE(stopping.start(&runLoop, 16));
    runLoop.fire();
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(stopping.running());
    EXPECT_EQ(runLoop.timerCount(), 0u);

    auto owned = std::make_unique<MainThreadTimer>(nullptr);
    ASSERT_TRUE(owned->start(&runLoop, 16));
    runLoop.fire(); // an empty callback is a valid no-op
    EXPECT_TRUE(owned->running());
    owned.reset();
    EXPECT_EQ(runLoop.timerCount(), 0u);
}

TEST_F(MainThreadTimerTest, ExceptionFromTheCallbackStaysOutOfTheRunLoop)
{
    MainThreadTimer timer([this] {
        ++ticks;
        throw 42;
    });
    ASSERT_TRUE(timer.start(&runLoop, 16));
    EXPECT_NO_THROW(runLoop.fire());
    EXPECT_EQ(ticks, 1);
    EXPECT_TRUE(timer.running());
}

TEST(ModuleHostContext, KeepsOneReferenceUntilReplacedOrCleared)
{
    HostContextFake first;
    HostContextFake second;
    ASSERT_EQ(moduleHostContext(), nullptr);

    setModuleHostContext(&first);
    EXPECT_EQ(moduleHostContext(), &first);
    EXPECT_EQ(first.references(), 2);
    setModuleHostContext(&first);
    EXPECT_EQ(first.references(), 2);

    setModuleHostContext(&second);
    EXPECT_EQ(moduleHostContext(), &second);
    EXPECT_EQ(first.references(), 1);
    EXPECT_EQ(second.references(), 2);

    setModuleHostContext(nullptr);
    EXPECT_EQ(moduleHostContext(), nullptr);
    EXPECT_EQ(second.references(), 1);
}

} // namespace
