/*
 * Stores the label's text and invalidates the view only when setText brings a different string.
 */
#include "CTextLabel.h"

namespace VSTGUI {

CTextLabel::CTextLabel(const CRect& r, std::string t, CBitmap* bitmap, int32_t st)
    : CParamDisplay(r, bitmap, st), text(std::move(t))
{
}

void CTextLabel::setText(std::string t)
{
    if (t == text)
        return;
    text = std::move(t);
    invalid();
}

} // namespace VSTGUI
