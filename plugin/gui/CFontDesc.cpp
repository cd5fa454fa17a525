/*
 * Maps the built-in font names to stock font objects of one family, at sizes from 18 down to 9.
 * The objects are created once, on the first call. Lookup compares the name exactly with each
 * entry and returns null when none matches.
 */
#include "CFontDesc.h"

#include <array>
#include <utility>

namespace VSTGUI {

CFontRef stockFont(std::string_view name)
{
    // Static objects live for the module; nobody forgets their one reference.
    static CFontDesc veryBig(kStockFontFamily, 18), big(kStockFontFamily, 14), normal(kStockFontFamily, 12),
        small(kStockFontFamily, 11), smaller(kStockFontFamily, 10), verySmall(kStockFontFamily, 9),
        system(kStockFontFamily, 12);
    static const std::array<std::pair<std::string_view, CFontDesc*>, 7> table{{
        {"~ NormalFontVeryBig", &veryBig},
        {"~ NormalFontBig", &big},
        {"~ NormalFont", &normal},
        {"~ NormalFontSmall", &small},
        {"~ NormalFontSmaller", &smaller},
        {"~ NormalFontVerySmall", &verySmall},
        {"~ SystemFont", &system},
    }};
    for (const auto& [n, f] : table)
        if (n == name)
            return f;
    return nullptr;
}

} // namespace VSTGUI
