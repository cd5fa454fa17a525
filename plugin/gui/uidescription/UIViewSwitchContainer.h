#pragma once
// A container that shows one of several templates of a description, chosen
// by index or by a normalized value (the value of the control whose tag it
// names). In a frame on screen the new view fades in over the old one; off
// screen the switch happens at once.
#include "CViewContainer.h"
#include "CVSTGUITimer.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace VSTGUI {

class IController;
class IUIDescription;

class UIViewSwitchContainer : public CViewContainer {
public:
    enum class AnimationStyle { Fade, Move, Push };
    enum class TimingFunction { Linear, Easy, EasyIn, EasyOut, EasyInOut };

    explicit UIViewSwitchContainer(const CRect& size);
    ~UIViewSwitchContainer() override;

    // "-" marks a separator: an index that shows nothing new.
    void setTemplateNames(std::vector<std::string> names);
    const std::vector<std::string>& getTemplateNames() const { return templateNames; }
    // The tag of the control whose value picks the template; -1 = none.
    void setTemplateSwitchControl(int32_t tag) { switchControlTag = tag; }
    int32_t getTemplateSwitchControl() const { return switchControlTag; }
    // The description must outlive this container.
    void setDescription(const IUIDescription* description, IController* controller);
    const IUIDescription* getDescription() const { return description; }
    IController* getController() const { return controller; }

    void setAnimationTime(uint32_t ms) { animationTime = ms; }
    uint32_t getAnimationTime() const { return animationTime; }
    // Every style fades.
    void setAnimationStyle(AnimationStyle style) { animationStyle = style; }
    AnimationStyle getAnimationStyle() const { return animationStyle; }
    void setTimingFunction(TimingFunction function) { timingFunction = function; }
    TimingFunction getTimingFunction() const { return timingFunction; }
    // Names as a description writes them; false (and nothing changed) for an unknown name.
    static bool parseAnimationStyle(std::string_view text, AnimationStyle& out);
    static bool parseTimingFunction(std::string_view text, TimingFunction& out);
    // The eased progress (0..1) at linear progress t (clamped to 0..1).
    static double ease(TimingFunction function, double t);

    // index = min(n - 1, floor(n * value)), value clamped to 0..1.
    void switchToValue(float normalized);
    static int32_t indexForValue(float normalized, std::size_t count);
    // Out of range, a separator or a template that cannot be built keeps the
    // current view; the same index does nothing.
    void setCurrentViewIndex(int32_t index);
    int32_t getCurrentViewIndex() const { return currentIndex; }
    // The view of the current template, or null.
    CView* getCurrentView() const { return currentView; }
    bool isAnimating() const { return fadeTimer != nullptr; }

    bool removeView(CView* view, bool forget = true) override;
    void removed(CViewContainer* parent) override;

private:
    void startFade(CView* oldView, CView* newView);
    void onFadeTimer();
    void finishFade();

    std::vector<std::string> templateNames;
    int32_t switchControlTag = -1;
    const IUIDescription* description = nullptr;
    IController* controller = nullptr;
    uint32_t animationTime = 120;
    AnimationStyle animationStyle = AnimationStyle::Fade;
    TimingFunction timingFunction = TimingFunction::Linear;

    int32_t currentIndex = -1;
    CView* currentView = nullptr;
    // During a fade: the view going away and the alpha the new one ends at.
    CView* fadingOutView = nullptr;
    float fadeOutStartAlpha = 1.f;
    float fadeInTargetAlpha = 1.f;
    double fadeStart = 0;
    SharedPointer<CVSTGUITimer> fadeTimer;
};

} // namespace VSTGUI
