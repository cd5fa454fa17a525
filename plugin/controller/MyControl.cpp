#include "MyControl.h"

namespace VSTGUI {

MyControl::~MyControl() = default;

void MyControl::onMouseWheelEvent(MouseWheelEvent& event)
{
    // The gesture opens (or stays open) even when the axes cancel out.
    onMouseWheelEditing(this);
    double delta = event.deltaX + event.deltaY;
    if (!isStyleHorizontal())
        delta = -delta;
    if (isInverseStyle())
        delta = -delta;
    float d = static_cast<float>(delta);
    float step = getWheelInc() * d;
    if (event.modifiers.has(kZoomModifier))
        step = step * 0.1f;
    setValueNormalized(getValueNormalized() + step);
    if (isDirty()) {
        invalid();
        valueChanged();
    }
    event.consumed = true;
}

MyControlFactory::MyControlFactory() { UIViewFactory::registerViewCreator(*this); }

// Registered for the life of the module; the registry never outlives it.
MyControlFactory::~MyControlFactory() noexcept {}

IdStringPtr MyControlFactory::getViewName() const { return "CustomHSlider"; }

IdStringPtr MyControlFactory::getBaseViewName() const { return "CSlider"; }

CView* MyControlFactory::create(const UIAttributes&, const IUIDescription*) const
{
    return new MyControl(CRect(0, 0, 70, 70), nullptr, -1, 0, 1, nullptr, nullptr, CPoint(0, 0), 8);
}

// Registers at load time: the module links this file directly so the instance is never dropped.
static MyControlFactory myControlFactory;

} // namespace VSTGUI
