// The on/off button, the kick button and the frame-strip display: what they
// report to their listener and which image of their strip they show.
#include "CKickButton.h"
#include "CMovieBitmap.h"
#include "COnOffButton.h"
#include "GuiTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VSTGUI;
using namespace GuiTest;

namespace {

// The colours fill the strip images, and the tests tell which image a control shows by reading one
// pixel, so no two of them may be equal; kThird is only used where a strip has a third image.
constexpr uint32_t kUpper = argb(200, 30, 30);
constexpr uint32_t kLower = argb(30, 200, 30);
constexpr uint32_t kThird = argb(30, 30, 200);

// A 20 x 20 control at (10, 10) of a 60 x 40 frame, drawn from a two-image strip.
template <class Control>
class StripControl : public ::testing::Test {
protected:
    // Each test gets a new frame with the control added to it, and the listener records the
    // control's reports as strings such as "begin", "change 1" and "end" for the tests to compare.
    void SetUp() override
    {
        // TearDown forgets only this frame, so the control is released through the frame it was
        // added to; the strip and the listener are members that outlive it.
        frame = new CFrame(CRect(0, 0, 60, 40));
        strip = makeStrip(20, {{20, kUpper}, {20, kLower}});
        // The view rectangle runs from 10 to 30 on both axes with the right and bottom edges
        // exclusive, so frame pixels 10 to 29 fall inside it.
        control = new Control(CRect(10, 10, 30, 30), &listener, 7, strip);
        frame->addView(control);
    }
    void TearDown() override { frame->forget(); }

    // Renders the whole frame and reads frame pixel (20, 20), which is the middle of the control,
    // so the colour shows which strip image is drawn.
    uint32_t shown()
    {
        Render r(frame);
        return r.at(20, 20);
    }
    // Stores whether the frame marked the down event consumed, so tests can check whether a
    // control took the press.
    void press(CPoint at, MouseEventButtonState buttons = leftButton())
    {
        MouseDownEvent e(at, buttons);
        frame->platformOnMouseDown(e);
        lastPressConsumed = e.consumed;
    }
    void move(CPoint at)
    {
        MouseMoveEvent e(at, leftButton());
        frame->platformOnMouseMove(e);
    }
    void release(CPoint at)
    {
        MouseUpEvent e(at, leftButton());
        frame->platformOnMouseUp(e);
    }

    CFrame* frame = nullptr;
    SharedPointer<CBitmap> strip;
    Control* control = nullptr;
    RecordingListener listener;
    bool lastPressConsumed = false;
};

using Events = std::vector<std::string>;

// --- COnOffButton ---------------------------------------------------------

using OnOffButton = StripControl<COnOffButton>;

// One press case: the control's range, its value before the press, the value expected after it,
// and the listener reports it should cause.
struct ToggleCase {
    float min, max, start;
    float expected;
    Events events;
};

// Each case sets the range and the value, then clears the listener before pressing, so only the
// press's reports are compared; for example a 2..5 range starting at 2 reports "change 5".
TEST_F(OnOffButton, PressTogglesBetweenMinimumAndMaximumInOneGesture)
{
    const ToggleCase cases[] = {
        {0, 1, 0, 1, {"begin", "change 1", "end"}},
        {0, 1, 1, 0, {"begin", "change 0", "end"}},
        // Anything but the minimum counts as on.
        {0, 1, 0.5f, 0, {"begin", "change 0", "end"}},
        {2, 5, 2, 5, {"begin", "change 5", "end"}},
        {2, 5, 5, 2, {"begin", "change 2", "end"}},
    };
    for (const ToggleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " from " << c.start);
        control->setMin(c.min);
        control->setMax(c.max);
        control->setValue(c.start);
        listener.events.clear();
        // (15, 25) lies inside the control's 10..29 pixels, away from its centre.
        press(CPoint(15, 25));
        EXPECT_TRUE(lastPressConsumed);
        EXPECT_FLOAT_EQ(control->getValue(), c.expected);
        EXPECT_EQ(listener.events, c.events);
        // The gesture ended on the press: a release or a move changes nothing.
        move(CPoint(50, 5));
        release(CPoint(15, 25));
        EXPECT_EQ(listener.events, c.events);
        EXPECT_FLOAT_EQ(control->getValue(), c.expected);
    }
}

// Each press misses in a different way: the right button inside the control, a point above and to
// the left, and the corner just past the bottom-right edge.
TEST_F(OnOffButton, OtherButtonsAndPressesElsewhereDoNothing)
{
    press(CPoint(15, 15), MouseEventButtonState(MouseButton::Right));
    press(CPoint(5, 5));
    press(CPoint(30, 30)); // just outside: the right and bottom edges are exclusive
    EXPECT_TRUE(listener.events.empty());
    EXPECT_FLOAT_EQ(control->getValue(), 0.f);
}

// 0.3 is above the minimum, so it shows the lower image; the first press then counts it as on and
// goes to the minimum (upper image), and the second press goes to the maximum.
TEST_F(OnOffButton, ShowsTheUpperImageOnlyAtTheMinimum)
{
    const std::pair<float, uint32_t> cases[] = {{0.f, kUpper}, {1.f, kLower}, {0.3f, kLower}};
    for (auto [v, colour] : cases) {
        SCOPED_TRACE(v);
        control->setValue(v);
        EXPECT_EQ(shown(), colour);
    }
    press(CPoint(20, 20));
    EXPECT_EQ(shown(), kUpper);
    press(CPoint(20, 20));
    EXPECT_EQ(shown(), kLower);
    EXPECT_TRUE(control->isOn());
}

// The control is given focus so the frame's keyboard events reach it; the frame's return value
// says whether a key was handled, and Escape is neither handled nor a toggle.
TEST_F(OnOffButton, KeysToggleTheFocusedButton)
{
    frame->setFocusView(control);
    const std::pair<VirtualKey, bool> cases[] = {
        {VirtualKey::Space, true}, {VirtualKey::Return, true}, {VirtualKey::Enter, true}, {VirtualKey::Escape, false}};
    for (auto [key, toggles] : cases) {
        SCOPED_TRACE(static_cast<int>(key));
        // The value is read again each round because the toggles build on one another.
        const float before = control->getValue();
        KeyboardEvent e;
        e.virt = key;
        EXPECT_EQ(frame->platformOnKeyboardEvent(e), toggles);
        EXPECT_EQ(control->getValue() != before, toggles);
    }
    // With a modifier held it is left alone.
    const float before = control->getValue();
    KeyboardEvent e;
    e.virt = VirtualKey::Space;
    e.modifiers.add(ModifierKey::Control);
    EXPECT_FALSE(frame->platformOnKeyboardEvent(e));
    EXPECT_EQ(control->getValue(), before);
}

// --- CKickButton ----------------------------------------------------------

using KickButton = StripControl<CKickButton>;

// Each case sets the moves between press and release and the release point; in every case the
// value ends at 0 and editing has ended, and only a release inside the control reports 1 then 0.
TEST_F(KickButton, ReportsTheMaximumThenTheMinimumForAClick)
{
    struct Case {
        const char* name;
        std::vector<CPoint> moves;
        CPoint releaseAt;
        Events events;
    };
    // "off and back" shows that only where the release happens matters, and (31, 20) is just past
    // the right edge.
    const Case cases[] = {
        {"still", {}, {20, 20}, {"begin", "change 1", "change 0", "end"}},
        {"moved within", {{12, 28}}, {12, 28}, {"begin", "change 1", "change 0", "end"}},
        {"off and back", {{50, 5}, {25, 15}}, {25, 15}, {"begin", "change 1", "change 0", "end"}},
        {"released outside", {{50, 5}}, {50, 5}, {"begin", "end"}},
        {"released outside without a move", {}, {31, 20}, {"begin", "end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listener.events.clear();
        press(CPoint(20, 20));
        EXPECT_TRUE(lastPressConsumed);
        EXPECT_EQ(listener.events, Events{"begin"});
        for (const CPoint& p : c.moves)
            move(p);
        release(c.releaseAt);
        EXPECT_EQ(listener.events, c.events);
        EXPECT_FLOAT_EQ(control->getValue(), 0.f);
        EXPECT_FALSE(control->isEditing());
    }
}

// The pressed image follows the pointer while the button is held; (29, 29) is the last pixel
// inside the control.
TEST_F(KickButton, LooksPressedOnlyWhileHeldOverIt)
{
    EXPECT_EQ(shown(), kUpper);
    press(CPoint(20, 20));
    EXPECT_EQ(shown(), kLower);
    EXPECT_TRUE(control->isPressed());
    move(CPoint(45, 20));
    EXPECT_EQ(shown(), kUpper);
    EXPECT_FALSE(control->isPressed());
    move(CPoint(29, 29));
    EXPECT_EQ(shown(), kLower);
    release(CPoint(29, 29));
    EXPECT_EQ(shown(), kUpper);
}

TEST_F(KickButton, UsesTheImageHeightForItsStrip)
{
    // A 20-pixel view whose strip images are 10 pixels tall: the pressed image starts at row 10.
    strip = makeStrip(20, {{10, kUpper}, {10, kLower}, {20, kThird}});
    control->setBackground(strip);
    // The view is 20 pixels tall and shows strip rows 10 to 29 while pressed: frame row 12 is
    // strip row 12 (kLower) and frame row 22 is strip row 22 (kThird).
    control->setHeightOfOneImage(10);
    press(CPoint(20, 20));
    Render r(frame);
    EXPECT_EQ(r.at(20, 12), kLower);
    EXPECT_EQ(r.at(20, 22), kThird);
    // Releasing leaves no gesture open when the test ends.
    release(CPoint(20, 20));
}

TEST_F(KickButton, CancelAndRemovalEndTheGestureWithoutAReport)
{
    press(CPoint(20, 20));
    MouseCancelEvent cancel;
    frame->onMouseCancelEvent(cancel);
    EXPECT_EQ(listener.events, (Events{"begin", "end"}));
    EXPECT_FLOAT_EQ(control->getValue(), 0.f);

    listener.events.clear();
    press(CPoint(20, 20));
    // remember keeps the control alive after it is taken out of the frame, so its value can still
    // be read; forget at the end balances it.
    control->remember();
    frame->removeView(control);
    EXPECT_EQ(listener.events, (Events{"begin", "end"}));
    EXPECT_FLOAT_EQ(control->getValue(), 0.f);
    control->forget();
}

// Unlike the on/off test, this also checks that the frame does not mark a right-button press
// consumed.
TEST_F(KickButton, IgnoresOtherButtons)
{
    press(CPoint(20, 20), MouseEventButtonState(MouseButton::Right));
    EXPECT_FALSE(lastPressConsumed);
    EXPECT_TRUE(listener.events.empty());
}

// --- CMovieBitmap ---------------------------------------------------------

using MovieBitmap = StripControl<CMovieBitmap>;

// The cases follow the value scaled over the frame count and rounded to the nearest frame: with 3
// frames, 0.24 × 2 = 0.48 gives 0, 0.26 × 2 = 0.52 gives 1 and 0.76 × 2 = 1.52 gives 2.
TEST_F(MovieBitmap, ShowsTheFrameNearestTheValue)
{
    struct Case {
        int subPixmaps; // 0: as many as the strip holds
        float value;
        int frame;
        uint32_t colour;
    };
    const Case cases[] = {
        {2, 0.f, 0, kUpper}, {2, 1.f, 1, kLower}, {2, 0.49f, 0, kUpper}, {2, 0.5f, 1, kLower},
        {3, 0.f, 0, kUpper}, {3, 0.24f, 0, kUpper}, {3, 0.26f, 1, kLower}, {3, 0.5f, 1, kLower},
        {3, 0.76f, 2, kThird}, {3, 1.f, 2, kThird}, {0, 1.f, 2, kThird}, {0, 0.5f, 1, kLower},
    };
    // The strip holds three 20-pixel images, so a count of 0 gives 3 frames and a value of 1 picks
    // frame 2.
    strip = makeStrip(20, {{20, kUpper}, {20, kLower}, {20, kThird}});
    control->setBackground(strip);
    control->setHeightOfOneImage(20);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.subPixmaps << " frames at " << c.value);
        control->setNumSubPixmaps(c.subPixmaps);
        control->setValue(c.value);
        EXPECT_EQ(control->currentFrame(), c.frame);
        EXPECT_EQ(shown(), c.colour);
    }
}

// With the range -1..3 and 2 frames, -1 shows frame 0 and 3 shows frame 1; a press on it is not
// consumed and causes no report.
TEST_F(MovieBitmap, FollowsTheRangeAndTakesNoInput)
{
    control->setNumSubPixmaps(2);
    control->setMin(-1);
    control->setMax(3);
    control->setValue(-1);
    EXPECT_EQ(shown(), kUpper);
    control->setValue(3);
    EXPECT_EQ(shown(), kLower);
    press(CPoint(20, 20));
    EXPECT_FALSE(lastPressConsumed);
    EXPECT_TRUE(listener.events.empty());
}

} // namespace
