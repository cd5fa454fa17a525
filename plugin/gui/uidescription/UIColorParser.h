#pragma once

#include <cstdint>
#include <string_view>

namespace VSTGUI {

struct UIColorValue
{
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;

    friend bool operator== (const UIColorValue&, const UIColorValue&) = default;
};

// Parses a literal colour of a UI description: "#rrggbb" or "#rrggbbaa" (hex digits of either
// case; opaque when the alpha is absent), or one of the built-in names "~ BlackCColor",
// "~ WhiteCColor", "~ GreyCColor", "~ RedCColor", "~ GreenCColor", "~ BlueCColor",
// "~ YellowCColor" and "~ TransparentCColor". Names of the description's own colours are not
// resolved here. out is left untouched on failure.
bool parseColorValue (std::string_view text, UIColorValue& out);

} // namespace VSTGUI
