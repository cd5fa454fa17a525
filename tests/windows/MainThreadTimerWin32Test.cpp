// The main-thread timer on Windows: system timers on the thread's message loop, served by one
// message-only window of the module that exists only while a timer runs. Runs under wine.
#include <gtest/gtest.h>

#include "MainThreadTimer.h"
#include "Win32TimerWindow.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <thread>

using namespace Steinberg;

namespace {

// Dispatches this thread's messages until done() holds or the (generous) limit passes; the limit
// only keeps a broken timer from hanging the test, it measures nothing.
bool pumpUntil(const std::function<bool()>& done, DWORD limitMs = 10000)
{
    const ULONGLONG end = GetTickCount64() + limitMs;
    while (!done()) {
        if (GetTickCount64() > end)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return true;
}

void pumpPending()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

class MainThreadTimerWin32Test : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(Win32Timer::count(), 0u); }
    int ticks = 0;
};

// The context plays no part on Windows: the processor and controller start their timers with
// whatever context the host gave, null included, and a timer waiting for a lent run loop would
// wait for ever there.
struct StartCase {
    const char* name;
    bool lent;
};

class MainThreadTimerWin32Start : public MainThreadTimerWin32Test,
                                  public ::testing::WithParamInterface<StartCase> {};

TEST_P(MainThreadTimerWin32Start, TicksOnTheMessageLoopUntilStopped)
{
    MainThreadTimer timer([this] { ++ticks; });
    ASSERT_TRUE(GetParam().lent ? timer.startOnLentRunLoop(10) : timer.start(nullptr, 10));
    EXPECT_TRUE(timer.running());
    EXPECT_TRUE(timer.ticking());
    ASSERT_NE(Win32Timer::window(), nullptr);

    ASSERT_TRUE(pumpUntil([&] { return ticks >= 3; }));

    timer.stop();
    EXPECT_FALSE(timer.running());
    EXPECT_FALSE(timer.ticking());
    EXPECT_EQ(Win32Timer::window(), nullptr);
    const int stoppedAt = ticks;
    Sleep(50);
    pumpPending();
    EXPECT_EQ(ticks, stoppedAt);
}

INSTANTIATE_TEST_SUITE_P(Cases, MainThreadTimerWin32Start,
                         ::testing::Values(StartCase {"Start", false}, StartCase {"StartOnLentRunLoop", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainThreadTimerWin32Test, RefusesAZeroInterval)
{
    MainThreadTimer timer([this] { ++ticks; });
    EXPECT_FALSE(timer.start(nullptr, 0));
    EXPECT_FALSE(timer.startOnLentRunLoop(0));
    EXPECT_FALSE(timer.running());
    EXPECT_EQ(Win32Timer::window(), nullptr);
}

TEST_F(MainThreadTimerWin32Test, TimersShareOneWindowThatGoesWithTheLast)
{
    int otherTicks = 0;
    MainThreadTimer first([this] { ++ticks; });
    MainThreadTimer second([&] { ++otherTicks; });
    ASSERT_TRUE(first.start(nullptr, 10));
    void* const window = Win32Timer::window();
    ASSERT_TRUE(second.start(nullptr, 15));
    EXPECT_EQ(Win32Timer::window(), window);
    EXPECT_EQ(Win32Timer::count(), 2u);

    ASSERT_TRUE(pumpUntil([&] { return ticks >= 2 && otherTicks >= 2; }));

    first.stop();
    EXPECT_EQ(Win32Timer::window(), window);
    const int firstStopped = ticks;
    ASSERT_TRUE(pumpUntil([&] { return otherTicks >= 5; }));
    EXPECT_EQ(ticks, firstStopped);

    second.stop();
    EXPECT_EQ(Win32Timer::window(), nullptr);
    EXPECT_FALSE(IsWindow(static_cast<HWND>(window)));
}

TEST_F(MainThreadTimerWin32Test, StartingAgainReplacesTheRunningTimer)
{
    MainThreadTimer timer([this] { ++ticks; });
    ASSERT_TRUE(timer.start(nullptr, 10));
    ASSERT_TRUE(timer.start(nullptr, 20));
    EXPECT_EQ(Win32Timer::count(), 1u);
    ASSERT_TRUE(pumpUntil([&] { return ticks >= 2; }));
}

TEST_F(MainThreadTimerWin32Test, ACallbackMayStopItsOwnTimer)
{
    std::unique_ptr<MainThreadTimer> timer;
    timer = std::make_unique<MainThreadTimer>([&] {
        ++ticks;
        timer->stop();
    });
    ASSERT_TRUE(timer->start(nullptr, 10));
    ASSERT_TRUE(pumpUntil([&] { return ticks >= 1; }));
    EXPECT_FALSE(timer->running());
    Sleep(50);
    pumpPending();
    EXPECT_EQ(ticks, 1);
}

TEST_F(MainThreadTimerWin32Test, ACallbackMayDestroyItsOwnTimer)
{
    auto timer = std::make_unique<MainThreadTimer>([&] {
        ++ticks;
        timer.reset();
    });
    ASSERT_TRUE(timer->start(nullptr, 10));
    ASSERT_TRUE(pumpUntil([&] { return ticks >= 1; }));
    EXPECT_EQ(timer, nullptr);
    Sleep(50);
    pumpPending();
    EXPECT_EQ(ticks, 1);
}

TEST_F(MainThreadTimerWin32Test, AnExceptionFromTheCallbackStaysInside)
{
    MainThreadTimer timer([this] {
        ++ticks;
        throw 1;
    });
    ASSERT_TRUE(timer.start(nullptr, 10));
    ASSERT_TRUE(pumpUntil([&] { return ticks >= 2; }));
}

TEST_F(MainThreadTimerWin32Test, DestructorStopsTheTimer)
{
    {
        MainThreadTimer timer([this] { ++ticks; });
        ASSERT_TRUE(timer.start(nullptr, 10));
    }
    EXPECT_EQ(Win32Timer::count(), 0u);
    EXPECT_EQ(Win32Timer::window(), nullptr);
}

// The window belongs to the thread that made it: while it runs, another thread's timer would
// never tick and is refused; once the last timer is gone, any thread may start anew.
TEST_F(MainThreadTimerWin32Test, AnotherThreadIsRefusedWhileTheWindowIsThisThreads)
{
    MainThreadTimer mine([this] { ++ticks; });
    ASSERT_TRUE(mine.start(nullptr, 10));
    bool started = true;
    std::thread([&] {
        MainThreadTimer theirs([] {});
        started = theirs.start(nullptr, 10);
    }).join();
    EXPECT_FALSE(started);
    mine.stop();

    bool startedLater = false;
    bool tickedThere = false;
    std::thread([&] {
        MainThreadTimer theirs([&] { tickedThere = true; });
        startedLater = theirs.start(nullptr, 10);
        if (startedLater)
            pumpUntil([&] { return tickedThere; });
    }).join();
    EXPECT_TRUE(startedLater);
    EXPECT_TRUE(tickedThere);
}

// A tick the system queued before the timer stopped is dropped, not delivered to a timer that
// has gone (KillTimer leaves queued WM_TIMER messages in place).
TEST_F(MainThreadTimerWin32Test, AQueuedTickOfAStoppedTimerIsDropped)
{
    MainThreadTimer keeper([] {});
    ASSERT_TRUE(keeper.start(nullptr, 1000));
    auto timer = std::make_unique<MainThreadTimer>([this] { ++ticks; });
    ASSERT_TRUE(timer->start(nullptr, 10));
    HWND window = static_cast<HWND>(Win32Timer::window());
    // Post ticks under every ID this module can have handed out so far (they count from 1),
    // the stopped timer's among them.
    ASSERT_TRUE(pumpUntil([&] { return ticks >= 1; }));
    const int before = ticks;
    for (UINT_PTR id = 1; id < 1000; ++id)
        PostMessageW(window, WM_TIMER, id, 0);
    timer.reset();
    pumpPending();
    EXPECT_EQ(ticks, before);
}

} // namespace
