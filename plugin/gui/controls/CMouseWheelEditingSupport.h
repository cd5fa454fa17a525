#pragma once
// A wheel gesture: the first wheel event opens an edit on the control, each
// further one prolongs it, and it closes 500 ms after the last.
#include "CBaseObject.h"

namespace VSTGUI {

class CControl;
class CVSTGUITimer;

class CMouseWheelEditingSupport {
public:
    static constexpr uint32_t kWheelEditingTimeoutMs = 500;

protected:
    ~CMouseWheelEditingSupport();
    void onMouseWheelEditing(CControl* control);
    // Closes an open gesture at once (the view is going away).
    void endMouseWheelEditing(CControl* control);
    bool isMouseWheelEditing() const { return wheelEditingTimer != nullptr; }

private:
    SharedPointer<CVSTGUITimer> wheelEditingTimer;
};

} // namespace VSTGUI
