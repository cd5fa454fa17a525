#pragma once
// A text display: shows its own text rather than its value.
#include "CParamDisplay.h"

#include <string>

namespace VSTGUI {

class CTextLabel : public CParamDisplay {
public:
    explicit CTextLabel(const CRect& size, std::string text = {}, CBitmap* background = nullptr,
                        int32_t style = 0);

    virtual void setText(std::string text);
    const std::string& getText() const { return text; }

protected:
    std::string getDisplayText() const override { return text; }

    std::string text;
};

} // namespace VSTGUI
