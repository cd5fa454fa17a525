/*
 * Draws the off bitmap with the lit slice of the background bitmap on top, and tracks the level
 * last shown. Each whole draw moves shown towards the value, falling by at most decreaseStep, and
 * isDirty stays true until it catches up.
 */
#include "CVuMeter.h"

#include <algorithm>
#include <cmath>

namespace VSTGUI {

CVuMeter::CVuMeter(const CRect& r, CBitmap* onBitmap, CBitmap* off, int32_t n, int32_t s)
    : CControl(r, nullptr, -1, onBitmap), offBitmap(off), nbLed(n), style(s)
{
    setWantsFocus(false);
}

void CVuMeter::setOffBitmap(CBitmap* bitmap)
{
    offBitmap = bitmap;
    invalid();
}

CRect CVuMeter::litRect(float normValue) const
{
    const float v = std::clamp(normValue, 0.f, 1.f);
    // Whole segments, then whole pixels, so neighbouring columns line up.
    const double fraction = nbLed > 0 ? std::round(static_cast<double>(v) * nbLed) / nbLed : static_cast<double>(v);
    CRect r = size;
    if (isHorizontal()) {
        r.right = r.left + std::round(fraction * size.getWidth());
    } else {
        r.top = r.bottom - std::round(fraction * size.getHeight());
    }
    return r;
}

float CVuMeter::nextShown() const
{
    const float target = getValueNormalized();
    // Written this way so that a NaN step also follows the value at once.
    if (!(decreaseStep > 0.f))
        return target;
    return std::max(target, shown - decreaseStep);
}

void CVuMeter::draw(CDrawContext* context)
{
    shown = nextShown();
    paintShown(context);
    setDirty(false);
}

void CVuMeter::drawRect(CDrawContext* context, const CRect& updateRect)
{
    const bool whole = updateRect.left <= size.left && updateRect.top <= size.top && updateRect.right >= size.right
                       && updateRect.bottom >= size.bottom;
    if (whole)
        draw(context);
    else
        paintShown(context); // still dirty if a step is due: the editor's idle tick redraws it whole
}

void CVuMeter::paintShown(CDrawContext* context)
{
    if (offBitmap)
        offBitmap->draw(context, size);
    const CRect lit = litRect(shown);
    if (background && !lit.isEmpty())
        background->draw(context, lit, lit.getTopLeft() - size.getTopLeft());
}

bool CVuMeter::isDirty() const { return CControl::isDirty() || nextShown() != shown; }

} // namespace VSTGUI
