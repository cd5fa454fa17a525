/*
 * A two-state switch: a left press, or Space, Return or Enter with no modifiers, flips the value
 * between min and max. Each flip is one complete edit with a report.
 */
#include "COnOffButton.h"

namespace VSTGUI {

COnOffButton::COnOffButton(const CRect& r, IControlListener* l, int32_t t, CBitmap* bitmap)
    : CControl(r, l, t, bitmap)
{
}

void COnOffButton::draw(CDrawContext* context)
{
    if (background)
        background->draw(context, size, CPoint(0, isOn() ? getHeight() : 0));
    setDirty(false);
}

void COnOffButton::toggle()
{
    beginEdit();
    // Any value other than the minimum counts as on, so a flip from a value in between goes to the
    // minimum.
    setValue(isOn() ? vmin : vmax);
    invalid();
    valueChanged();
    endEdit();
}

void COnOffButton::onMouseDownEvent(MouseDownEvent& event)
{
    if (!event.buttonState.isLeft())
        return;
    toggle();
    // The whole gesture happened on the press.
    event.consumed = true;
    event.ignoreFollowUpMoveAndUpEvents = true;
}

void COnOffButton::onKeyboardEvent(KeyboardEvent& event)
{
    // A key combined with any modifier is left for other handlers.
    if (event.type != EventType::KeyDown || !event.modifiers.empty())
        return;
    if (event.virt == VirtualKey::Space || event.virt == VirtualKey::Return || event.virt == VirtualKey::Enter) {
        toggle();
        event.consumed = true;
    }
}

} // namespace VSTGUI
