#include "MainThreadTimer.h"

#include "Win32TimerWindow.h"

#include "pluginterfaces/gui/iplugview.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <utility>
#include <vector>

namespace Steinberg {

#if SMTG_OS_LINUX
using TimerHandlerBase = Linux::ITimerHandler;
#else
using TimerHandlerBase = FUnknown;
#endif

// The object the run loop holds, shared by every timer on that run loop with
// that interval (on Windows each timer has one of its own). It is reference
// counted on its own because the host may keep it a little longer than we do;
// once its last timer has left it ignores ticks.
class MainThreadTimer::Handler : public TimerHandlerBase
#if SMTG_OS_WINDOWS
    , public Win32Timer::Target
#endif
{
public:
    Handler() = default;
    virtual ~Handler() = default;

    // Those asking to tick last stay behind the others.
    void add(MainThreadTimer* owner)
    {
        auto at = owners_.end();
        if (!owner->ticksLast_)
            at = std::find_if(owners_.begin(), owners_.end(), [](const MainThreadTimer* t) { return t->ticksLast_; });
        owners_.insert(at, owner);
    }
    void remove(MainThreadTimer* owner) { owners_.erase(std::remove(owners_.begin(), owners_.end(), owner), owners_.end()); }
    bool empty() const { return owners_.empty(); }

#if SMTG_OS_LINUX
    Linux::IRunLoop* runLoop = nullptr;
    uint32 interval = 0;
#endif

#if SMTG_OS_WINDOWS
    // The ID of its timer on the module's message-only window.
    std::uint64_t win32Timer = 0;

    void onWin32Timer() override { tickAll(); }
#endif

#if SMTG_OS_LINUX
    void PLUGIN_API onTimer() override { tickAll(); }
#endif

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (!obj)
            return kInvalidArgument;
#if SMTG_OS_LINUX
        if (FUnknownPrivate::iidEqual(iid, Linux::ITimerHandler_iid)) {
            addRef();
            *obj = static_cast<Linux::ITimerHandler*>(this);
            return kResultOk;
        }
#endif
        if (FUnknownPrivate::iidEqual(iid, FUnknown_iid)) {
            addRef();
            *obj = static_cast<FUnknown*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++refCount_; }
    uint32 PLUGIN_API release() override
    {
        const uint32 left = --refCount_;
        if (left == 0)
            delete this;
        return left;
    }

private:
    void tickAll()
    {
        // A callback may stop, start or destroy any of these timers, and stopping the last
        // drops the run loop's and our reference: keep this object alive, go by a copy and
        // look each timer up again.
        IPtr<Handler> keepAlive(this);
        std::vector<MainThreadTimer*> round;
        try {
            round = owners_;
        } catch (...) {
            return;
        }
        for (MainThreadTimer* timer : round)
            if (std::find(owners_.begin(), owners_.end(), timer) != owners_.end())
                timer->tick();
    }

    std::atomic<uint32> refCount_ {1};
    std::vector<MainThreadTimer*> owners_;
};

MainThreadTimer::MainThreadTimer(Callback callback) : callback_(std::move(callback)) {}

MainThreadTimer::~MainThreadTimer()
{
    stop();
}

bool MainThreadTimer::running() const
{
    return handler_ != nullptr;
}

namespace {

struct LentRunLoop {
    const void* lender;
    IPtr<FUnknown> runLoop;
};

// In the order lent: a timer takes the oldest, which is likely to stay longest.
std::vector<LentRunLoop>& lentRunLoops()
{
    static std::vector<LentRunLoop> list;
    return list;
}

std::vector<MainThreadTimer*>& borrowers()
{
    static std::vector<MainThreadTimer*> list;
    return list;
}

#if SMTG_OS_LINUX
// The registrations timers share, by run loop and interval.
std::vector<MainThreadTimer::Handler*>& sharedTicks()
{
    static std::vector<MainThreadTimer::Handler*> list;
    return list;
}
#endif

bool isBorrower(const MainThreadTimer* timer)
{
    const auto& list = borrowers();
    return std::find(list.begin(), list.end(), timer) != list.end();
}

} // namespace

bool MainThreadTimer::start(FUnknown* context, uint32 intervalMs)
{
    stop();
    return registerWith(context, intervalMs);
}

bool MainThreadTimer::startOnLentRunLoop(uint32 intervalMs)
{
    stop();
    if (intervalMs == 0)
        return false;
#if SMTG_OS_WINDOWS
    // Windows has a message loop on every GUI thread: no run loop to wait for.
    return registerWith(nullptr, intervalMs);
#endif
    try {
        borrowers().push_back(this);
    } catch (...) {
        return false;
    }
    lentInterval_ = intervalMs;
    startOnAnyLentRunLoop();
    return true;
}

void MainThreadTimer::startOnAnyLentRunLoop()
{
    // A copy: the list does not change here, but a run loop may refuse.
    const std::vector<LentRunLoop> lent = lentRunLoops();
    for (const LentRunLoop& entry : lent) {
        if (registerWith(entry.runLoop, lentInterval_)) {
            lender_ = entry.lender;
            return;
        }
    }
}

bool MainThreadTimer::registerWith(FUnknown* context, uint32 intervalMs)
{
#if SMTG_OS_LINUX
    if (!context || intervalMs == 0)
        return false;
    Linux::IRunLoop* runLoop = nullptr;
    if (context->queryInterface(Linux::IRunLoop_iid, reinterpret_cast<void**>(&runLoop)) != kResultOk
        || !runLoop)
        return false;
    const IPtr<FUnknown> loop = owned(static_cast<FUnknown*>(runLoop));
    return joinOrRegister(runLoop, intervalMs);
#elif SMTG_OS_WINDOWS
    // The calling (main) thread's message loop serves, whatever the context offers.
    (void)context;
    if (intervalMs == 0)
        return false;
    IPtr<Handler> handler = owned(new (std::nothrow) Handler);
    if (!handler)
        return false;
    try {
        handler->add(this);
    } catch (...) {
        return false;
    }
    handler->win32Timer = Win32Timer::start(handler, intervalMs);
    if (handler->win32Timer == 0) {
        handler->remove(this);
        return false;
    }
    handler_ = handler;
    ticking_.store(true, std::memory_order_release);
    return true;
#else
    (void)context;
    (void)intervalMs;
    return false;
#endif
}

#if SMTG_OS_LINUX
bool MainThreadTimer::start(Linux::IRunLoop* runLoop, uint32 intervalMs)
{
    stop();
    return runLoop && intervalMs != 0 && joinOrRegister(runLoop, intervalMs);
}

bool MainThreadTimer::joinOrRegister(Linux::IRunLoop* runLoop, uint32 intervalMs)
{
    auto& shared = sharedTicks();
    const auto it = std::find_if(shared.begin(), shared.end(), [&](const Handler* h) {
        return h->runLoop == runLoop && h->interval == intervalMs;
    });
    IPtr<Handler> handler;
    try {
        if (it != shared.end()) {
            handler = *it;
            handler->add(this);
        } else {
            handler = owned(new Handler);
            handler->runLoop = runLoop;
            handler->interval = intervalMs;
            handler->add(this);
            shared.push_back(handler.get());
            if (runLoop->registerTimer(handler, intervalMs) != kResultOk) {
                shared.pop_back();
                return false;
            }
        }
    } catch (...) {
        if (handler && handler->empty())
            shared.erase(std::remove(shared.begin(), shared.end(), handler.get()), shared.end());
        return false;
    }
    runLoop_ = static_cast<FUnknown*>(runLoop);
    handler_ = handler;
    ticking_.store(true, std::memory_order_release);
    return true;
}
#endif

void MainThreadTimer::stop()
{
    unregister();
    if (lentInterval_ != 0) {
        auto& list = borrowers();
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        lentInterval_ = 0;
    }
}

void MainThreadTimer::unregister()
{
    lender_ = nullptr;
    if (!handler_)
        return;
    // Clear the members before calling out, so a re-entrant stop() or start()
    // from the run loop finds a stopped timer.
    IPtr<Handler> handler = std::move(handler_);
    IPtr<FUnknown> loop = std::move(runLoop_);
    ticking_.store(false, std::memory_order_release);
    handler->remove(this);
    if (!handler->empty())
        return;  // the others go on ticking on it
#if SMTG_OS_LINUX
    auto& shared = sharedTicks();
    shared.erase(std::remove(shared.begin(), shared.end(), handler.get()), shared.end());
    static_cast<Linux::IRunLoop*>(loop.get())->unregisterTimer(handler);
#elif SMTG_OS_WINDOWS
    Win32Timer::stop(handler->win32Timer);
#endif
}

void MainThreadTimer::lendRunLoop(const void* lender, FUnknown* frameOrRunLoop)
{
    if (!lender || !frameOrRunLoop)
        return;
    auto& lent = lentRunLoops();
    if (std::any_of(lent.begin(), lent.end(), [&](const LentRunLoop& e) { return e.lender == lender; }))
        return;
    try {
        lent.push_back({lender, frameOrRunLoop});
    } catch (...) {
        return;
    }
    // Copies: a timer's start may call into the host, which must not see our
    // lists half changed.
    const std::vector<MainThreadTimer*> waiting = borrowers();
    for (MainThreadTimer* timer : waiting)
        if (isBorrower(timer) && !timer->running())
            timer->startOnAnyLentRunLoop();
}

void MainThreadTimer::withdrawRunLoop(const void* lender)
{
    auto& lent = lentRunLoops();
    const auto it =
        std::find_if(lent.begin(), lent.end(), [&](const LentRunLoop& e) { return e.lender == lender; });
    if (it == lent.end())
        return;
    // Kept until every timer has left it.
    const IPtr<FUnknown> leaving = it->runLoop;
    lent.erase(it);

    std::vector<MainThreadTimer*> stranded;
    const std::vector<MainThreadTimer*> all = borrowers();
    for (MainThreadTimer* timer : all) {
        if (!isBorrower(timer) || timer->lender_ != lender)
            continue;
        timer->unregister();
        timer->startOnAnyLentRunLoop();
        if (!timer->running())
            stranded.push_back(timer);
    }
    // A last tick on this (the main) thread; a callback may stop or destroy
    // any of these timers, so each is looked up again.
    for (MainThreadTimer* timer : stranded)
        if (isBorrower(timer) && !timer->running())
            timer->tick();
}

void MainThreadTimer::tick()
{
    // Called from the host's run loop: nothing may escape into it.
    try {
        if (callback_)
            callback_();
    } catch (...) {
    }
}

namespace {
FUnknown* gModuleHostContext = nullptr;
}

// A plain pointer rather than IPtr: a static smart pointer would release the
// host's object during static destruction, when the host may be long gone.
void setModuleHostContext(FUnknown* context)
{
    if (context == gModuleHostContext)
        return;
    if (context)
        context->addRef();
    FUnknown* previous = gModuleHostContext;
    gModuleHostContext = context;
    if (previous)
        previous->release();
}

FUnknown* moduleHostContext()
{
    return gModuleHostContext;
}

} // namespace Steinberg
