// The Windows side of the host's main-thread work: the thread's message queue.
#include "RunLoop.h"

#include <windows.h>

namespace hv::host {

void RunLoop::advance(double milliseconds)
{
    if (milliseconds > 0.0)
        now_ += milliseconds;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
        ++dispatched_;
    }
}

Steinberg::uint32 RunLoop::release()
{
    const Steinberg::uint32 left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

} // namespace hv::host
