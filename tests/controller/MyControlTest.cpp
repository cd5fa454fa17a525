// The editor's custom slider: its wheel rule, the wheel gesture's timing and
// its creation from a description.
#include "MyControl.h"

#include "CVSTGUITimer.h"
#include "UIAttributes.h"
#include "UIViewFactory.h"
#include "gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace VSTGUI {
namespace {

using GuiTest::wheel;

// Counts the listener's callbacks, so tests can check how many value changes and gesture begins
// and ends the slider reported.
struct Recorder : IControlListener {
    int changes = 0;
    int begins = 0;
    int ends = 0;
    void valueChanged(CControl*) override { ++changes; }
    void controlBeginEdit(CControl*) override { ++begins; }
    void controlEndEdit(CControl*) override { ++ends; }
};

// Horizontal sliders growing from the left or from the right, and vertical ones growing from the
// bottom or from the top; the Rev styles are the inverse ones.
constexpr int32_t kH = CSliderBase::kHorizontal | CSliderBase::kLeft;
constexpr int32_t kHRev = CSliderBase::kHorizontal | CSliderBase::kRight;
constexpr int32_t kV = CSliderBase::kVertical | CSliderBase::kBottom;
constexpr int32_t kVRev = CSliderBase::kVertical | CSliderBase::kTop;

class MyControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Timers read the fixture's clockMs through this hook, so a test moves time by changing
        // the field and calling fireDue instead of waiting.
        Timers::setClock([this] { return clockMs; });
        // These arguments are what the first test expects to give a reversed horizontal slider;
        // the recorder listens from construction on.
        control = makeOwned<MyControl>(CRect(0, 0, 70, 70), &recorder, 1, 0, 1, nullptr, nullptr, CPoint(0, 0), 8);
        control->setWheelInc(0.01f);
    }
    void TearDown() override
    {
        control = nullptr;
        Timers::setClock(nullptr);
    }

    double clockMs = 1000;
    Recorder recorder;
    SharedPointer<MyControl> control;
};

TEST_F(MyControlTest, FactoryArgumentsMakeAReversedHorizontalSlider)
{
    EXPECT_TRUE(control->isStyleHorizontal());
    EXPECT_TRUE(control->isInverseStyle());
    EXPECT_EQ(control->getStyle(), CSliderBase::kRight | CSliderBase::kHorizontal);
}

struct WheelCase {
    const char* name;
    int32_t style;
    bool shift;
    double dx;
    double dy;
    float start;
    float expected;
    bool reported;
};

// Worked with an increment of 0.01: deltaY +1 on a horizontal slider gives 0.5 + 0.01 = 0.51, and
// Shift makes the step 0.001. The two axes add, so dx 1 and dy 2 give 0.53. Reversed horizontal
// and plain vertical sliders negate the sum, while reversed vertical keeps it. The value is
// clamped at 0 and 1, and when it does not move no change is reported.
TEST_F(MyControlTest, WheelRule)
{
    const WheelCase cases[] = {
        {"horizontal, deltaY up", kH, false, 0, 1, 0.5f, 0.51f, true},
        {"horizontal, deltaY up, Shift", kH, true, 0, 1, 0.5f, 0.501f, true},
        {"horizontal, deltaX right", kH, false, 1, 0, 0.5f, 0.51f, true},
        {"horizontal, both axes add", kH, false, 1, 2, 0.5f, 0.53f, true},
        {"horizontal, axes cancel", kH, false, 1, -1, 0.5f, 0.5f, false},
        {"horizontal, deltaY down", kH, false, 0, -2, 0.5f, 0.48f, true},
        {"reversed horizontal, deltaY up", kHRev, false, 0, 1, 0.5f, 0.49f, true},
        {"reversed horizontal, deltaX right, Shift", kHRev, true, 1, 0, 0.5f, 0.499f, true},
        {"reversed horizontal, both axes", kHRev, false, 1, 1, 0.5f, 0.48f, true},
        {"vertical, deltaY up lowers", kV, false, 0, 1, 0.5f, 0.49f, true},
        {"vertical, deltaX right lowers", kV, false, 1, 0, 0.5f, 0.49f, true},
        {"vertical, Shift", kV, true, 0, 1, 0.5f, 0.499f, true},
        {"reversed vertical, deltaY up raises", kVRev, false, 0, 1, 0.5f, 0.51f, true},
        {"reversed vertical, both axes, Shift", kVRev, true, 1, 1, 0.5f, 0.502f, true},
        {"at the top, deltaY +3 stays", kH, false, 0, 3, 1.0f, 1.0f, false},
        {"at the bottom, deltaY -3 stays", kH, false, 0, -3, 0.0f, 0.0f, false},
    };
    for (const WheelCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own slider, so no value, gesture or count carries over from the
        // case before.
        auto slider = makeOwned<MyControl>(CRect(0, 0, 70, 70), nullptr, 1, 0, 1, nullptr, nullptr, CPoint(0, 0), 8);
        Recorder rec;
        slider->setListener(&rec);
        slider->setWheelInc(0.01f);
        slider->setStyle(c.style);
        slider->setValueNormalized(c.start);
        slider->invalid(); // the starting value counts as drawn
        MouseWheelEvent e = wheel(c.dx, c.dy, c.shift);
        slider->onMouseWheelEvent(e);
        EXPECT_FLOAT_EQ(slider->getValueNormalized(), c.expected);
        EXPECT_EQ(rec.changes, c.reported ? 1 : 0);
        // The event is consumed even when the value is clamped and does not move.
        EXPECT_TRUE(e.consumed);
        // Every wheel event opens the gesture, whether or not the value moved.
        EXPECT_EQ(rec.begins, 1);
        EXPECT_EQ(rec.ends, 0);
        // rec is declared after slider and so is destroyed first; detaching it keeps the slider
        // from holding a pointer to it.
        slider->setListener(nullptr);
    }
}

TEST_F(MyControlTest, WheelGestureStaysOpenWhileEventsKeepComing)
{
    control->setStyle(kH);
    control->setValueNormalized(0.5f);
    // Three events 400 ms apart: each comes before the 500 ms close, so the gesture stays open
    // with one begin and no end.
    for (int i = 0; i < 3; ++i) {
        MouseWheelEvent e = wheel(0, 1);
        control->onMouseWheelEvent(e);
        clockMs += 400;
        Timers::fireDue();
        EXPECT_EQ(recorder.begins, 1);
        EXPECT_EQ(recorder.ends, 0);
    }
    EXPECT_EQ(recorder.changes, 3);
    // The last event came 400 ms ago: the gesture closes 500 ms after it, not before.
    clockMs += 99;
    Timers::fireDue();
    EXPECT_EQ(recorder.ends, 0);
    // 400 + 99 + 1 = 500 ms after the last event, so the close is now due.
    clockMs += 1;
    Timers::fireDue();
    EXPECT_EQ(recorder.ends, 1);
    EXPECT_EQ(recorder.begins, 1);
    // A later event opens a new gesture.
    MouseWheelEvent e = wheel(0, 1);
    control->onMouseWheelEvent(e);
    EXPECT_EQ(recorder.begins, 2);
}

TEST_F(MyControlTest, CreatedFromADescriptionWithSliderAttributes)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> extra;
        bool inverse;
    };
    const Case cases[] = {
        {"not reversed", {{"orientation", "horizontal"}, {"reverse-orientation", "false"}}, false},
        {"reversed, listed before the orientation", {{"reverse-orientation", "true"}, {"orientation", "horizontal"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UIAttributes a;
        a.setAttribute("class", "CustomHSlider");
        a.setAttribute("origin", "530, 400");
        a.setAttribute("size", "125, 20");
        a.setAttribute("wheel-inc-value", "0.025");
        a.setAttribute("zoom-factor", "1.5");
        for (const auto& [k, v] : c.extra)
            a.setAttribute(k, v);
        CView* view = UIViewFactory().createView(a, nullptr);
        auto* slider = dynamic_cast<MyControl*>(view);
        ASSERT_NE(slider, nullptr);
        EXPECT_FLOAT_EQ(slider->getWheelInc(), 0.025f);
        EXPECT_FLOAT_EQ(slider->getZoomFactor(), 1.5f);
        // Origin 530, 400 plus size 125, 20 gives the rectangle from 530, 400 to 655, 420.
        EXPECT_EQ(slider->getViewSize(), CRect(530, 400, 655, 420));
        EXPECT_TRUE(slider->isStyleHorizontal());
        EXPECT_EQ(slider->isInverseStyle(), c.inverse);
        EXPECT_EQ((slider->getStyle() & CSliderBase::kRight) != 0, c.inverse);
        // Its own wheel rule, not the stock one: deltaY moves a horizontal slider.
        slider->setValueNormalized(0.5f);
        MouseWheelEvent e = wheel(0, 1);
        slider->onMouseWheelEvent(e);
        // The description's wheel-inc-value of 0.025 makes one deltaY step give 0.525, or 0.475
        // when reversed.
        EXPECT_FLOAT_EQ(slider->getValueNormalized(), c.inverse ? 0.475f : 0.525f);
        // forget() releases the reference that createView returned.
        view->forget();
    }
}

} // namespace
} // namespace VSTGUI
