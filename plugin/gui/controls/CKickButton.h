#pragma once
// A momentary button drawn from a strip of two images: the upper one at rest,
// the lower one while held with the pointer over it. A click that ends over
// the button reports the maximum and then the minimum, so the listener acts
// on the maximum; a press dragged off and released elsewhere reports nothing.
#include "CControl.h"

namespace VSTGUI {

class CKickButton : public CControl {
public:
    CKickButton(const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1,
                CBitmap* background = nullptr);

    bool isPressed() const { return tracking && value == vmax; }

    void draw(CDrawContext* context) override;
    void onMouseDownEvent(MouseDownEvent& event) override;
    void onMouseMoveEvent(MouseMoveEvent& event) override;
    void onMouseUpEvent(MouseUpEvent& event) override;
    void onMouseCancelEvent(MouseCancelEvent& event) override;
    void removed(CViewContainer* parent) override;

private:
    // Ends the gesture without a report.
    void abandon();
    CCoord frameHeight() const { return heightOfOneImage > 0 ? heightOfOneImage : getHeight(); }

    bool tracking = false;
};

} // namespace VSTGUI
