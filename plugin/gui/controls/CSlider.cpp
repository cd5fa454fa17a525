/*
 * Draws a bitmap slider on top of CSliderBase's handle geometry, in this order: fill colour,
 * background bitmap, value bar, frame and handle. The constructor sets the style first, which
 * computes the handle's travel from the view. It then overrides that travel with the explicit
 * iMinPos and iMaxPos. draw records where the handle went in handleShown, and invalidValueChange
 * uses it to redraw only the handle's old and new rectangles when no value bar is drawn.
 */
#include "CSlider.h"

#include "CDrawContext.h"

#include <algorithm>

namespace VSTGUI {

CSlider::CSlider(const CRect& r, IControlListener* l, int32_t t, int32_t iMinPos, int32_t iMaxPos, CBitmap* h,
                 CBitmap* bg, const CPoint& offset, int32_t s)
    : CSliderBase(r, l, t), backgroundOffset(offset)
{
    setStyle(s);
    if (bg)
        background = bg;
    handle = h;
    setHandleSizePrivate(h ? h->getSize() : CPoint());
    const CCoord origin = isStyleHorizontal() ? r.left : r.top;
    // This must follow setHandleSizePrivate, which recomputes the travel from the view. For
    // example, a view left of 100 with positions 110 and 190 gives minPos 10 and a travel of 80. A
    // reversed pair gives a travel of 0.
    setHandleRangePrivate(iMinPos - origin, static_cast<CCoord>(iMaxPos) - iMinPos);
}

CSlider::~CSlider() = default;

void CSlider::setHandle(CBitmap* h)
{
    handle = h;
    // Through the handle size, the travel is recomputed from the view, which replaces the
    // constructor's positions.
    setHandleSizePrivate(h ? h->getSize() : CPoint());
    invalid();
}

namespace {
// Flips a rectangle built with a negative width or height.
void normalize(CRect& r)
{
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
}
} // namespace

CRect CSlider::calculateValueRect() const
{
    if (!(drawStyle & kDrawValue))
        return CRect();
    CRect r = size;
    if (drawStyle & kDrawFrame)
        r.inset(frameWidth, frameWidth);
    float v = getValueNormalized();
    const bool h = isStyleHorizontal();
    if (drawStyle & kDrawValueFromCenter) {
        // From the middle towards the value; inverted mirrors the value.
        if (drawStyle & kDrawInverted)
            v = 1.f - v;
        if (h) {
            const CCoord w = r.getWidth();
            r.left += w / 2;
            // For example, width 100 and v = 0.25 puts right 25 left of the centre; normalize then
            // flips the bar so it spans leftwards.
            r.right = r.left + w * (v - 0.5);
        } else {
            const CCoord ht = r.getHeight();
            r.top += ht / 2;
            // Vertical uses 0.5 - v because a larger value lies higher: with height 100 and v =
            // 0.75, bottom sits 25 above the centre until normalize swaps the edges.
            r.bottom = r.top + ht * (0.5 - v);
        }
    } else if (h) {
        // From the left edge, or from the right edge when inverted.
        if (drawStyle & kDrawInverted)
            r.left = r.right - r.getWidth() * v;
        else
            r.setWidth(r.getWidth() * v);
    } else {
        // From the bottom edge, or from the top edge when inverted.
        if (drawStyle & kDrawInverted)
            r.setHeight(r.getHeight() * v);
        else
            r.top = r.bottom - r.getHeight() * v;
    }
    normalize(r);
    return r;
}

void CSlider::draw(CDrawContext* context)
{
    if (drawStyle & kDrawBack) {
        context->setFillColor(backColor);
        context->drawRect(size, kDrawFilled);
    }
    if (background)
        background->draw(context, size, backgroundOffset);
    if (drawStyle & kDrawValue) {
        const CRect r = calculateValueRect();
        // Half a pixel or less would only smear the edge.
        if (r.getWidth() >= 0.5 && r.getHeight() >= 0.5) {
            context->setFillColor(valueColor);
            context->drawRect(r, kDrawFilled);
        }
    }
    if (drawStyle & kDrawFrame && frameWidth > 0) {
        // The stroke stays inside the view.
        context->setFrameColor(frameColor);
        context->setLineWidth(frameWidth);
        context->drawRect(size, kDrawStroked);
    }
    if (handle) {
        // Recording the rectangle lets invalidValueChange know which area to clear next time.
        handleShown = calculateHandleRect(getValueNormalized());
        handle->draw(context, handleShown);
    }
    setDirty(false);
}

void CSlider::invalidValueChange()
{
    // A value bar changes across the view, and without a handle nothing moves, so both cases
    // invalidate everything.
    if ((drawStyle & kDrawValue) || !handle) {
        invalid();
        return;
    }
    const CRect now = calculateHandleRect(getValueNormalized());
    // The two rectangles invalidated below cover the change, and an unchanged rectangle needs no
    // redraw.
    setDirty(false);
    if (now == handleShown)
        return;
    invalidRect(handleShown);
    invalidRect(now);
    handleShown = now;
}

CHorizontalSlider::CHorizontalSlider(const CRect& r, IControlListener* l, int32_t t, int32_t iMinPos, int32_t iMaxPos,
                                     CBitmap* h, CBitmap* bg, const CPoint& offset, int32_t s)
    : CSlider(r, l, t, iMinPos, iMaxPos, h, bg, offset, (s & ~kVertical) | kHorizontal)
{
}

CVerticalSlider::CVerticalSlider(const CRect& r, IControlListener* l, int32_t t, int32_t iMinPos, int32_t iMaxPos,
                                 CBitmap* h, CBitmap* bg, const CPoint& offset, int32_t s)
    : CSlider(r, l, t, iMinPos, iMaxPos, h, bg, offset, (s & ~kHorizontal) | kVertical)
{
}

} // namespace VSTGUI
