// Creator of the view switch container: its templates, the control that
// switches them and the fade between them.
#include "BaseViewCreators.h"

#include "IUIDescription.h"
#include "UIAttributes.h"
#include "UIViewFactory.h"
#include "UIViewSwitchContainer.h"

#include <cmath>

namespace VSTGUI {

namespace {

// Builds the container with an empty rectangle and applies each attribute only when it is present.
// Absent or rejected attributes keep the container's defaults: 120 ms, Fade, Linear and no switch
// control.
class UIViewSwitchContainerCreator : public ViewCreatorAdapter {
public:
    IdStringPtr getViewName() const override { return "UIViewSwitchContainer"; }
    IdStringPtr getBaseViewName() const override { return "CViewContainer"; }
    CView* create(const UIAttributes&, const IUIDescription*) const override
    {
        return new UIViewSwitchContainer(CRect());
    }
    bool apply(CView* view, const UIAttributes& a, const IUIDescription* d) const override
    {
        auto* c = dynamic_cast<UIViewSwitchContainer*>(view);
        if (!c)
            return false;
        if (const std::string* names = a.getAttributeValue("template-names"))
            c->setTemplateNames(UIAttributes::splitList(*names));
        // The description turns the control's name into a tag; without a description the tag stays
        // -1.
        if (const std::string* tagName = a.getAttributeValue("template-switch-control"); tagName && d)
            c->setTemplateSwitchControl(d->getTagForName(*tagName));
        if (const std::string* style = a.getAttributeValue("animation-style")) {
            // An unknown style name leaves the previous style in place.
            UIViewSwitchContainer::AnimationStyle s;
            if (UIViewSwitchContainer::parseAnimationStyle(*style, s))
                c->setAnimationStyle(s);
        }
        double ms = 0;
        // Negative times, times that do not read as a number, and times of an hour (3.6e6 ms) or
        // more are ignored. Below that bound the rounded value fits uint32_t, for example 149.6
        // becomes 150.
        if (a.getDoubleAttribute("animation-time", ms) && ms >= 0 && ms < 3.6e6)
            c->setAnimationTime(static_cast<uint32_t>(std::lround(ms)));
        if (const std::string* timing = a.getAttributeValue("animation-timing-function")) {
            UIViewSwitchContainer::TimingFunction f;
            if (UIViewSwitchContainer::parseTimingFunction(*timing, f))
                c->setTimingFunction(f);
        }
        // The controller is taken from the description itself, so templates are built against that
        // description's controller.
        if (d)
            c->setDescription(d, d->getController());
        return true;
    }
    bool getAttributeNames(std::list<std::string>& names) const override
    {
        names.insert(names.end(), {"template-names", "template-switch-control", "animation-style", "animation-time",
                                   "animation-timing-function"});
        return true;
    }
};

} // namespace

// The function-local static keeps the creator alive for as long as the factory may hold it.
void registerViewSwitchViewCreators()
{
    static UIViewSwitchContainerCreator creator;
    UIViewFactory::registerViewCreator(creator);
}

} // namespace VSTGUI
