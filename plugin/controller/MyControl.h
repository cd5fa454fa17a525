#pragma once
// The editor's horizontal slider with its own wheel handling: both wheel axes
// move it, and a wheel event always counts as part of an edit gesture.
#include "CSlider.h"
#include "UIViewFactory.h"

namespace VSTGUI {

class MyControl : public CHorizontalSlider {
public:
    using CHorizontalSlider::CHorizontalSlider;
    ~MyControl() override;

    void onMouseWheelEvent(MouseWheelEvent& event) override;
};

// Makes "CustomHSlider" views for the editor description; the CSlider
// attributes apply to them.
class MyControlFactory : public ViewCreatorAdapter {
public:
    MyControlFactory();
    ~MyControlFactory() noexcept override;

    IdStringPtr getViewName() const override;
    IdStringPtr getBaseViewName() const override;
    CView* create(const UIAttributes& attributes, const IUIDescription* description) const override;
};

} // namespace VSTGUI
