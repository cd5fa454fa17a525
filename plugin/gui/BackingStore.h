#pragma once
// The editor's pixels kept on our side: an image the size of the window in
// which only the dirty rectangles are painted again. A platform window then
// copies just those rectangles to the screen, and the window server composes
// nothing. Each rectangle is cleared before it is drawn, so it ends up exactly
// as a fresh render of the whole editor (CFrame::renderToImage) has it there.
#include "CGeometry.h"
#include "DirtyRegion.h"

#include <cairo.h>

#include <functional>
#include <vector>

namespace VSTGUI {

class BackingStore {
public:
    BackingStore() = default;
    ~BackingStore();
    BackingStore(const BackingStore&) = delete;
    BackingStore& operator=(const BackingStore&) = delete;

    // A new transparent image of w x h pixels (ARGB32, as renderToImage makes).
    // False, and no image, when a size is not positive or cairo cannot make one.
    bool resize(int w, int h);
    // The same on memory the caller owns (shared with a window server, say), at least
    // w * h * 4 bytes, zero-filled, rows of w * 4 bytes; it must outlive the image
    // (release() or another resize ends the image's use of it).
    bool adopt(unsigned char* data, int w, int h);
    void release();
    cairo_surface_t* surface() const { return image; }
    int width() const { return w; }
    int height() const { return h; }

    // Called once per rectangle with a context already clipped to it and scaled
    // by the scale factor, and the rectangle in logical coordinates.
    using DrawFunction = std::function<void(cairo_t* cr, const CRect& logical)>;
    // Clears and draws each rectangle (the region's disjoint rectangles), then
    // flushes the image so its data can be read.
    void repaint(const std::vector<PixelRect>& rects, double scale, const DrawFunction& draw);

private:
    cairo_surface_t* image = nullptr;
    int w = 0, h = 0;
};

} // namespace VSTGUI
