#pragma once
// Drawing on a cairo context in logical pixels. The context is already scaled
// by the display's scale factor; views draw in their parent's coordinates.
#include "CColor.h"
#include "CFontDesc.h"
#include "CGeometry.h"

#include <cairo.h>

#include <string_view>

namespace VSTGUI {

class CBitmap;

enum CDrawStyle { kDrawStroked = 0, kDrawFilled, kDrawFilledAndStroked };
enum CHoriTxtAlign { kLeftText = 0, kCenterText, kRightText };

class CDrawContext {
public:
    // Does not own cr.
    CDrawContext(cairo_t* cr, double scaleFactor);

    cairo_t* cairo() const { return cr; }
    double getScaleFactor() const { return scale; }

    void setFillColor(const CColor& c) { fillColor = c; }
    void setFrameColor(const CColor& c) { frameColor = c; }
    void setFontColor(const CColor& c) { fontColor = c; }
    void setLineWidth(CCoord w) { lineWidth = w; }
    void setFont(const CFontDesc* font);
    void setGlobalAlpha(float a) { globalAlpha = a; }
    float getGlobalAlpha() const { return globalAlpha; }
    const CColor& getFillColor() const { return fillColor; }
    const CColor& getFrameColor() const { return frameColor; }
    const CColor& getFontColor() const { return fontColor; }

    void drawRect(const CRect& r, CDrawStyle style = kDrawStroked);
    void drawRoundRect(const CRect& r, CCoord radius, CDrawStyle style = kDrawStroked);
    void drawEllipse(const CRect& r, CDrawStyle style = kDrawStroked);
    void drawLine(const CPoint& from, const CPoint& to);
    // One line of text, vertically centred in r; clipped to r.
    void drawString(std::string_view text, const CRect& r, CHoriTxtAlign align = kCenterText,
                    bool antialias = true);
    CCoord getStringWidth(std::string_view text);

    // Saves and restores cairo's state together with the colours and alpha.
    void saveGlobalState();
    void restoreGlobalState();
    void clipRect(const CRect& r);
    void translate(const CPoint& p);

private:
    struct Saved {
        CColor fill, frame, font;
        CCoord line;
        float alpha;
        double fontSize;
        int32_t fontStyle;
    };
    void setSource(const CColor& c);
    // Fills and/or strokes the path that path() builds, as the style says.
    template <class Path>
    void paintPath(const Path& path, CDrawStyle style);
    void applyFont();

    cairo_t* cr;
    double scale;
    CColor fillColor = kWhiteCColor;
    CColor frameColor = kBlackCColor;
    CColor fontColor = kWhiteCColor;
    CCoord lineWidth = 1;
    float globalAlpha = 1.f;
    double fontSize = 12;
    int32_t fontStyle = kNormalFace;
    Saved stack[32];
    int depth = 0;
};

} // namespace VSTGUI
