// The run loop on the wall clock, as the editor's window runs it: descriptors,
// timers on the real clock, changes made from inside callbacks, and the
// references it holds.
#include "RunLoop.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace hv::testing {
namespace {

using namespace Steinberg;

// Counts its references so a test can see what the loop holds.
template <class Interface>
class Counted : public Interface {
public:
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++refs; }
    uint32 PLUGIN_API release() override { return --refs; }
    std::atomic<uint32> refs {1};
};

class FdHandler : public Counted<Linux::IEventHandler> {
public:
    std::vector<int> calls;
    std::function<void(int)> onCall;
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor fd) override
    {
        calls.push_back(fd);
        char byte;
        (void)!::read(fd, &byte, 1);
        if (onCall)
            onCall(fd);
    }
};

class TimerHandler : public Counted<Linux::ITimerHandler> {
public:
    int ticks = 0;
    std::function<void()> onTick;
    void PLUGIN_API onTimer() override
    {
        ++ticks;
        if (onTick)
            onTick();
    }
};

class Pipe {
public:
    Pipe() { EXPECT_EQ(::pipe(fds_), 0); }
    ~Pipe()
    {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    int readEnd() const { return fds_[0]; }
    void signal() { EXPECT_EQ(::write(fds_[1], "x", 1), 1); }

private:
    int fds_[2] = {-1, -1};
};

class RealTimeRunLoop : public ::testing::Test {
protected:
    IPtr<host::RunLoop> loop = owned(new host::RunLoop(host::RunLoop::Clock::Wall));
};

TEST_F(RealTimeRunLoop, AReadableDescriptorCallsItsHandlerUntilUnregistered)
{
    Pipe a, b;
    FdHandler handler;
    ASSERT_EQ(loop->registerEventHandler(&handler, a.readEnd()), kResultOk);
    ASSERT_EQ(loop->registerEventHandler(&handler, b.readEnd()), kResultOk);
    EXPECT_EQ(loop->handlerCount(), 2u);

    loop->runOnce(0);
    EXPECT_TRUE(handler.calls.empty()) << "nothing was written yet";

    b.signal();
    loop->runOnce(5000); // returns as soon as the pipe is readable
    EXPECT_EQ(handler.calls, std::vector<int>({b.readEnd()}));
    loop->runOnce(0); // the byte was read: not readable any more
    EXPECT_EQ(handler.calls.size(), 1u);

    // One call unregisters the handler from every descriptor it watches.
    EXPECT_EQ(loop->unregisterEventHandler(&handler), kResultOk);
    EXPECT_EQ(loop->handlerCount(), 0u);
    a.signal();
    loop->runOnce(0);
    EXPECT_EQ(handler.calls.size(), 1u);
}

TEST_F(RealTimeRunLoop, TimersFireInTheOrderOfTheirDeadlines)
{
    std::vector<int> order;
    TimerHandler t30, t10, t20;
    // Each fires once and leaves, so later rounds show only the others.
    const std::pair<TimerHandler*, int> timers[] = {{&t30, 30}, {&t10, 10}, {&t20, 20}};
    for (auto [timer, interval] : timers) {
        timer->onTick = [&, timer = timer, interval = interval] {
            order.push_back(interval);
            loop->unregisterTimer(timer);
        };
        ASSERT_EQ(loop->registerTimer(timer, static_cast<Linux::TimerInterval>(interval)), kResultOk);
    }
    // Waits for the nearest deadline each round; even a round that comes late
    // and finds several due fires them earliest first.
    for (int round = 0; round < 100 && loop->timerCount() > 0; ++round)
        loop->runOnce(-1);
    EXPECT_EQ(order, std::vector<int>({10, 20, 30}));
}

TEST_F(RealTimeRunLoop, CallbacksMayUnregisterThemselvesAndOthers)
{
    // Descriptors: the first handler removes itself and the second, whose
    // descriptor is just as readable, in the same round.
    Pipe a, b;
    FdHandler first, second;
    first.onCall = [&](int) {
        EXPECT_EQ(loop->unregisterEventHandler(&second), kResultOk);
        EXPECT_EQ(loop->unregisterEventHandler(&first), kResultOk);
        EXPECT_GE(first.refs.load(), 2u) << "released while its callback runs";
    };
    ASSERT_EQ(loop->registerEventHandler(&first, a.readEnd()), kResultOk);
    ASSERT_EQ(loop->registerEventHandler(&second, b.readEnd()), kResultOk);
    a.signal();
    b.signal();
    loop->runOnce(0);
    EXPECT_EQ(first.calls.size(), 1u);
    EXPECT_TRUE(second.calls.empty());
    EXPECT_EQ(loop->handlerCount(), 0u);
    EXPECT_EQ(first.refs.load(), 1u);
    EXPECT_EQ(second.refs.load(), 1u);

    // Timers: both due in one round; the earlier removes the later, and a
    // timer that re-registers itself stays.
    TimerHandler early, late, again;
    early.onTick = [&] { EXPECT_EQ(loop->unregisterTimer(&late), kResultOk); };
    again.onTick = [&] {
        EXPECT_EQ(loop->unregisterTimer(&again), kResultOk);
        EXPECT_EQ(loop->registerTimer(&again, 1), kResultOk);
    };
    ASSERT_EQ(loop->registerTimer(&early, 1), kResultOk);
    ASSERT_EQ(loop->registerTimer(&late, 1), kResultOk);
    ASSERT_EQ(loop->registerTimer(&again, 1), kResultOk);
    std::this_thread::sleep_for(std::chrono::milliseconds(5)); // all three are due
    loop->runOnce(0);
    EXPECT_EQ(early.ticks, 1);
    EXPECT_EQ(late.ticks, 0);
    EXPECT_EQ(again.ticks, 1) << "registered anew inside its tick: not fired twice in one round";
    EXPECT_EQ(loop->timerCount(), 2u);
    EXPECT_EQ(late.refs.load(), 1u);
    loop->clear();
    EXPECT_EQ(early.refs.load(), 1u);
    EXPECT_EQ(again.refs.load(), 1u);
}

TEST_F(RealTimeRunLoop, RegistrationHoldsOneReferenceAndRefusesBadCalls)
{
    Pipe pipe;
    FdHandler handler;
    TimerHandler timer;
    ASSERT_EQ(loop->registerEventHandler(&handler, pipe.readEnd()), kResultOk);
    ASSERT_EQ(loop->registerTimer(&timer, 10), kResultOk);
    EXPECT_EQ(handler.refs.load(), 2u);
    EXPECT_EQ(timer.refs.load(), 2u);

    struct Case {
        const char* what;
        std::function<tresult()> call;
        tresult expected;
    };
    const Case cases[] = {
        {"same descriptor twice", [&] { return loop->registerEventHandler(&handler, pipe.readEnd()); }, kResultFalse},
        {"same timer twice", [&] { return loop->registerTimer(&timer, 20); }, kResultFalse},
        {"null event handler", [&] { return loop->registerEventHandler(nullptr, pipe.readEnd()); }, kInvalidArgument},
        {"negative descriptor", [&] { return loop->registerEventHandler(&handler, -1); }, kInvalidArgument},
        {"null timer", [&] { return loop->registerTimer(nullptr, 10); }, kInvalidArgument},
        {"zero interval", [&] { return loop->registerTimer(&timer, 0); }, kInvalidArgument},
        {"unregister null handler", [&] { return loop->unregisterEventHandler(nullptr); }, kInvalidArgument},
        {"unregister null timer", [&] { return loop->unregisterTimer(nullptr); }, kInvalidArgument},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), c.expected) << c.what;
    EXPECT_EQ(handler.refs.load(), 2u) << "refused calls hold nothing more";
    EXPECT_EQ(timer.refs.load(), 2u);

    EXPECT_EQ(loop->unregisterEventHandler(&handler), kResultOk);
    EXPECT_EQ(loop->unregisterTimer(&timer), kResultOk);
    EXPECT_EQ(handler.refs.load(), 1u);
    EXPECT_EQ(timer.refs.load(), 1u);
    EXPECT_EQ(loop->unregisterEventHandler(&handler), kResultFalse);
    EXPECT_EQ(loop->unregisterTimer(&timer), kResultFalse);

    // The loop going away releases what is still registered.
    ASSERT_EQ(loop->registerTimer(&timer, 10), kResultOk);
    loop = nullptr;
    EXPECT_EQ(timer.refs.load(), 1u);
}

TEST_F(RealTimeRunLoop, RunForEndsEarlyOnlyWhenStopped)
{
    TimerHandler timer;
    EXPECT_TRUE(loop->runFor(0.02)) << "nothing stopped it";
    timer.onTick = [&] { loop->stop(); };
    ASSERT_EQ(loop->registerTimer(&timer, 5), kResultOk);
    EXPECT_FALSE(loop->runFor(60.0));
    EXPECT_EQ(timer.ticks, 1);
    loop->unregisterTimer(&timer);
    EXPECT_TRUE(loop->runFor(0.0)) << "a stop does not carry over to the next run";
}

TEST_F(RealTimeRunLoop, AnswersOnlyForItsInterface)
{
    void* obj = nullptr;
    ASSERT_EQ(loop->queryInterface(Linux::IRunLoop_iid, &obj), kResultOk);
    EXPECT_EQ(obj, static_cast<Linux::IRunLoop*>(loop.get()));
    loop->release();
    EXPECT_EQ(loop->queryInterface(IPlugFrame_iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
}

} // namespace
} // namespace hv::testing
