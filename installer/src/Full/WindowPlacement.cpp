/*
 * Computes a centred top left on the pointer's display and, on GTK, keeps moving a newly shown
 * window back there while the window manager repositions it. shown starts the correction window
 * and keep, called on each move or resize, applies it.
 */
#include "WindowPlacement.h"

#include <algorithm>

#include <wx/display.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

namespace installer {

wxPoint centredOnDisplay(const wxWindow& window)
{
    int index = wxDisplay::GetFromPoint(wxGetMousePosition());
    if (index == wxNOT_FOUND)
        index = 0;
    const wxRect area = wxDisplay(static_cast<unsigned>(index)).GetClientArea();
    const wxRect centred = window.GetRect().CentreIn(area);
    // The right edge is clamped first and the left second, so the top left wins when the window is
    // larger than the area. Example: in a 1920-wide area, a 2000-wide window centres at -40, min
    // gives -80, and max gives 0.
    return {std::max(area.x, std::min(centred.x, area.GetRight() + 1 - centred.width)),
            std::max(area.y, std::min(centred.y, area.GetBottom() + 1 - centred.height))};
}

void CentredOpening::shown(bool isShown)
{
#ifdef __WXGTK__
    if (isShown && !m_shown) {
        m_shown = true;
        m_placing = true;
        m_shownAt = std::chrono::steady_clock::now();
    }
#else
    (void)isShown;
#endif
}

void CentredOpening::keep(wxTopLevelWindow& window)
{
    constexpr int kMostCorrections = 5;
    if (!m_placing)
        return;
    if (m_corrections >= kMostCorrections || window.IsMaximized() ||
        std::chrono::steady_clock::now() - m_shownAt > std::chrono::seconds(2)) {
        m_placing = false;
        return;
    }
    // A size other than the first means wx has not finished sizing the window. The call waits
    // without ending the placing.
    if (window.GetSize() != m_size)
        return;
    const wxPoint centred = centredOnDisplay(window);
    if (window.GetPosition() == centred) {
        // Where it was asked to be: the window manager may still move it; once brought back: done.
        m_placing = m_corrections == 0;
        return;
    }
    ++m_corrections;
    window.Move(centred);
}

} // namespace installer
