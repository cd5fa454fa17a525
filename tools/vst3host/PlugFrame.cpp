/*
 * Implements the frame an editor's view talks to: resize requests go to the window callback, and a
 * query for the run loop returns it with its own reference. refs_ starts at 1 for the creator's
 * reference.
 */
#include "PlugFrame.h"

#include "Unknown.h"

#include <utility>

namespace hv::host {

using namespace Steinberg;

PlugFrame::PlugFrame(IPtr<RunLoop> loop, Resize resize) : loop_(std::move(loop)), resize_(std::move(resize)) {}

tresult PLUGIN_API PlugFrame::resizeView(IPlugView* view, ViewRect* newSize)
{
    // Zero or negative sizes are refused before the window is touched.
    if (!view || !newSize || newSize->getWidth() <= 0 || newSize->getHeight() <= 0)
        return kInvalidArgument;
    // The window may close from inside the call: work on a copy.
    const Resize resize = resize_;
    if (!resize)
        return kResultFalse;
    ViewRect current;
    // The current size is read before resizing so onSize is sent only when the size changes, or
    // when it could not be read.
    const bool known = view->getSize(&current) == kResultOk;
    if (!resize(view, *newSize))
        return kResultFalse;
    if (!known || current.getWidth() != newSize->getWidth() || current.getHeight() != newSize->getHeight())
        view->onSize(newSize);
    return kResultTrue;
}

tresult PLUGIN_API PlugFrame::queryInterface(const TUID iid, void** obj)
{
    if (obj && sameTuid(iid, Linux::IRunLoop_iid)) {
        // The caller owns the returned pointer, so it gets its own reference.
        loop_->addRef();
        *obj = static_cast<Linux::IRunLoop*>(loop_.get());
        return kResultOk;
    }
    return answerQuery<IPlugFrame>(this, IPlugFrame_iid, iid, obj);
}
uint32 PLUGIN_API PlugFrame::addRef() { return ++refs_; }
uint32 PLUGIN_API PlugFrame::release() { return releaseRef(this, refs_); }

} // namespace hv::host
