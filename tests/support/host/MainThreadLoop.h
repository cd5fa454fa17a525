#pragma once
// The host's main-thread loop as a test drives it, the same on both platforms:
// the plug-in's main-thread timers tick only when the test calls fire(), each
// once, so ticks happen at known points.
//   Linux:   the timers sit on the run loop a host offers through its context
//            (a CountingRunLoop); offerThrough() makes the context answer it.
//   Windows: they sit on the thread's own message loop, which every thread has
//            whatever the context offers; fire() hands each running timer one
//            WM_TIMER through the module's timer window, as the system does
//            once its interval has passed. The test thread never reads its
//            queue otherwise, so no tick of the system's comes in between.
#include "TestHost.h"

#include "pluginterfaces/base/fplatform.h"

#include <cstddef>

#if SMTG_OS_LINUX
#include "CountingRunLoop.h"
#elif SMTG_OS_WINDOWS
#include "Win32TimerWindow.h"

#include <windows.h>
#endif

namespace hv::testing {

// Whether a host can leave the plug-in without any main-thread tick: on Linux
// when neither its context nor an open editor offers a run loop; on Windows
// never. Cases about that fallback hold only where it exists.
#if SMTG_OS_LINUX
inline constexpr bool kHostMayGiveNoTick = true;
#else
inline constexpr bool kHostMayGiveNoTick = false;
#endif

class MainThreadLoop {
public:
    // The host context offers this loop from now on (nothing to do on Windows).
    void offerThrough(TestHost& host)
    {
#if SMTG_OS_LINUX
        host.setRunLoop(&runLoop_);
#else
        (void)host;
#endif
    }

    // Every timer running now ticks once, on this thread. One stopped by an
    // earlier tick of the same round does not tick.
    void fire()
    {
#if SMTG_OS_LINUX
        runLoop_.fireAll();
#elif SMTG_OS_WINDOWS
        for (const std::uint64_t id : Steinberg::Win32Timer::ids())
            if (const HWND window = static_cast<HWND>(Steinberg::Win32Timer::window()))
                SendMessageW(window, WM_TIMER, static_cast<WPARAM>(id), 0);
#endif
    }

    // Timers running on this loop.
    std::size_t timerCount() const
    {
#if SMTG_OS_LINUX
        return runLoop_.timerCount();
#elif SMTG_OS_WINDOWS
        return Steinberg::Win32Timer::count();
#else
        return 0;
#endif
    }

private:
#if SMTG_OS_LINUX
    CountingRunLoop runLoop_;
#endif
};

} // namespace hv::testing
