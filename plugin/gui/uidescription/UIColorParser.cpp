/*
 * Turns a colour literal into an RGBA value. A '#' followed by six or eight hex digits is read two
 * digits per channel. Any other text is matched whole and case-sensitively against a fixed table
 * of eight names.
 */
#include "UIColorParser.h"

#include <array>

namespace VSTGUI {

namespace {

struct NamedColor
{
    std::string_view name;
    UIColorValue value;
};

// Each name includes its leading "~ " and must match the text exactly. The transparent entry is
// white with alpha 0.
constexpr std::array<NamedColor, 8> namedColors {{
    {"~ BlackCColor", {0, 0, 0, 255}},
    {"~ WhiteCColor", {255, 255, 255, 255}},
    {"~ GreyCColor", {127, 127, 127, 255}},
    {"~ RedCColor", {255, 0, 0, 255}},
    {"~ GreenCColor", {0, 255, 0, 255}},
    {"~ BlueCColor", {0, 0, 255, 255}},
    {"~ YellowCColor", {255, 255, 0, 255}},
    {"~ TransparentCColor", {255, 255, 255, 0}},
}};

int hexDigit (char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads the characters at at and at+1 as one byte, high digit first: "7f" gives 7*16+15 = 127. The
// caller must keep at+1 inside text, and parseColorValue does so by checking the length first.
bool hexByte (std::string_view text, std::size_t at, uint8_t& out)
{
    const int high = hexDigit (text[at]);
    const int low = hexDigit (text[at + 1]);
    if (high < 0 || low < 0)
        return false;
    out = static_cast<uint8_t> (high * 16 + low);
    return true;
}

} // namespace

bool parseColorValue (std::string_view text, UIColorValue& out)
{
    if (!text.empty () && text.front () == '#')
    {
        if (text.size () != 7 && text.size () != 9)
            return false;
        // A local copy is filled so that out changes only when every byte parses. Without the last
        // two digits the alpha keeps its default of 255, so "#ff0000" gives opaque red.
        UIColorValue color;
        if (!hexByte (text, 1, color.r) || !hexByte (text, 3, color.g) || !hexByte (text, 5, color.b))
            return false;
        if (text.size () == 9 && !hexByte (text, 7, color.a))
            return false;
        out = color;
        return true;
    }
    for (const auto& named : namedColors)
    {
        if (named.name == text)
        {
            out = named.value;
            return true;
        }
    }
    return false;
}

} // namespace VSTGUI
