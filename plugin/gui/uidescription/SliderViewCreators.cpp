// Creators of the slider and the bitmap-strip knob.
#include "BaseViewCreators.h"

#include "CAnimKnob.h"
#include "CSlider.h"
#include "UIViewFactory.h"
#include "ViewCreatorHelpers.h"

namespace VSTGUI {

namespace {

using namespace CreatorHelpers;

// Angles in the description are in degrees. For example, 135 × (π/180) ≈ 2.356 radians.
constexpr float kDegreesToRadians = 3.14159265359f / 180.f;

// An absent attribute leaves the draw style unchanged. "true" ORs the bit in and "false" masks it
// out; for example, style 0b0101 with bit 0b0100 and "false" gives 0b0001.
void applyDrawFlag(const UIAttributes& a, std::string_view name, CSlider* slider, int32_t bit)
{
    bool b = false;
    if (!flag(a, name, b))
        return;
    const int32_t s = slider->getDrawStyle();
    slider->setDrawStyle(b ? (s | bit) : (s & ~bit));
}

class CSliderCreator : public ViewCreatorAdapter {
public:
    IdStringPtr getViewName() const override { return "CSlider"; }
    IdStringPtr getBaseViewName() const override { return "CControl"; }
    CView* create(const UIAttributes&, const IUIDescription*) const override
    {
        return new CSlider(CRect(0, 0, 0, 0), nullptr, -1, 0, 0, nullptr, nullptr);
    }
    bool apply(CView* view, const UIAttributes& a, const IUIDescription* d) const override
    {
        auto* slider = dynamic_cast<CSlider*>(view);
        if (!slider)
            return false;
        if (CBitmap* bmp = bitmap(a, "handle-bitmap", d))
            slider->setHandle(bmp);
        CPoint p;
        if (point(a, "handle-offset", p))
            slider->setOffsetHandle(p);
        if (point(a, "bitmap-offset", p))
            slider->setOffset(p);

        // Orientation first, then the direction of whatever orientation results,
        // whichever order the description lists them in.
        using S = CSliderBase;
        // Every axis and direction bit, cleared together so that the new orientation carries
        // exactly one axis and one direction.
        const int32_t axisBits = S::kHorizontal | S::kVertical | S::kLeft | S::kRight | S::kTop | S::kBottom;
        // Values other than the two exact words skip this block entirely.
        if (const std::string* o = text(a, "orientation"); o && (*o == "horizontal" || *o == "vertical")) {
            const bool horizontal = *o == "horizontal";
            // Read before the bits are cleared, so an inverted slider stays inverted. Horizontal
            // becomes kRight instead of kLeft, and vertical becomes kTop instead of kBottom.
            const bool inverse = slider->isInverseStyle();
            int32_t s = slider->getStyle() & ~axisBits;
            if (horizontal)
                s |= S::kHorizontal | (inverse ? S::kRight : S::kLeft);
            else
                s |= S::kVertical | (inverse ? S::kTop : S::kBottom);
            slider->setStyle(s);
        }
        bool b = false;
        // This runs after the orientation block, so the direction follows the axis just chosen.
        // Only the two direction bits of that axis are replaced; for example, a vertical slider
        // with "true" gets kTop.
        if (flag(a, "reverse-orientation", b)) {
            int32_t s = slider->getStyle();
            if (slider->isStyleHorizontal())
                s = (s & ~(S::kLeft | S::kRight)) | (b ? S::kRight : S::kLeft);
            else
                s = (s & ~(S::kTop | S::kBottom)) | (b ? S::kTop : S::kBottom);
            slider->setStyle(s);
        }

        // An unrecognised mode leaves the current slider mode unchanged.
        if (const std::string* m = text(a, "mode")) {
            if (*m == "touch")
                slider->setSliderMode(S::kTouchMode);
            else if (*m == "relative touch")
                slider->setSliderMode(S::kRelativeTouchMode);
            else if (*m == "free click")
                slider->setSliderMode(S::kFreeClickMode);
            else if (*m == "ramp")
                slider->setSliderMode(S::kRampMode);
            else if (*m == "use global")
                slider->setSliderMode(S::kUseGlobal);
        }
        float f = 0;
        if (numberF(a, "zoom-factor", f))
            slider->setZoomFactor(f);
        double w = 0;
        if (number(a, "frame-width", w))
            slider->setFrameWidth(w);

        applyDrawFlag(a, "draw-frame", slider, CSlider::kDrawFrame);
        applyDrawFlag(a, "draw-back", slider, CSlider::kDrawBack);
        applyDrawFlag(a, "draw-value", slider, CSlider::kDrawValue);
        applyDrawFlag(a, "draw-value-from-center", slider, CSlider::kDrawValueFromCenter);
        applyDrawFlag(a, "draw-value-inverted", slider, CSlider::kDrawInverted);

        // One CColor is reused; each setter runs only when its own attribute yields a colour.
        CColor c;
        if (color(a, "draw-frame-color", d, c))
            slider->setFrameColor(c);
        if (color(a, "draw-back-color", d, c))
            slider->setBackColor(c);
        if (color(a, "draw-value-color", d, c))
            slider->setValueColor(c);
        return true;
    }
};

class CAnimKnobCreator : public ViewCreatorAdapter {
public:
    IdStringPtr getViewName() const override { return "CAnimKnob"; }
    IdStringPtr getBaseViewName() const override { return "CControl"; }
    CView* create(const UIAttributes&, const IUIDescription*) const override
    {
        return new CAnimKnob(CRect(0, 0, 0, 0), nullptr, -1, nullptr);
    }
    bool apply(CView* view, const UIAttributes& a, const IUIDescription*) const override
    {
        auto* knob = dynamic_cast<CAnimKnob*>(view);
        if (!knob)
            return false;
        float f = 0;
        if (numberF(a, "angle-start", f))
            knob->setStartAngle(f * kDegreesToRadians);
        if (numberF(a, "angle-range", f))
            knob->setRangeAngle(f * kDegreesToRadians);
        // Unlike the two angles, this value is passed through without conversion.
        if (numberF(a, "knob-range", f))
            knob->setKnobRange(f);
        if (numberF(a, "zoom-factor", f))
            knob->setZoomFactor(f);
        double v = 0;
        if (number(a, "value-inset", v))
            knob->setInsetValue(v);
        if (number(a, "height-of-one-image", v))
            knob->setHeightOfOneImage(v);
        int32_t n = 0;
        // Read with the plain integer parser rather than wholeNumber. "20.0" is therefore rejected
        // because from_chars stops at the '.', and a negative value reaches setNbSubPixmaps
        // without a sign test.
        if (a.getIntegerAttribute("sub-pixmaps", n))
            knob->setNumSubPixmaps(n);
        bool b = false;
        if (flag(a, "inverse-bitmap", b))
            knob->setInverseBitmap(b);
        return true;
    }
};

} // namespace

void registerSliderViewCreators()
{
    static CSliderCreator slider;
    static CAnimKnobCreator knob;
    UIViewFactory::registerViewCreator(slider);
    UIViewFactory::registerViewCreator(knob);
}

} // namespace VSTGUI
