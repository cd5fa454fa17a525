#pragma once
// The editor's window on Linux: a fixed-size child of the window a host hands
// an IPlugView, drawn with cairo, its X events and idle ticks served by the
// host's run loop (a host calls us only from its UI thread). Plain types only,
// so the view layer can sit on top without this file knowing it.
#include "PlatformWindow.h"

#include "pluginterfaces/gui/iplugview.h"

#include <cstdint>
#include <memory>

namespace VSTGUI::X11 {

using Platform::PlatformModifiers;
using Platform::PlatformMouse;

struct PlatformKey {
    bool down = true;
    uint32_t keysym = 0;
    char32_t character = 0;    // 0 for keys that type nothing (arrows, Home, ...)
    uint32_t modifiers = 0;
};

using IWindowListener = Platform::WindowListener<PlatformKey>;

// Main (UI) thread only. close() may be called from inside a listener callback;
// destroying the window from inside one may not.
class X11Window {
public:
    X11Window();
    ~X11Window();
    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;

    // Opens a child of parentWindow (the xcb_window_t a host passes as void*) of logical
    // size w x h, drawn at scaleFactor (pixels = logical * scale) on its own connection to
    // $DISPLAY. Registers that connection's file descriptor and one timer (idleIntervalMs,
    // 0 picks 16; shared with the module's other timers of that interval on runLoop, and
    // ticking after them, see MainThreadTimer) with runLoop. False, with nothing left behind,
    // when the display cannot be opened, the parent is 0 or not a window, a size is not
    // positive, or the run loop refuses.
    // An open window is closed first.
    bool open(uint32_t parentWindow, double w, double h, double scaleFactor,
              Steinberg::Linux::IRunLoop* runLoop, IWindowListener* listener,
              uint32_t idleIntervalMs = 16);
    // Unregisters from the run loop, destroys the window and the connection. Safe twice.
    void close();
    bool isOpen() const;

    // Adds a logical area to the one repainted at the end of the next event dispatch or
    // timer tick, whichever comes first; one paint per round however often it is called.
    // Wakes a sleeping idle tick.
    void invalidate(double x, double y, double w, double h);
    // Restarts a sleeping idle tick (the listener has work for it again).
    void wake();
    // The idle tick is registered (not sleeping); for tests.
    bool idleTicking() const;
    // Drains the queued X events and repaints what is dirty. The run loop calls it when the
    // connection is readable; public for tests.
    void processEvents();
    uint32_t windowId() const;  // 0 when closed

private:
    struct Impl;
    class RunLoopHandler;
    friend class RunLoopHandler;

    void onTimerTick();
    void releaseResources();
    void leaveCallback();

    std::unique_ptr<Impl> impl_;
};

} // namespace VSTGUI::X11
