/*
 * Implements the Linux run-loop interface through which a plug-in registers timers and file
 * descriptors, kept as two lists of entries tagged with increasing serial numbers. Time comes
 * either from the audio position that advance moves forward or from the steady clock since
 * construction; advance and runOnce both poll the descriptors and fire the due timers. Every
 * dispatch looks its entry up again by serial and holds its own reference to the handler during
 * the call, because a handler may register or unregister entries, itself included, while it runs.
 * The destructor drops whatever is still registered through clear.
 */
#include "RunLoop.h"

#include "Unknown.h"

#include <poll.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace hv::host {

using namespace Steinberg;

RunLoop::RunLoop(Clock clock) : clock_(clock) {}

RunLoop::~RunLoop() { clear(); }

double RunLoop::now() const
{
    if (clock_ == Clock::Audio)
        return audioNow_;
    // Milliseconds since this loop was constructed, so both clocks start at zero.
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
}

void RunLoop::advance(double milliseconds)
{
    // Zero or negative values leave the time unchanged but still fire whatever is already due.
    if (milliseconds > 0.0)
        audioNow_ += milliseconds;
    fireDueTimers(false);
    // A zero timeout reports readable descriptors without blocking.
    if (!watches_.empty())
        pollDescriptors(0);
}

void RunLoop::fireAll()
{
    // A handler may register or unregister timers, its own included, while it
    // runs: walk a copy and skip whatever is gone by its turn.
    const std::vector<Timer> round = timers_;
    // Identity is by serial, so a handler unregistered and registered again during the round
    // carries a new serial and is not fired by this round.
    for (const Timer& t : round) {
        const bool registered = std::any_of(timers_.begin(), timers_.end(),
                                            [&](const Timer& live) { return live.serial == t.serial; });
        if (!registered)
            continue;
        // Deadlines are left unchanged, so a timer fired here still fires at its regular due time.
        ++fired_;
        // The extra reference keeps the handler alive through onTimer even if it unregisters
        // itself.
        const IPtr<Linux::ITimerHandler> keep = t.handler;
        keep->onTimer();
    }
}

void RunLoop::runOnce(int timeoutMs)
{
    int wait = timeoutMs;
    if (!timers_.empty()) {
        const double nearest = std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
                                   return a.due < b.due;
                               })->due;
        // Rounded up so the wait does not end just before the deadline: due at 105.2 with now at
        // 100 waits 6 ms, and an overdue timer gives 0.
        const double untilDue = std::ceil(nearest - now());
        const int ms = static_cast<int>(std::clamp<double>(untilDue, 0.0, INT_MAX));
        // A negative timeout means no limit, so the timer's wait replaces it.
        if (wait < 0 || ms < wait)
            wait = ms;
    }
    const bool anyWatched = std::any_of(watches_.begin(), watches_.end(), [](const Watch& w) { return !w.invalid; });
    // With no watched descriptors, a non-negative wait still goes to poll, which then only sleeps.
    if (!anyWatched && wait < 0)
        return; // nothing could ever end the wait
    pollDescriptors(wait);
    fireDueTimers(true);
}

bool RunLoop::runFor(double seconds)
{
    using SteadyClock = std::chrono::steady_clock;
    stopped_ = false;
    // A negative, NaN or infinite span becomes zero, which still runs one round without waiting
    // because the loop tests its condition at the end.
    const auto span = std::chrono::duration<double>(std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0);
    const auto deadline = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(span);
    do {
        // Rounded up so the last round waits out the final fraction of a millisecond.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
        runOnce(static_cast<int>(std::clamp<long long>(left, 0, INT_MAX)));
    } while (!stopped_ && SteadyClock::now() < deadline);
    const bool early = stopped_;
    stopped_ = false;
    return !early;
}

void RunLoop::pollDescriptors(int waitMs)
{
    std::vector<pollfd> fds;
    // serials runs parallel to fds, so each result can be matched to its watch even after handlers
    // have changed the list.
    std::vector<std::uint64_t> serials;
    for (const Watch& w : watches_) {
        if (w.invalid)
            continue;
        fds.push_back({w.fd, POLLIN, 0});
        serials.push_back(w.serial);
    }
    // Interrupted by a signal: nothing is reported this round.
    if (::poll(fds.data(), static_cast<nfds_t>(fds.size()), waitMs) <= 0)
        return;
    for (std::size_t i = 0; i < fds.size(); ++i) {
        const short revents = fds[i].revents;
        if (revents == 0)
            continue;
        // Handlers may unregister themselves or others: look each one up again.
        const auto it =
            std::find_if(watches_.begin(), watches_.end(), [&](const Watch& w) { return w.serial == serials[i]; });
        if (it == watches_.end())
            continue;
        if (revents & POLLNVAL) {
            // Closed without being unregistered: polling it again would only spin.
            it->invalid = true;
            continue;
        }
        // HUP and ERR are dispatched like input, so the handler is still called when the other end
        // closes.
        if ((revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            continue;
        const IPtr<Linux::IEventHandler> keep = it->handler;
        keep->onFDIsSet(fds[i].fd);
    }
}

void RunLoop::fireDueTimers(bool earliestFirst)
{
    const double current = now();
    // The due list is taken before any handler runs, so a timer that a handler registers during
    // this pass does not fire in it.
    std::vector<std::pair<double, std::uint64_t>> due;
    for (const Timer& t : timers_)
        if (t.due <= current)
            due.emplace_back(t.due, t.serial);
    if (earliestFirst)
        std::sort(due.begin(), due.end());
    for (const auto& [when, serial] : due) {
        // A handler may register or unregister timers, its own included.
        const auto it =
            std::find_if(timers_.begin(), timers_.end(), [s = serial](const Timer& t) { return t.serial == s; });
        if (it == timers_.end())
            continue;
        // A loop that fell behind fires once and starts counting again from now.
        it->due += static_cast<double>(it->milliseconds);
        if (it->due <= current)
            it->due = current + static_cast<double>(it->milliseconds);
        ++fired_;
        const IPtr<Linux::ITimerHandler> keep = it->handler;
        keep->onTimer();
    }
}

void RunLoop::clear()
{
    // Released only after the members are consistent again, in case a
    // handler's destructor calls back into the loop.
    std::vector<Watch> watches;
    std::vector<Timer> timers;
    watches.swap(watches_);
    timers.swap(timers_);
}

tresult PLUGIN_API RunLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    // A negative descriptor cannot be polled.
    if (!handler || fd < 0)
        return kInvalidArgument;
    const bool known = std::any_of(watches_.begin(), watches_.end(),
                                   [&](const Watch& w) { return w.handler.get() == handler && w.fd == fd; });
    // The same handler and descriptor pair is refused; the same handler on another descriptor is
    // accepted.
    if (known)
        return kResultFalse;
    watches_.push_back({nextSerial_++, handler, fd, false});
    return kResultOk;
}

tresult PLUGIN_API RunLoop::unregisterEventHandler(Linux::IEventHandler* handler)
{
    if (!handler)
        return kInvalidArgument;
    std::vector<Watch> gone;
    for (auto it = watches_.begin(); it != watches_.end();) {
        if (it->handler.get() == handler) {
            // Every watch of the handler goes, whatever its descriptor; moving them into gone
            // drops their references only after watches_ is consistent again.
            gone.push_back(std::move(*it));
            it = watches_.erase(it);
        } else {
            ++it;
        }
    }
    return gone.empty() ? kResultFalse : kResultOk;
}

tresult PLUGIN_API RunLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    // A zero interval is refused: rescheduling would make such a timer due again at every check.
    if (!handler || milliseconds == 0)
        return kInvalidArgument;
    const bool known =
        std::any_of(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.handler.get() == handler; });
    if (known)
        return kResultFalse;
    timers_.push_back({nextSerial_++, handler, milliseconds, now() + static_cast<double>(milliseconds)});
    return kResultOk;
}

tresult PLUGIN_API RunLoop::unregisterTimer(Linux::ITimerHandler* handler)
{
    if (!handler)
        return kInvalidArgument;
    const auto it =
        std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.handler.get() == handler; });
    if (it == timers_.end())
        return kResultFalse;
    // Moved out first so the handler's reference drops only after erase has left timers_
    // consistent.
    const Timer gone = std::move(*it);
    timers_.erase(it);
    return kResultOk;
}

tresult PLUGIN_API RunLoop::queryInterface(const TUID iid, void** obj)
{
    // With own-query answering off, only the IRunLoop query is refused; every other interface
    // still goes to answerQuery.
    if (!answersOwnQuery_ && obj && sameTuid(iid, Linux::IRunLoop_iid)) {
        *obj = nullptr;
        return kNoInterface;
    }
    return answerQuery<Linux::IRunLoop>(this, Linux::IRunLoop_iid, iid, obj);
}
uint32 PLUGIN_API RunLoop::addRef() { return ++refs_; }
uint32 PLUGIN_API RunLoop::release() { return releaseRef(this, refs_); }

} // namespace hv::host
