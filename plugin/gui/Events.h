#pragma once
// Input events as the view tree sees them. Positions are in the coordinates
// of the receiving view's parent (the space of its size rectangle); a
// container translates them before passing them on to a child.
#include "CGeometry.h"

#include <cstdint>

namespace VSTGUI {

enum class ModifierKey : uint32_t { Shift = 1u << 0, Alt = 1u << 1, Control = 1u << 2, Super = 1u << 3 };

struct Modifiers {
    uint32_t data = 0;

    constexpr Modifiers() = default;
    constexpr explicit Modifiers(ModifierKey k) : data(static_cast<uint32_t>(k)) {}
    bool has(ModifierKey k) const { return (data & static_cast<uint32_t>(k)) != 0; }
    // Exactly this key and no other.
    bool is(ModifierKey k) const { return data == static_cast<uint32_t>(k); }
    bool empty() const { return data == 0; }
    Modifiers& add(ModifierKey k) { data |= static_cast<uint32_t>(k); return *this; }
    Modifiers& remove(ModifierKey k) { data &= ~static_cast<uint32_t>(k); return *this; }
    void clear() { data = 0; }
};

// The key that turns a drag or a wheel step into a fine one. A global, as in
// VSTGUI, so a host application could change it.
extern ModifierKey kZoomModifier;
// The key that resets a control to its default on click.
extern ModifierKey kDefaultValueModifier;

enum class MouseButton : uint32_t { None = 0, Left = 1u << 0, Middle = 1u << 1, Right = 1u << 2 };

struct MouseEventButtonState {
    uint32_t data = 0;

    constexpr MouseEventButtonState() = default;
    constexpr explicit MouseEventButtonState(MouseButton b) : data(static_cast<uint32_t>(b)) {}
    bool has(MouseButton b) const { return (data & static_cast<uint32_t>(b)) != 0; }
    bool isLeft() const { return has(MouseButton::Left); }
    bool empty() const { return data == 0; }
    void add(MouseButton b) { data |= static_cast<uint32_t>(b); }
};

enum class EventType {
    MouseDown,
    MouseMove,
    MouseUp,
    MouseCancel,
    MouseEnter,
    MouseExit,
    MouseWheel,
    KeyDown,
    KeyUp,
};

struct Event {
    explicit Event(EventType t) : type(t) {}
    EventType type;
    bool consumed = false;
};

struct MousePositionEvent : Event {
    using Event::Event;
    CPoint mousePosition;
    Modifiers modifiers;
};

struct MouseEvent : MousePositionEvent {
    using MousePositionEvent::MousePositionEvent;
    MouseEventButtonState buttonState;
};

struct MouseDownUpMoveEvent : MouseEvent {
    using MouseEvent::MouseEvent;
    int clickCount = 1;
    // Set by a view that handled the press completely and wants no move or release.
    bool ignoreFollowUpMoveAndUpEvents = false;
};

struct MouseDownEvent : MouseDownUpMoveEvent {
    MouseDownEvent() : MouseDownUpMoveEvent(EventType::MouseDown) {}
    MouseDownEvent(const CPoint& p, MouseEventButtonState b) : MouseDownEvent()
    {
        mousePosition = p;
        buttonState = b;
    }
};

struct MouseMoveEvent : MouseDownUpMoveEvent {
    MouseMoveEvent() : MouseDownUpMoveEvent(EventType::MouseMove) {}
    MouseMoveEvent(const CPoint& p, MouseEventButtonState b) : MouseMoveEvent()
    {
        mousePosition = p;
        buttonState = b;
    }
};

struct MouseUpEvent : MouseDownUpMoveEvent {
    MouseUpEvent() : MouseDownUpMoveEvent(EventType::MouseUp) {}
    MouseUpEvent(const CPoint& p, MouseEventButtonState b) : MouseUpEvent()
    {
        mousePosition = p;
        buttonState = b;
    }
};

struct MouseCancelEvent : Event {
    MouseCancelEvent() : Event(EventType::MouseCancel) {}
};

struct MouseEnterEvent : MouseEvent {
    MouseEnterEvent() : MouseEvent(EventType::MouseEnter) {}
};

struct MouseExitEvent : MouseEvent {
    MouseExitEvent() : MouseEvent(EventType::MouseExit) {}
};

struct MouseWheelEvent : MousePositionEvent {
    MouseWheelEvent() : MousePositionEvent(EventType::MouseWheel) {}
    // Wheel movements as the platform delivers them: positive deltaY for
    // the wheel turned up (away from the user), positive deltaX for right.
    double deltaX = 0;
    double deltaY = 0;
};

enum class VirtualKey : uint32_t {
    None = 0,
    Back,
    Tab,
    Return,
    Enter,
    Escape,
    Space,
    End,
    Home,
    Left,
    Up,
    Right,
    Down,
    Delete,
};

struct KeyboardEvent : Event {
    explicit KeyboardEvent(EventType t = EventType::KeyDown) : Event(t) {}
    char32_t character = 0;
    VirtualKey virt = VirtualKey::None;
    Modifiers modifiers;
};

} // namespace VSTGUI
