#pragma once
// What the editor's windows on Linux (X11Window) and Windows (Win32Window) have
// in common: the plain input types they hand up, the listener they call, and
// the state behind both: the size in pixels, the dirty region and the backing
// store it is painted into, and the guard that lets a listener close the
// window from inside its own callback. No window system's header comes in
// here; each platform adds its own key type.
#include "BackingStore.h"
#include "DirtyRegion.h"
#include "PixelExtent.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace VSTGUI::Platform {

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
    double deltaX = 0, deltaY = 0;  // wheel steps or notches: up and left are positive
    uint32_t buttonsHeld = 0;  // Move only: bit 0 left, 1 middle, 2 right
};

template <class Key>
class WindowListener {
public:
    virtual ~WindowListener() = default;
    // Logical coordinates; cr is already scaled by the scale factor and clipped to the area.
    virtual void onDraw(cairo_t* cr, double x, double y, double w, double h) = 0;
    virtual void onMouse(const PlatformMouse&) = 0;
    virtual bool onKey(const Key&) = 0;  // true when used
    virtual void onIdle() = 0;           // each tick of the window's timer
    // True while onIdle has work for later ticks (an animation, a timer, a tooltip to show).
    // The X11 window's tick sleeps while it is false and nothing is dirty; invalidate() or
    // wake() restarts it. The Win32 window's timer keeps ticking and does not ask.
    virtual bool wantsIdle() { return true; }
};

// Window coordinates of both systems stay within 16 bits.
constexpr int kMaxPixelSize = 32767;

inline bool isFinitePositive(double v)
{
    return std::isfinite(v) && v > 0;
}

template <class Key>
struct WindowState {
    WindowListener<Key>* listener = nullptr;
    double scale = 1;
    int pixelWidth = 0, pixelHeight = 0;

    bool open = false;
    int busy = 0;               // depth of our callbacks currently on the stack
    bool closePending = false;  // closed from inside a callback; released when it returns

    // What needs painting, and the window's pixels on our side: only the dirty rectangles are
    // drawn again, and only they are copied to the window.
    DirtyRegion dirty;
    BackingStore backing;

    // Takes the listener and the size of a window about to open: false when a size or the
    // scale is not a positive number or the window would be too large.
    bool setUp(WindowListener<Key>* l, double w, double h, double scaleFactor)
    {
        if (!l || !isFinitePositive(w) || !isFinitePositive(h) || !isFinitePositive(scaleFactor))
            return false;
        const double pixelW = pixelExtent(w, scaleFactor), pixelH = pixelExtent(h, scaleFactor);
        if (pixelW > kMaxPixelSize || pixelH > kMaxPixelSize)
            return false;
        listener = l;
        scale = scaleFactor;
        pixelWidth = static_cast<int>(pixelW);
        pixelHeight = static_cast<int>(pixelH);
        return true;
    }

    // Stops all calls to the listener. True when the window may be released now; false when one
    // of our callbacks is still on the stack: then leave() says when it may.
    bool stop()
    {
        open = false;
        listener = nullptr;
        closePending = busy > 0;
        return !closePending;
    }

    // Leaves a callback; true when the window was closed inside it and may now be released.
    bool leave() { return --busy == 0 && closePending; }

    // Adds a logical area, as device pixels clipped to the window, to the dirty region and
    // returns those pixels; nothing, and an empty rectangle, for an area that is empty, not
    // finite or outside.
    PixelRect invalidate(double x, double y, double w, double h)
    {
        if (!(w > 0) || !(h > 0) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h))
            return {};
        return addDirtyPixels(pixelRectFor(x, y, x + w, y + h, scale));
    }

    PixelRect addDirtyPixels(PixelRect r)
    {
        r = {std::clamp(r.x0, 0, pixelWidth), std::clamp(r.y0, 0, pixelHeight), std::clamp(r.x1, 0, pixelWidth),
             std::clamp(r.y1, 0, pixelHeight)};
        if (r.isEmpty())
            return {};
        dirty.add(r, pixelWidth, pixelHeight);
        return r;
    }

    // Paints the dirty rectangles into the backing store, each cleared and drawn whole, and
    // returns them: what the window must now copy to the screen.
    std::vector<PixelRect> repaintDirty()
    {
        if (dirty.isEmpty() || !open || !listener || !backing.surface())
            return {};
        std::vector<PixelRect> rects = dirty.take();
        backing.repaint(rects, scale, [this](cairo_t* cr, const CRect& r) {
            if (!listener)
                return;  // closed from inside an earlier rectangle's drawing
            try {
                listener->onDraw(cr, r.left, r.top, r.getWidth(), r.getHeight());
            } catch (...) {
            }
        });
        return rects;
    }

    void sendMouse(const PlatformMouse& m)
    {
        if (!open || !listener)
            return;
        try {
            listener->onMouse(m);
        } catch (...) {
        }
    }

    bool sendKey(const Key& k)
    {
        if (!open || !listener)
            return false;
        try {
            return listener->onKey(k);
        } catch (...) {
            return false;
        }
    }
};

} // namespace VSTGUI::Platform
