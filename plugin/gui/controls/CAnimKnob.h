#pragma once
// Knobs: CKnobBase turns pointer and wheel movements into a value (by the
// angle around the centre, or by linear travel); CAnimKnob shows the value as
// one frame of a vertical strip of images.
#include "CControl.h"
#include "CMouseWheelEditingSupport.h"

namespace VSTGUI {

// How a drag moves a knob.
enum CKnobMode : int32_t {
    kCircularMode = 0,   // the value follows the pointer's angle around the centre
    kRelativCircularMode, // the value turns with the pointer, from where it was
    kLinearMode,         // right and up raise the value, knob-range pixels for the whole range
};

class CKnobBase : public CControl, public CMouseWheelEditingSupport {
public:
    CKnobBase(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background);
    ~CKnobBase() override;

    // Angles in radians, 0 pointing right, growing clockwise on screen. Value 0
    // sits at the start angle, value 1 at start + range.
    void setStartAngle(float radians) { startAngle = radians; invalid(); }
    float getStartAngle() const { return startAngle; }
    void setRangeAngle(float radians) { rangeAngle = radians; invalid(); }
    float getRangeAngle() const { return rangeAngle; }

    // Pixels of linear travel for the whole range.
    void setKnobRange(float pixels) { knobRange = pixels > 0.f ? pixels : 1.f; }
    float getKnobRange() const { return knobRange; }
    // Fine dragging divides the movement by this factor.
    void setZoomFactor(float factor) { zoomFactor = factor > 0.f ? factor : 1.f; }
    float getZoomFactor() const { return zoomFactor; }
    void setInsetValue(CCoord inset) { insetValue = inset; invalid(); }
    CCoord getInsetValue() const { return insetValue; }

    void setKnobMode(CKnobMode m) { mode = m; }
    CKnobMode getKnobMode() const { return mode; }

    // The normalized value for a point (parent coordinates) in circular mode;
    // a point in the dead zone below the arc picks the end nearer the current value.
    float valueFromPoint(const CPoint& where) const;

    void onMouseDownEvent(MouseDownEvent& event) override;
    void onMouseMoveEvent(MouseMoveEvent& event) override;
    void onMouseUpEvent(MouseUpEvent& event) override;
    void onMouseCancelEvent(MouseCancelEvent& event) override;
    void onMouseWheelEvent(MouseWheelEvent& event) override;
    void onKeyboardEvent(KeyboardEvent& event) override;

    void removed(CViewContainer* parent) override;

private:
    // The pointer's angle relative to the start angle, in [0, 2 pi); false at the centre.
    bool angleOf(const CPoint& where, float& angle) const;
    void reanchor(const CPoint& where, bool fine);

    float startAngle = 3.14159265f * 0.75f;
    float rangeAngle = 3.14159265f * 1.5f;
    float knobRange = 200.f;
    float zoomFactor = 1.5f;
    CCoord insetValue = 0;
    CKnobMode mode = kCircularMode;

    bool dragLinear = false;
    bool dragFine = false;
    CPoint anchorPoint;
    float anchorValue = 0.f;
    float lastAngle = 0.f;
};

class CAnimKnob : public CKnobBase {
public:
    // The background is a vertical strip of frames, each heightOfOneImage high.
    CAnimKnob(const CRect& size, IControlListener* listener, int32_t tag, int32_t subPixmaps,
              CCoord heightOfOneImage, CBitmap* background, const CPoint& offset = CPoint(0, 0));
    CAnimKnob(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background,
              const CPoint& offset = CPoint(0, 0));
    ~CAnimKnob() override;

    // Frame order reversed: the last frame shows value 0.
    void setInverseBitmap(bool state) { inverseBitmap = state; invalid(); }
    bool getInverseBitmap() const { return inverseBitmap; }

    // The frames the strip holds and the one the value selects.
    int32_t frameCount() const;
    int32_t currentFrame() const;

    void draw(CDrawContext* context) override;

private:
    CPoint offset;
    bool inverseBitmap = false;
};

} // namespace VSTGUI
