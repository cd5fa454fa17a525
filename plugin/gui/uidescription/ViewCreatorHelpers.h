/*
 * The colour, bitmap and font readers resolve the name through the description and give false or
 * null when the description or the attribute is absent. point and numberF read into locals and
 * write their output only on success, so a preset default survives a failed read.
 */
#pragma once
// Small readers that the view creators share: an attribute as a point, a
// colour, a bitmap, a number or a flag, each applied only when present and
// well formed.
#include "CBitmap.h"
#include "CColor.h"
#include "CGeometry.h"
#include "IUIDescription.h"
#include "UIAttributes.h"

#include <string>
#include <string_view>

namespace VSTGUI::CreatorHelpers {

inline bool point(const UIAttributes& a, std::string_view name, CPoint& out)
{
    double x = 0, y = 0;
    if (!a.getPairAttribute(name, x, y))
        return false;
    out = CPoint(x, y);
    return true;
}

inline bool number(const UIAttributes& a, std::string_view name, double& out) { return a.getDoubleAttribute(name, out); }

inline bool numberF(const UIAttributes& a, std::string_view name, float& out)
{
    double d = 0;
    if (!a.getDoubleAttribute(name, d))
        return false;
    out = static_cast<float>(d);
    return true;
}

inline bool flag(const UIAttributes& a, std::string_view name, bool& out) { return a.getBooleanAttribute(name, out); }

// True only when the attribute and the description exist and the description knows the colour's
// name.
inline bool color(const UIAttributes& a, std::string_view name, const IUIDescription* d, CColor& out)
{
    const std::string* v = a.getAttributeValue(name);
    return v && d && d->getColor(*v, out);
}

// An empty name gives null here without asking the description; font() has no such check and
// passes an empty name on.
inline CBitmap* bitmap(const UIAttributes& a, std::string_view name, const IUIDescription* d)
{
    const std::string* v = a.getAttributeValue(name);
    return (v && d && !v->empty()) ? d->getBitmap(*v) : nullptr;
}

inline CFontRef font(const UIAttributes& a, std::string_view name, const IUIDescription* d)
{
    const std::string* v = a.getAttributeValue(name);
    return (v && d) ? d->getFont(*v) : nullptr;
}

inline const std::string* text(const UIAttributes& a, std::string_view name) { return a.getAttributeValue(name); }

} // namespace VSTGUI::CreatorHelpers
