#pragma once
// Our host's run loop (tools/vst3host) on the audio clock, which moves only
// when a test fires or advances it, counting the timer calls and able to
// refuse timers like a host that has none to give.
#include "RunLoop.h"

namespace hv::testing {

class CountingRunLoop : public hv::host::RunLoop {
public:
    bool refuseTimers = false;
    int registerCalls = 0;
    int unregisterCalls = 0;

    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval milliseconds) override
    {
        ++registerCalls;
        if (refuseTimers)
            return Steinberg::kResultFalse;
        return RunLoop::registerTimer(handler, milliseconds);
    }
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override
    {
        ++unregisterCalls;
        return RunLoop::unregisterTimer(handler);
    }
};

} // namespace hv::testing
