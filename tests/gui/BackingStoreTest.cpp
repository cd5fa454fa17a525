// The backing store: each dirty rectangle is cleared and drawn again with a
// context clipped to it and scaled, in logical coordinates; every other pixel
// keeps what it had.
#include "BackingStore.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <vector>

using namespace VSTGUI;

namespace {

// Reads the 32-bit word at device pixel (x, y). It steps y rows by the surface's stride, which may
// be wider than 4 * width, and then indexes x. There is no bounds check, so callers must stay
// inside the surface.
uint32_t pixelAt(cairo_surface_t* s, int x, int y)
{
    const unsigned char* data = cairo_image_surface_get_data(s);
    return reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(s))[x];
}

TEST(BackingStore, RepaintsOnlyTheRectanglesFromAClearStart)
{
    // Runs at scale 1 and 2, so the rectangles and the clip seen by the callback are shown to be
    // logical. At scale 2 the 40x30 logical store is 80x60 pixels.
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        BackingStore store;
        ASSERT_TRUE(store.resize(static_cast<int>(40 * scale), static_cast<int>(30 * scale)));
        const int w = store.width(), h = store.height();
        // Everything opaque red first.
        store.repaint({{0, 0, w, h}}, scale, [](cairo_t* cr, const CRect&) {
            cairo_set_source_rgb(cr, 1, 0, 0);
            cairo_paint(cr);
        });
        // The bottom-right pixel shows that the first repaint covered the whole store. Opaque red
        // is alpha 0xff in the top byte and red 0xff in the next.
        EXPECT_EQ(pixelAt(store.surface(), w - 1, h - 1), 0xffff0000u);

        // Half-transparent green over two rectangles: drawn over a cleared area, not over red.
        const std::vector<PixelRect> rects {{0, 0, static_cast<int>(4 * scale), static_cast<int>(2 * scale)},
                                            {static_cast<int>(20 * scale), static_cast<int>(10 * scale),
                                             static_cast<int>(30 * scale), static_cast<int>(20 * scale)}};
        std::vector<CRect> seen;
        std::vector<double> clipX1;
        // The rectangles are in device pixels. At scale 2 the second one is 40,20..60,40, and the
        // callback must receive it back as 20,10..30,20.
        store.repaint(rects, scale, [&](cairo_t* cr, const CRect& logical) {
            seen.push_back(logical);
            double x0, y0, x1, y1;
            cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
            clipX1.push_back(x1);
            cairo_set_source_rgba(cr, 0, 1, 0, 0.5);
            cairo_paint(cr);
        });
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0], CRect(0, 0, 4, 2));
        EXPECT_EQ(seen[1], CRect(20, 10, 30, 20));
        // The clip's right edge is 4 at either scale, because the context's transform maps logical
        // units onto device pixels.
        EXPECT_DOUBLE_EQ(clipX1[0], 4);  // clipped to the rectangle, in logical units
        EXPECT_DOUBLE_EQ(clipX1[1], 30);
        const uint32_t halfGreen = pixelAt(store.surface(), 0, 0);
        // Half-transparent green has an alpha byte of 0x80. Blended over red, the red byte would
        // be non-zero, so zero red and blue prove the area was cleared first.
        EXPECT_EQ(halfGreen >> 24, 0x80u);
        EXPECT_EQ(halfGreen & 0x00ff00ffu, 0u) << "drawn over the old red";
        EXPECT_EQ(pixelAt(store.surface(), static_cast<int>(25 * scale), static_cast<int>(15 * scale)), halfGreen);
        // The first pixel past each rectangle's exclusive right or bottom edge, and the pixel just
        // left of the second rectangle, still hold red.
        EXPECT_EQ(pixelAt(store.surface(), static_cast<int>(4 * scale), 0), 0xffff0000u);
        EXPECT_EQ(pixelAt(store.surface(), static_cast<int>(19 * scale), static_cast<int>(15 * scale)), 0xffff0000u);
        EXPECT_EQ(pixelAt(store.surface(), static_cast<int>(30 * scale), static_cast<int>(20 * scale)), 0xffff0000u);
    }
}

TEST(BackingStore, RefusesSizesItCannotHold)
{
    BackingStore store;
    // A zero or negative size is refused and leaves no surface behind.
    EXPECT_FALSE(store.resize(0, 10));
    EXPECT_EQ(store.surface(), nullptr);
    EXPECT_FALSE(store.resize(10, -1));
    EXPECT_TRUE(store.resize(3, 2));
    EXPECT_EQ(store.width(), 3);
    // With a null callback the rectangle is still cleared, so the pixel becomes the all-zero
    // transparent word.
    store.repaint({{0, 0, 3, 2}}, 1.0, nullptr); // no drawing: cleared
    EXPECT_EQ(pixelAt(store.surface(), 2, 1), 0u);
}

} // namespace
