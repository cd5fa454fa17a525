// Creators of the buttons, the level meter, the frame-strip display and the
// splash screen. All chain to "CControl" for the value, range and tag.
#include "BaseViewCreators.h"

#include "CAnimationSplashScreen.h"
#include "CKickButton.h"
#include "CMovieBitmap.h"
#include "COnOffButton.h"
#include "CVuMeter.h"
#include "UIViewFactory.h"
#include "ViewCreatorHelpers.h"

#include <cmath>
#include <limits>

namespace VSTGUI {

namespace {

using namespace CreatorHelpers;

// A whole number written either way ("20" or "20.0"); false when absent, fractional or out of range.
bool wholeNumber(const UIAttributes& a, std::string_view name, int32_t& out)
{
    // For example, "20.0" gives 20. "20.5" fails the floor test, and "3e9" fails the range test.
    // Because fabs(-2147483648) exceeds the int32 maximum, the lowest int32 value is rejected too.
    double d = 0;
    if (!number(a, name, d) || !std::isfinite(d) || d != std::floor(d) ||
        std::fabs(d) > static_cast<double>(std::numeric_limits<int32_t>::max()))
        return false;
    // The checks above leave d integral and within ±2147483647, so this conversion is exact.
    out = static_cast<int32_t>(d);
    return true;
}

// The frame height and count of a control drawn from a strip of images.
void applyStripAttributes(CControl* control, const UIAttributes& a)
{
    double h = 0;
    // Negative heights are skipped; zero is passed through.
    if (number(a, "height-of-one-image", h) && h >= 0)
        control->setHeightOfOneImage(h);
    int32_t n = 0;
    // A value such as "-1" reads as a whole number but fails n >= 0, so the current sub-pixmap
    // count stays.
    if (wholeNumber(a, "sub-pixmaps", n) && n >= 0)
        control->setNumSubPixmaps(n);
}

class COnOffButtonCreator : public ViewCreatorAdapter {
public:
    IdStringPtr getViewName() const override { return "COnOffButton"; }
    IdStringPtr getBaseViewName() const override { return "CControl"; }
    CView* create(const UIAttributes&, const IUIDescription*) const override { return new COnOffButton(CRect()); }
    bool apply(CView* view, const UIAttributes&, const IUIDescription*) const override
    {
        // Reads no attributes of its own; it only reports whether the view really is a
        // COnOffButton.
        return dynamic_cast<COnOffButton*>(view) != nullptr;
    }
};

class CKickButtonCreator : public ViewCreatorAdapter {
public:
    IdStringPtr getViewName() const override { return "CKickButton"; }
    IdStringPtr getBaseViewName() const override { return "CControl"; }
    CView* create(const UIAttributes&, const IUIDescription*) const override { return new CKickButton(CRect()); }
    bool apply(CView* view, const UIAttributes& a, const IUIDescription*) const override
    {
        auto* button = dynamic_cast<CKickButton*>(view);
        if (!button)
            return false;
        applyStripAttributes(button, a);
        return true;
    }
    bool getAttributeNames(std::list<std::string>& names) const override
    {
        // Appends to whatever names the list already holds instead of replacing them.
        names.insert(names.end(), {"height-of-one-image", "sub-pixmaps"});
        return true;
    }
};

class CVuMeterCreator : public ViewCreatorAdapter {
public:
    IdStringPtr getViewName() const override { return "CVuMeter"; }
    IdStringPtr getBaseViewName() const override { return "CControl"; }
    CView* create(const UIAttributes&, const IUIDescription*) const override
    {
        return new CVuMeter(CRect(), nullptr, nullptr, 100);
    }
    bool apply(CView* view, const UIAttributes& a, const IUIDescription* d) const override
    {
        auto* meter = dynamic_cast<CVuMeter*>(view);
        if (!meter)
            return false;
        if (CBitmap* off = bitmap(a, "off-bitmap", d))
            meter->setOffBitmap(off);
        int32_t n = 0;
        // Unlike "sub-pixmaps", this has no sign test, so any whole number within int32, zero or
        // negative included, reaches setNbLed.
        if (wholeNumber(a, "num-led", n))
            meter->setNbLed(n);
        // Only the two exact words change the style; any other value leaves the current style in
        // place.
        if (const std::string* o = text(a, "orientation")) {
            if (*o == "horizontal")
                meter->setStyle(CVuMeter::kHorizontal);
            else if (*o == "vertical")
                meter->setStyle(CVuMeter::kVertical);
        }
        float step = 0;
        if (numberF(a, "decrease-step-value", step))
            meter->setDecreaseStepValue(step);
        return true;
    }
    bool getAttributeNames(std::list<std::string>& names) const override
    {
        names.insert(names.end(), {"off-bitmap", "num-led", "orientation", "decrease-step-value"});
        return true;
    }
};

class CMovieBitmapCreator : public ViewCreatorAdapter {
public:
    IdStringPtr getViewName() const override { return "CMovieBitmap"; }
    IdStringPtr getBaseViewName() const override { return "CControl"; }
    CView* create(const UIAttributes&, const IUIDescription*) const override { return new CMovieBitmap(CRect()); }
    bool apply(CView* view, const UIAttributes& a, const IUIDescription*) const override
    {
        auto* movie = dynamic_cast<CMovieBitmap*>(view);
        if (!movie)
            return false;
        applyStripAttributes(movie, a);
        return true;
    }
    bool getAttributeNames(std::list<std::string>& names) const override
    {
        names.insert(names.end(), {"height-of-one-image", "sub-pixmaps"});
        return true;
    }
};

class CAnimationSplashScreenCreator : public ViewCreatorAdapter {
public:
    IdStringPtr getViewName() const override { return "CAnimationSplashScreen"; }
    IdStringPtr getBaseViewName() const override { return "CControl"; }
    CView* create(const UIAttributes&, const IUIDescription*) const override
    {
        return new CAnimationSplashScreen(CRect(), -1, nullptr, nullptr);
    }
    bool apply(CView* view, const UIAttributes& a, const IUIDescription* d) const override
    {
        auto* splash = dynamic_cast<CAnimationSplashScreen*>(view);
        if (!splash)
            return false;
        if (CBitmap* bmp = bitmap(a, "splash-bitmap", d))
            splash->setSplashBitmap(bmp);
        // The display area follows the same pattern as a view's own rectangle: current area, then
        // origin, then size, written back even when neither attribute is present.
        CRect area = splash->getDisplayArea();
        CPoint p;
        if (point(a, "splash-origin", p))
            area.moveTo(p);
        if (point(a, "splash-size", p))
            area.setSize(p);
        splash->setDisplayArea(area);
        int32_t n = 0;
        // The sign test comes before the cast, so "-1" is ignored rather than becoming 4294967295
        // as a uint32_t.
        if (wholeNumber(a, "animation-index", n) && n >= 0)
            splash->setAnimationIndex(static_cast<uint32_t>(n));
        if (wholeNumber(a, "animation-time", n) && n >= 0)
            splash->setAnimationTime(static_cast<uint32_t>(n));
        return true;
    }
    bool getAttributeNames(std::list<std::string>& names) const override
    {
        names.insert(names.end(), {"splash-bitmap", "splash-origin", "splash-size", "animation-index", "animation-time"});
        return true;
    }
};

} // namespace

void registerButtonViewCreators()
{
    static COnOffButtonCreator onOff;
    static CKickButtonCreator kick;
    static CVuMeterCreator vu;
    static CMovieBitmapCreator movie;
    static CAnimationSplashScreenCreator splash;
    UIViewFactory::registerViewCreator(onOff);
    UIViewFactory::registerViewCreator(kick);
    UIViewFactory::registerViewCreator(vu);
    UIViewFactory::registerViewCreator(movie);
    UIViewFactory::registerViewCreator(splash);
}

} // namespace VSTGUI
