/*
 * Turns pointer, wheel and key input into a normalized slider value and maps that value to a
 * handle rectangle. The geometry rests on minPos, the handle's start offset along the axis, and
 * rangeHandle, its travel. updateHandleRange recomputes both whenever the style, handle offset,
 * handle size or view size change. A press records an anchor of position, value and fine flag, and
 * each move adds the pointer's travel since then, scaled by rangeHandle, to the anchored value.
 * axisDirection ties the growth of the value to the screen direction for every path.
 */
#include "CSliderBase.h"

#include "CVSTGUITimer.h"

#include <algorithm>
#include <cmath>

namespace VSTGUI {

CSliderBase::CSliderBase(const CRect& r, IControlListener* l, int32_t t) : CControl(r, l, t) {}

CSliderBase::~CSliderBase() = default;

void CSliderBase::setStyle(int32_t s)
{
    style = s;
    updateHandleRange();
    invalid();
}

bool CSliderBase::isInverseStyle() const
{
    if (isStyleHorizontal())
        return (style & kRight) != 0;
    return (style & kTop) != 0;
}

CSliderBase::Mode CSliderBase::getEffectiveSliderMode() const
{
    // The global default is a free click; ramping is not animated here.
    if (mode == kUseGlobal || mode == kRampMode)
        return kFreeClickMode;
    return mode;
}

void CSliderBase::setOffsetHandle(const CPoint& offset)
{
    offsetHandle = offset;
    updateHandleRange();
    invalid();
}

void CSliderBase::setHandleSizePrivate(const CPoint& s)
{
    handleSize = s;
    updateHandleRange();
}

void CSliderBase::setHandleRangePrivate(CCoord min, CCoord range)
{
    minPos = min;
    rangeHandle = std::max<CCoord>(range, 0);
}

void CSliderBase::updateHandleRange()
{
    const bool h = isStyleHorizontal();
    const CCoord length = h ? size.getWidth() : size.getHeight();
    const CCoord handleLength = h ? handleSize.x : handleSize.y;
    const CCoord inset = h ? offsetHandle.x : offsetHandle.y;
    minPos = inset;
    // For example, width 200, a 20-wide handle and an inset of 5 give minPos 5 and a travel of
    // 170. A handle larger than the view gives a travel of 0.
    rangeHandle = std::max<CCoord>(length - handleLength - 2 * inset, 0);
}

void CSliderBase::setViewSize(const CRect& rect, bool invalidate)
{
    CControl::setViewSize(rect, invalidate);
    updateHandleRange();
}

float CSliderBase::axisDirection() const
{
    // Horizontal grows to the right unless reversed; vertical grows upwards unless reversed.
    const bool forward = isStyleHorizontal() != isInverseStyle();
    return forward ? 1.f : -1.f;
}

CRect CSliderBase::calculateHandleRect(float normValue) const
{
    // For example, a plain vertical slider at value 1 has along 0, which puts the handle at the
    // top of its travel.
    const float along = axisDirection() > 0 ? normValue : 1.f - normValue;
    const CCoord travel = minPos + rangeHandle * along;
    CRect r;
    if (isStyleHorizontal()) {
        r.left = size.left + travel;
        r.top = size.top + offsetHandle.y;
    } else {
        r.left = size.left + offsetHandle.x;
        r.top = size.top + travel;
    }
    r.setWidth(handleSize.x);
    r.setHeight(handleSize.y);
    return r;
}

float CSliderBase::valueAtCentre(CCoord pos) const
{
    if (rangeHandle <= 0)
        return getValueNormalized();
    const bool h = isStyleHorizontal();
    // The start is the pointer position where the handle's centre sits at zero travel. With left
    // 0, minPos 5 and a 20-wide handle, start is 15, and a pointer at 100 with a travel of 170
    // gives t = 0.5.
    const CCoord start = (h ? size.left : size.top) + minPos + (h ? handleSize.x : handleSize.y) / 2;
    const float t = std::clamp(static_cast<float>((pos - start) / rangeHandle), 0.f, 1.f);
    return axisDirection() > 0 ? t : 1.f - t;
}

void CSliderBase::anchor(CCoord pos, bool fine)
{
    anchorPos = pos;
    anchorValue = getValueNormalized();
    dragFine = fine;
}

void CSliderBase::dragTo(const CPoint& where, Modifiers modifiers)
{
    const CCoord pos = axisPos(where);
    const bool fine = modifiers.has(kZoomModifier);
    // Pressing or releasing the zoom key mid-drag continues from where the handle is.
    if (fine != dragFine)
        anchor(pos, fine);
    if (rangeHandle <= 0)
        return;
    // For example, 17 pixels over a travel of 170 gives 0.1, and fine mode divides this by
    // zoomFactor.
    float delta = static_cast<float>((pos - anchorPos) / rangeHandle) * axisDirection();
    if (fine)
        delta /= zoomFactor;
    setValueNormalized(anchorValue + delta);
    invalidAndReportIfDirty();
}

void CSliderBase::onMouseDownEvent(MouseDownEvent& event)
{
    if (!event.buttonState.isLeft())
        return;
    // When checkDefaultValue handles the press, the follow-up moves and release are ignored, so no
    // drag starts.
    if (checkDefaultValue(event.modifiers)) {
        event.consumed = true;
        event.ignoreFollowUpMoveAndUpEvents = true;
        return;
    }
    const CRect handle = calculateHandleRect(getValueNormalized());
    const bool onHandle = handle.pointInside(event.mousePosition);
    const Mode m = getEffectiveSliderMode();
    if (m == kTouchMode && !onHandle)
        return;

    // The edit begins before any value change, so the jump below belongs to the same edit.
    beginDragEdit();
    const CCoord pos = axisPos(event.mousePosition);
    const bool fine = event.modifiers.has(kZoomModifier);
    // A free click moves the handle's centre to the pointer; a fine press never jumps.
    if (m == kFreeClickMode && !fine) {
        setValueNormalized(valueAtCentre(pos));
        invalidAndReportIfDirty();
    }
    // The anchor is taken after the jump so that moves are measured from the new value.
    anchor(pos, fine);
    event.consumed = true;
}

void CSliderBase::onMouseMoveEvent(MouseMoveEvent& event)
{
    if (!isDragging())
        return;
    dragTo(event.mousePosition, event.modifiers);
    event.consumed = true;
}

void CSliderBase::onMouseUpEvent(MouseUpEvent& event)
{
    if (endDragEdit(false))
        event.consumed = true;
}

void CSliderBase::onMouseCancelEvent(MouseCancelEvent& event)
{
    // A cancelled drag takes back what it did.
    if (endDragEdit(true))
        event.consumed = true;
}

void CSliderBase::onMouseWheelEvent(MouseWheelEvent& event)
{
    // Only the slider's own axis counts; a horizontal wheel to the right lowers it.
    const double delta = isStyleHorizontal() ? -event.deltaX : event.deltaY;
    if (delta == 0)
        return;
    onMouseWheelEditing(this);
    // For example, a wheel step of 0.1 and a delta of 1 gives 0.1, or 0.01 with the zoom key held.
    float step = getWheelInc() * static_cast<float>(delta);
    if (event.modifiers.has(kZoomModifier))
        step *= 0.1f;
    if (isInverseStyle())
        step = -step;
    setValueNormalized(getValueNormalized() + step);
    invalidAndReportIfDirty();
    event.consumed = true;
}

void CSliderBase::onKeyboardEvent(KeyboardEvent& event) { stepValueByArrowKey(event); }

void CSliderBase::removed(CViewContainer* parent)
{
    // Ending wheel editing here keeps an open wheel edit from outliving the slider's place in the
    // view tree.
    endMouseWheelEditing(this);
    CControl::removed(parent);
}

} // namespace VSTGUI
