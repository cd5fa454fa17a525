/*
 * Turns a series of wheel events into one edit. The first event opens it, and each later one
 * replaces a one-shot timer whose expiry closes it.
 */
#include "CMouseWheelEditingSupport.h"

#include "CControl.h"
#include "CVSTGUITimer.h"

namespace VSTGUI {

CMouseWheelEditingSupport::~CMouseWheelEditingSupport()
{
    if (wheelEditingTimer)
        wheelEditingTimer->stop();
}

void CMouseWheelEditingSupport::onMouseWheelEditing(CControl* control)
{
    if (!control)
        return;
    // A running timer means an edit is already open, so it is only stopped, not opened again.
    if (wheelEditingTimer)
        wheelEditingTimer->stop();
    else
        control->beginEdit();
    // A fresh one-shot timer each time: the gesture closes 500 ms after the last event.
    wheelEditingTimer = makeOwned<CVSTGUITimer>(
        [this, control](CVSTGUITimer* timer) {
            timer->stop();
            // Clearing the pointer marks the gesture as closed for the next wheel event.
            wheelEditingTimer = nullptr;
            control->endEdit();
        },
        kWheelEditingTimeoutMs, true);
}

void CMouseWheelEditingSupport::endMouseWheelEditing(CControl* control)
{
    if (!wheelEditingTimer)
        return;
    wheelEditingTimer->stop();
    wheelEditingTimer = nullptr;
    if (control)
        control->endEdit();
}

} // namespace VSTGUI
