/*
 * Handles knob dragging, wheel and keyboard input on top of CControl, and draws an animation knob
 * as one frame of a vertical strip bitmap. A drag starts at the press and is re-anchored whenever
 * the zoom key changes. Depending on the mode, it moves the value with linear mouse travel, by the
 * change in angle, or to the absolute angle under the pointer.
 */
#include "CAnimKnob.h"

#include "CBitmap.h"
#include "CDrawContext.h"
#include "CVSTGUITimer.h"

#include <algorithm>
#include <cmath>

namespace VSTGUI {

namespace {
constexpr float kTwoPi = 6.28318530718f;
constexpr float kPi = 3.14159265359f;
} // namespace

CKnobBase::CKnobBase(const CRect& r, IControlListener* l, int32_t t, CBitmap* bg) : CControl(r, l, t, bg) {}

CKnobBase::~CKnobBase() = default;

bool CKnobBase::angleOf(const CPoint& where, float& angle) const
{
    // The centre of the size rectangle, in the same parent coordinates as the mouse position.
    const double dx = where.x - (size.left + size.getWidth() / 2);
    const double dy = where.y - (size.top + size.getHeight() / 2);
    // Too close to the centre the angle is noise.
    if (dx * dx + dy * dy < 1.0)
        return false;
    // Screen y grows downwards, so atan2 counts clockwise as seen.
    float a = static_cast<float>(std::atan2(dy, dx)) - startAngle;
    // Normalised into 0..2π: a point straight right of centre with startAngle 0.5 gives -0.5,
    // which becomes about 5.78.
    a = std::fmod(a, kTwoPi);
    if (a < 0.f)
        a += kTwoPi;
    angle = a;
    return true;
}

float CKnobBase::valueFromPoint(const CPoint& where) const
{
    float a = 0.f;
    if (!angleOf(where, a) || rangeAngle <= 0.f)
        return getValueNormalized();
    // Example: with rangeAngle 4.71, a point at angle 2.355 gives 0.5.
    if (a <= rangeAngle)
        return a / rangeAngle;
    // In the dead zone: stay at the end the knob is nearer to, so it never jumps across.
    return getValueNormalized() >= 0.5f ? 1.f : 0.f;
}

void CKnobBase::reanchor(const CPoint& where, bool fine)
{
    anchorPoint = where;
    anchorValue = getValueNormalized();
    dragFine = fine;
    dragLinear = mode == kLinearMode || fine;
    float a = 0.f;
    if (angleOf(where, a))
        lastAngle = a;
}

void CKnobBase::onMouseDownEvent(MouseDownEvent& event)
{
    if (!event.buttonState.isLeft())
        return;
    if (checkDefaultValue(event.modifiers)) {
        event.consumed = true;
        // Skipping the follow-ups means the container does not make this knob the press target for
        // the reset click.
        event.ignoreFollowUpMoveAndUpEvents = true;
        return;
    }
    // A press does not move the knob; the drag does.
    beginDragEdit();
    reanchor(event.mousePosition, event.modifiers.has(kZoomModifier));
    event.consumed = true;
}

void CKnobBase::onMouseMoveEvent(MouseMoveEvent& event)
{
    if (!isDragging())
        return;
    event.consumed = true;
    const bool fine = event.modifiers.has(kZoomModifier);
    // The zoom key turns any mode into a fine linear drag, continuing from the current value.
    if (fine != dragFine)
        reanchor(event.mousePosition, fine);
    if (dragLinear) {
        // Right and up both raise the value: 30 right and 10 up gives travel 40, which at
        // knobRange 200 adds 0.2 to the anchored value.
        const double travel = (event.mousePosition.x - anchorPoint.x) - (event.mousePosition.y - anchorPoint.y);
        const float span = knobRange * (fine ? zoomFactor : 1.f);
        setValueNormalized(anchorValue + static_cast<float>(travel) / span);
    } else if (mode == kRelativCircularMode) {
        float a = 0.f;
        if (!angleOf(event.mousePosition, a) || rangeAngle <= 0.f)
            return;
        float diff = a - lastAngle;
        // Wrapped into -π..π so that crossing the start seam counts as a small step: going from
        // 6.2 to 0.1 gives -6.1, which is corrected to about 0.18.
        if (diff > kPi)
            diff -= kTwoPi;
        else if (diff < -kPi)
            diff += kTwoPi;
        lastAngle = a;
        setValueNormalized(getValueNormalized() + diff / rangeAngle);
    } else {
        setValueNormalized(valueFromPoint(event.mousePosition));
    }
    invalidAndReportIfDirty();
}

void CKnobBase::onMouseUpEvent(MouseUpEvent& event)
{
    if (endDragEdit(false))
        event.consumed = true;
}

void CKnobBase::onMouseCancelEvent(MouseCancelEvent& event)
{
    // A cancelled drag takes back what it did.
    if (endDragEdit(true))
        event.consumed = true;
}

void CKnobBase::onMouseWheelEvent(MouseWheelEvent& event)
{
    if (event.deltaY == 0)
        return;
    onMouseWheelEditing(this);
    // Positive deltaY (wheel up) raises the value: a wheel increment of 0.01 moves it 0.01 per
    // unit, or 0.001 with the zoom key.
    float step = getWheelInc() * static_cast<float>(event.deltaY);
    if (event.modifiers.has(kZoomModifier))
        step *= 0.1f;
    setValueNormalized(getValueNormalized() + step);
    invalidAndReportIfDirty();
    event.consumed = true;
}

void CKnobBase::onKeyboardEvent(KeyboardEvent& event) { stepValueByArrowKey(event); }

void CKnobBase::removed(CViewContainer* parent)
{
    // Any wheel edit on this knob is ended before it leaves the tree.
    endMouseWheelEditing(this);
    CControl::removed(parent);
}

CAnimKnob::CAnimKnob(const CRect& r, IControlListener* l, int32_t t, int32_t subPixmaps, CCoord heightOfOneImage,
                     CBitmap* bg, const CPoint& off)
    : CKnobBase(r, l, t, bg), offset(off)
{
    // Zero counts, as passed by the delegating constructor, leave frameCount and draw to derive
    // frames from the bitmap and the view height.
    setNumSubPixmaps(subPixmaps);
    setHeightOfOneImage(heightOfOneImage);
}

CAnimKnob::CAnimKnob(const CRect& r, IControlListener* l, int32_t t, CBitmap* bg, const CPoint& off)
    : CAnimKnob(r, l, t, 0, 0, bg, off)
{
}

CAnimKnob::~CAnimKnob() = default;

int32_t CAnimKnob::frameCount() const
{
    if (getNumSubPixmaps() > 0)
        return getNumSubPixmaps();
    if (!background)
        return 0;
    const CCoord h = getHeightOfOneImage() > 0 ? getHeightOfOneImage() : size.getHeight();
    if (h <= 0)
        return 0;
    // Example: a 3200-high strip with 64-high images gives 50 frames, and a bitmap shorter than
    // one image still counts as one frame.
    return std::max<int32_t>(1, static_cast<int32_t>(background->getHeight() / h));
}

int32_t CAnimKnob::currentFrame() const
{
    const int32_t n = frameCount();
    if (n <= 1)
        return 0;
    // Example: value 0.5 with 50 frames gives lround(24.5) = 25, or 24 when inverseBitmap is set.
    int32_t index = static_cast<int32_t>(std::lround(getValueNormalized() * static_cast<float>(n - 1)));
    index = std::clamp(index, 0, n - 1);
    return inverseBitmap ? n - 1 - index : index;
}

void CAnimKnob::draw(CDrawContext* context)
{
    if (background) {
        CCoord frameHeight = getHeightOfOneImage();
        if (frameHeight <= 0)
            frameHeight = getNumSubPixmaps() > 0 ? background->getHeight() / getNumSubPixmaps() : size.getHeight();
        // The source offset steps down the strip, so frame 25 of 64-high images starts 1600 below
        // offset.y.
        const CPoint where(offset.x, offset.y + frameHeight * currentFrame());
        background->draw(context, size, where);
    }
    setDirty(false);
}

} // namespace VSTGUI
