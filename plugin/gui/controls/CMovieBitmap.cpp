/*
 * Picks one frame of a vertical image strip from the normalized value and draws the strip shifted
 * by that frame's height.
 */
#include "CMovieBitmap.h"

#include <algorithm>
#include <cmath>

namespace VSTGUI {

CMovieBitmap::CMovieBitmap(const CRect& r, IControlListener* l, int32_t t, CBitmap* bitmap)
    : CControl(r, l, t, bitmap)
{
    setWantsFocus(false);
}

int32_t CMovieBitmap::frameCount() const
{
    if (subPixmaps > 0)
        return subPixmaps;
    const CCoord h = frameHeight();
    if (!background || !(h > 0))
        return 1;
    // A strip 400 high with frames 50 high holds 8 frames.
    return std::max<int32_t>(1, static_cast<int32_t>(background->getHeight() / h));
}

int32_t CMovieBitmap::currentFrame() const
{
    const int32_t n = frameCount();
    // With 8 frames and a normalized value of 0.5, round(3.5) selects frame 4.
    const auto frame = static_cast<int32_t>(std::lround(getValueNormalized() * static_cast<float>(n - 1)));
    return std::clamp(frame, 0, n - 1);
}

void CMovieBitmap::draw(CDrawContext* context)
{
    if (background)
        background->draw(context, size, CPoint(0, currentFrame() * frameHeight()));
    setDirty(false);
}

} // namespace VSTGUI
