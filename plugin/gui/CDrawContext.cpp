/*
 * Paints rectangles, rounded rectangles, ellipses, lines and single-line text onto a cairo context
 * that it does not own. Fill, frame and font colours, line width, global alpha and font are held
 * in fields and only reach cairo when a draw call runs. setSource multiplies each colour's alpha
 * by the global alpha. saveGlobalState and restoreGlobalState must be called in pairs: each pair
 * pushes and pops cairo's state and a copy of those fields together.
 */
#include "CDrawContext.h"

#include <cmath>
#include <string>

namespace VSTGUI {

// A scale factor of zero or less falls back to 1; applyFont runs at once so cairo's font matches
// the default size 12 and normal face before any text is measured.
CDrawContext::CDrawContext(cairo_t* context, double scaleFactor) : cr(context), scale(scaleFactor > 0 ? scaleFactor : 1)
{
    applyFont();
}

void CDrawContext::setSource(const CColor& c)
{
    // Channels are 0–255 and become 0–1; the alpha is also multiplied by globalAlpha, so alpha 255
    // with globalAlpha 0.5 paints at 0.5.
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0 * globalAlpha);
}

void CDrawContext::setFont(const CFontDesc* font)
{
    // A null font leaves the current font unchanged.
    if (!font)
        return;
    fontSize = font->getSize();
    fontStyle = font->getStyle();
    applyFont();
}

void CDrawContext::applyFont()
{
    cairo_select_font_face(cr, kStockFontFamily,
                           (fontStyle & kItalicFace) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           (fontStyle & kBoldFace) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, fontSize);
}

void CDrawContext::drawRect(const CRect& r, CDrawStyle style)
{
    if (style != kDrawStroked) {
        cairo_rectangle(cr, r.left, r.top, r.getWidth(), r.getHeight());
        setSource(fillColor);
        cairo_fill(cr);
    }
    // A line width of zero or less skips the stroke, so kDrawStroked then draws nothing.
    if (style != kDrawFilled && lineWidth > 0) {
        // Strokes on the pixel grid: inset by half the line so they stay inside r.
        const double h = lineWidth / 2;
        // For r = (0,0,10,10) and width 1 the path runs from 0.5 to 9.5, and the stroke covers
        // pixels 0 to 10 exactly.
        cairo_rectangle(cr, r.left + h, r.top + h, r.getWidth() - lineWidth, r.getHeight() - lineWidth);
        cairo_set_line_width(cr, lineWidth);
        setSource(frameColor);
        cairo_stroke(cr);
    }
}

void CDrawContext::drawRoundRect(const CRect& r, CCoord radius, CDrawStyle style)
{
    // Filled-only shapes are not inset, because no stroke needs room inside r.
    const double h = style == kDrawFilled ? 0 : lineWidth / 2;
    const double l = r.left + h, t = r.top + h, w = r.getWidth() - 2 * h, hh = r.getHeight() - 2 * h;
    // The radius is clamped to half the inset width and height, so a 20 by 10 box asked for radius
    // 8 gets radius 5; a negative radius becomes 0.
    const double rad = std::max(0.0, std::min({radius, w / 2, hh / 2}));
    auto path = [&] {
        cairo_new_sub_path(cr);
        cairo_arc(cr, l + w - rad, t + rad, rad, -M_PI / 2, 0);
        cairo_arc(cr, l + w - rad, t + hh - rad, rad, 0, M_PI / 2);
        cairo_arc(cr, l + rad, t + hh - rad, rad, M_PI / 2, M_PI);
        cairo_arc(cr, l + rad, t + rad, rad, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
    };
    paintPath(path, style);
}

void CDrawContext::drawEllipse(const CRect& r, CDrawStyle style)
{
    auto path = [&] {
        cairo_save(cr);
        cairo_translate(cr, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        // The unit circle is scaled into the box; the 1e-9 floor keeps the matrix invertible for a
        // zero-width or zero-height rectangle.
        cairo_scale(cr, std::max(r.getWidth(), 1e-9) / 2, std::max(r.getHeight(), 1e-9) / 2);
        cairo_new_path(cr);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        // The state is restored before any stroke, so the line is drawn with an unscaled pen and
        // keeps an even width round the ellipse.
        cairo_restore(cr);
    };
    paintPath(path, style);
}

template <class Path>
void CDrawContext::paintPath(const Path& path, CDrawStyle style)
{
    if (style != kDrawStroked) {
        path();
        setSource(fillColor);
        cairo_fill(cr);
    }
    if (style != kDrawFilled && lineWidth > 0) {
        // The path is built a second time because cairo_fill consumes the current path.
        path();
        cairo_set_line_width(cr, lineWidth);
        setSource(frameColor);
        cairo_stroke(cr);
    }
}

void CDrawContext::drawLine(const CPoint& from, const CPoint& to)
{
    cairo_new_path(cr);
    cairo_move_to(cr, from.x, from.y);
    cairo_line_to(cr, to.x, to.y);
    cairo_set_line_width(cr, lineWidth);
    setSource(frameColor);
    cairo_stroke(cr);
}

CCoord CDrawContext::getStringWidth(std::string_view text)
{
    // cairo takes a NUL-terminated string, and a string_view need not end in one.
    const std::string s(text);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, s.c_str(), &ext);
    // The advance, not the ink width, is returned, so trailing spaces count.
    return ext.x_advance;
}

void CDrawContext::drawString(std::string_view text, const CRect& r, CHoriTxtAlign align, bool antialias)
{
    if (text.empty() || r.isEmpty())
        return;
    const std::string s(text);
    // The save and restore scope the clip and the font options to this one call.
    cairo_save(cr);
    cairo_rectangle(cr, r.left, r.top, r.getWidth(), r.getHeight());
    cairo_clip(cr);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, s.c_str(), &ext);
    cairo_font_extents_t fext;
    cairo_font_extents(cr, &fext);
    double x = r.left;
    if (align == kCenterText)
        x = r.left + (r.getWidth() - ext.x_advance) / 2;
    else if (align == kRightText)
        x = r.right - ext.x_advance;
    // The baseline centres the font's ascent and descent in r: with height 14, ascent 11 and
    // descent 3, y = top + 11.
    const double y = r.top + (r.getHeight() + fext.ascent - fext.descent) / 2;
    // Rounding to whole pixels keeps the glyphs on the pixel grid.
    cairo_move_to(cr, std::round(x), std::round(y));
    setSource(fontColor);
    cairo_show_text(cr, s.c_str());
    cairo_restore(cr);
}

void CDrawContext::saveGlobalState()
{
    // Past the 32 stored levels only cairo's state is pushed, but depth still counts, so later
    // restores stay paired with their saves.
    if (depth < static_cast<int>(std::size(stack)))
        stack[depth] = {fillColor, frameColor, fontColor, lineWidth, globalAlpha, fontSize, fontStyle};
    ++depth;
    cairo_save(cr);
}

void CDrawContext::restoreGlobalState()
{
    // An unmatched restore does nothing rather than pop cairo's state.
    if (depth == 0)
        return;
    --depth;
    cairo_restore(cr);
    if (depth < static_cast<int>(std::size(stack))) {
        const Saved& s = stack[depth];
        fillColor = s.fill;
        frameColor = s.frame;
        fontColor = s.font;
        lineWidth = s.line;
        globalAlpha = s.alpha;
        fontSize = s.fontSize;
        fontStyle = s.fontStyle;
        // cairo_restore already brought back cairo's font; this makes it match the restored
        // fields.
        applyFont();
    }
}

void CDrawContext::clipRect(const CRect& r)
{
    cairo_rectangle(cr, r.left, r.top, r.getWidth(), r.getHeight());
    cairo_clip(cr);
}

void CDrawContext::translate(const CPoint& p) { cairo_translate(cr, p.x, p.y); }

} // namespace VSTGUI
