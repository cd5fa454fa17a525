#pragma once
// A slider drawn from bitmaps: a background, optionally a value bar and a
// frame, and a handle bitmap that travels with the value.
#include "CColor.h"
#include "CSliderBase.h"

namespace VSTGUI {

class CSlider : public CSliderBase {
public:
    // Drawing extras, combinable.
    enum DrawStyle : int32_t {
        kDrawFrame = 1 << 0,
        kDrawBack = 1 << 1,
        kDrawValue = 1 << 2,
        kDrawValueFromCenter = 1 << 3,
        kDrawInverted = 1 << 4,
    };

    // iMinPos and iMaxPos are the handle's first and last positions along the
    // axis in the parent's coordinates; a later size or handle change derives
    // the travel from the view and the handle instead.
    CSlider(const CRect& size, IControlListener* listener, int32_t tag, int32_t iMinPos, int32_t iMaxPos,
            CBitmap* handle, CBitmap* background, const CPoint& offset = CPoint(0, 0),
            int32_t style = kLeft | kHorizontal);
    ~CSlider() override;

    void setHandle(CBitmap* handle);
    CBitmap* getHandle() const { return handle; }

    // Where the background bitmap starts drawing (its top-left shown at the view's top-left).
    void setOffset(const CPoint& offset) { backgroundOffset = offset; invalid(); }
    const CPoint& getOffset() const { return backgroundOffset; }

    void setDrawStyle(int32_t s) { drawStyle = s; invalid(); }
    int32_t getDrawStyle() const { return drawStyle; }
    void setFrameWidth(CCoord w) { frameWidth = w; invalid(); }
    CCoord getFrameWidth() const { return frameWidth; }
    void setFrameColor(const CColor& c) { frameColor = c; invalid(); }
    const CColor& getFrameColor() const { return frameColor; }
    void setBackColor(const CColor& c) { backColor = c; invalid(); }
    const CColor& getBackColor() const { return backColor; }
    void setValueColor(const CColor& c) { valueColor = c; invalid(); }
    const CColor& getValueColor() const { return valueColor; }

    // The value bar's rectangle for the current value; empty when none is drawn.
    CRect calculateValueRect() const;

    void draw(CDrawContext* context) override;
    // Without a value bar only the handle moves: its last place and its new one.
    void invalidValueChange() override;

private:
    SharedPointer<CBitmap> handle;
    CRect handleShown; // where the handle was last drawn or asked to be drawn
    CPoint backgroundOffset;
    int32_t drawStyle = 0;
    CCoord frameWidth = 1;
    CColor frameColor = kGreyCColor;
    CColor backColor = kBlackCColor;
    CColor valueColor = kWhiteCColor;
};

class CHorizontalSlider : public CSlider {
public:
    CHorizontalSlider(const CRect& size, IControlListener* listener, int32_t tag, int32_t iMinPos, int32_t iMaxPos,
                      CBitmap* handle, CBitmap* background, const CPoint& offset = CPoint(0, 0),
                      int32_t style = kLeft);
};

class CVerticalSlider : public CSlider {
public:
    CVerticalSlider(const CRect& size, IControlListener* listener, int32_t tag, int32_t iMinPos, int32_t iMaxPos,
                    CBitmap* handle, CBitmap* background, const CPoint& offset = CPoint(0, 0),
                    int32_t style = kBottom);
};

} // namespace VSTGUI
