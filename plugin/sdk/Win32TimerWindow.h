#pragma once
// Windows only: periodic timers on the calling thread's message loop, served by one message-only
// window of the module. The window exists while a timer runs, so nothing of ours is left for the
// system to call once the module's last timer has stopped. Main thread only: every timer belongs
// to the thread that started the first of them.
#include "pluginterfaces/base/fplatform.h"

#if SMTG_OS_WINDOWS
#include <cstdint>
#include <vector>

namespace Steinberg::Win32Timer {

class Target
{
public:
    virtual void onWin32Timer() = 0;

protected:
    ~Target() = default;
};

// Starts a timer that calls target->onWin32Timer() every intervalMs while the thread dispatches
// its messages. Returns the timer's ID, never reused; 0 when the interval is 0, the calling
// thread is not the one the running timers belong to, or the system refuses.
std::uint64_t start(Target* target, std::uint32_t intervalMs) noexcept;
// Stops it; a tick already queued finds no target and is dropped. Unknown IDs do nothing.
void stop(std::uint64_t id) noexcept;
// Timers running in this module.
std::size_t count() noexcept;
// Their IDs, oldest first (for tests, which deliver ticks at points of their choosing).
std::vector<std::uint64_t> ids();
// The message-only window while a timer runs, else null (for tests).
void* window() noexcept;

} // namespace Steinberg::Win32Timer
#endif
