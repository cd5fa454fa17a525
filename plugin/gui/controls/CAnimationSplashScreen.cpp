/*
 * Fades the splash view in and out by stepping its alpha from a repeating timer, or shows and
 * hides it at once when wantsFade() is false. startPhase records when a phase began and from which
 * alpha; onTimer derives each new alpha from the time since then and stops the timer when the
 * phase ends. The phase field is the shared state: None means no tick has work to do.
 */
#include "CAnimationSplashScreen.h"

#include "CFrame.h"

#include <algorithm>

namespace VSTGUI {

CAnimationSplashScreen::CAnimationSplashScreen(const CRect& r, int32_t t, CBitmap* bg, CBitmap* splash)
    : CSplashScreen(r, nullptr, t, bg, CRect(), splash)
{
}

CAnimationSplashScreen::~CAnimationSplashScreen() { stopAnimation(); }

bool CAnimationSplashScreen::wantsFade() const
{
    const CFrame* frame = getFrame();
    return animationIndex == kFadeAnimation && animationTime > 0 && frame && frame->getPlatformFrame();
}

void CAnimationSplashScreen::openSplash()
{
    if (isSplashOpen())
        return;
    const bool fade = wantsFade();
    if (!showSplashView())
        return;
    if (fade) {
        // The splash starts invisible, and the first ticks raise it from zero.
        getSplashView()->setAlphaValue(0.f);
        startPhase(Phase::FadingIn);
    }
}

void CAnimationSplashScreen::closeSplash()
{
    // A second close while fading out returns here, so the fade is not restarted.
    if (!isSplashOpen() || phase == Phase::FadingOut)
        return;
    if (wantsFade())
        startPhase(Phase::FadingOut); // from wherever a fade-in got to
    else {
        stopAnimation();
        hideSplashView();
    }
}

void CAnimationSplashScreen::startPhase(Phase p)
{
    phase = p;
    phaseStart = Timers::now();
    // Fading out scales this alpha down. A close during a fade-in therefore carries on from the
    // alpha reached, not from full.
    phaseStartAlpha = getSplashView() ? getSplashView()->getAlphaValue() : 0.f;
    // The timer is made once and then restarted for each phase.
    if (!timer)
        timer = makeOwned<CVSTGUITimer>([this](CVSTGUITimer*) { onTimer(); }, kFrameIntervalMs, false);
    timer->start();
}

void CAnimationSplashScreen::stopAnimation()
{
    phase = Phase::None;
    if (timer)
        timer->stop();
}

void CAnimationSplashScreen::onTimer()
{
    CView* view = getSplashView();
    if (!view || phase == Phase::None) {
        stopAnimation();
        return;
    }
    // t is the fraction of the animation time spent in this phase. For example, fading out from
    // alpha 0.6 over 500, at 250 t is 0.5 and alpha is 0.3. A time of zero gives t = 1, which ends
    // the phase on the first tick.
    const double t = animationTime > 0 ? (Timers::now() - phaseStart) / animationTime : 1.0;
    if (phase == Phase::FadingIn) {
        // Starts at zero, so the fade lasts the whole animation time.
        const float alpha = static_cast<float>(std::clamp(t, 0.0, 1.0));
        view->setAlphaValue(alpha);
        if (alpha >= 1.f)
            stopAnimation();
        return;
    }
    const float alpha = phaseStartAlpha * static_cast<float>(1.0 - std::clamp(t, 0.0, 1.0));
    view->setAlphaValue(alpha);
    if (alpha <= 0.f) {
        stopAnimation();
        hideSplashView();
    }
}

void CAnimationSplashScreen::removed(CViewContainer* parent)
{
    // Stopping here keeps ticks from reaching a view that has left the tree.
    stopAnimation();
    CSplashScreen::removed(parent);
}

} // namespace VSTGUI
