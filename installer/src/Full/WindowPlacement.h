#pragma once
// Where a new top-level window opens.
#include <wx/gdicmn.h>

class wxWindow;

namespace installer {

// The top left that centres the window, at its current size, on the display with the pointer (where
// the user started the program), else on the first display, and keeps it whole there: where the
// window is larger than the display's free area, its top left stays on the display. The size is
// the window's outer size, with the frame the window manager draws where wx knows it.
wxPoint centredOnDisplay(const wxWindow& window);

} // namespace installer
