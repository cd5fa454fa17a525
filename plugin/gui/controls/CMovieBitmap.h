#pragma once
// Shows one frame of a vertical strip of images, picked by the value: the
// first at the minimum, the last at the maximum.
#include "CControl.h"

namespace VSTGUI {

class CMovieBitmap : public CControl {
public:
    CMovieBitmap(const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1,
                 CBitmap* background = nullptr);

    // The frame count: sub-pixmaps when set, else as many frames as the strip holds.
    int32_t frameCount() const;
    // The frame the current value shows.
    int32_t currentFrame() const;

    void draw(CDrawContext* context) override;

private:
    CCoord frameHeight() const { return heightOfOneImage > 0 ? heightOfOneImage : getHeight(); }
};

} // namespace VSTGUI
