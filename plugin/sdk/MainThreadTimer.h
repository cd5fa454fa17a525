#pragma once
// A periodic tick on the host's main thread. On Linux there is no global event
// loop a plug-in could use, so the tick comes from the run loop that the host
// context or an editor's plug frame offers. Everything here is main thread only.
#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/smartpointer.h"

#include <functional>

namespace Steinberg {

class MainThreadTimer
{
public:
    using Callback = std::function<void()>;

    explicit MainThreadTimer(Callback callback);
    ~MainThreadTimer();
    MainThreadTimer(const MainThreadTimer&) = delete;
    MainThreadTimer& operator=(const MainThreadTimer&) = delete;

    // Registers with the run loop that context (a host context or a plug frame)
    // answers. A running timer is stopped first, so this also moves it to
    // another run loop or interval. False when context is null, answers no run
    // loop, the interval is zero or the run loop refuses the timer.
    bool start(FUnknown* context, uint32 intervalMs);
    // Unregisters; safe to call when not running and from inside the callback.
    void stop();
    bool running() const;

private:
    class Handler;
    friend class Handler;

    void tick();

    Callback callback_;
    IPtr<FUnknown> runLoop_;
    IPtr<Handler> handler_;
};

// The context the host hands the class factory. The module keeps a reference
// until it is replaced or cleared with nullptr (the factory clears it when the
// module terminates). Main thread only.
void setModuleHostContext(FUnknown* context);
FUnknown* moduleHostContext();

} // namespace Steinberg
