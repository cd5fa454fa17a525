#pragma once
// How many device pixels a logical length takes at a scale factor: one
// rounding for the editor's window, the size a host is told and an offscreen
// render, so all three agree. Rounded down, so each pixel lies wholly inside
// the drawing and is painted whole (at 1.5 an odd length loses half a logical
// pixel at its far edge rather than ending in a half-transparent one).
#include <algorithm>
#include <cmath>

namespace VSTGUI {

inline double pixelExtent(double logical, double scale)
{
    // A hair of tolerance, so 810 computed as 809.99999999 stays 810; a
    // positive length never rounds to nothing.
    return std::max(1.0, std::floor(logical * scale + 1e-7));
}

} // namespace VSTGUI
