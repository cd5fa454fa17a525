/*
 * Exercises MainThreadTimer against a counting fake run loop and a test host context: starting
 * through a context's run loop or on a run loop given directly, the ways a start is refused,
 * moving on a second start, stopping from the destructor or from inside the callback, and timers
 * on one run loop and interval sharing a single registration. A second fixture covers run loops
 * that editors lend to the module, which are held in static state and so must be withdrawn after
 * each test. The last test covers the module host context's single reference. Each fake's
 * references() is checked against 1 to show the timer holds nothing afterwards.
 */
#include <gtest/gtest.h>

#include "MainThreadTimer.h"
#include "host/CountingRunLoop.h"
#include "host/TestHost.h"

#include <memory>
#include <string>

using namespace Steinberg;
using hv::testing::CountingRunLoop;
using hv::testing::TestHost;

namespace {

// Shared by every test: callbacks bump ticks, and a references() count above 1 on either fake
// after a stop or a refusal would mean the timer still holds that object.
class MainThreadTimerTest : public ::testing::Test {
protected:
    int ticks = 0;
    CountingRunLoop runLoop;
    TestHost host;
};

TEST_F(MainThreadTimerTest, TicksThroughTheContextsRunLoopUntilStopped)
{
    // Without this the host offers no run loop, so start(&host, …) must find the run loop through
    // the context rather than take it as an argument.
    host.setRunLoop(&runLoop);
    MainThreadTimer timer([this] { ++ticks; });
    ASSERT_TRUE(timer.start(&host, 25));
    EXPECT_TRUE(timer.running());
    ASSERT_EQ(runLoop.timerCount(), 1u);
    EXPECT_EQ(runLoop.timers()[0].milliseconds, 25u);

    // Each fireAll fires every registration once, so two calls give exactly two ticks.
    runLoop.fireAll();
    runLoop.fireAll();
    EXPECT_EQ(ticks, 2);

    timer.stop();
    EXPECT_FALSE(timer.running());
    EXPECT_EQ(runLoop.timerCount(), 0u);
    // A fire after stop must not reach the callback, since the registration is gone; ticks stays
    // 2.
    runLoop.fireAll();
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(runLoop.references(), 1);
    EXPECT_EQ(host.references(), 1);
}

TEST_F(MainThreadTimerTest, AcceptsARunLoopDirectlyAsAnEditorFrameOffersIt)
{
    // The run loop is passed where a host context went before, so start accepts either kind of
    // object.
    MainThreadTimer timer([this] { ++ticks; });
    ASSERT_TRUE(timer.start(&runLoop, 10));
    runLoop.fireAll();
    EXPECT_EQ(ticks, 1);
}

// withContext chooses between &host and nullptr, withRunLoop decides whether the host offers
// runLoop, runLoopRefuses makes the fake's registration fail, and an intervalMs of 0 is refused on
// its own.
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
    // A failed start must leave no registration and no extra reference on either fake, whatever
    // step refused.
    EXPECT_FALSE(timer.start(c.withContext ? &host : nullptr, c.intervalMs));
    EXPECT_FALSE(timer.running());
    EXPECT_EQ(runLoop.timerCount(), 0u);
    EXPECT_EQ(runLoop.references(), 1);
    EXPECT_EQ(host.references(), 1);
    // stop on a timer that never started must not unregister anything, so unregisterCalls stays 0.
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
    CountingRunLoop other;
    MainThreadTimer timer([this] { ++ticks; });
    ASSERT_TRUE(timer.start(&runLoop, 16));
    // The second start unregisters from runLoop and registers on other with the new interval of
    // 40, so firing runLoop afterwards gives no tick and ticks ends at 1.
    ASSERT_TRUE(timer.start(&other, 40));
    EXPECT_EQ(runLoop.timerCount(), 0u);
    ASSERT_EQ(other.timerCount(), 1u);
    EXPECT_EQ(other.timers()[0].milliseconds, 40u);
    runLoop.fireAll();
    other.fireAll();
    EXPECT_EQ(ticks, 1);
}

TEST_F(MainThreadTimerTest, DestructorUnregisters)
{
    {
        MainThreadTimer timer([this] { ++ticks; });
        ASSERT_TRUE(timer.start(&runLoop, 16));
    }
    EXPECT_EQ(runLoop.timerCount(), 0u);
    // Destruction unregisters exactly once and releases the run loop's reference.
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
    runLoop.fireAll();
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(stopping.running());
    EXPECT_EQ(runLoop.timerCount(), 0u);

    // A null callback is accepted; the timer stays running after a fire, and destroying it while
    // registered removes the registration.
    auto owned = std::make_unique<MainThreadTimer>(nullptr);
    ASSERT_TRUE(owned->start(&runLoop, 16));
    runLoop.fireAll(); // an empty callback is a valid no-op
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
    // The thrown int is caught before it reaches fireAll, the tick still counts, and the timer
    // keeps running.
    EXPECT_NO_THROW(runLoop.fireAll());
    EXPECT_EQ(ticks, 1);
    EXPECT_TRUE(timer.running());
}

// Timers on one run loop with one interval tick in one wake-up of the host's loop: one
// registration, each timer once per tick, those asking to tick last after the others whatever
// the order they started in, and the registration stays until the last of them stops.
TEST_F(MainThreadTimerTest, TimersOfOneRunLoopAndIntervalShareOneRegistration)
{
    std::string order;
    MainThreadTimer painter([&] { order += 'p'; });
    // Set before start; painter starts first yet ticks after a and b, giving "abps".
    painter.setTicksLast(true);
    MainThreadTimer first([&] { order += 'a'; });
    MainThreadTimer second([&] { order += 'b'; });
    MainThreadTimer slower([&] { order += 's'; });
    ASSERT_TRUE(painter.start(&runLoop, 16));
    ASSERT_TRUE(first.start(&runLoop, 16));
    ASSERT_TRUE(second.start(&runLoop, 16));
    ASSERT_TRUE(slower.start(&runLoop, 40));
    // The 40 ms timer has its own registration; it is made after the 16 ms one, and here it fires
    // after it, so 's' ends the string.
    EXPECT_EQ(runLoop.timerCount(), 2u) << "one for 16 ms, one for 40 ms";

    runLoop.fireAll();
    EXPECT_EQ(order, "abps");

    order.clear();
    // second and painter still use the 16 ms registration, so it stays and both counts are
    // unchanged.
    first.stop();
    EXPECT_EQ(runLoop.timerCount(), 2u);
    EXPECT_TRUE(second.ticking());
    runLoop.fireAll();
    EXPECT_EQ(order, "bps");

    // A timer that stops another of its registration from its tick: the other is not ticked.
    order.clear();
    // stopper starts after second and ticks before painter, which ticks last, so its stop of
    // painter lands before painter's turn and the string is "bxs".
    MainThreadTimer stopper([&] {
        order += 'x';
        painter.stop();
    });
    ASSERT_TRUE(stopper.start(&runLoop, 16));
    runLoop.fireAll();
    EXPECT_EQ(order, "bxs");

    second.stop();
    stopper.stop();
    // painter is already stopped, so stopping second and stopper leaves only the 40 ms
    // registration.
    EXPECT_EQ(runLoop.timerCount(), 1u) << "the last of the 16 ms timers gave the registration up";
    slower.stop();
    EXPECT_EQ(runLoop.timerCount(), 0u);
    EXPECT_EQ(runLoop.references(), 1);
}

// --- run loops that open editors lend the module -------------------------------

// Two editors, each with its plug frame's run loop; a host context without one.
class LentRunLoopTest : public MainThreadTimerTest {
protected:
    // The lent run loops live in MainThreadTimer's static state, so any left here would reach the
    // next test; withdrawing an editor that lent nothing does nothing.
    void TearDown() override
    {
        MainThreadTimer::withdrawRunLoop(&firstEditor);
        MainThreadTimer::withdrawRunLoop(&secondEditor);
        EXPECT_EQ(firstFrame.references(), 1) << "a withdrawn run loop is no longer held";
        EXPECT_EQ(secondFrame.references(), 1);
    }
    // Used only by address, as keys that tell the lenders apart; being separate objects, they have
    // distinct addresses.
    const int firstEditor = 0;
    const int secondEditor = 0;
    CountingRunLoop firstFrame;
    CountingRunLoop secondFrame;
};

TEST_F(LentRunLoopTest, WaitsForAnEditorThenTicksOnItsFrame)
{
    MainThreadTimer timer([this] { ++ticks; });
    // This host has no run loop set, so start through it fails, while startOnLentRunLoop succeeds
    // and waits without ticking.
    EXPECT_FALSE(timer.start(&host, 16)) << "the host context offers no run loop";
    ASSERT_TRUE(timer.startOnLentRunLoop(16));
    EXPECT_FALSE(timer.running());
    EXPECT_FALSE(timer.ticking());

    // Lending registers the waiting timer at once with its interval of 16.
    MainThreadTimer::lendRunLoop(&firstEditor, &firstFrame);
    ASSERT_EQ(firstFrame.timerCount(), 1u);
    EXPECT_EQ(firstFrame.timers()[0].milliseconds, 16u);
    EXPECT_TRUE(timer.ticking());
    firstFrame.fireAll();
    firstFrame.fireAll();
    EXPECT_EQ(ticks, 2);

    // A timer started while a run loop is lent takes it at once.
    int laterTicks = 0;
    // Its 33 ms interval makes a second registration on firstFrame; one fireAll ticks both, so
    // ticks reaches 3.
    MainThreadTimer later([&] { ++laterTicks; });
    ASSERT_TRUE(later.startOnLentRunLoop(33));
    EXPECT_TRUE(later.running());
    firstFrame.fireAll();
    EXPECT_EQ(laterTicks, 1);
    EXPECT_EQ(ticks, 3);
}

TEST_F(LentRunLoopTest, MovesToAnotherEditorWhenItsEditorCloses)
{
    MainThreadTimer timer([this] { ++ticks; });
    ASSERT_TRUE(timer.startOnLentRunLoop(16));
    MainThreadTimer::lendRunLoop(&firstEditor, &firstFrame);
    // Only the first lent run loop takes the timer; the second stays free.
    MainThreadTimer::lendRunLoop(&secondEditor, &secondFrame);
    EXPECT_EQ(firstFrame.timerCount(), 1u);
    EXPECT_EQ(secondFrame.timerCount(), 0u) << "one run loop ticks it, not every lent one";

    // The timer moves to secondFrame with no tick on the way, and relending firstFrame later
    // leaves it there.
    MainThreadTimer::withdrawRunLoop(&firstEditor);
    EXPECT_EQ(firstFrame.timerCount(), 0u);
    ASSERT_EQ(secondFrame.timerCount(), 1u);
    EXPECT_EQ(ticks, 0) << "no extra tick while another run loop takes over";
    secondFrame.fireAll();
    EXPECT_EQ(ticks, 1);

    // The first editor opens again: the timer stays where it is.
    MainThreadTimer::lendRunLoop(&firstEditor, &firstFrame);
    EXPECT_EQ(firstFrame.timerCount(), 0u);
    EXPECT_EQ(secondFrame.timerCount(), 1u);
}

TEST_F(LentRunLoopTest, TicksOnceMoreWhenTheLastEditorClosesAndResumesWithTheNext)
{
    MainThreadTimer timer([this] { ++ticks; });
    ASSERT_TRUE(timer.startOnLentRunLoop(16));
    MainThreadTimer::lendRunLoop(&firstEditor, &firstFrame);

    // Work the audio thread left just before the editor closed still goes out.
    MainThreadTimer::withdrawRunLoop(&firstEditor);
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(timer.ticking());
    EXPECT_EQ(firstFrame.timerCount(), 0u);
    MainThreadTimer::withdrawRunLoop(&firstEditor); // twice: nothing more
    EXPECT_EQ(ticks, 1);

    // The next lend resumes the waiting timer on that run loop.
    MainThreadTimer::lendRunLoop(&firstEditor, &firstFrame);
    EXPECT_TRUE(timer.ticking());
    firstFrame.fireAll();
    EXPECT_EQ(ticks, 2);
}

TEST_F(LentRunLoopTest, StoppedOrDestroyedTimersLeaveTheLentRunLoops)
{
    MainThreadTimer::lendRunLoop(&firstEditor, &firstFrame);
    {
        MainThreadTimer gone([this] { ++ticks; });
        ASSERT_TRUE(gone.startOnLentRunLoop(16));
        EXPECT_EQ(firstFrame.timerCount(), 1u);
    }
    EXPECT_EQ(firstFrame.timerCount(), 0u);

    MainThreadTimer stopped([this] { ++ticks; });
    ASSERT_TRUE(stopped.startOnLentRunLoop(16));
    stopped.stop();
    EXPECT_FALSE(stopped.ticking());
    EXPECT_EQ(firstFrame.timerCount(), 0u);
    // Neither a new run loop nor the last one leaving brings a stopped timer back.
    MainThreadTimer::lendRunLoop(&secondEditor, &secondFrame);
    MainThreadTimer::withdrawRunLoop(&firstEditor);
    MainThreadTimer::withdrawRunLoop(&secondEditor);
    EXPECT_EQ(secondFrame.timerCount(), 0u);
    EXPECT_EQ(ticks, 0);

    EXPECT_FALSE(stopped.startOnLentRunLoop(0)) << "a zero interval starts nothing";
}

TEST_F(LentRunLoopTest, ARefusingRunLoopIsPassedOver)
{
    // firstFrame refuses, so the timer started later lands on secondFrame.
    firstFrame.refuseTimers = true;
    MainThreadTimer::lendRunLoop(&firstEditor, &firstFrame);
    MainThreadTimer::lendRunLoop(&secondEditor, &secondFrame);
    MainThreadTimer timer([this] { ++ticks; });
    ASSERT_TRUE(timer.startOnLentRunLoop(16));
    EXPECT_EQ(secondFrame.timerCount(), 1u);
    // So is a lender whose frame offers no run loop at all.
    TestHost noLoop;
    // noLoop lends itself, but it offers no run loop, so once secondEditor withdraws the timer
    // stops running and gets its one final tick.
    MainThreadTimer::lendRunLoop(&noLoop, &noLoop);
    MainThreadTimer::withdrawRunLoop(&secondEditor);
    EXPECT_FALSE(timer.running());
    EXPECT_EQ(ticks, 1);
    MainThreadTimer::withdrawRunLoop(&noLoop);
    // Withdrawing noLoop releases the reference lending took.
    EXPECT_EQ(noLoop.references(), 1);
}

TEST_F(LentRunLoopTest, TheLastTickMayDestroyOtherStrandedTimers)
{
    auto other = std::make_unique<MainThreadTimer>([this] { ++ticks; });
    // Both timers wait on the same lent run loop; during the final tick on withdraw, first
    // destroys other, which must then be skipped rather than ticked.
    MainThreadTimer first([&] {
        ++ticks;
        other.reset();
    });
    ASSERT_TRUE(first.startOnLentRunLoop(16));
    ASSERT_TRUE(other->startOnLentRunLoop(16));
    MainThreadTimer::lendRunLoop(&firstEditor, &firstFrame);
    MainThreadTimer::withdrawRunLoop(&firstEditor);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(ticks, 1) << "the destroyed timer is not ticked";
}

TEST(ModuleHostContext, KeepsOneReferenceUntilReplacedOrCleared)
{
    TestHost first;
    TestHost second;
    // Checks that no earlier test left a context set.
    ASSERT_EQ(moduleHostContext(), nullptr);

    setModuleHostContext(&first);
    EXPECT_EQ(moduleHostContext(), &first);
    EXPECT_EQ(first.references(), 2);
    // Setting the same context again keeps a single reference (count 2 with the test's own).
    setModuleHostContext(&first);
    EXPECT_EQ(first.references(), 2);

    setModuleHostContext(&second);
    EXPECT_EQ(moduleHostContext(), &second);
    // Replacing releases the old context's reference, and nullptr releases the current one.
    EXPECT_EQ(first.references(), 1);
    EXPECT_EQ(second.references(), 2);

    setModuleHostContext(nullptr);
    EXPECT_EQ(moduleHostContext(), nullptr);
    EXPECT_EQ(second.references(), 1);
}

} // namespace
