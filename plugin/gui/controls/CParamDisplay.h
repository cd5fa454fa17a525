#pragma once
// A control that shows its value as text, in the text style that the text
// labels, text fields and option menus share: font and colours, an optional
// frame and shadow, alignment and insets.
#include "CColor.h"
#include "CControl.h"
#include "CDrawContext.h"
#include "CFontDesc.h"

#include <functional>
#include <string>

namespace VSTGUI {

class CParamDisplay : public CControl {
public:
    enum Style : int32_t {
        kShadowText = 1 << 2,
        k3DIn = 1 << 3,
        k3DOut = 1 << 4,
        kPopupStyle = 1 << 5,
        kCheckStyle = 1 << 6,
        kNoTextStyle = 1 << 11,
        kNoDrawStyle = 1 << 12,
        kDoubleClickStyle = 1 << 13,
        kNoFrame = 1 << 14,
        kRoundRectStyle = 1 << 15,
    };

    // Converts the value to the text shown; false leaves the default text.
    using ValueToStringFunction = std::function<bool(float value, std::string& text, CParamDisplay* display)>;

    explicit CParamDisplay(const CRect& size, CBitmap* background = nullptr, int32_t style = 0);
    ~CParamDisplay() override;

    void setValueToStringFunction(ValueToStringFunction f);
    // The value as text: the conversion function's text, else the value with
    // the precision's decimals (independent of the C locale).
    std::string getValueText() const;

    void setFont(CFontRef font);
    CFontRef getFont() const { return font; }
    void setFontColor(const CColor& c) { fontColor = c; invalid(); }
    const CColor& getFontColor() const { return fontColor; }
    void setBackColor(const CColor& c) { backColor = c; invalid(); }
    const CColor& getBackColor() const { return backColor; }
    void setFrameColor(const CColor& c) { frameColor = c; invalid(); }
    const CColor& getFrameColor() const { return frameColor; }
    void setShadowColor(const CColor& c) { shadowColor = c; invalid(); }
    const CColor& getShadowColor() const { return shadowColor; }
    void setFrameWidth(CCoord w) { frameWidth = w; invalid(); }
    CCoord getFrameWidth() const { return frameWidth; }
    void setRoundRectRadius(CCoord r) { roundRectRadius = r; invalid(); }
    CCoord getRoundRectRadius() const { return roundRectRadius; }
    virtual void setStyle(int32_t val) { style = val; invalid(); }
    int32_t getStyle() const { return style; }
    void setHoriAlign(CHoriTxtAlign a) { horiAlign = a; invalid(); }
    CHoriTxtAlign getHoriAlign() const { return horiAlign; }
    void setTextInset(const CPoint& p) { textInset = p; invalid(); }
    const CPoint& getTextInset() const { return textInset; }
    void setShadowTextOffset(const CPoint& p) { shadowTextOffset = p; invalid(); }
    const CPoint& getShadowTextOffset() const { return shadowTextOffset; }
    void setPrecision(uint8_t p)
    {
        precision = p;
        onValueTextChanged();
        invalid();
    }
    uint8_t getPrecision() const { return precision; }
    void setAntialias(bool state) { antialias = state; invalid(); }
    bool getAntialias() const { return antialias; }
    void setBackOffset(const CPoint& p) { backOffset = p; invalid(); }
    const CPoint& getBackOffset() const { return backOffset; }
    // Kept for the description; text is drawn upright.
    void setTextRotation(double degrees) { textRotation = degrees; }
    double getTextRotation() const { return textRotation; }

    void draw(CDrawContext* context) override;

protected:
    // The text draw() shows.
    virtual std::string getDisplayText() const { return getValueText(); }
    // Background bitmap or colour, then the frame.
    void drawBack(CDrawContext* context) const;
    // Shadow and text inside the text rectangle (the size less the inset).
    void drawStyledText(CDrawContext* context, const std::string& text) const;
    // Where the text goes: the size less the inset.
    virtual CRect getTextRect() const;
    // Called when what the value's text depends on changes (conversion, precision).
    virtual void onValueTextChanged() {}

    ValueToStringFunction valueToString;
    SharedPointer<CFontDesc> font;
    CColor fontColor = kWhiteCColor;
    CColor backColor = kBlackCColor;
    CColor frameColor = kBlackCColor;
    CColor shadowColor = kRedCColor;
    CCoord frameWidth = 1;
    CCoord roundRectRadius = 6;
    int32_t style = 0;
    CHoriTxtAlign horiAlign = kCenterText;
    CPoint textInset;
    CPoint shadowTextOffset = CPoint(1, 1);
    uint8_t precision = 2;
    bool antialias = true;
    CPoint backOffset;
    double textRotation = 0;
};

// Locale-independent number formatting and parsing shared by the text views.
namespace TextViewText {
std::string formatNumber(double value, int decimals);
// The whole text (blanks around it allowed) as a finite number.
bool parseNumber(std::string_view text, float& value);

// A text as it fits a width: at the font's own size when it fits, else at the
// largest smaller size down to kMinFitScale of it that fits, else at that
// smallest size with its end replaced by an ellipsis.
struct FittedText {
    std::string text;
    double fontSize;
};
inline constexpr double kMinFitScale = 0.75;
FittedText fitText(CDrawContext& context, const CFontDesc& font, const std::string& text, CCoord width);
} // namespace TextViewText

} // namespace VSTGUI
