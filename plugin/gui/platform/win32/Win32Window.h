#pragma once
// The editor's window on Windows: a fixed-size child of the window a host hands
// an IPlugView, drawn with cairo, its messages and idle ticks served by the
// thread's own message loop (a host calls us only from its UI thread). Plain
// types only, so the view layer can sit on top without this file (or
// <windows.h>) knowing it. The counterpart of X11::X11Window.
#include <cairo.h>

#include <cstdint>
#include <memory>

namespace VSTGUI::Win32 {

struct PlatformModifiers {
    static constexpr uint32_t kShift = 1, kControl = 2, kAlt = 4, kSuper = 8;
};

struct PlatformMouse {
    enum class Kind { Down, Up, Move, Wheel, Enter, Exit };
    Kind kind = Kind::Move;
    double x = 0, y = 0;       // logical coordinates (window pixels / scale)
    int button = 0;            // 1 left, 2 middle, 3 right
    uint32_t modifiers = 0;    // PlatformModifiers
    int clickCount = 1;        // 2 for the second press of a double click
    double deltaX = 0, deltaY = 0;  // wheel notches: up and left are positive
    uint32_t buttonsHeld = 0;  // Move only: bit 0 left, 1 middle, 2 right
};

struct PlatformKey {
    bool down = true;
    // A Windows virtual-key code for keys that type nothing (arrows, Home, Return, ...);
    // 0 for a typed character.
    uint32_t virtualKey = 0;
    bool extendedKey = false;  // on the keyboard's extended part (the keypad's Enter)
    char32_t character = 0;    // the typed character; 0 with a virtual key
    uint32_t modifiers = 0;
};

class IWindowListener {
public:
    virtual ~IWindowListener() = default;
    // Logical coordinates; cr is already scaled by the scale factor and clipped to the area.
    virtual void onDraw(cairo_t* cr, double x, double y, double w, double h) = 0;
    virtual void onMouse(const PlatformMouse&) = 0;
    virtual bool onKey(const PlatformKey&) = 0;  // true when used
    virtual void onIdle() = 0;                    // each tick of the window's timer
};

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

    // Adds a logical area to the one repainted when the thread's message loop next runs
    // out of input, or at the next timer tick, whichever comes first.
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
