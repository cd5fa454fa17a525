/*
 * A momentary button that holds the maximum while pressed with the pointer over it. It sends two
 * reports only on a release over the button. Press, move, release and cancel share the tracking
 * flag. One edit is opened at the press and is closed by the release, by abandon() or by
 * removed().
 */
#include "CKickButton.h"

namespace VSTGUI {

CKickButton::CKickButton(const CRect& r, IControlListener* l, int32_t t, CBitmap* bitmap)
    : CControl(r, l, t, bitmap)
{
}

void CKickButton::draw(CDrawContext* context)
{
    if (background)
        background->draw(context, size, CPoint(0, value == vmax ? frameHeight() : 0));
    setDirty(false);
}

void CKickButton::onMouseDownEvent(MouseDownEvent& event)
{
    if (!event.buttonState.isLeft())
        return;
    tracking = true;
    beginEdit();
    setValue(vmax);
    invalid();
    event.consumed = true;
}

void CKickButton::onMouseMoveEvent(MouseMoveEvent& event)
{
    if (!tracking)
        return;
    // Held but dragged off: shown at rest, and a release there does nothing.
    const float shown = hitTest(event.mousePosition) ? vmax : vmin;
    if (shown != value) {
        setValue(shown);
        invalid();
    }
    event.consumed = true;
}

void CKickButton::onMouseUpEvent(MouseUpEvent& event)
{
    if (!tracking)
        return;
    event.consumed = true;
    if (!hitTest(event.mousePosition)) {
        abandon();
        return;
    }
    tracking = false;
    // The maximum is reported first and the minimum second, so the button rests at the minimum
    // afterwards.
    setValue(vmax);
    valueChanged();
    setValue(vmin);
    valueChanged();
    invalid();
    endEdit();
}

void CKickButton::onMouseCancelEvent(MouseCancelEvent& event)
{
    if (!tracking)
        return;
    abandon();
    event.consumed = true;
}

void CKickButton::abandon()
{
    tracking = false;
    setValue(vmin);
    invalid();
    endEdit();
}

void CKickButton::removed(CViewContainer* parent)
{
    // The value is reset without a report; CControl::removed then closes the edit.
    if (tracking) {
        tracking = false;
        setValue(vmin);
    }
    CControl::removed(parent);
}

} // namespace VSTGUI
