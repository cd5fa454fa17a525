#pragma once
// A level meter: the unlit image over the whole view, and the lit image (the
// view's background) over the part up to the value, from the left or from the
// bottom. The lit length moves in whole segments of the view's length. A
// falling value is shown falling by at most the decrease step per redraw; a
// rising one is shown at once.
#include "CControl.h"

namespace VSTGUI {

class CVuMeter : public CControl {
public:
    enum Style : int32_t {
        kHorizontal = 1 << 0,
        kVertical = 1 << 1,
    };

    CVuMeter(const CRect& size, CBitmap* onBitmap, CBitmap* offBitmap, int32_t nbLed, int32_t style = kVertical);

    void setOnBitmap(CBitmap* bitmap) { setBackground(bitmap); }
    CBitmap* getOnBitmap() const { return getBackground(); }
    void setOffBitmap(CBitmap* bitmap);
    CBitmap* getOffBitmap() const { return offBitmap; }
    // Fewer than one segment means a continuous meter (one per pixel, in effect).
    void setNbLed(int32_t n) { nbLed = n; }
    int32_t getNbLed() const { return nbLed; }
    void setStyle(int32_t s) { style = s; }
    int32_t getStyle() const { return style; }
    bool isHorizontal() const { return (style & kHorizontal) != 0; }
    // In normalised units per redraw; zero or less follows the value at once.
    void setDecreaseStepValue(float step) { decreaseStep = step; }
    float getDecreaseStepValue() const { return decreaseStep; }

    // The normalised value the last draw showed.
    float getShownValue() const { return shown; }
    // The lit part for a normalised value, in the parent's coordinates.
    CRect litRect(float normValue) const;

    // A whole redraw moves a falling level on by one step; drawRect does so only when the area
    // holds the whole meter. A part redrawn alone shows the level the rest of the meter shows.
    void draw(CDrawContext* context) override;
    void drawRect(CDrawContext* context, const CRect& updateRect) override;
    // Still dirty while the shown level is falling towards the value.
    bool isDirty() const override;

private:
    float nextShown() const;
    void paintShown(CDrawContext* context);

    SharedPointer<CBitmap> offBitmap;
    int32_t nbLed;
    int32_t style;
    float decreaseStep = 0.1f;
    float shown = 0.f;
};

} // namespace VSTGUI
