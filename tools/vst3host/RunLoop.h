#pragma once
// The host's main-thread loop: the one a plug-in reaches through the context
// or an editor's plug frame (on Windows the thread's message queue). It runs
// on one of two clocks:
//   Audio  the time moves only when the host advances it by the audio it has
//          rendered, so a render behaves the same however fast it runs, and a
//          test ticks the plug-in at known points;
//   Wall   the steady clock: runOnce and runFor wait on the descriptors and
//          timers in real time, as an editor's window needs.
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace hv::host {

#if SMTG_OS_WINDOWS
// Windows has no run loop interface: the plug-in's timers are system timers on
// this thread's message queue. Advancing dispatches whatever the queue holds
// (timer messages come when their time has passed on the wall clock).
class RunLoop final {
public:
    void advance(double milliseconds);
    void fireAll() { advance(0.0); }
    void clear() {}

    double now() const { return now_; }
    int dispatchedCount() const { return dispatched_; }

    Steinberg::uint32 addRef() { return ++refs_; }
    Steinberg::uint32 release();

private:
    double now_ = 0.0;
    int dispatched_ = 0;
    std::atomic<Steinberg::uint32> refs_ {1};
};
#else
class RunLoop : public Steinberg::Linux::IRunLoop {
public:
    enum class Clock { Audio, Wall };

    struct Timer {
        std::uint64_t serial;
        Steinberg::IPtr<Steinberg::Linux::ITimerHandler> handler;
        Steinberg::Linux::TimerInterval milliseconds;
        double due; // on the loop's clock, in milliseconds
    };

    explicit RunLoop(Clock clock = Clock::Audio);
    virtual ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // Audio clock: moves the time on by that many milliseconds; each timer
    // that came due fires once, in the order they were registered (a loop
    // that fell behind does not catch up tick by tick), then every watched
    // descriptor that is readable is reported.
    void advance(double milliseconds);
    // Fires every timer once now, due or not. One unregistered by an earlier
    // one of the same round does not fire.
    void fireAll();

    // Wall clock: waits up to timeoutMs (0: no wait, negative: until something
    // is ready) or until the nearest timer is due, whichever comes first; then
    // calls onFDIsSet for each readable descriptor and onTimer for each due
    // timer, earliest deadline first. A timer fires at most once per call.
    void runOnce(int timeoutMs);
    // Runs rounds for that long; false when stop() ended it early.
    bool runFor(double seconds);
    // Ends the current runFor after the callback that called it returns.
    void stop() { stopped_ = true; }

    // Ardour's run loop object answers no query for its own interface: a
    // plug-in reaches it only through the frame. Off: behave like that.
    void answerOwnQuery(bool on) { answersOwnQuery_ = on; }

    // Drops every timer and watch still registered; their handlers are
    // released now, while the code behind them is still loaded.
    void clear();

    // Milliseconds on the loop's clock.
    double now() const;
    std::size_t timerCount() const { return timers_.size(); }
    std::size_t handlerCount() const { return watches_.size(); }
    const std::vector<Timer>& timers() const { return timers_; }
    int firedCount() const { return fired_; }
    int references() const { return static_cast<int>(refs_.load()); }

    // A handler may watch several descriptors, each once; a timer handler is
    // registered once. Registering holds a reference until unregistered.
    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    struct Watch {
        std::uint64_t serial;
        Steinberg::IPtr<Steinberg::Linux::IEventHandler> handler;
        int fd;
        bool invalid; // poll reported a closed descriptor: no longer polled
    };

    // Reports the readable descriptors, waiting up to waitMs for one.
    void pollDescriptors(int waitMs);
    // Fires each timer due by now once, earliest first or in the order registered.
    void fireDueTimers(bool earliestFirst);

    const Clock clock_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    double audioNow_ = 0.0;
    std::vector<Watch> watches_;
    std::vector<Timer> timers_;
    std::uint64_t nextSerial_ = 1;
    int fired_ = 0;
    bool stopped_ = false;
    bool answersOwnQuery_ = true;
    std::atomic<Steinberg::uint32> refs_ {1};
};
#endif

} // namespace hv::host
