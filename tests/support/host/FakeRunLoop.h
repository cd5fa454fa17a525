#pragma once
// The Linux run loop a host offers through its context or an editor's plug
// frame. It records the timers registered with it and fires them only when a
// test asks, so ticks happen at known points.
#include "CountedFake.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

namespace hv::testing {

class FakeRunLoop : public CountedFake<Steinberg::Linux::IRunLoop> {
public:
    struct Timer {
        Steinberg::IPtr<Steinberg::Linux::ITimerHandler> handler;
        Steinberg::Linux::TimerInterval milliseconds;
    };

    // Makes registerTimer fail, like a host that has no timers to give.
    bool refuseTimers = false;
    int registerCalls = 0;
    int unregisterCalls = 0;

    std::size_t timerCount() const { return timers_.size(); }
    const std::vector<Timer>& timers() const { return timers_; }

    // Fires every registered timer once. A handler unregistered by an earlier
    // one in the same round is skipped, as a real run loop would.
    void fire()
    {
        const std::vector<Timer> round = timers_;
        for (const Timer& t : round)
            if (isRegistered(t.handler))
                t.handler->onTimer();
    }

    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler*,
                                                       Steinberg::Linux::FileDescriptor) override
    {
        return Steinberg::kNotImplemented;
    }
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler*) override
    {
        return Steinberg::kNotImplemented;
    }
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval milliseconds) override
    {
        ++registerCalls;
        if (refuseTimers || !handler || isRegistered(handler))
            return Steinberg::kResultFalse;
        timers_.push_back({handler, milliseconds});
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override
    {
        ++unregisterCalls;
        const auto it = std::find_if(timers_.begin(), timers_.end(),
                                     [handler](const Timer& t) { return t.handler.get() == handler; });
        if (it == timers_.end())
            return Steinberg::kResultFalse;
        timers_.erase(it);
        return Steinberg::kResultOk;
    }


private:
    bool isRegistered(Steinberg::Linux::ITimerHandler* handler) const
    {
        return std::any_of(timers_.begin(), timers_.end(),
                           [handler](const Timer& t) { return t.handler.get() == handler; });
    }

    std::vector<Timer> timers_;
};

} // namespace hv::testing
