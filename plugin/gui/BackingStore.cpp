/*
 * Owns one cairo ARGB32 image surface and its pixel size. Both resize and adopt go through adopt,
 * which is the only place an image is made. repaint redraws only the given rectangles into that
 * image.
 */
#include "BackingStore.h"

namespace VSTGUI {

BackingStore::~BackingStore()
{
    if (image)
        cairo_surface_destroy(image);
}

// Leaves the store empty at 0 x 0, so surface() returns null until a later resize or adopt
// succeeds.
void BackingStore::release()
{
    if (image)
        cairo_surface_destroy(image);
    image = nullptr;
    w = h = 0;
}

bool BackingStore::resize(int width, int height) { return adopt(nullptr, width, height); }

bool BackingStore::adopt(unsigned char* data, int width, int height)
{
    // The old image is dropped first, so a failed call also leaves the store empty.
    release();
    if (width <= 0 || height <= 0)
        return false;
    // Rows are width * 4 bytes, four bytes per ARGB32 pixel, matching the layout required of the
    // caller's memory.
    cairo_surface_t* s =
        data ? cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, width, height, width * 4)
             : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // On failure cairo returns an error surface rather than null, so that surface must still be
    // destroyed.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return false;
    }
    image = s;
    w = width;
    h = height;
    return true;
}

void BackingStore::repaint(const std::vector<PixelRect>& rects, double scale, const DrawFunction& draw)
{
    if (!image || rects.empty() || !(scale > 0))
        return;
    cairo_t* cr = cairo_create(image);
    for (const PixelRect& r : rects) {
        if (r.isEmpty())
            continue;
        cairo_save(cr);
        cairo_rectangle(cr, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
        cairo_clip(cr);
        // CLEAR makes the clipped rectangle transparent. OVER is then restored so drawing blends
        // normally.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        // The clip is set before scaling, so it stays in pixels. At scale 2, pixel rows 10..30
        // reach draw as logical 5..15.
        cairo_scale(cr, scale, scale);
        if (draw)
            draw(cr, CRect(r.x0 / scale, r.y0 / scale, r.x1 / scale, r.y1 / scale));
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(image);
}

} // namespace VSTGUI
