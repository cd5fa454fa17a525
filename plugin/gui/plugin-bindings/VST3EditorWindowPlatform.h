#pragma once
// The editor's window as the frame's platform: input in, paint requests out.
// One class for the X11 window on Linux and the Win32 window on Windows; what
// differs (how the window opens, which codes a key carries) stands in the
// blocks marked for each. Included by VST3Editor.cpp alone.
#include "CFrame.h"
#include "CVSTGUITimer.h"
#include "VST3Editor.h"
#ifdef _WIN32
#include "Win32Window.h"
#else
#include "X11Window.h"
#endif

namespace VSTGUI {

#ifdef _WIN32
namespace NativeWindow = VSTGUI::Win32;
#else
namespace NativeWindow = VSTGUI::X11;
#endif

class VST3Editor::WindowPlatform : public IPlatformFrame, public NativeWindow::IWindowListener {
public:
    WindowPlatform(VST3Editor* e, CFrame* f) : editor(e), frame(f) {}
    ~WindowPlatform() override { Timers::removeStartListener(this); }

    // A child of the host's window. On Linux the window's events and timer run on the host's
    // run loop, which the host's frame offers; false without one.
    bool open(void* parent, Steinberg::IPlugFrame* hostFrame, double scale)
    {
        parentWindow = parent;
#ifndef _WIN32
        Steinberg::FUnknownPtr<Steinberg::Linux::IRunLoop> loop(hostFrame);
        if (!loop)
            return false;
        runLoop = loop;
#else
        (void)hostFrame;
#endif
        return reopen(scale);
    }
    // The same parent, another scale factor.
    bool reopen(double scale)
    {
        const CRect& r = frame->getViewSize();
#ifdef _WIN32
        return window.open(parentWindow, r.getWidth(), r.getHeight(), scale, this);
#else
        const auto parentId = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(parentWindow));
        if (!window.open(parentId, r.getWidth(), r.getHeight(), scale, runLoop, this))
            return false;
        // The idle tick sleeps while nothing is dirty: a view's timer started outside the
        // window's callbacks wakes it.
        Timers::addStartListener(this, [this] { window.wake(); });
        return true;
#endif
    }
    void close()
    {
        Timers::removeStartListener(this);
        window.close();
    }

    void invalidRect(const CRect& rect) override
    {
        window.invalidate(rect.left, rect.top, rect.getWidth(), rect.getHeight());
    }

    void onDraw(cairo_t* cr, double x, double y, double w, double h) override
    {
        frame->platformDraw(cr, CRect(x, y, x + w, y + h));
    }

    void onMouse(const Platform::PlatformMouse& m) override
    {
        using Kind = Platform::PlatformMouse::Kind;
        const Modifiers mods = toModifiers(m.modifiers);
        const CPoint where(m.x, m.y);
        switch (m.kind) {
        case Kind::Down: {
            MouseDownEvent e(where, buttonState(m.button));
            e.modifiers = mods;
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
            break;
        }
    }

    bool onKey(const NativeWindow::PlatformKey& k) override
    {
        if (!k.down)
            return false;
        KeyboardEvent e(EventType::KeyDown);
        e.modifiers = toModifiers(k.modifiers);
        if (!translateKey(k, e))
            return false;
        return frame->platformOnKeyboardEvent(e);
    }

    void onIdle() override
    {
        editor->idle();
        frame->platformOnIdle();
    }

    bool wantsIdle() override { return editor->animating() || frame->platformWantsIdle(); }

    static Modifiers toModifiers(uint32_t m)
    {
        using Platform::PlatformModifiers;
        Modifiers mods;
        if (m & PlatformModifiers::kShift) mods.add(ModifierKey::Shift);
        if (m & PlatformModifiers::kControl) mods.add(ModifierKey::Control);
        if (m & PlatformModifiers::kAlt) mods.add(ModifierKey::Alt);
        if (m & PlatformModifiers::kSuper) mods.add(ModifierKey::Super);
        return mods;
    }

    static MouseEventButtonState buttonState(int button)
    {
        return MouseEventButtonState(button == 1   ? MouseButton::Left
                                     : button == 2 ? MouseButton::Middle
                                     : button == 3 ? MouseButton::Right
                                                   : MouseButton::None);
    }

#ifdef _WIN32
    // A typed character, or a key that types nothing by its virtual-key code; false for a key
    // the views have no use for (F1, Page Up, ...).
    static bool translateKey(const Win32::PlatformKey& k, KeyboardEvent& e)
    {
        e.virt = k.virtualKey ? virtualKey(k.virtualKey, k.extendedKey)
                              : (k.character == U' ' ? VirtualKey::Space : VirtualKey::None);
        if (e.virt == VirtualKey::None && k.virtualKey)
            return false;
        e.character = e.virt == VirtualKey::None || e.virt == VirtualKey::Space ? k.character : 0;
        return true;
    }

    // Windows virtual-key codes (winuser.h's VK_ values).
    static VirtualKey virtualKey(uint32_t vk, bool extended)
    {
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
#else
    // Every key comes with its keysym; keys that type nothing carry no character.
    static bool translateKey(const X11::PlatformKey& k, KeyboardEvent& e)
    {
        e.character = k.character;
        e.virt = virtualKey(k.keysym);
        if (e.virt != VirtualKey::None && e.virt != VirtualKey::Space)
            e.character = 0;
        return true;
    }

    // X11 keysyms (the protocol's keysym table).
    static VirtualKey virtualKey(uint32_t keysym)
    {
        switch (keysym) {
        case 0xff08: return VirtualKey::Back;
        case 0xff09: return VirtualKey::Tab;
        case 0xff0d: return VirtualKey::Return;
        case 0xff8d: return VirtualKey::Enter;
        case 0xff1b: return VirtualKey::Escape;
        case 0x0020: return VirtualKey::Space;
        case 0xff57: return VirtualKey::End;
        case 0xff50: return VirtualKey::Home;
        case 0xff51: return VirtualKey::Left;
        case 0xff52: return VirtualKey::Up;
        case 0xff53: return VirtualKey::Right;
        case 0xff54: return VirtualKey::Down;
        case 0xffff: return VirtualKey::Delete;
        default: return VirtualKey::None;
        }
    }
#endif

private:
    VST3Editor* editor;
    CFrame* frame;
    void* parentWindow = nullptr;
#ifdef _WIN32
    Win32::Win32Window window;
#else
    Steinberg::IPtr<Steinberg::Linux::IRunLoop> runLoop;
    X11::X11Window window;
#endif
};

} // namespace VSTGUI
