/*
 * Keeps one registry of running timers, an optional injected clock and start listeners. start
 * records the time of the next firing, joins the registry and notifies every listener. fireDue
 * walks a copy of the running list and fires only timers still registered. stop and the destructor
 * leave the registry.
 */
#include "CVSTGUITimer.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace VSTGUI {

namespace {

struct TimerRegistry {
    std::vector<CVSTGUITimer*> running;
    Timers::Clock clock;
    std::vector<std::pair<const void*, std::function<void()>>> startListeners;
};

TimerRegistry& registry()
{
    static TimerRegistry r;
    return r;
}

bool isRegistered(CVSTGUITimer* t)
{
    const auto& v = registry().running;
    return std::find(v.begin(), v.end(), t) != v.end();
}

} // namespace

CVSTGUITimer::CVSTGUITimer(Callback cb, uint32_t fireTimeMs, bool doStart)
    : callback(std::move(cb)), fireTime(std::max<uint32_t>(fireTimeMs, 1))
{
    if (doStart)
        start();
}

CVSTGUITimer::~CVSTGUITimer() { stop(); }

bool CVSTGUITimer::start()
{
    if (running)
        return false;
    running = true;
    nextFire = Timers::now() + fireTime;
    registry().running.push_back(this);
    // A copy: a listener may add or remove listeners.
    const auto listeners = registry().startListeners;
    for (const auto& entry : listeners)
        if (entry.second)
            entry.second();
    return true;
}

bool CVSTGUITimer::stop()
{
    if (!running)
        return false;
    running = false;
    auto& v = registry().running;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    return true;
}

void CVSTGUITimer::fireIfDue(double now)
{
    if (!running || now < nextFire)
        return;
    // A late tick fires once and re-arms from now rather than catching up.
    nextFire = std::max(nextFire + fireTime, now);
    // With fireTime 100 and nextFire 1000, a tick at 1050 sets 1100; a tick at 1350 gives
    // max(1100, 1350) = 1350, which is not in the future, so it becomes 1450.
    if (nextFire <= now)
        nextFire = now + fireTime;
    remember(); // the callback may drop the last outside reference
    if (callback)
        callback(this);
    forget();
}

namespace Timers {

void setClock(Clock clock) { registry().clock = std::move(clock); }

double now()
{
    // An injected clock replaces the steady clock, so tests control time.
    if (registry().clock)
        return registry().clock();
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void fireDue()
{
    const double t = now();
    // A copy, because callbacks may start or stop timers during the round.
    const std::vector<CVSTGUITimer*> round = registry().running;
    for (CVSTGUITimer* timer : round)
        if (isRegistered(timer)) // stopped or deleted by an earlier callback of this round
            timer->fireIfDue(t);
}

std::size_t runningCount() { return registry().running.size(); }

void addStartListener(const void* key, std::function<void()> listener)
{
    // Adding under a key already in use replaces its listener.
    removeStartListener(key);
    registry().startListeners.emplace_back(key, std::move(listener));
}

void removeStartListener(const void* key)
{
    auto& v = registry().startListeners;
    v.erase(std::remove_if(v.begin(), v.end(), [key](const auto& e) { return e.first == key; }), v.end());
}

} // namespace Timers

} // namespace VSTGUI
