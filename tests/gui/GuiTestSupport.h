#pragma once
// Helpers the view-layer tests share: solid-colour bitmaps and strips, pixel
// reads from an offscreen render, and a listener that records what a control
// reports.
#include "CBitmap.h"
#include "CControl.h"
#include "CFrame.h"

#include <cairo.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace GuiTest {

using namespace VSTGUI;

// A 32-bit ARGB colour as cairo stores it (opaque colours are not premultiplied away).
constexpr uint32_t argb(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
{
    return (uint32_t{a} << 24) | (uint32_t{r} << 16) | (uint32_t{g} << 8) | uint32_t{b};
}

// A bitmap of width x sum(heights) logical pixels at scale 1: one opaque band per
// entry, from the top down.
struct Band {
    int height;
    uint32_t colour;
};

inline SharedPointer<CBitmap> makeStrip(int width, std::initializer_list<Band> bands)
{
    int total = 0;
    for (const Band& b : bands)
        total += b.height;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, total);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    int y = 0;
    for (const Band& b : bands)
        for (int i = 0; i < b.height; ++i, ++y) {
            auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
            for (int x = 0; x < width; ++x)
                row[x] = b.colour;
        }
    cairo_surface_mark_dirty(s);
    auto bitmap = makeOwned<CBitmap>();
    bitmap->addRepresentation(s, 1.0);
    return bitmap;
}

inline SharedPointer<CBitmap> makeSolid(int width, int height, uint32_t colour)
{
    return makeStrip(width, {{height, colour}});
}

// An offscreen render of a frame, read pixel by pixel.
class Render {
public:
    explicit Render(CFrame* frame, double scale = 1.0) : surface(frame->renderToImage(scale)) {}
    ~Render()
    {
        if (surface)
            cairo_surface_destroy(surface);
    }
    Render(const Render&) = delete;
    Render& operator=(const Render&) = delete;

    bool valid() const { return surface != nullptr; }
    int width() const { return surface ? cairo_image_surface_get_width(surface) : 0; }
    int height() const { return surface ? cairo_image_surface_get_height(surface) : 0; }
    // The premultiplied ARGB word at a device pixel; 0 outside.
    uint32_t at(int x, int y) const
    {
        if (!surface || x < 0 || y < 0 || x >= width() || y >= height())
            return 0;
        const unsigned char* data = cairo_image_surface_get_data(surface);
        return reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(surface))[x];
    }
    uint8_t alphaAt(int x, int y) const { return static_cast<uint8_t>(at(x, y) >> 24); }

private:
    cairo_surface_t* surface;
};

// Records a control's reports as text: "begin", "change 1", "end".
class RecordingListener : public IControlListener {
public:
    void valueChanged(CControl* c) override { events.push_back("change " + format(c->getValue())); }
    void controlBeginEdit(CControl*) override { events.push_back("begin"); }
    void controlEndEdit(CControl*) override { events.push_back("end"); }

    static std::string format(float v)
    {
        std::string s = std::to_string(v);
        s.erase(s.find_last_not_of('0') + 1);
        if (!s.empty() && s.back() == '.')
            s.pop_back();
        return s;
    }

    std::vector<std::string> events;
};

inline MouseEventButtonState leftButton() { return MouseEventButtonState(MouseButton::Left); }

// A wheel event with both deltas, Shift held when asked.
inline MouseWheelEvent wheel(double dx, double dy, bool shift = false)
{
    MouseWheelEvent e;
    e.deltaX = dx;
    e.deltaY = dy;
    if (shift)
        e.modifiers.add(ModifierKey::Shift);
    return e;
}

} // namespace GuiTest
