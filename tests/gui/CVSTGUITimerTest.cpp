// Timers on an injected clock: periods, stopping and deleting from inside a
// callback, and late ticks that fire once.
#include "CVSTGUITimer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace VSTGUI;

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override { Timers::setClock([this] { return now; }); }
    void TearDown() override { Timers::setClock(nullptr); }
    void advance(double ms)
    {
        now += ms;
        Timers::fireDue();
    }
    double now = 1000;
};

TEST_F(TimerTest, FiresOncePerPeriodAndOnceForALateTick)
{
    int fired = 0;
    auto timer = makeOwned<CVSTGUITimer>([&](CVSTGUITimer*) { ++fired; }, 100);
    advance(99);
    EXPECT_EQ(fired, 0);
    advance(1);
    EXPECT_EQ(fired, 1);
    advance(100);
    EXPECT_EQ(fired, 2);
    advance(1000); // a late tick does not catch up ten periods
    EXPECT_EQ(fired, 3);
    advance(99);
    EXPECT_EQ(fired, 3);
    advance(1);
    EXPECT_EQ(fired, 4);
}

TEST_F(TimerTest, StopsAndRestartsFromTheMomentOfTheStart)
{
    int fired = 0;
    auto timer = makeOwned<CVSTGUITimer>([&](CVSTGUITimer*) { ++fired; }, 50, false);
    EXPECT_FALSE(timer->isRunning());
    advance(100);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(timer->start());
    EXPECT_FALSE(timer->start());
    advance(49);
    EXPECT_EQ(fired, 0);
    advance(1);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(timer->stop());
    EXPECT_EQ(Timers::runningCount(), 0u);
    advance(500);
    EXPECT_EQ(fired, 1);
}

TEST_F(TimerTest, ACallbackMayStopOrReleaseTimersOfTheSameRound)
{
    std::vector<int> order;
    SharedPointer<CVSTGUITimer> second;
    SharedPointer<CVSTGUITimer> first = makeOwned<CVSTGUITimer>(
        [&](CVSTGUITimer* self) {
            order.push_back(1);
            second = nullptr; // the other timer of this round goes away
            self->stop();
        },
        10);
    second = makeOwned<CVSTGUITimer>([&](CVSTGUITimer*) { order.push_back(2); }, 10);
    advance(10);
    EXPECT_EQ(order, std::vector<int>{1});
    EXPECT_EQ(Timers::runningCount(), 0u);

    // A timer whose callback drops the last reference to it survives the call.
    int fired = 0;
    SharedPointer<CVSTGUITimer> selfOwned = makeOwned<CVSTGUITimer>(
        [&](CVSTGUITimer*) {
            ++fired;
            selfOwned = nullptr;
        },
        10);
    advance(10);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(Timers::runningCount(), 0u);
}

} // namespace
