/*
 * Draws a control's value as styled text and provides the number and text-fitting helpers that the
 * text views share. draw() saves the context state, paints the background and frame through
 * drawBack, then passes getDisplayText() to drawStyledText. drawStyledText fits the text to
 * getTextRect() with fitText before drawing the optional shadow and then the text. getValueText
 * uses the conversion function when it returns true, else formatNumber with the precision's
 * decimals. The setters for the conversion function and the precision call onValueTextChanged
 * before invalidating.
 */
#include "CParamDisplay.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace VSTGUI {

namespace TextViewText {

std::string formatNumber(double value, int decimals)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
    // Fixed notation of a large double can need hundreds of digits. When the buffer is too small,
    // to_chars reports an error and the result is empty.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::fixed, std::max(decimals, 0));
    if (res.ec != std::errc())
        return {};
    std::string s(buf, res.ptr);
    // A value that rounds to zero shows no sign.
    if (!s.empty() && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos)
        s.erase(0, 1);
    return s;
}

bool parseNumber(std::string_view text, float& value)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    // from_chars accepts no leading '+', so it is stripped here.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    // A decimal comma is taken for a point: users type what their keyboard has.
    std::string s(text);
    if (s.find('.') == std::string::npos) {
        // The comma is replaced only when the text has no point and exactly one comma: "1,5"
        // becomes "1.5", while "1,000,000" stays as it is and fails below.
        if (const auto comma = s.find(','); comma != std::string::npos && s.find(',', comma + 1) == std::string::npos)
            s[comma] = '.';
    }
    float v = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // Trailing characters ("12abc"), out-of-range values and infinities or NaN all fail, and value
    // is left untouched.
    if (res.ec != std::errc() || res.ptr != s.data() + s.size() || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

FittedText fitText(CDrawContext& context, const CFontDesc& font, const std::string& text, CCoord width)
{
    const double full = font.getSize();
    const double smallest = full * kMinFitScale;
    auto widthAt = [&](const std::string& s, double size) {
        const CFontDesc sized(font.getName(), size, font.getStyle());
        context.setFont(&sized);
        return context.getStringWidth(s);
    };
    // Half-pixel steps: the sizes between make no visible difference.
    for (double size = full;; size = std::max(smallest, size - 0.5)) {
        if (widthAt(text, size) <= width)
            return {text, size};
        if (size <= smallest)
            break;
    }
    static constexpr const char* kEllipsis = "\xE2\x80\xA6"; // U+2026 in UTF-8
    std::string head = text;
    while (!head.empty()) {
        // Drop the last whole UTF-8 sequence, then the blanks before it.
        std::size_t n = head.size();
        // UTF-8 continuation bytes have the form 10xxxxxx, so stepping back over them removes a
        // multibyte character whole.
        do
            --n;
        while (n > 0 && (static_cast<unsigned char>(head[n]) & 0xC0) == 0x80);
        head.resize(n);
        while (!head.empty() && head.back() == ' ')
            head.pop_back();
        if (widthAt(head + kEllipsis, smallest) <= width)
            break;
    }
    // If even a single character is too wide, head ends up empty and the ellipsis is returned
    // alone.
    return {head + kEllipsis, smallest};
}

} // namespace TextViewText

// The display has no listener, tag -1, the system font and no keyboard focus.
CParamDisplay::CParamDisplay(const CRect& r, CBitmap* bitmap, int32_t st) : CControl(r, nullptr, -1, bitmap), style(st)
{
    setFont(stockFont("~ SystemFont"));
    setWantsFocus(false);
}

CParamDisplay::~CParamDisplay() = default;

void CParamDisplay::setValueToStringFunction(ValueToStringFunction f)
{
    valueToString = std::move(f);
    onValueTextChanged();
    invalid();
}

std::string CParamDisplay::getValueText() const
{
    std::string text;
    // The const_cast is needed because the conversion function takes a non-const display pointer.
    if (valueToString && valueToString(value, text, const_cast<CParamDisplay*>(this)))
        return text;
    return TextViewText::formatNumber(value, precision);
}

void CParamDisplay::setFont(CFontRef f)
{
    // A null font is ignored and the previous font stays.
    if (!f)
        return;
    font = f;
    invalid();
}

CRect CParamDisplay::getTextRect() const
{
    CRect r = size;
    r.inset(textInset.x, textInset.y);
    return r;
}

void CParamDisplay::drawBack(CDrawContext* context) const
{
    const bool round = (style & kRoundRectStyle) != 0;
    // A background bitmap takes precedence over the fill colour, and a transparent display without
    // a bitmap fills nothing.
    if (background) {
        background->draw(context, size, backOffset);
    } else if (!getTransparency()) {
        context->setFillColor(backColor);
        if (round)
            context->drawRoundRect(size, roundRectRadius, kDrawFilled);
        else
            context->drawRect(size, kDrawFilled);
    }
    if (style & kNoFrame)
        return;
    if (style & (k3DIn | k3DOut)) {
        // Light from the top left: raised shows light there, sunken dark.
        const CColor light(255, 255, 255, 110), dark(0, 0, 0, 110);
        const bool in = (style & k3DIn) != 0;
        const CCoord w = std::max<CCoord>(frameWidth, 1);
        // Each line is moved inward by half its width so the stroke stays inside the view. For
        // example, width 2 puts the line centres 1 pixel in.
        const CCoord h = w / 2;
        context->setLineWidth(w);
        context->setFrameColor(in ? dark : light);
        context->drawLine(CPoint(size.left, size.top + h), CPoint(size.right, size.top + h));
        context->drawLine(CPoint(size.left + h, size.top), CPoint(size.left + h, size.bottom));
        context->setFrameColor(in ? light : dark);
        context->drawLine(CPoint(size.left, size.bottom - h), CPoint(size.right, size.bottom - h));
        context->drawLine(CPoint(size.right - h, size.top), CPoint(size.right - h, size.bottom));
        return;
    }
    // The plain frame is skipped at width 0 or below, whereas the 3D frame is always drawn at
    // least 1 wide.
    if (frameWidth <= 0)
        return;
    context->setLineWidth(frameWidth);
    context->setFrameColor(frameColor);
    if (round)
        context->drawRoundRect(size, roundRectRadius, kDrawStroked);
    else
        context->drawRect(size, kDrawStroked);
}

void CParamDisplay::drawStyledText(CDrawContext* context, const std::string& text) const
{
    if ((style & kNoTextStyle) || text.empty())
        return;
    const CRect r = getTextRect();
    // A text wider than its place gets smaller or shortened, never cut or run over the box.
    const TextViewText::FittedText fitted = TextViewText::fitText(*context, *font, text, r.getWidth());
    const CFontDesc sized(font->getName(), fitted.fontSize, font->getStyle());
    context->setFont(&sized);
    if (style & kShadowText) {
        CRect s = r;
        s.offset(shadowTextOffset);
        context->setFontColor(shadowColor);
        context->drawString(fitted.text, s, horiAlign, antialias);
    }
    context->setFontColor(fontColor);
    context->drawString(fitted.text, r, horiAlign, antialias);
}

void CParamDisplay::draw(CDrawContext* context)
{
    if (!(style & kNoDrawStyle)) {
        // Saving and restoring the state keeps the font, colours and line width set here from
        // reaching later drawing.
        context->saveGlobalState();
        drawBack(context);
        drawStyledText(context, getDisplayText());
        context->restoreGlobalState();
    }
    // The display is marked clean even when kNoDrawStyle draws nothing.
    setDirty(false);
}

} // namespace VSTGUI
