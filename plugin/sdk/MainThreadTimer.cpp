#include "MainThreadTimer.h"

#include "pluginterfaces/gui/iplugview.h"

#include <atomic>
#include <new>
#include <utility>

namespace Steinberg {

#if SMTG_OS_LINUX
using TimerHandlerBase = Linux::ITimerHandler;
#else
using TimerHandlerBase = FUnknown;
#endif

// The object the run loop holds. It is reference counted on its own because the
// host may keep it a little longer than we do; once detached it ignores ticks.
class MainThreadTimer::Handler : public TimerHandlerBase
{
public:
    explicit Handler(MainThreadTimer* owner) : owner_(owner) {}
    virtual ~Handler() = default;

    void detach() { owner_ = nullptr; }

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

bool MainThreadTimer::start(FUnknown* context, uint32 intervalMs)
{
    stop();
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
    return true;
#else
    (void)context;
    (void)intervalMs;
    return false;
#endif
}

void MainThreadTimer::stop()
{
    if (!handler_)
        return;
    // Clear the members before calling out, so a re-entrant stop() or start()
    // from the run loop finds a stopped timer.
    IPtr<Handler> handler = std::move(handler_);
    IPtr<FUnknown> loop = std::move(runLoop_);
    handler->detach();
#if SMTG_OS_LINUX
    static_cast<Linux::IRunLoop*>(loop.get())->unregisterTimer(handler);
#endif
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
