// Creators of the text views: the value display, the text label, the text
// field and the option menu.
#include "BaseViewCreators.h"

#include "COptionMenu.h"
#include "CTextEdit.h"
#include "UIViewFactory.h"
#include "ViewCreatorHelpers.h"

#include <cmath>

namespace VSTGUI {

namespace {

using namespace CreatorHelpers;

// Sets or clears a style bit from a "true"/"false" attribute.
void styleFlag(const UIAttributes& a, std::string_view name, int32_t bit, int32_t& style)
{
    // Called on a local copy of the style, so several flags can be combined and written back with
    // one setStyle call.
    bool b = false;
    if (flag(a, name, b))
        style = b ? (style | bit) : (style & ~bit);
}

// The text creators here chain to this one: CTextLabel and COptionMenu directly, and CTextEdit
// through CTextLabel.
class CParamDisplayCreator : public ViewCreatorAdapter {
public:
    IdStringPtr getViewName() const override { return "CParamDisplay"; }
    IdStringPtr getBaseViewName() const override { return "CControl"; }
    CView* create(const UIAttributes&, const IUIDescription*) const override { return new CParamDisplay(CRect()); }
    bool apply(CView* view, const UIAttributes& a, const IUIDescription* d) const override
    {
        auto* display = dynamic_cast<CParamDisplay*>(view);
        if (!display)
            return false;
        if (CFontRef f = font(a, "font", d))
            display->setFont(f);
        CColor c;
        if (color(a, "font-color", d, c))
            display->setFontColor(c);
        if (color(a, "back-color", d, c))
            display->setBackColor(c);
        if (color(a, "frame-color", d, c))
            display->setFrameColor(c);
        if (color(a, "shadow-color", d, c))
            display->setShadowColor(c);
        double n = 0;
        if (number(a, "frame-width", n))
            display->setFrameWidth(n);
        if (number(a, "round-rect-radius", n))
            display->setRoundRectRadius(n);
        if (number(a, "text-rotation", n))
            display->setTextRotation(n);
        // Values from 0 to 30 are rounded half away from zero, so "2.5" gives 3. "31" or "-1" is
        // ignored.
        if (number(a, "value-precision", n) && n >= 0 && n <= 30)
            display->setPrecision(static_cast<uint8_t>(std::lround(n)));
        CPoint p;
        if (point(a, "text-inset", p))
            display->setTextInset(p);
        if (point(a, "text-shadow-offset", p))
            display->setShadowTextOffset(p);
        if (point(a, "background-offset", p))
            display->setBackOffset(p);
        bool b = false;
        if (flag(a, "font-antialias", b))
            display->setAntialias(b);
        // Only "left", "right" and "center" change the alignment; other values keep the current
        // one.
        if (const std::string* s = text(a, "text-alignment")) {
            if (*s == "left")
                display->setHoriAlign(kLeftText);
            else if (*s == "right")
                display->setHoriAlign(kRightText);
            else if (*s == "center")
                display->setHoriAlign(kCenterText);
        }
        // A read, modify and write of the whole style: flags absent from the description keep
        // their bits. For example, a style holding k3DIn, with "style-3D-in" false and
        // "style-no-frame" true, ends with k3DIn cleared and kNoFrame set.
        int32_t style = display->getStyle();
        styleFlag(a, "style-3D-in", CParamDisplay::k3DIn, style);
        styleFlag(a, "style-3D-out", CParamDisplay::k3DOut, style);
        styleFlag(a, "style-no-draw", CParamDisplay::kNoDrawStyle, style);
        styleFlag(a, "style-no-frame", CParamDisplay::kNoFrame, style);
        styleFlag(a, "style-no-text", CParamDisplay::kNoTextStyle, style);
        styleFlag(a, "style-shadow-text", CParamDisplay::kShadowText, style);
        styleFlag(a, "style-round-rect", CParamDisplay::kRoundRectStyle, style);
        display->setStyle(style);
        return true;
    }
};

class CTextLabelCreator : public ViewCreatorAdapter {
public:
    IdStringPtr getViewName() const override { return "CTextLabel"; }
    // Fonts, colours and style flags come from the CParamDisplay creator in the chain; this apply
    // only sets the title.
    IdStringPtr getBaseViewName() const override { return "CParamDisplay"; }
    CView* create(const UIAttributes&, const IUIDescription*) const override { return new CTextLabel(CRect()); }
    bool apply(CView* view, const UIAttributes& a, const IUIDescription*) const override
    {
        auto* label = dynamic_cast<CTextLabel*>(view);
        if (!label)
            return false;
        if (const std::string* s = text(a, "title"))
            label->setText(*s);
        return true;
    }
};

class CTextEditCreator : public ViewCreatorAdapter {
public:
    IdStringPtr getViewName() const override { return "CTextEdit"; }
    // The resulting chain is CTextEdit → CTextLabel → CParamDisplay → CControl → CView.
    IdStringPtr getBaseViewName() const override { return "CTextLabel"; }
    CView* create(const UIAttributes&, const IUIDescription*) const override { return new CTextEdit(CRect()); }
    bool apply(CView* view, const UIAttributes& a, const IUIDescription*) const override
    {
        auto* edit = dynamic_cast<CTextEdit*>(view);
        if (!edit)
            return false;
        bool b = false;
        if (flag(a, "immediate-text-change", b))
            edit->setImmediateTextChange(b);
        if (flag(a, "secure-style", b))
            edit->setSecureStyle(b);
        int32_t style = edit->getStyle();
        // The double-click bit is read and written back through the same local-copy pattern as the
        // display styles.
        styleFlag(a, "style-doubleclick", CParamDisplay::kDoubleClickStyle, style);
        edit->setStyle(style);
        if (const std::string* s = text(a, "placeholder-title"))
            edit->setPlaceholderString(*s);
        return true;
    }
};

class COptionMenuCreator : public ViewCreatorAdapter {
public:
    IdStringPtr getViewName() const override { return "COptionMenu"; }
    // Chains to CParamDisplay rather than CTextLabel, so the "title" attribute is not applied to
    // menus.
    IdStringPtr getBaseViewName() const override { return "CParamDisplay"; }
    CView* create(const UIAttributes&, const IUIDescription*) const override { return new COptionMenu(CRect()); }
    bool apply(CView* view, const UIAttributes& a, const IUIDescription*) const override
    {
        auto* menu = dynamic_cast<COptionMenu*>(view);
        if (!menu)
            return false;
        int32_t style = menu->getStyle();
        styleFlag(a, "menu-popup-style", CParamDisplay::kPopupStyle, style);
        styleFlag(a, "menu-check-style", CParamDisplay::kCheckStyle, style);
        menu->setStyle(style);
        return true;
    }
};

} // namespace

void registerTextViewCreators()
{
    static CParamDisplayCreator display;
    static CTextLabelCreator label;
    static CTextEditCreator edit;
    static COptionMenuCreator menu;
    UIViewFactory::registerViewCreator(display);
    UIViewFactory::registerViewCreator(label);
    UIViewFactory::registerViewCreator(edit);
    UIViewFactory::registerViewCreator(menu);
}

} // namespace VSTGUI
