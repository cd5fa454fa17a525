#pragma once
// A periodic tick on the host's main thread. On Windows it is a system timer on
// the main thread's message loop (a message-only window of the module), whatever
// the context offers. On Linux there is no global event loop a plug-in could
// use, so the tick comes from the run loop that the host context or an editor's
// plug frame offers. Some hosts offer a run loop only
// through the frame of an open editor: an editor lends its run loop to the
// module while it is attached, and a timer started with startOnLentRunLoop
// ticks on whichever is lent. Timers on one run loop with one interval share
// a single registration with it, so they tick in one wake-up of the host's
// loop rather than each at a phase of its own. Everything here is main thread
// only, but ticking(), which any thread may ask.
#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/smartpointer.h"

#include <atomic>
#include <functional>

namespace Steinberg {
#if SMTG_OS_LINUX
namespace Linux { class IRunLoop; }
#endif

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
    // loop, the interval is zero or the run loop refuses the timer. On Windows
    // the context plays no part: false only for a zero interval, a thread other
    // than the one the module's running timers belong to, or a system refusal.
    bool start(FUnknown* context, uint32 intervalMs);
#if SMTG_OS_LINUX
    // The same with the run loop itself, as a plug frame answered it (a
    // host's run loop need not answer a query for its own interface).
    bool start(Linux::IRunLoop* runLoop, uint32 intervalMs);
#endif
    // Ticks on a run loop an editor lends the module, moving to another one
    // when that editor closes and waiting while none is lent. When the last
    // lent run loop goes, the timer ticks once more, so work left for the main
    // thread is not stranded. False (and stopped) for a zero interval. On
    // Windows it starts at once, as start() does.
    bool startOnLentRunLoop(uint32 intervalMs);
    // Unregisters; safe to call when not running and from inside the callback.
    void stop();
    // Registered with a run loop now.
    bool running() const;
    // In a shared registration, tick after the timers that do not ask this:
    // a window's repaint then shows what the others delivered in the same
    // wake-up. Takes effect at the next start.
    void setTicksLast(bool last) { ticksLast_ = last; }
    // The same as running(), for any thread: an audio thread asks whether the
    // main thread will come round to the work it leaves.
    bool ticking() const noexcept { return ticking_.load(std::memory_order_acquire); }

    // From an editor whose plug frame offers a run loop: lender is the
    // editor, frameOrRunLoop its frame (or the run loop itself); it stays lent
    // until withdrawRunLoop(lender). Timers waiting for a lent run loop start
    // on it; ones on the withdrawn run loop move to another lent one.
    static void lendRunLoop(const void* lender, FUnknown* frameOrRunLoop);
    static void withdrawRunLoop(const void* lender);

    // The registration timers share (opaque outside the implementation).
    class Handler;

private:
    friend class Handler;

    void tick();
    bool registerWith(FUnknown* context, uint32 intervalMs);
#if SMTG_OS_LINUX
    bool joinOrRegister(Linux::IRunLoop* runLoop, uint32 intervalMs);
#endif
    void unregister();
    void startOnAnyLentRunLoop();

    Callback callback_;
    IPtr<FUnknown> runLoop_;
    IPtr<Handler> handler_;
    std::atomic<bool> ticking_ {false};
    bool ticksLast_ {false};
    // While started with startOnLentRunLoop: its interval and whose run loop
    // it is registered with (null while waiting).
    uint32 lentInterval_ {0};
    const void* lender_ {nullptr};
};

// The context the host hands the class factory. The module keeps a reference
// until it is replaced or cleared with nullptr (the factory clears it when the
// module terminates). Main thread only.
void setModuleHostContext(FUnknown* context);
FUnknown* moduleHostContext();

} // namespace Steinberg
