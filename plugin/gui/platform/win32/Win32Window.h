#pragma once
// The editor's window on Windows: a fixed-size child of the window a host hands
// an IPlugView, drawn with cairo, its messages and idle ticks served by the
// thread's own message loop (a host calls us only from its UI thread). Plain
// types only, so the view layer can sit on top without this file (or
// <windows.h>) knowing it. The counterpart of X11::X11Window.
#include "PlatformWindow.h"

#include <cstdint>
#include <memory>

namespace VSTGUI::Win32 {

using Platform::PlatformModifiers;
using Platform::PlatformMouse;

struct PlatformKey {
    bool down = true;
    // A Windows virtual-key code for keys that type nothing (arrows, Home, Return, ...);
    // 0 for a typed character.
    uint32_t virtualKey = 0;
    bool extendedKey = false;  // on the keyboard's extended part (the keypad's Enter)
    char32_t character = 0;    // the typed character; 0 with a virtual key
    uint32_t modifiers = 0;
};

using IWindowListener = Platform::WindowListener<PlatformKey>;

// Main (UI) thread only. close() may be called from inside a listener callback;
// destroying the window from inside one may not.
class Win32Window {
public:
    Win32Window();
    ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Opens a child of parentWindow (the HWND a host passes) of logical size w x h, drawn at
    // scaleFactor (pixels = logical * scale), with a timer of idleIntervalMs (0 picks 16) on
    // the calling thread's message loop. False, with nothing left behind, when the parent is
    // not a window, a size is not positive, or Windows refuses the window or the timer.
    // An open window is closed first.
    bool open(void* parentWindow, double w, double h, double scaleFactor, IWindowListener* listener,
              uint32_t idleIntervalMs = 16);
    // Stops the timer and destroys the window. Safe twice.
    void close();
    bool isOpen() const;

    // Adds a logical area to the ones repainted when the thread's message loop next runs
    // out of input, or at the next timer tick, whichever comes first. Only those areas are
    // drawn again, into the window's backing store, and only what Windows asks to be shown
    // (them and what it uncovered) is copied to the screen.
    void invalidate(double x, double y, double w, double h);
    void* windowHandle() const;  // the HWND; null when closed

private:
    struct Impl;
    friend struct Impl;

    void releaseResources();
    void leaveCallback();

    std::unique_ptr<Impl> impl_;
};

} // namespace VSTGUI::Win32
