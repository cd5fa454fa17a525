// The splash screen: a press opens the splash on top of the editor, a click
// closes it; with a window it fades in and out over the animation time, and
// it stays safe when the editor closes in the middle.
#include "CAnimationSplashScreen.h"
#include "GuiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace VSTGUI;
using namespace GuiTest;

namespace {

// The control's own bitmap colour, used to tell the control's area from the splash.
constexpr uint32_t kAbout = argb(200, 200, 30);
// The splash bitmap's colour; it covers the whole 100 x 80 display area.
constexpr uint32_t kSplash = argb(30, 30, 200);

// A view that counts the presses it gets.
class PressCounter : public CView {
public:
    using CView::CView;
    // Consuming the press lets the test see whether a press reached this view instead of the
    // splash.
    void onMouseDownEvent(MouseDownEvent& e) override
    {
        ++presses;
        e.consumed = true;
    }
    int presses = 0;
};

// Gives the frame a window with a no-op invalidRect; the tests show that with one attached the
// splash fades instead of switching at once.
class StubPlatformFrame : public IPlatformFrame {
public:
    void invalidRect(const CRect&) override {}
};

class SplashScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        Timers::setClock([this] { return now; });
        // TearDown compares against this count, so every test must end with no timer of its own
        // still running.
        timersBefore = Timers::runningCount();
        frame = new CFrame(CRect(0, 0, 200, 150));
        splash = new CAnimationSplashScreen(CRect(10, 10, 40, 30), -1, makeSolid(30, 20, kAbout),
                                            makeSolid(100, 80, kSplash));
        // The display area is 100 x 80, the same size as the splash bitmap, so the splash fills
        // it.
        splash->setDisplayArea(CRect(50, 40, 150, 120));
        splash->setAnimationTime(500);
        splash->setListener(&listener);
        frame->addView(splash);
    }
    void TearDown() override
    {
        // Some tests release the frame themselves and set it to null.
        if (frame)
            frame->forget();
        EXPECT_EQ(Timers::runningCount(), timersBefore);
        Timers::setClock(nullptr);
    }

    void withWindow() { frame->setPlatformFrame(std::make_unique<StubPlatformFrame>()); }
    // Goes through the frame's platform entry points, so a modal splash view gets the click before
    // any view beneath it.
    void click(CPoint at)
    {
        MouseDownEvent down(at, leftButton());
        frame->platformOnMouseDown(down);
        MouseUpEvent up(at, leftButton());
        frame->platformOnMouseUp(up);
    }
    void advance(double ms)
    {
        now += ms;
        Timers::fireDue();
    }
    float splashAlpha() const
    {
        CView* v = splash->getSplashView();
        // Returns -1 when no splash view exists, which keeps "closed" apart from a splash that is
        // open at alpha 0.
        return v ? v->getAlphaValue() : -1.f;
    }

    double now = 1000;
    std::size_t timersBefore = 0;
    CFrame* frame = nullptr;
    CAnimationSplashScreen* splash = nullptr;
    RecordingListener listener;
};

TEST_F(SplashScreen, OffscreenAPressShowsTheSplashAtOnceAndAClickClosesIt)
{
    {
        Render r(frame);
        EXPECT_EQ(r.at(20, 20), kAbout);
        EXPECT_EQ(r.alphaAt(100, 80), 0);
    }
    click(CPoint(20, 20));
    ASSERT_TRUE(splash->isSplashOpen());
    EXPECT_EQ(frame->getModalView(), splash->getSplashView());
    // Without a window there is no fade: the splash opens at full size at once, the value jumps to
    // max, and no timer starts.
    EXPECT_EQ(splash->getSplashView()->getViewSize(), CRect(50, 40, 150, 120));
    EXPECT_FLOAT_EQ(splash->getValue(), splash->getMax());
    EXPECT_EQ(Timers::runningCount(), timersBefore);
    {
        Render r(frame);
        EXPECT_EQ(r.at(50, 40), kSplash);
        EXPECT_EQ(r.at(149, 119), kSplash);
        // The probes sit one pixel outside the left, right and bottom edges of the display area,
        // which stay transparent.
        EXPECT_EQ(r.alphaAt(49, 80), 0);
        EXPECT_EQ(r.alphaAt(150, 80), 0);
        EXPECT_EQ(r.alphaAt(100, 120), 0);
    }

    click(CPoint(100, 80));
    EXPECT_FALSE(splash->isSplashOpen());
    EXPECT_EQ(frame->getModalView(), nullptr);
    EXPECT_FLOAT_EQ(splash->getValue(), splash->getMin());
    // Opening and closing each report one change: max, then min.
    EXPECT_EQ(listener.events, (std::vector<std::string>{"change 1", "change 0"}));
    Render r(frame);
    EXPECT_EQ(r.alphaAt(100, 80), 0);
}

TEST_F(SplashScreen, WhileOpenItTakesEveryPress)
{
    auto* other = new PressCounter(CRect(160, 130, 190, 145));
    frame->addView(other);
    click(CPoint(20, 20));
    ASSERT_TRUE(splash->isSplashOpen());
    // A press anywhere goes to the splash, which closes; the view below sees nothing.
    click(CPoint(170, 140));
    EXPECT_EQ(other->presses, 0);
    EXPECT_FALSE(splash->isSplashOpen());
    click(CPoint(170, 140));
    EXPECT_EQ(other->presses, 1);
}

TEST_F(SplashScreen, WithAWindowItFadesInAndOutOverTheAnimationTime)
{
    withWindow();
    click(CPoint(20, 20));
    ASSERT_TRUE(splash->isSplashOpen());
    EXPECT_FLOAT_EQ(splashAlpha(), 0.f);
    EXPECT_FLOAT_EQ(splash->getValue(), 1.f);
    {
        Render r(frame);
        EXPECT_EQ(r.alphaAt(100, 80), 0);
    }
    struct Step {
        double ms;
        float alpha;
    };
    // Alpha is elapsed time over 500 ms. The steps add up to 16, 125, 250, 450 and 550 ms, giving
    // 0.032, 0.25, 0.5 and 0.9, then a clamp at 1.
    for (Step s : {Step{16, 0.032f}, Step{109, 0.25f}, Step{125, 0.5f}, Step{200, 0.9f}, Step{100, 1.f}}) {
        advance(s.ms);
        EXPECT_NEAR(splashAlpha(), s.alpha, 1e-4) << "at " << now - 1000;
    }
    EXPECT_EQ(Timers::runningCount(), timersBefore); // done: the timer stopped
    {
        Render r(frame);
        EXPECT_EQ(r.at(100, 80), kSplash);
    }

    click(CPoint(100, 80));
    // The close click starts a fade-out; the splash stays open and modal until the fade ends.
    ASSERT_TRUE(splash->isSplashOpen()); // still there while it fades
    advance(250);
    EXPECT_NEAR(splashAlpha(), 0.5f, 1e-4);
    {
        Render r(frame);
        // Alpha 0.5 renders as 128 in the pixel's alpha channel.
        EXPECT_EQ(r.alphaAt(100, 80), 128);
    }
    advance(249);
    EXPECT_TRUE(splash->isSplashOpen());
    // At 499 ms the fade has not finished. The next tick of the frame interval passes 500 ms and
    // closes the splash.
    advance(CAnimationSplashScreen::kFrameIntervalMs); // the first tick past the end
    EXPECT_FALSE(splash->isSplashOpen());
    EXPECT_EQ(frame->getModalView(), nullptr);
    EXPECT_FLOAT_EQ(splash->getValue(), 0.f);
}

TEST_F(SplashScreen, ClosingDuringTheFadeInFadesOutFromWhereItGot)
{
    withWindow();
    click(CPoint(20, 20));
    advance(200);
    EXPECT_NEAR(splashAlpha(), 0.4f, 1e-4);
    click(CPoint(100, 80));
    advance(250);
    // The fade-out scales down from the alpha reached, 0.4, over the full animation time: 0.4 * (1
    // - 250 / 500) gives 0.2. At 500 ms the splash is closed.
    EXPECT_NEAR(splashAlpha(), 0.2f, 1e-4);
    advance(250);
    EXPECT_FALSE(splash->isSplashOpen());
}

TEST_F(SplashScreen, NoTimeOrAnotherAnimationOpensAndClosesAtOnce)
{
    withWindow();
    struct Case {
        uint32_t index, time;
    };
    // Both a time of 0 and animation index 1 open at full alpha with no timer and close on the
    // next click.
    for (Case c : {Case{0, 0}, Case{1, 500}}) {
        SCOPED_TRACE(testing::Message() << c.index << " " << c.time);
        splash->setAnimationIndex(c.index);
        splash->setAnimationTime(c.time);
        click(CPoint(20, 20));
        ASSERT_TRUE(splash->isSplashOpen());
        EXPECT_FLOAT_EQ(splashAlpha(), 1.f);
        EXPECT_EQ(Timers::runningCount(), timersBefore);
        click(CPoint(100, 80));
        EXPECT_FALSE(splash->isSplashOpen());
    }
}

TEST_F(SplashScreen, ClosingTheEditorMidFadeLeavesNoTimerBehind)
{
    for (bool closingFade : {false, true}) {
        SCOPED_TRACE(closingFade);
        // The second pass needs a new frame, because the first pass released it.
        if (!frame)
            SetUp();
        withWindow();
        click(CPoint(20, 20));
        advance(100);
        if (closingFade)
            click(CPoint(100, 80));
        // The fade timer runs, whether it is fading in or fading out.
        EXPECT_GT(Timers::runningCount(), timersBefore);
        frame->forget();
        frame = nullptr;
        // Releasing the frame mid-fade stops the timer at once.
        EXPECT_EQ(Timers::runningCount(), timersBefore);
        advance(1000); // nothing left to fire
    }
}

TEST_F(SplashScreen, RemovingTheControlTakesTheSplashDown)
{
    withWindow();
    click(CPoint(20, 20));
    advance(100);
    frame->removeView(splash);
    EXPECT_EQ(frame->getModalView(), nullptr);
    EXPECT_EQ(Timers::runningCount(), timersBefore);
    // Removal stops the fade and clears the modal view without reporting a "change 0".
    EXPECT_EQ(listener.events, (std::vector<std::string>{"change 1"}));
}

TEST_F(SplashScreen, ADetachedControlOpensNothing)
{
    auto* loose = new CAnimationSplashScreen(CRect(0, 0, 10, 10), -1, nullptr, makeSolid(4, 4, kSplash));
    // A control that is in no frame cannot open its splash, and its value stays at 0.
    loose->openSplash();
    EXPECT_FALSE(loose->isSplashOpen());
    EXPECT_FLOAT_EQ(loose->getValue(), 0.f);
    loose->forget();
}

} // namespace
