#pragma once
// Where a new top-level window opens: centred on the display the user works on, and whole on it.
#include <chrono>

#include <wx/gdicmn.h>

class wxTopLevelWindow;
class wxWindow;

namespace installer {

// The top left that centres the window, at its current size, on the display with the pointer (where
// the user started the program), else on the first display, and keeps it whole there: where the
// window is larger than the display's free area, its top left stays on the display. The size is
// the window's outer size, with the frame the window manager draws where wx knows it.
wxPoint centredOnDisplay(const wxWindow& window);

// X window managers may place a new window where they see fit, whatever position it asks for:
// openbox centred it while wx still had it at a few pixels' size, so its top left came to the
// screen's centre and its bottom off a small screen. In its first two seconds on the screen, at its
// first size and not maximized, the window is moved back to the centre until it has come there (at
// most a few times). On Windows it opens where it asked to, and nothing is done.
class CentredOpening {
public:
    explicit CentredOpening(wxSize size) : m_size(size) {}

    // The window's show event.
    void shown(bool isShown);
    // After each move or resize of the window.
    void keep(wxTopLevelWindow& window);

private:
    wxSize m_size;
    bool m_shown = false;
    bool m_placing = false;
    std::chrono::steady_clock::time_point m_shownAt;
    int m_corrections = 0;
};

} // namespace installer
