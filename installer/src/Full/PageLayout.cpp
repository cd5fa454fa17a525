/*
 * Breaks texts into lines by measuring them in a window's current font, and sizes static texts so
 * they hold them. wrapText fills each line word by word and hands words wider than a line to
 * takeFittingStart. textExtent adds up the heights of the lines. placeText tries the given widths
 * in turn with both and applies the first wrapping that fits the height.
 */
#include "PageLayout.h"

#include <algorithm>
#include <initializer_list>

#include <wx/arrstr.h>
#include <wx/stattext.h>
#include <wx/window.h>

namespace installer {
namespace {

int widthOf(const wxWindow& window, const wxString& text)
{
    int width = 0;
    int height = 0;
    window.GetTextExtent(text, &width, &height);
    return width;
}

// Splits off the longest start of `word` that fits, preferring a cut after its last '/'.
wxString takeFittingStart(const wxWindow& window, wxString& word, int width)
{
    // Starting at one character means at least one is always split off, even one wider than the
    // line, so the caller's loop ends. Example: if "/usr/share/vst3" fits 8 characters, the start
    // is "/usr/sha"; its last '/' is at 4, so "/usr/" is taken and "share/vst3" is left.
    std::size_t fits = 1;
    while (fits < word.length() && widthOf(window, word.Left(fits + 1)) <= width)
        ++fits;
    const std::size_t slash = word.Left(fits).find_last_of('/');
    // A slash at the very start, or one that is already the last fitting character, gives no
    // better cut.
    if (slash != wxString::npos && slash > 0 && slash + 1 < fits)
        fits = slash + 1;
    const wxString start = word.Left(fits);
    word = word.Mid(fits);
    return start;
}

} // namespace

wxString wrapText(const wxWindow& window, const wxString& text, int width)
{
    wxArrayString lines;
    for (const wxString& paragraph : wxSplit(text, '\n', '\0')) {
        wxString line;
        for (wxString word : wxSplit(paragraph, ' ', '\0')) {
            const wxString candidate = line.empty() ? word : line + " " + word;
            if (widthOf(window, candidate) <= width) {
                line = candidate;
                continue;
            }
            if (!line.empty())
                lines.push_back(line);
            // A single character is never split, so it may stay wider than the line. What remains
            // of the word starts the next line.
            while (word.length() > 1 && widthOf(window, word) > width)
                lines.push_back(takeFittingStart(window, word, width));
            line = word;
        }
        // An empty paragraph pushes an empty line, so blank lines in the text are kept.
        lines.push_back(line);
    }
    return wxJoin(lines, '\n', '\0');
}

wxSize textExtent(const wxWindow& window, const wxString& lines)
{
    wxSize size;
    for (const wxString& line : wxSplit(lines, '\n', '\0')) {
        int w = 0;
        int h = 0;
        // An empty line is measured as a space, so a blank line still adds its height.
        window.GetTextExtent(line.empty() ? wxString(" ") : line, &w, &h);
        size.x = std::max(size.x, w);
        size.y += h;
    }
    return size;
}

int placeText(wxStaticText& control, const wxString& text, std::initializer_list<int> widths, int slotWidth,
              int height)
{
    wxString lines;
    wxSize extent;
    for (int width : widths) {
        lines = wrapText(control, text, width);
        extent = textExtent(control, lines);
        // When no width fits the height, the wrapping at the last width stays. With no widths at
        // all, the label is emptied and the size is the slot's.
        if (extent.y <= height)
            break;
    }
    control.SetLabelText(lines);
    control.SetSize(std::max(slotWidth, extent.x), std::max(height, extent.y));
    return extent.y;
}

} // namespace installer
