#pragma once
// Our host's run loop (tools/vst3host) on the audio clock, which moves only
// when a test fires, pumps or advances it. It counts the registration calls
// and can refuse them, like a host that has no timers or descriptor watches
// to give.
#include "RunLoop.h"

namespace hv::testing {

class CountingRunLoop : public hv::host::RunLoop {
public:
    bool refuseTimers = false;
    bool refuseEventHandlers = false;
    int registerCalls = 0;
    int unregisterCalls = 0;
    int eventRegisterCalls = 0;

    // One turn of a host's loop driven by hand: the handlers of the readable
    // descriptors (waiting a few milliseconds for one), then every timer once.
    void pump()
    {
        runOnce(5);
        fireAll();
    }

    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override
    {
        ++eventRegisterCalls;
        if (refuseEventHandlers)
            return Steinberg::kResultFalse;
        return RunLoop::registerEventHandler(handler, fd);
    }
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
