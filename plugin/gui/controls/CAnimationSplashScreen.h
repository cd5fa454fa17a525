#pragma once
// A splash screen that can fade its splash in and out (animation index 0)
// over the animation time. Without a platform window (offscreen), with a time
// of zero or with any other index the splash opens and closes at once.
#include "CSplashScreen.h"
#include "CVSTGUITimer.h"

namespace VSTGUI {

class CAnimationSplashScreen : public CSplashScreen {
public:
    static constexpr uint32_t kFadeAnimation = 0;
    static constexpr uint32_t kFrameIntervalMs = 16;

    CAnimationSplashScreen(const CRect& size, int32_t tag, CBitmap* background, CBitmap* splashBitmap);
    ~CAnimationSplashScreen() override;

    void setAnimationIndex(uint32_t index) { animationIndex = index; }
    uint32_t getAnimationIndex() const { return animationIndex; }
    void setAnimationTime(uint32_t ms) { animationTime = ms; }
    uint32_t getAnimationTime() const { return animationTime; }
    bool isAnimating() const { return phase != Phase::None; }

    void openSplash() override;
    void closeSplash() override;
    void removed(CViewContainer* parent) override;

private:
    enum class Phase { None, FadingIn, FadingOut };

    bool wantsFade() const;
    void startPhase(Phase p);
    void stopAnimation();
    void onTimer();

    SharedPointer<CVSTGUITimer> timer;
    uint32_t animationIndex = kFadeAnimation;
    uint32_t animationTime = 500;
    Phase phase = Phase::None;
    double phaseStart = 0;
    float phaseStartAlpha = 0.f;
};

} // namespace VSTGUI
