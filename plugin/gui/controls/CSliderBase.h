#pragma once
// The behaviour every slider shares: orientation and direction, the handle's
// travel inside the view, mouse dragging in the usual modes, fine dragging
// with the zoom modifier, a default on the default modifier and wheel steps.
#include "CControl.h"
#include "CMouseWheelEditingSupport.h"

namespace VSTGUI {

class CSliderBase : public CControl, public CMouseWheelEditingSupport {
public:
    // Style bits. A horizontal slider with kRight has value 0 at the right; a
    // vertical one has value 1 at the top unless kTop turns it round.
    enum Style : int32_t {
        kHorizontal = 1 << 0,
        kVertical = 1 << 1,
        kLeft = 1 << 2,
        kRight = 1 << 3,
        kTop = 1 << 4,
        kBottom = 1 << 5,
    };

    // What a press does. kUseGlobal and kRampMode behave as kFreeClickMode.
    enum Mode : int32_t {
        kTouchMode,         // only a press on the handle grabs it
        kRelativeTouchMode, // a press anywhere grabs the handle where it is
        kFreeClickMode,     // a press anywhere moves the handle's centre there
        kRampMode,
        kUseGlobal,
    };

    CSliderBase(const CRect& size, IControlListener* listener, int32_t tag);
    ~CSliderBase() override;

    void setStyle(int32_t style);
    int32_t getStyle() const { return style; }
    bool isStyleHorizontal() const { return (style & kHorizontal) != 0; }
    bool isInverseStyle() const;

    void setSliderMode(Mode m) { mode = m; }
    Mode getSliderMode() const { return mode; }
    // The mode a press follows once kUseGlobal is resolved.
    Mode getEffectiveSliderMode() const;

    // Fine dragging divides the pointer's travel by this factor.
    void setZoomFactor(float factor) { zoomFactor = factor > 0.f ? factor : 1.f; }
    float getZoomFactor() const { return zoomFactor; }

    // The handle's inset from the view's edges; the travel shrinks by it on both ends.
    void setOffsetHandle(const CPoint& offset);
    const CPoint& getOffsetHandle() const { return offsetHandle; }

    // The handle's first pixel along the axis, relative to the view, and its travel in pixels.
    CCoord getHandleMinPos() const { return minPos; }
    CCoord getHandleRange() const { return rangeHandle; }
    const CPoint& getHandleSize() const { return handleSize; }
    // Where the handle is drawn for the current value, in the parent's coordinates.
    CRect calculateHandleRect(float normValue) const;

    void setViewSize(const CRect& rect, bool invalidate = true) override;

    void onMouseDownEvent(MouseDownEvent& event) override;
    void onMouseMoveEvent(MouseMoveEvent& event) override;
    void onMouseUpEvent(MouseUpEvent& event) override;
    void onMouseCancelEvent(MouseCancelEvent& event) override;
    void onMouseWheelEvent(MouseWheelEvent& event) override;
    void onKeyboardEvent(KeyboardEvent& event) override;

    void removed(CViewContainer* parent) override;

protected:
    // A new handle size (bitmap or none) recomputes the travel.
    void setHandleSizePrivate(const CPoint& size);
    void updateHandleRange();
    // An explicit travel (the constructors' positions); the next size or handle change recomputes it.
    void setHandleRangePrivate(CCoord min, CCoord range);

private:
    CCoord axisPos(const CPoint& p) const { return isStyleHorizontal() ? p.x : p.y; }
    // The normalized value whose handle centre sits at an axis position.
    float valueAtCentre(CCoord pos) const;
    // +1 when moving along the axis (right, down) raises the value.
    float axisDirection() const;
    void anchor(CCoord pos, bool fine);
    void dragTo(const CPoint& where, Modifiers modifiers);

    int32_t style = kLeft | kHorizontal;
    Mode mode = kUseGlobal;
    float zoomFactor = 10.f;
    CPoint offsetHandle;
    CPoint handleSize;
    CCoord minPos = 0;
    CCoord rangeHandle = 0;

    bool dragFine = false;
    CCoord anchorPos = 0;
    float anchorValue = 0.f;
};

} // namespace VSTGUI
