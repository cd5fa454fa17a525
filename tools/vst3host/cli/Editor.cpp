/*
 * Shows the plug-in's editor in an EditorWindow for a set time while a timer on that window's run
 * loop keeps the host's own main-thread work going. showEditor asks the host for a view, opens the
 * window on it, registers a MainThreadTick that calls runMainThread every 16 ms, and runs the
 * window until the time is over or the user closes it. An optional screenshot is taken while the
 * window is still open; then the timer is taken off the run loop and the window closed.
 */
#include "Editor.h"

#include "EditorWindow.h"
#include "Unknown.h"

#include <atomic>
#include <cstdio>

namespace hv::host::cli {

namespace {

// Keeps the host's own main-thread work going while the editor runs: the
// context's run loop, restart requests and the controller's edits.
class MainThreadTick final : public Steinberg::Linux::ITimerHandler {
public:
    // Also passed to runMainThread as the elapsed time, so each tick advances the host's work by
    // 16 ms, the nominal interval rather than a measured one.
    static constexpr Steinberg::Linux::TimerInterval kInterval = 16;
    explicit MainThreadTick(PluginHost& host) : host_(host) {}

    void PLUGIN_API onTimer() override { host_.runMainThread(static_cast<double>(kInterval)); }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        // Answers ITimerHandler and FUnknown, adding a reference for the caller.
        return answerQuery<Steinberg::Linux::ITimerHandler>(this, Steinberg::Linux::ITimerHandler_iid, iid, obj);
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return ++refs_; }
    Steinberg::uint32 PLUGIN_API release() override { return releaseRef(this, refs_); }

private:
    PluginHost& host_;
    // Starts at 1 for the reference that Steinberg::owned adopts in showEditor; the run loop's
    // references go through addRef and release, and the last release deletes the handler.
    std::atomic<Steinberg::uint32> refs_ {1};
};

} // namespace

bool showEditor(PluginHost& host, const Arguments& a, std::string& error)
{
    const Steinberg::IPtr<Steinberg::IPlugView> view = host.createEditorView();
    if (!view) {
        error = "the plug-in has no editor view";
        return false;
    }
    EditorWindow window;
    if (!window.open(view, host.processorClass().name, error))
        return false;
    // owned takes over the initial reference without adding one, so this pointer and whatever the
    // run loop holds keep the handler alive between them.
    const auto tick = Steinberg::owned(new MainThreadTick(host));
    window.runLoop().registerTimer(tick, MainThreadTick::kInterval);
    if (!a.quiet)
        std::printf("editor    \"%s\", %d x %d\n", window.title().c_str(), window.width(), window.height());
    // false when the user closed the window before the time ran out.
    const bool ranFull = window.run(a.editorSeconds);
    if (!a.quiet && !ranFull)
        std::printf("editor    closed by the user\n");
    bool ok = true;
    if (!a.screenshot.empty()) {
        // Taken after run and before close, while the window still exists; a failure makes
        // showEditor return false, yet the timer is still removed and the window closed.
        ok = window.screenshot(a.screenshot, &error);
        if (ok && !a.quiet)
            std::printf("wrote     %s\n", a.screenshot.c_str());
    }
    // The timer leaves the run loop before the window closes, so no tick calls into the host
    // during the close.
    window.runLoop().unregisterTimer(tick);
    window.close();
    return ok;
}

} // namespace hv::host::cli
