#include "WindowPlacement.h"

#include <algorithm>

#include <wx/display.h>
#include <wx/utils.h>
#include <wx/window.h>

namespace installer {

wxPoint centredOnDisplay(const wxWindow& window)
{
    int index = wxDisplay::GetFromPoint(wxGetMousePosition());
    if (index == wxNOT_FOUND)
        index = 0;
    const wxRect area = wxDisplay(static_cast<unsigned>(index)).GetClientArea();
    const wxRect centred = window.GetRect().CentreIn(area);
    return {std::max(area.x, std::min(centred.x, area.GetRight() + 1 - centred.width)),
            std::max(area.y, std::min(centred.y, area.GetBottom() + 1 - centred.height))};
}

} // namespace installer
