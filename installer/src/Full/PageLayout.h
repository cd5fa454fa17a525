#pragma once
// Lays the wizard's texts out in the font they are shown in, so that every word shows and no text
// runs into the control below or beside it.
#include <wx/gdicmn.h>
#include <wx/string.h>

class wxStaticText;
class wxWindow;

namespace installer {

// The text broken into lines no wider than `width` in the window's current font: at spaces, and
// inside a word that is wider than a line by itself (after a '/' where there is one), so a long
// path wraps too. Line feeds in the text are kept.
wxString wrapText(const wxWindow& window, const wxString& text, int width);

// The size the lines take in the window's current font.
wxSize textExtent(const wxWindow& window, const wxString& lines);

// Sets the text's label to `text` wrapped at the first of `widths` at which it is no taller than
// `height` (else at the last), and its size to the slot's width and the larger of `height` and the
// text's own height. Returns the text's height. Set the font first.
int placeText(wxStaticText& control, const wxString& text, std::initializer_list<int> widths, int slotWidth,
              int height);

} // namespace installer
