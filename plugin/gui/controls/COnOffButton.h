#pragma once
// A two-state switch drawn from a strip of two images, each as tall as the
// view: the upper one while the value is at its minimum, the lower one
// otherwise. A press toggles it at once.
#include "CControl.h"

namespace VSTGUI {

class COnOffButton : public CControl {
public:
    COnOffButton(const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1,
                 CBitmap* background = nullptr);

    bool isOn() const { return value != vmin; }

    void draw(CDrawContext* context) override;
    void onMouseDownEvent(MouseDownEvent& event) override;
    // Space, Return or Enter toggle the focused button.
    void onKeyboardEvent(KeyboardEvent& event) override;

private:
    void toggle();
};

} // namespace VSTGUI
