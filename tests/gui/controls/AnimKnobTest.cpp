// The bitmap-strip knob: which frame a value shows, how drags and the wheel
// move it, and its description attributes.
#include "CAnimKnob.h"

#include "CVSTGUITimer.h"
#include "GuiTestSupport.h"
#include "IUIDescription.h"
#include "UIAttributes.h"
#include "UIViewFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace VSTGUI {
namespace {

using GuiTest::argb;
using GuiTest::leftButton;
using GuiTest::RecordingListener;
using Events = std::vector<std::string>;

// 136 frames of 10x10 pixels, stacked into a strip 10 wide and 1360 tall.
constexpr int kFrames = 136;
constexpr int kFrameSize = 10;

// Frame i is a solid colour of its own.
uint32_t frameColour(int i) { return argb(static_cast<uint8_t>(i), 40, static_cast<uint8_t>(255 - i)); }

// Row y belongs to frame y / 10, so rows 1350..1359 are frame 135. Red is i and blue is 255 - i,
// so each of the 136 frames gets its own colour.
SharedPointer<CBitmap> makeKnobStrip()
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kFrameSize, kFrameSize * kFrames);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < kFrameSize * kFrames; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < kFrameSize; ++x)
            row[x] = frameColour(y / kFrameSize);
    }
    // The pixels were written directly into the surface's memory, so cairo is told they changed
    // before the surface is used.
    cairo_surface_mark_dirty(s);
    auto bitmap = makeOwned<CBitmap>();
    bitmap->addRepresentation(s, 1.0);
    return bitmap;
}

// A description that knows only the bitmap "knob3"; every other lookup fails or returns null.
class StripDescription : public IUIDescription {
public:
    SharedPointer<CBitmap> strip = makeKnobStrip();
    CBitmap* getBitmap(std::string_view name) const override { return name == "knob3" ? strip.get() : nullptr; }
    CFontRef getFont(std::string_view) const override { return nullptr; }
    bool getColor(std::string_view, CColor&) const override { return false; }
    int32_t getTagForName(std::string_view) const override { return -1; }
    IControlListener* getControlListener(std::string_view) const override { return nullptr; }
    IController* getController() const override { return nullptr; }
    CView* createView(std::string_view, IController*) const override { return nullptr; }
};

// Builds the knob through the view factory from attributes, with the extra pairs set after the
// fixed ones. The dynamic_cast gives null if the factory made no CAnimKnob. The caller holds the
// returned reference.
CAnimKnob* createKnob(const StripDescription& desc, const std::vector<std::pair<std::string, std::string>>& extra)
{
    UIAttributes a;
    a.setAttribute("class", "CAnimKnob");
    a.setAttribute("origin", "5, 5");
    a.setAttribute("size", "10, 10");
    a.setAttribute("bitmap", "knob3");
    a.setAttribute("height-of-one-image", "10");
    a.setAttribute("sub-pixmaps", "136");
    for (const auto& [k, v] : extra)
        a.setAttribute(k, v);
    return dynamic_cast<CAnimKnob*>(UIViewFactory().createView(a, &desc));
}

TEST(AnimKnobDrawTest, ValueSelectsTheFrame)
{
    struct Case {
        const char* name;
        bool inverse;
        float value;
        int frame;
    };
    // The frame is value * 135 rounded, so 0.5 gives 67.5, which becomes 68. Inverse shows 135
    // minus that frame, which is 67. The "just under" value times 135 is 0.49, which rounds to
    // frame 0.
    const Case cases[] = {
        {"0", false, 0.f, 0},           {"0.5 rounds up", false, 0.5f, 68},  {"1", false, 1.f, 135},
        {"just under a half frame", false, 0.5f / 135.f * 0.98f, 0},
        {"inverse 0", true, 0.f, 135},  {"inverse 0.5", true, 0.5f, 67},     {"inverse 1", true, 1.f, 0},
    };
    StripDescription desc;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAnimKnob* knob = createKnob(desc, {{"inverse-bitmap", c.inverse ? "true" : "false"}});
        ASSERT_NE(knob, nullptr);
        knob->setValueNormalized(c.value);
        EXPECT_EQ(knob->currentFrame(), c.frame);
        // The knob at 5,5 with size 10 covers pixels 5..14, so (15,15) is transparent. addView
        // takes over the factory's reference, and frame->forget releases frame and knob together.
        auto* frame = new CFrame(CRect(0, 0, 20, 20));
        frame->addView(knob);
        GuiTest::Render r(frame);
        ASSERT_TRUE(r.valid());
        EXPECT_EQ(r.at(5, 5), frameColour(c.frame));
        EXPECT_EQ(r.at(14, 14), frameColour(c.frame)); // the whole frame, nothing of the next
        EXPECT_EQ(r.at(15, 15), 0u);
        frame->forget();
    }
}

TEST(AnimKnobDrawTest, FrameHeightFollowsFromTheFrameCount)
{
    // No height given: the strip's height over the frame count.
    auto knob = makeOwned<CAnimKnob>(CRect(0, 0, 10, 10), nullptr, 1, kFrames, 0, makeKnobStrip());
    knob->setValueNormalized(1.f);
    auto* frame = new CFrame(CRect(0, 0, 10, 10));
    // addView takes over a reference, so remember gives it one while the SharedPointer keeps its
    // own.
    knob->remember();
    frame->addView(knob);
    GuiTest::Render r(frame);
    EXPECT_EQ(r.at(5, 5), frameColour(135));
    frame->forget();
}

class KnobDragTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The injected clock means the wheel gesture's timeout fires only when a test moves
        // clockMs and fires due timers.
        Timers::setClock([this] { return clockMs; });
        // Centre at 20, 20; value 0 at 135 degrees (lower left), 1 at 405 (lower right).
        knob = makeOwned<CAnimKnob>(CRect(0, 0, 40, 40), &rec, 1, nullptr);
        knob->setDefaultValue(0.3f);
        knob->setValueNormalized(0.5f);
        knob->invalid();
    }
    void TearDown() override
    {
        knob->setListener(nullptr);
        knob = nullptr;
        Timers::setClock(nullptr);
    }
    bool press(CCoord x, CCoord y, Modifiers m = {})
    {
        MouseDownEvent e(CPoint(x, y), leftButton());
        e.modifiers = m;
        knob->onMouseDownEvent(e);
        return e.consumed;
    }
    void move(CCoord x, CCoord y, Modifiers m = {})
    {
        MouseMoveEvent e(CPoint(x, y), leftButton());
        e.modifiers = m;
        knob->onMouseMoveEvent(e);
    }
    void release()
    {
        MouseUpEvent e(CPoint(), leftButton());
        knob->onMouseUpEvent(e);
    }

    double clockMs = 100;
    RecordingListener rec;
    SharedPointer<CAnimKnob> knob;
};

TEST_F(KnobDragTest, CircularDragFollowsTheAngleClockwise)
{
    EXPECT_EQ(knob->getKnobMode(), kCircularMode);
    EXPECT_TRUE(press(20, 2)); // the top: where 0.5 is; a press alone moves nothing
    EXPECT_FLOAT_EQ(knob->getValueNormalized(), 0.5f);
    // Right of centre is 360 degrees, 225 past the start at 135, giving 225 / 270 = 0.833.
    move(38, 20); // right: 225 of 270 degrees
    EXPECT_NEAR(knob->getValueNormalized(), 225.f / 270.f, 1e-5);
    // Left of centre is 180 degrees, 45 past the start.
    move(2, 20); // left: 45 degrees
    EXPECT_NEAR(knob->getValueNormalized(), 45.f / 270.f, 1e-5);
    move(20, 38); // straight down is the dead zone: the nearer end
    EXPECT_FLOAT_EQ(knob->getValueNormalized(), 0.f);
    move(20, 20); // the centre itself tells nothing
    EXPECT_FLOAT_EQ(knob->getValueNormalized(), 0.f);
    release();
    // The five events are begin, three changes (0.833, 0.167 and 0) and end. The move to the
    // centre reports nothing.
    ASSERT_EQ(rec.events.size(), 5u);
    EXPECT_EQ(rec.events.front(), "begin");
    EXPECT_EQ(rec.events[3], "change 0");
    EXPECT_EQ(rec.events.back(), "end");
}

TEST_F(KnobDragTest, ShiftAndLinearModeDragInStraightLines)
{
    // Shift: up and right raise by a 200-pixel range times the zoom factor (1.5).
    EXPECT_TRUE(press(20, 2, Modifiers(ModifierKey::Shift)));
    // Thirty pixels up gives 30 / (200 * 1.5) = 0.1, and the next 30 pixels to the right add
    // another 0.1.
    move(20, -28, Modifiers(ModifierKey::Shift));
    EXPECT_NEAR(knob->getValueNormalized(), 0.6f, 1e-6);
    move(50, -28, Modifiers(ModifierKey::Shift));
    EXPECT_NEAR(knob->getValueNormalized(), 0.7f, 1e-6);
    release();

    knob->setKnobMode(kLinearMode);
    knob->setValueNormalized(0.5f);
    EXPECT_TRUE(press(20, 20));
    // Linear mode without Shift drops the zoom factor: 50 pixels is 50 / 200 = 0.25. Down and left
    // both lower the value.
    move(20, 70); // 50 down
    EXPECT_NEAR(knob->getValueNormalized(), 0.25f, 1e-6);
    move(-30, 70); // and 50 left
    EXPECT_NEAR(knob->getValueNormalized(), 0.f, 1e-6);
    release();
}

TEST_F(KnobDragTest, ControlClickSetsTheDefault)
{
    // A Control-click jumps straight to the default and reports a whole begin, change and end at
    // once.
    MouseDownEvent e(CPoint(20, 2), leftButton());
    e.modifiers = Modifiers(ModifierKey::Control);
    knob->onMouseDownEvent(e);
    EXPECT_TRUE(e.consumed);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.3f);
    EXPECT_EQ(rec.events, (Events{"begin", "change 0.3", "end"}));
}

TEST_F(KnobDragTest, WheelStepsOnDeltaYAndClosesItsGesture)
{
    knob->setWheelInc(0.1f);
    struct Case {
        double dx, dy;
        bool shift;
        float expected;
        bool consumed;
    };
    // Each unit of deltaY moves by the wheel increment of 0.1, and Shift makes the step a tenth of
    // that: 0.4 + 0.01 = 0.41. A deltaX alone is not consumed and changes nothing. Begin is
    // reported only once, and end is held back until the timeout.
    const Case cases[] = {
        {0, 1, false, 0.6f, true},
        {0, -2, false, 0.4f, true},
        {0, 1, true, 0.41f, true},
        {1, 0, false, 0.41f, false},
    };
    for (const Case& c : cases) {
        MouseWheelEvent e;
        e.deltaX = c.dx;
        e.deltaY = c.dy;
        if (c.shift)
            e.modifiers.add(ModifierKey::Shift);
        knob->onMouseWheelEvent(e);
        EXPECT_FLOAT_EQ(knob->getValueNormalized(), c.expected);
        EXPECT_EQ(e.consumed, c.consumed);
    }
    EXPECT_EQ(rec.events, (Events{"begin", "change 0.6", "change 0.4", "change 0.41"}));
    // Advancing by exactly the timeout and firing the due timers closes the wheel gesture.
    clockMs += CMouseWheelEditingSupport::kWheelEditingTimeoutMs;
    Timers::fireDue();
    EXPECT_EQ(rec.events.back(), "end");
}

TEST(AnimKnobCreatorTest, KnobAttributes)
{
    StripDescription desc;
    // The angles are given in degrees and come back in radians: 90 becomes pi/2 and 180 becomes
    // pi.
    CAnimKnob* knob = createKnob(desc, {{"angle-start", "90"},
                                        {"angle-range", "180"},
                                        {"knob-range", "300"},
                                        {"value-inset", "3"},
                                        {"zoom-factor", "2"},
                                        {"inverse-bitmap", "true"},
                                        {"wheel-inc-value", "0.05"}});
    ASSERT_NE(knob, nullptr);
    EXPECT_NEAR(knob->getStartAngle(), M_PI / 2, 1e-6);
    EXPECT_NEAR(knob->getRangeAngle(), M_PI, 1e-6);
    EXPECT_FLOAT_EQ(knob->getKnobRange(), 300.f);
    EXPECT_DOUBLE_EQ(knob->getInsetValue(), 3);
    EXPECT_FLOAT_EQ(knob->getZoomFactor(), 2.f);
    EXPECT_TRUE(knob->getInverseBitmap());
    EXPECT_EQ(knob->getNumSubPixmaps(), 136);
    EXPECT_DOUBLE_EQ(knob->getHeightOfOneImage(), 10);
    EXPECT_EQ(knob->getBackground(), desc.strip.get());
    EXPECT_FLOAT_EQ(knob->getWheelInc(), 0.05f);
    // The new start angle moves value 0 to straight down (knob centre 10, 10).
    knob->setValueNormalized(0.5f);
    // With the start angle at 90 degrees and centre 10, 10, the move to (10,14) points straight
    // down, which is the start, so the value becomes 0.
    MouseDownEvent down(CPoint(10, 2), leftButton());
    knob->onMouseDownEvent(down);
    MouseMoveEvent mv(CPoint(10, 14), leftButton());
    knob->onMouseMoveEvent(mv);
    EXPECT_NEAR(knob->getValueNormalized(), 0.f, 1e-6);
    // Releases the reference from createKnob; this knob was never added to a frame.
    knob->forget();
}

} // namespace
} // namespace VSTGUI
