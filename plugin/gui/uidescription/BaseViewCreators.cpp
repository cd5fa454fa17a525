// Creators of the three base classes every other creator chains to.
#include "BaseViewCreators.h"

#include "CControl.h"
#include "CViewContainer.h"
#include "UIViewFactory.h"
#include "ViewCreatorHelpers.h"

namespace VSTGUI {

namespace {

using namespace CreatorHelpers;

// The root of the creator chain: its base name is nullptr, while the two other creators here name
// "CView" as their base.
class CViewCreator : public ViewCreatorAdapter {
public:
    IdStringPtr getViewName() const override { return "CView"; }
    IdStringPtr getBaseViewName() const override { return nullptr; }
    // The view is created with an empty rectangle and attributes are ignored here; apply gives it
    // its geometry.
    CView* create(const UIAttributes&, const IUIDescription*) const override { return new CView(CRect()); }
    bool apply(CView* view, const UIAttributes& a, const IUIDescription* d) const override
    {
        // Starting from the current rectangle keeps any part that no attribute mentions. moveTo
        // keeps the width and height, and setSize keeps the top-left corner. For example,
        // (0,0,10,10) with origin 5,5 and size 20,30 becomes (5,5,25,35).
        CRect r = view->getViewSize();
        CPoint p;
        if (point(a, "origin", p))
            r.moveTo(p);
        if (point(a, "size", p))
            r.setSize(p);
        // This runs even when neither attribute is present, writing the rectangle back unchanged.
        view->setViewSize(r, false);
        bool b = false;
        if (flag(a, "transparent", b))
            view->setTransparency(b);
        if (flag(a, "mouse-enabled", b))
            view->setMouseEnabled(b);
        if (flag(a, "wants-focus", b))
            view->setWantsFocus(b);
        if (flag(a, "visible", b))
            view->setVisible(b);
        // Stays at 1 unless the attribute is read, so a view without "opacity" keeps its current
        // alpha.
        double opacity = 1;
        if (number(a, "opacity", opacity))
            view->setAlphaValue(static_cast<float>(opacity));
        if (CBitmap* bmp = bitmap(a, "bitmap", d))
            view->setBackground(bmp);
        if (const std::string* tip = text(a, "tooltip"))
            view->setTooltipText(*tip);
        return true;
    }
};

class CViewContainerCreator : public ViewCreatorAdapter {
public:
    IdStringPtr getViewName() const override { return "CViewContainer"; }
    IdStringPtr getBaseViewName() const override { return "CView"; }
    CView* create(const UIAttributes&, const IUIDescription*) const override { return new CViewContainer(CRect()); }
    bool apply(CView* view, const UIAttributes& a, const IUIDescription* d) const override
    {
        // A view that is not a container makes apply return false before any attribute is read.
        CViewContainer* c = view->asViewContainer();
        if (!c)
            return false;
        CColor col;
        if (color(a, "background-color", d, col))
            c->setBackgroundColor(col);
        // Only "stroked" and "filled and stroked" choose another style; any other present value,
        // including a misspelling, selects Filled.
        if (const std::string* s = text(a, "background-color-draw-style")) {
            if (*s == "stroked")
                c->setBackgroundColorDrawStyle(CDrawStyleBackground::Stroked);
            else if (*s == "filled and stroked")
                c->setBackgroundColorDrawStyle(CDrawStyleBackground::FilledAndStroked);
            else
                c->setBackgroundColorDrawStyle(CDrawStyleBackground::Filled);
        }
        return true;
    }
};

// Defines no create of its own. Its apply sets the range and tag on whatever CControl subclass the
// derived creators build.
class CControlCreator : public ViewCreatorAdapter {
public:
    IdStringPtr getViewName() const override { return "CControl"; }
    IdStringPtr getBaseViewName() const override { return "CView"; }
    bool apply(CView* view, const UIAttributes& a, const IUIDescription* d) const override
    {
        auto* control = dynamic_cast<CControl*>(view);
        if (!control)
            return false;
        // The tag is resolved only when a description is given. The listener and tag are set
        // together and only for a known name, so an unknown name (-1) leaves both as they were.
        if (const std::string* tagName = text(a, "control-tag"); tagName && d) {
            const int32_t tag = d->getTagForName(*tagName);
            if (tag != -1) {
                control->setListener(d->getControlListener(*tagName));
                control->setTag(tag);
            }
        }
        float f = 0;
        if (numberF(a, "min-value", f))
            control->setMin(f);
        if (numberF(a, "max-value", f))
            control->setMax(f);
        if (numberF(a, "default-value", f))
            control->setDefaultValue(f);
        if (numberF(a, "wheel-inc-value", f))
            control->setWheelInc(f);
        return true;
    }
};

} // namespace

// Static locals are built on the first call and live until the program ends; a second call passes
// the same three objects to the factory again.
void registerBaseViewCreators()
{
    static CViewCreator view;
    static CViewContainerCreator container;
    static CControlCreator control;
    UIViewFactory::registerViewCreator(view);
    UIViewFactory::registerViewCreator(container);
    UIViewFactory::registerViewCreator(control);
}

} // namespace VSTGUI
