/*
 * Adapts a Win32 window to the frame: mouse and key events become VSTGUI events for the frame,
 * invalidated rectangles become window invalidations, and each idle tick runs the editor's idle
 * before the frame's. open records the parent window that later reopen calls reuse. Key
 * translation keeps only keys with a meaning for the views and reports the rest as unhandled.
 */
#pragma once
// The Win32 window as VST3Editor's platform on Windows: input in, paint
// requests out; the counterpart of its X11Platform. Included by VST3Editor.cpp
// alone.
#include "CFrame.h"
#include "VST3Editor.h"
#include "Win32Window.h"

namespace VSTGUI {

class VST3Editor::Win32Platform : public IPlatformFrame, public Win32::IWindowListener {
public:
    Win32Platform(VST3Editor* e, CFrame* f) : editor(e), frame(f) {}

    bool open(void* parent, double scale)
    {
        // Kept so reopen can open a new window under the same parent, which means open has to run
        // before any reopen.
        parentWindow = parent;
        return reopen(scale);
    }
    // The same parent, another scale factor.
    bool reopen(double scale)
    {
        // The window takes the frame's current view size, so the frame must already have its size
        // when this runs.
        const CRect& r = frame->getViewSize();
        return window.open(parentWindow, r.getWidth(), r.getHeight(), scale, this);
    }
    void close() { window.close(); }

    void invalidRect(const CRect& rect) override
    {
        window.invalidate(rect.left, rect.top, rect.getWidth(), rect.getHeight());
    }

    void onDraw(cairo_t* cr, double x, double y, double w, double h) override
    {
        // The paint area arrives as origin plus extent. For example, (10, 20, 30, 40) becomes
        // CRect(10, 20, 40, 60).
        frame->platformDraw(cr, CRect(x, y, x + w, y + h));
    }

    void onMouse(const Win32::PlatformMouse& m) override
    {
        using Kind = Win32::PlatformMouse::Kind;
        const Modifiers mods = toModifiers(m.modifiers);
        const CPoint where(m.x, m.y);
        switch (m.kind) {
        case Kind::Down: {
            MouseDownEvent e(where, buttonState(m.button));
            e.modifiers = mods;
            // Only a press carries a click count; the release below sends none.
            e.clickCount = m.clickCount;
            frame->platformOnMouseDown(e);
            break;
        }
        case Kind::Up: {
            MouseUpEvent e(where, buttonState(m.button));
            e.modifiers = mods;
            frame->platformOnMouseUp(e);
            break;
        }
        case Kind::Move: {
            MouseEventButtonState held;
            // buttonsHeld is a bit mask: 1 is left, 2 middle, 4 right. For example, 5 gives left
            // plus right.
            if (m.buttonsHeld & 1) held.add(MouseButton::Left);
            if (m.buttonsHeld & 2) held.add(MouseButton::Middle);
            if (m.buttonsHeld & 4) held.add(MouseButton::Right);
            MouseMoveEvent e(where, held);
            e.modifiers = mods;
            frame->platformOnMouseMove(e);
            break;
        }
        case Kind::Wheel: {
            MouseWheelEvent e;
            e.mousePosition = where;
            e.modifiers = mods;
            e.deltaX = m.deltaX;
            e.deltaY = m.deltaY;
            frame->platformOnMouseWheel(e);
            break;
        }
        case Kind::Exit:
            frame->platformOnMouseExit();
            break;
        case Kind::Enter:
            // Entering the window sends nothing to the frame.
            break;
        }
    }

    bool onKey(const Win32::PlatformKey& k) override
    {
        // Releases go unhandled, so only key presses reach the views.
        if (!k.down)
            return false;
        KeyboardEvent e(EventType::KeyDown);
        e.modifiers = toModifiers(k.modifiers);
        // A nonzero virtual key is mapped through the table. Without one, a space becomes Space
        // and any other character stays None, which is sent as a typed character.
        e.virt = k.virtualKey ? virtualKey(k.virtualKey, k.extendedKey)
                              : (k.character == U' ' ? VirtualKey::Space : VirtualKey::None);
        if (e.virt == VirtualKey::None && k.virtualKey)
            return false;  // a key the views have no use for (F1, Page Up, ...)
        // The character travels only with plain typed keys and Space. For example, the Left arrow
        // is sent with character 0.
        e.character = e.virt == VirtualKey::None || e.virt == VirtualKey::Space ? k.character : 0;
        return frame->platformOnKeyboardEvent(e);
    }

    void onIdle() override
    {
        editor->idle();
        frame->platformOnIdle();
    }

    static Modifiers toModifiers(uint32_t m)
    {
        Modifiers mods;
        if (m & Win32::PlatformModifiers::kShift) mods.add(ModifierKey::Shift);
        if (m & Win32::PlatformModifiers::kControl) mods.add(ModifierKey::Control);
        if (m & Win32::PlatformModifiers::kAlt) mods.add(ModifierKey::Alt);
        if (m & Win32::PlatformModifiers::kSuper) mods.add(ModifierKey::Super);
        return mods;
    }

    static MouseEventButtonState buttonState(int button)
    {
        // Buttons 1 to 3 map to left, middle and right; any other number, such as 0 or 4, gives
        // None.
        return MouseEventButtonState(button == 1   ? MouseButton::Left
                                     : button == 2 ? MouseButton::Middle
                                     : button == 3 ? MouseButton::Right
                                                   : MouseButton::None);
    }

    // Windows virtual-key codes (winuser.h's VK_ values).
    static VirtualKey virtualKey(uint32_t vk, bool extended)
    {
        // Only these eleven codes map to a key. Every other code gives None, and onKey reports it
        // as unhandled.
        switch (vk) {
        case 0x08: return VirtualKey::Back;
        case 0x09: return VirtualKey::Tab;
        case 0x0d: return extended ? VirtualKey::Enter : VirtualKey::Return;  // the keypad's is extended
        case 0x1b: return VirtualKey::Escape;
        case 0x23: return VirtualKey::End;
        case 0x24: return VirtualKey::Home;
        case 0x25: return VirtualKey::Left;
        case 0x26: return VirtualKey::Up;
        case 0x27: return VirtualKey::Right;
        case 0x28: return VirtualKey::Down;
        case 0x2e: return VirtualKey::Delete;
        default: return VirtualKey::None;
        }
    }

private:
    VST3Editor* editor;
    CFrame* frame;
    // Null until open runs.
    void* parentWindow = nullptr;
    Win32::Win32Window window;
};

} // namespace VSTGUI
