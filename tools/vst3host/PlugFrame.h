#pragma once
// The plug frame an editor's view is given (Linux): it resizes the window and hands out its run loop.
#include "RunLoop.h"

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"

#include <atomic>
#include <functional>

namespace hv::host {

// The frame a view is given: resizeView goes to the window through resize
// (which returns false to refuse), then the view's onSize follows; a query
// for Linux::IRunLoop is answered with the loop.
class PlugFrame final : public Steinberg::IPlugFrame {
public:
    using Resize = std::function<bool(Steinberg::IPlugView* view, const Steinberg::ViewRect& rect)>;
    PlugFrame(Steinberg::IPtr<RunLoop> loop, Resize resize);

    // Forgets the window: later resize requests are refused.
    void detach() { resize_ = nullptr; }
    RunLoop& runLoop() { return *loop_; }

    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    Steinberg::IPtr<RunLoop> loop_;
    Resize resize_;
    std::atomic<Steinberg::uint32> refs_ {1};
};

} // namespace hv::host
