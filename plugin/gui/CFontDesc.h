#pragma once
// A font by family, size and style. The built-in names of the description
// ("~ NormalFontSmall", "~ NormalFont", ...) map to stock sizes of one sans
// family that every Linux desktop has.
#include "CBaseObject.h"

#include <string>
#include <string_view>

namespace VSTGUI {

enum CTxtFace : int32_t { kNormalFace = 0, kBoldFace = 1 << 1, kItalicFace = 1 << 2 };

class CFontDesc : public CBaseObject {
public:
    CFontDesc(std::string family, double size, int32_t style = kNormalFace)
        : name(std::move(family)), fontSize(size), fontStyle(style)
    {
    }
    const std::string& getName() const { return name; }
    double getSize() const { return fontSize; }
    int32_t getStyle() const { return fontStyle; }

private:
    std::string name;
    double fontSize;
    int32_t fontStyle;
};

using CFontRef = CFontDesc*;

// The family the stock fonts use.
inline constexpr const char* kStockFontFamily = "DejaVu Sans";

// The stock font of a built-in name, or null for another name.
CFontRef stockFont(std::string_view name);

} // namespace VSTGUI
