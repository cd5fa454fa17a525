/*
 * Shows one view at a time, each built from a list of template names through an IUIDescription,
 * and switches between them by index or by a normalized value. A switch cross-fades when there is
 * an old view, animationTime is positive and the frame has a platform frame. A timer ticking every
 * 16 ms eases the new view's alpha up from 0 and the old view's down, and finishFade then removes
 * the old view. finishFade is called by a new switch, by the last tick, by removed and by its own
 * guard-free path, so only one fade runs at a time. removeView is overridden so that currentView
 * and fadingOutView never point at a removed view.
 */
#include "UIViewSwitchContainer.h"

#include "CFrame.h"
#include "IUIDescription.h"

#include <algorithm>
#include <cmath>

namespace VSTGUI {

namespace {

constexpr uint32_t kFadeTickMs = 16;

// A CSS-style cubic Bezier from (0,0) to (1,1): solve x(s) = t, return y(s).
double cubicBezier(double x1, double y1, double x2, double y2, double t)
{
    // This is the Bezier polynomial for one axis with end points 0 and 1. At s = 0.5 with p1 =
    // 0.42 and p2 = 0.58 it gives 0.375*0.42 + 0.375*0.58 + 0.125 = 0.5.
    auto coord = [](double p1, double p2, double s) {
        const double u = 1 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    };
    // x(s) rises monotonically for control x values in 0..1, so bisection finds it.
    double lo = 0, hi = 1, s = t;
    // 50 halvings shrink the interval to about 9e-16, and s ends at the last midpoint.
    for (int i = 0; i < 50; ++i) {
        s = 0.5 * (lo + hi);
        if (coord(x1, x2, s) < t)
            lo = s;
        else
            hi = s;
    }
    return coord(y1, y2, s);
}

} // namespace

UIViewSwitchContainer::UIViewSwitchContainer(const CRect& size) : CViewContainer(size) {}

UIViewSwitchContainer::~UIViewSwitchContainer()
{
    // The timer is stopped before it is released, because its callback captures this.
    if (fadeTimer)
        fadeTimer->stop();
    fadeTimer = nullptr;
}

void UIViewSwitchContainer::setTemplateNames(std::vector<std::string> names) { templateNames = std::move(names); }

void UIViewSwitchContainer::setDescription(const IUIDescription* desc, IController* ctrl)
{
    description = desc;
    controller = ctrl;
}

bool UIViewSwitchContainer::parseAnimationStyle(std::string_view text, AnimationStyle& out)
{
    if (text == "fade")
        out = AnimationStyle::Fade;
    else if (text == "move")
        out = AnimationStyle::Move;
    else if (text == "push")
        out = AnimationStyle::Push;
    else
        return false;
    return true;
}

bool UIViewSwitchContainer::parseTimingFunction(std::string_view text, TimingFunction& out)
{
    if (text == "linear")
        out = TimingFunction::Linear;
    else if (text == "easy")
        out = TimingFunction::Easy;
    else if (text == "easy-in")
        out = TimingFunction::EasyIn;
    else if (text == "easy-out")
        out = TimingFunction::EasyOut;
    else if (text == "easy-in-out")
        out = TimingFunction::EasyInOut;
    else
        return false;
    return true;
}

double UIViewSwitchContainer::ease(TimingFunction function, double t)
{
    // This test also maps NaN to 0. Both ends are returned exactly, so an eased value is always
    // within 0..1 at the limits.
    if (!(t > 0))
        return 0;
    if (t >= 1)
        return 1;
    switch (function) {
    case TimingFunction::Linear:
        return t;
    case TimingFunction::Easy:
        return cubicBezier(0.25, 0.1, 0.25, 1.0, t);
    case TimingFunction::EasyIn:
        return cubicBezier(0.42, 0.0, 1.0, 1.0, t);
    case TimingFunction::EasyOut:
        return cubicBezier(0.0, 0.0, 0.58, 1.0, t);
    case TimingFunction::EasyInOut:
        return cubicBezier(0.42, 0.0, 0.58, 1.0, t);
    }
    // Reached only for a value outside the listed enumerators.
    return t;
}

int32_t UIViewSwitchContainer::indexForValue(float normalized, std::size_t count)
{
    if (count == 0)
        return -1;
    // With count 3: 0.5 gives floor(1.5) = 1, 1.0 gives floor(3) = 3 capped to 2, and NaN or any
    // negative value gives 0.
    const double v = std::isnan(normalized) ? 0.0 : std::clamp(static_cast<double>(normalized), 0.0, 1.0);
    const double n = static_cast<double>(count);
    return static_cast<int32_t>(std::min(n - 1, std::floor(n * v)));
}

void UIViewSwitchContainer::switchToValue(float normalized)
{
    const int32_t index = indexForValue(normalized, templateNames.size());
    if (index >= 0)
        setCurrentViewIndex(index);
}

void UIViewSwitchContainer::setCurrentViewIndex(int32_t index)
{
    // Selecting the index already shown does nothing, so a repeated value never rebuilds the view.
    if (index == currentIndex || index < 0 || static_cast<std::size_t>(index) >= templateNames.size())
        return;
    const std::string& name = templateNames[static_cast<std::size_t>(index)];
    // A "-" entry marks an index with no view, and the current view stays on screen.
    if (name == "-" || !description)
        return;
    CView* view = description->createView(name, controller);
    if (!view)
        return;

    // This runs only after the new view was built, so a failed build leaves a running fade
    // untouched; otherwise the earlier fade completes first, and fadingOutView and the timer
    // belong to one fade.
    finishFade(); // a switch during a fade completes the earlier one first
    CRect r = view->getViewSize();
    // The new view keeps its size but moves to the container's top-left corner.
    r.moveTo(CPoint(0, 0));
    view->setViewSize(r, false);

    CView* oldView = currentView;
    const CFrame* frame = getFrame();
    const bool animate = oldView && animationTime > 0 && frame && frame->getPlatformFrame();
    if (animate) {
        // The new view starts transparent and fades up to the alpha it was created with. The old
        // view stays a child until finishFade removes it.
        fadeInTargetAlpha = view->getAlphaValue();
        view->setAlphaValue(0.f);
    } else if (oldView) {
        removeView(oldView);
    }
    addView(view);
    currentView = view;
    currentIndex = index;
    if (animate)
        startFade(oldView, view);
}

void UIViewSwitchContainer::startFade(CView* oldView, CView* /*newView*/)
{
    fadingOutView = oldView;
    fadeOutStartAlpha = oldView->getAlphaValue();
    fadeStart = Timers::now();
    // adopt takes the single reference of the new timer. The callback captures this, so the timer
    // must stop before the container goes, which finishFade and the destructor ensure.
    fadeTimer = SharedPointer<CVSTGUITimer>::adopt(
        new CVSTGUITimer([this](CVSTGUITimer*) { onFadeTimer(); }, kFadeTickMs));
}

void UIViewSwitchContainer::onFadeTimer()
{
    // t is the elapsed fraction: with animationTime 200 and 50 elapsed, t = 0.25. The max with 1
    // keeps the divisor from being zero.
    const double t = (Timers::now() - fadeStart) / static_cast<double>(std::max<uint32_t>(animationTime, 1));
    // The final alphas are not set here; finishFade gives the new view its target alpha and
    // removes the old one.
    if (t >= 1) {
        finishFade();
        return;
    }
    const double e = ease(timingFunction, t);
    if (currentView)
        currentView->setAlphaValue(static_cast<float>(fadeInTargetAlpha * e));
    if (fadingOutView)
        fadingOutView->setAlphaValue(static_cast<float>(fadeOutStartAlpha * (1 - e)));
}

void UIViewSwitchContainer::finishFade()
{
    // With no timer no fade is running, so the calls from setCurrentViewIndex and removed do
    // nothing then.
    if (!fadeTimer)
        return;
    fadeTimer->stop();
    fadeTimer = nullptr; // the timer outlives its own callback, see CVSTGUITimer::fireIfDue
    if (currentView)
        currentView->setAlphaValue(fadeInTargetAlpha);
    if (fadingOutView)
        removeView(fadingOutView);
    fadingOutView = nullptr;
}

bool UIViewSwitchContainer::removeView(CView* view, bool forget)
{
    // The pointers are cleared before the base class removes the view, so finishFade and
    // onFadeTimer never touch a removed view. Removing the current view also resets currentIndex,
    // so the same index can be selected again.
    if (view == fadingOutView)
        fadingOutView = nullptr;
    if (view == currentView) {
        currentView = nullptr;
        currentIndex = -1;
    }
    return CViewContainer::removeView(view, forget);
}

void UIViewSwitchContainer::removed(CViewContainer* parent)
{
    // Ends any fade before leaving the parent, so the timer stops and the outgoing view is removed
    // while it is still a child.
    finishFade();
    CViewContainer::removed(parent);
}

} // namespace VSTGUI
