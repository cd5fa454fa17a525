#pragma once
// An image with one or more representations at different scale factors. Its
// size is in logical pixels: the pixel size of a representation divided by
// its scale factor. Drawing picks the representation that suits the
// context's scale factor.
#include "CBaseObject.h"
#include "CGeometry.h"

#include <cairo.h>

#include <string_view>
#include <vector>

namespace VSTGUI {

class CDrawContext;

class CBitmap : public CBaseObject {
public:
    CBitmap() = default;
    ~CBitmap() override;

    // A bitmap from a PNG resource (file in the resources folder first, then
    // the module's embedded copy); its scale factor comes from the file name.
    // Null when neither exists or the PNG cannot be decoded.
    static SharedPointer<CBitmap> loadFromResource(std::string_view fileName);
    // A bitmap from PNG bytes at the given scale factor; null when undecodable.
    static SharedPointer<CBitmap> fromPngBytes(const unsigned char* data, std::size_t size, double scaleFactor);

    // Adds a representation; takes over the caller's reference to the surface.
    // False (and the surface released) when a representation of that scale exists or the surface is unusable.
    bool addRepresentation(cairo_surface_t* surface, double scaleFactor);
    // Adds every representation of another bitmap (VSTGUI's 2x attachment).
    void addRepresentationsOf(const CBitmap& other);

    CPoint getSize() const { return size; }
    CCoord getWidth() const { return size.x; }
    CCoord getHeight() const { return size.y; }
    std::size_t representationCount() const { return reps.size(); }

    // The representation to draw at a context scale factor: the smallest scale at or above it, else the largest.
    cairo_surface_t* bestRepresentation(double contextScale, double* repScale = nullptr) const;

    // Draws the part of the image that starts at offset into dest, unscaled
    // (one logical pixel per logical pixel) and clipped to dest.
    void draw(CDrawContext* context, const CRect& dest, const CPoint& offset = CPoint(), float alpha = 1.f) const;

private:
    struct Representation {
        cairo_surface_t* surface;
        double scale;
    };
    std::vector<Representation> reps;
    CPoint size;
};

} // namespace VSTGUI
