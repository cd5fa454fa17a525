/*
 * Builds bitmaps by decoding PNG bytes through cairo's stream reader. Each bitmap keeps its
 * representations sorted by scale and draws the one that suits a context's scale factor. Every
 * representation owns one surface reference, which the destructor releases. addRepresentation is
 * the only way a surface gets in, and it destroys any surface it rejects. The bitmap's logical
 * size comes from the first representation accepted.
 */
#include "CBitmap.h"

#include "CDrawContext.h"
#include "EmbeddedResources.h"
#include "UIDescriptionData.h"

#include <algorithm>
#include <cstring>

namespace VSTGUI {

namespace {

// Reading position over a caller-owned buffer; pos never exceeds size.
struct PngReader {
    const unsigned char* data;
    std::size_t size;
    std::size_t pos;
};

cairo_status_t readPng(void* closure, unsigned char* out, unsigned int length)
{
    auto* r = static_cast<PngReader*>(closure);
    // A request beyond the remaining bytes fails the read, so a truncated PNG makes decoding fail.
    if (length > r->size - r->pos)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, r->data + r->pos, length);
    r->pos += length;
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

CBitmap::~CBitmap()
{
    for (const Representation& r : reps)
        cairo_surface_destroy(r.surface);
}

SharedPointer<CBitmap> CBitmap::fromPngBytes(const unsigned char* data, std::size_t size, double scaleFactor)
{
    if (!data || size == 0 || !(scaleFactor > 0))
        return {};
    PngReader reader{data, size, 0};
    // On a decode error cairo returns an error surface rather than null; addRepresentation rejects
    // and destroys it.
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(readPng, &reader);
    auto bitmap = makeOwned<CBitmap>();
    if (!bitmap->addRepresentation(surface, scaleFactor))
        return {};
    return bitmap;
}

SharedPointer<CBitmap> CBitmap::loadFromResource(std::string_view fileName)
{
    std::vector<unsigned char> bytes;
    if (!loadResourceBytes(fileName, bytes))
        return {};
    return fromPngBytes(bytes.data(), bytes.size(), scaleFactorFromPath(fileName));
}

bool CBitmap::addRepresentation(cairo_surface_t* surface, double scaleFactor)
{
    const bool usable = surface && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
                        cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE &&
                        cairo_image_surface_get_width(surface) > 0 && scaleFactor > 0;
    // Scales are compared exactly, so each scale value can be held only once.
    const bool duplicate =
        std::any_of(reps.begin(), reps.end(), [&](const Representation& r) { return r.scale == scaleFactor; });
    if (!usable || duplicate) {
        if (surface)
            cairo_surface_destroy(surface);
        return false;
    }
    // Only the first accepted surface sets the size: 200 x 100 pixels at scale 2 gives 100 x 50.
    // Later surfaces do not change it.
    if (reps.empty())
        size = CPoint(cairo_image_surface_get_width(surface) / scaleFactor,
                      cairo_image_surface_get_height(surface) / scaleFactor);
    reps.push_back({surface, scaleFactor});
    // Ascending order lets bestRepresentation stop at the first scale at or above the context's.
    std::sort(reps.begin(), reps.end(), [](const Representation& a, const Representation& b) { return a.scale < b.scale; });
    return true;
}

void CBitmap::addRepresentationsOf(const CBitmap& other)
{
    for (const Representation& r : other.reps)
        addRepresentation(cairo_surface_reference(r.surface), r.scale);
}

cairo_surface_t* CBitmap::bestRepresentation(double contextScale, double* repScale) const
{
    if (reps.empty())
        return nullptr;
    // Scales 1 and 2 with context 1.5 pick 2. At context 3 none is at or above it, so the largest,
    // 2, is kept.
    const Representation* best = &reps.back();
    for (const Representation& r : reps)
        if (r.scale >= contextScale) {
            best = &r;
            break;
        }
    if (repScale)
        *repScale = best->scale;
    return best->surface;
}

void CBitmap::draw(CDrawContext* context, const CRect& dest, const CPoint& offset, float alpha) const
{
    double scale = 1;
    cairo_surface_t* surface = context ? bestRepresentation(context->getScaleFactor(), &scale) : nullptr;
    if (!surface || dest.isEmpty())
        return;
    // Whole-pixel placement at matching scales keeps strips crisp. Scaled by a fraction, the
    // filter reaches past the image and would fade its edge toward transparent: there it is
    // painted only where it lies, its edge pixels carried outward.
    const bool filtered = scale != context->getScaleFactor();
    CRect area = dest;
    if (filtered) {
        // The image's logical rectangle, placed so that offset falls on dest's corner, is
        // intersected with dest.
        const CPoint origin(dest.left - offset.x, dest.top - offset.y);
        area = CRect(origin.x, origin.y, origin.x + getWidth(), origin.y + getHeight()).bound(dest);
        if (area.isEmpty())
            return;
    }
    cairo_t* cr = context->cairo();
    cairo_save(cr);
    cairo_rectangle(cr, area.left, area.top, area.getWidth(), area.getHeight());
    cairo_clip(cr);
    // Translating, then scaling by 1 / scale, maps representation pixels to logical units: 200
    // pixels at scale 2 cover 100.
    cairo_translate(cr, dest.left - offset.x, dest.top - offset.y);
    cairo_scale(cr, 1.0 / scale, 1.0 / scale);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), filtered ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    if (filtered)
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    // The bitmap's alpha is multiplied by the context's global alpha.
    cairo_paint_with_alpha(cr, static_cast<double>(alpha) * context->getGlobalAlpha());
    cairo_restore(cr);
}

} // namespace VSTGUI
