#pragma once
// Periodic timers on the user-interface thread. They fire from
// Timers::fireDue(), which the platform window calls on every idle tick and
// tests call after moving an injected clock.
#include "CBaseObject.h"

#include <cstdint>
#include <functional>

namespace VSTGUI {

class CVSTGUITimer : public CBaseObject {
public:
    using Callback = std::function<void(CVSTGUITimer*)>;

    CVSTGUITimer(Callback callback, uint32_t fireTimeMs, bool doStart = true);
    ~CVSTGUITimer() override;

    bool start();
    bool stop();
    bool isRunning() const { return running; }
    uint32_t getFireTime() const { return fireTime; }

    // Runs the callback if due at now; used by Timers::fireDue.
    void fireIfDue(double now);

private:
    Callback callback;
    uint32_t fireTime;
    double nextFire = 0;
    bool running = false;
};

namespace Timers {
// Milliseconds on a monotonic clock. setClock(nullptr) restores the steady clock.
using Clock = std::function<double()>;
void setClock(Clock clock);
double now();
// Fires every running timer whose time has come (at most once each per call).
void fireDue();
// Number of running timers, for tests and leak checks.
std::size_t runningCount();
// Called whenever a timer starts, until removed: a window whose idle tick sleeps while no timer
// runs wakes it. One per key.
void addStartListener(const void* key, std::function<void()> listener);
void removeStartListener(const void* key);
} // namespace Timers

} // namespace VSTGUI
