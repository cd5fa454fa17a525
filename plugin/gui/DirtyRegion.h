#pragma once
// The part of a window that needs painting, in device pixels: a few disjoint
// rectangles rather than one box around everything, so a meter at one end and
// a scope column at the other cost what they cover. Rectangles that overlap,
// or lie so close that painting the gap is cheaper than another pass, are
// merged; past a handful the closest pair is merged.
#include <cstddef>
#include <vector>

namespace VSTGUI {

struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // ends exclusive

    bool isEmpty() const { return x1 <= x0 || y1 <= y0; }
    long long area() const { return isEmpty() ? 0 : static_cast<long long>(x1 - x0) * (y1 - y0); }
    bool operator==(const PixelRect& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};

// A rectangle in logical coordinates rounded outward to device pixels. At a
// fractional scale (1.5: a logical pixel edge may fall inside a device pixel)
// it is widened to logical coordinates that fall on whole device pixels too
// (even ones at 1.5), so a repaint never cuts through a device pixel that two
// neighbouring views share: such a pixel is always composed whole, as in a
// full render.
PixelRect pixelRectFor(double left, double top, double right, double bottom, double scale);

class DirtyRegion {
public:
    // Pixels of the gap two rectangles may leave and still be painted as one.
    static constexpr long long kMergeSlack = 1024;
    static constexpr std::size_t kMaxRects = 16;

    // Adds a rectangle, clipped to 0..width x 0..height; empty ones are ignored.
    void add(PixelRect r, int width, int height);
    bool isEmpty() const { return rects.empty(); }
    const std::vector<PixelRect>& getRects() const { return rects; }
    // The rectangles, leaving the region empty.
    std::vector<PixelRect> take();
    void clear() { rects.clear(); }

private:
    // Merges r with every rectangle it should join until none is left to join.
    void insert(PixelRect r);

    std::vector<PixelRect> rects;
};

} // namespace VSTGUI
