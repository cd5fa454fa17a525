/*
 * Keeps a float value inside min..max and exposes it in normalized 0..1 form. It tells a listener
 * about changes and wraps edits in a nesting counter, so the listener hears only the outermost
 * begin and end. Drawing state is tracked through oldValue: setDirty(false) records the value as
 * shown, and isDirty() compares against it. Drag helpers sit on the same counter, and removed()
 * closes whatever is still open.
 */
#include "CControl.h"

#include <algorithm>

namespace VSTGUI {

CControl::CControl(const CRect& r, IControlListener* l, int32_t t, CBitmap* bitmap)
    : CView(r), listener(l), tag(t)
{
    // A null bitmap leaves whatever background CView already holds.
    if (bitmap)
        background = bitmap;
    setWantsFocus(true);
}

CControl::~CControl() = default;

void CControl::setValue(float val)
{
    // NaN stays out: it would compare unequal forever and never settle.
    if (val != val)
        val = vmin;
    // Clamps between the smaller and larger bound, so a range with min above max also works. For
    // example, with min 1, max 0 and val 2, the result is 1.
    value = std::clamp(val, std::min(vmin, vmax), std::max(vmin, vmax));
}

void CControl::setValueNormalized(float val)
{
    if (val != val)
        val = 0.f;
    val = std::clamp(val, 0.f, 1.f);
    // With min 20 and max 100, a normalized 0.25 gives 80 * 0.25 + 20 = 40.
    setValue(getRange() * val + vmin);
}

float CControl::getValueNormalized() const
{
    const float range = getRange();
    // A zero range would divide by zero; such a control reads as 0.
    if (range == 0.f)
        return 0.f;
    return (value - vmin) / range;
}

void CControl::valueChanged()
{
    if (listener)
        listener->valueChanged(this);
}

void CControl::beginEdit()
{
    // Only the step from 0 to 1 reaches the listener.
    if (editing++ == 0 && listener)
        listener->controlBeginEdit(this);
}

void CControl::endEdit()
{
    // An unmatched end is ignored, so the counter cannot go negative.
    if (editing == 0)
        return;
    if (--editing == 0 && listener)
        listener->controlEndEdit(this);
}

bool CControl::checkDefaultValue(Modifiers modifiers)
{
    if (!modifiers.is(kDefaultValueModifier))
        return false;
    const float previous = value;
    // The edit is opened even when the value is already the default, but a report is sent only if
    // it moved.
    beginEdit();
    setValue(defaultValue);
    if (value != previous) {
        invalid();
        valueChanged();
    }
    endEdit();
    return true;
}

void CControl::stepValueByArrowKey(KeyboardEvent& event)
{
    if (event.type != EventType::KeyDown)
        return;
    float direction = 0.f;
    switch (event.virt) {
    case VirtualKey::Up:
    case VirtualKey::Right: direction = 1.f; break;
    case VirtualKey::Down:
    case VirtualKey::Left: direction = -1.f; break;
    default: return;
    }
    // The step is in normalized units. With wheelInc 0.1 and the zoom modifier it is 0.01, and
    // setValueNormalized clamps it at either end.
    float step = getWheelInc() * direction;
    if (event.modifiers.has(kZoomModifier))
        step *= 0.1f;
    beginEdit();
    setValueNormalized(getValueNormalized() + step);
    invalidAndReportIfDirty();
    endEdit();
    event.consumed = true;
}

void CControl::invalidAndReportIfDirty()
{
    if (isDirty()) {
        invalidValueChange();
        valueChanged();
    }
}

void CControl::beginDragEdit()
{
    valueAtPress = value;
    beginEdit();
    dragging = true;
}

bool CControl::endDragEdit(bool cancelled)
{
    if (!dragging)
        return false;
    dragging = false;
    if (cancelled) {
        setValue(valueAtPress);
        invalidAndReportIfDirty();
    }
    endEdit();
    return true;
}

bool CControl::isDirty() const { return oldValue != value || CView::isDirty(); }

void CControl::setDirty(bool state)
{
    CView::setDirty(state);
    if (state)
        oldValue = value != -1.f ? -1.f : 0.f;
    else
        oldValue = value;
}

void CControl::invalid()
{
    // Marks the current value as shown before asking for the redraw.
    setDirty(false);
    invalidRect(size);
}

void CControl::removed(CViewContainer* parent)
{
    // A gesture still open when the view leaves the tree is closed, so the
    // host never keeps a parameter in edit.
    dragging = false;
    while (editing > 0)
        endEdit();
    CView::removed(parent);
}

} // namespace VSTGUI
