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

// The object the run loop holds. It is reference counted on its own because the
// host may keep it a little longer than we do; once detached it ignores ticks.
class MainThreadTimer::Handler : public TimerHandlerBase
#if SMTG_OS_WINDOWS
    , public Win32Timer::Target
#endif
{
public:
    explicit Handler(MainThreadTimer* owner) : owner_(owner) {}
    virtual ~Handler() = default;

    void detach() { owner_ = nullptr; }

#if SMTG_OS_WINDOWS
    // The ID of its timer on the module's message-only window.
    std::uint64_t win32Timer = 0;

    void onWin32Timer() override
    {
        IPtr<Handler> keepAlive(this);
        if (owner_)
            owner_->tick();
    }
#endif

#if SMTG_OS_LINUX
    void PLUGIN_API onTimer() override
    {
        // The callback may stop the timer, which drops the run loop's and our
        // reference; keep this object alive until the call returns.
        IPtr<Handler> keepAlive(this);
        if (owner_)
            owner_->tick();
    }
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
    std::atomic<uint32> refCount_ {1};
    MainThreadTimer* owner_;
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
    IPtr<FUnknown> loop = owned(static_cast<FUnknown*>(runLoop));
    IPtr<Handler> handler = owned(new (std::nothrow) Handler(this));
    if (!handler)
        return false;
    if (runLoop->registerTimer(handler, intervalMs) != kResultOk) {
        handler->detach();
        return false;
    }
    runLoop_ = loop;
    handler_ = handler;
    ticking_.store(true, std::memory_order_release);
    return true;
#elif SMTG_OS_WINDOWS
    // The calling (main) thread's message loop serves, whatever the context offers.
    (void)context;
    if (intervalMs == 0)
        return false;
    IPtr<Handler> handler = owned(new (std::nothrow) Handler(this));
    if (!handler)
        return false;
    handler->win32Timer = Win32Timer::start(handler, intervalMs);
    if (handler->win32Timer == 0) {
        handler->detach();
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
    handler->detach();
#if SMTG_OS_LINUX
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
