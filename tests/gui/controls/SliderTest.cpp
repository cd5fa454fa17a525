// Sliders: the stock wheel rule, dragging in each mode, where the handle is
// drawn, the value bar, and creation from description attributes.
#include "CSlider.h"

#include "CVSTGUITimer.h"
#include "GuiTestSupport.h"
#include "IUIDescription.h"
#include "UIAttributes.h"
#include "UIViewFactory.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace VSTGUI {
namespace {

using GuiTest::argb;
using GuiTest::leftButton;
using GuiTest::wheel;
using GuiTest::RecordingListener;
using Events = std::vector<std::string>;

// Each style pairs an orientation with the end the value starts from; the tables below treat kH
// and kV as the plain directions and the two Rev constants as their reverses.
constexpr int32_t kH = CSliderBase::kHorizontal | CSliderBase::kLeft;
constexpr int32_t kHRev = CSliderBase::kHorizontal | CSliderBase::kRight;
constexpr int32_t kV = CSliderBase::kVertical | CSliderBase::kBottom;
constexpr int32_t kVRev = CSliderBase::kVertical | CSliderBase::kTop;
// redExtent compares pixels for exact equality with this value, so the red handle bitmaps must
// render as exactly this colour.
constexpr uint32_t kRed = argb(255, 0, 0);

// Replaces the timer clock with a counter the test moves by hand, so wheel gesture timeouts fire
// only inside advance() and never by real time.
class ClockFixture : public ::testing::Test {
protected:
    // The lambda captures the fixture, so the clock is cleared again in TearDown before the
    // fixture goes away.
    void SetUp() override { Timers::setClock([this] { return clockMs; }); }
    void TearDown() override { Timers::setClock(nullptr); }
    void advance(double ms)
    {
        // Time moves first and due timers fire afterwards, so a timer whose deadline is exactly
        // the new time fires in this call.
        clockMs += ms;
        Timers::fireDue();
    }
    double clockMs = 5000;
};

using SliderWheelTest = ClockFixture;

// One wheel event against a fresh slider: consumed is whether the event is marked consumed, and
// reported is whether a change event with the expected value should follow the begin.
struct StockWheelCase {
    const char* name;
    int32_t style;
    bool shift;
    double dx;
    double dy;
    float start;
    float expected;
    bool consumed;
    bool reported;
};

TEST_F(SliderWheelTest, StockRuleReadsOnlyItsOwnAxis)
{
    // With a wheel step of 0.1 from 0.5, one unit right on kH gives 0.4 and two units left give
    // 0.7. Shift scales a unit to 0.01, so one unit left gives 0.51. A delta on the other axis
    // leaves the event unconsumed. At 1.0 a further raise stays at 1.0 and sends no change.
    const StockWheelCase cases[] = {
        {"horizontal, wheel right lowers", kH, false, 1, 0, 0.5f, 0.4f, true, true},
        {"horizontal, wheel left raises", kH, false, -2, 0, 0.5f, 0.7f, true, true},
        {"horizontal, Shift is a tenth", kH, true, -1, 0, 0.5f, 0.51f, true, true},
        {"horizontal ignores deltaY", kH, false, 0, 1, 0.5f, 0.5f, false, false},
        {"reversed horizontal, wheel right raises", kHRev, false, 1, 0, 0.5f, 0.6f, true, true},
        {"vertical, wheel up raises", kV, false, 0, 1, 0.5f, 0.6f, true, true},
        {"vertical, Shift wheel down", kV, true, 0, -1, 0.5f, 0.49f, true, true},
        {"vertical ignores deltaX", kV, false, 3, 0, 0.5f, 0.5f, false, false},
        {"reversed vertical, wheel up lowers", kVRev, false, 0, 1, 0.5f, 0.4f, true, true},
        {"at the top, consumed without a report", kV, false, 0, 2, 1.f, 1.f, true, false},
    };
    for (const StockWheelCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingListener rec;
        // A 100 x 100 control with tag 1 and no bitmaps; only the style differs between cases.
        auto s = makeOwned<CSlider>(CRect(0, 0, 100, 100), &rec, 1, 0, 0, nullptr, nullptr, CPoint(), c.style);
        s->setWheelInc(0.1f);
        s->setValueNormalized(c.start);
        s->invalid();
        MouseWheelEvent e = wheel(c.dx, c.dy, c.shift);
        s->onMouseWheelEvent(e);
        EXPECT_FLOAT_EQ(s->getValueNormalized(), c.expected);
        EXPECT_EQ(e.consumed, c.consumed);
        Events expected;
        // No "end" is expected, because the gesture stays open until its timeout and the clock
        // never advances in this test.
        if (c.consumed)
            expected.push_back("begin"); // the gesture opens even when the value is pinned
        if (c.reported)
            expected.push_back("change " + RecordingListener::format(c.expected));
        EXPECT_EQ(rec.events, expected);
        // Detach the recorder so nothing the slider sends after this point lands in an iteration
        // that has already been checked.
        s->setListener(nullptr);
    }
}

TEST_F(SliderWheelTest, GestureClosesAfterTheTimeoutOrWhenTheSliderIsRemoved)
{
    RecordingListener rec;
    auto* frame = new CFrame(CRect(0, 0, 100, 100));
    // The slider starts at 0, so the first raise by one wheel unit gives 0.1, which is the default
    // step.
    auto* s = new CSlider(CRect(0, 0, 100, 20), &rec, 1, 0, 0, nullptr, nullptr);
    frame->addView(s);

    MouseWheelEvent e = wheel(-1, 0);
    s->onMouseWheelEvent(e);
    // Advancing by exactly the timeout is enough to fire the gesture timer and send "end".
    advance(CMouseWheelEditingSupport::kWheelEditingTimeoutMs);
    EXPECT_EQ(rec.events, (Events{"begin", "change 0.1", "end"}));

    rec.events.clear();
    e = wheel(-1, 0);
    s->onMouseWheelEvent(e);
    // The frame drops its reference in removeView; the extra remember keeps s alive for the checks
    // below and is balanced by the forget at the end.
    s->remember();
    // Removal closes the open gesture at once, so "end" arrives without any clock movement.
    frame->removeView(s);
    EXPECT_EQ(rec.events, (Events{"begin", "change 0.2", "end"}));
    // The timer went with the gesture: nothing more arrives later.
    advance(2000);
    // Still three events: the timer was stopped together with the gesture, so advancing past the
    // timeout adds nothing.
    EXPECT_EQ(rec.events.size(), 3u);
    s->forget();
    frame->forget();
}

// A horizontal slider 110 wide at x 10 with a 10 x 20 handle: 100 pixels of
// travel, the handle's centre at 15 + 100 * value.
class SliderDragTest : public ::testing::Test {
protected:
    // Builds a fresh slider each time it is called. The previous one is released by reassigning
    // the SharedPointer. The handle is 10 px along the axis, and the default value 0.25 is what a
    // Control-click resets to.
    void make(int32_t style, CSliderBase::Mode mode)
    {
        // The vertical view is 20 x 110 and the horizontal one 110 x 20, so both have 100 px of
        // travel with a 10 px handle.
        const CRect r = (style & CSliderBase::kVertical) ? CRect(10, 10, 30, 120) : CRect(10, 10, 120, 30);
        slider = makeOwned<CSlider>(r, &rec, 1, 0, 0, nullptr, nullptr, CPoint(), style);
        handle = GuiTest::makeSolid((style & CSliderBase::kVertical) ? 20 : 10,
                                    (style & CSliderBase::kVertical) ? 10 : 20, kRed);
        slider->setHandle(handle);
        slider->setSliderMode(mode);
        slider->setDefaultValue(0.25f);
    }
    void TearDown() override
    {
        // The slider may be null if a test never called make().
        if (slider)
            slider->setListener(nullptr);
    }
    // Returns whether the slider took the press, which is how the touch modes show a grab or a
    // refusal.
    bool press(CCoord x, CCoord y, Modifiers m = {})
    {
        MouseDownEvent e(CPoint(x, y), leftButton());
        e.modifiers = m;
        slider->onMouseDownEvent(e);
        return e.consumed;
    }
    void move(CCoord x, CCoord y, Modifiers m = {})
    {
        MouseMoveEvent e(CPoint(x, y), leftButton());
        e.modifiers = m;
        slider->onMouseMoveEvent(e);
    }
    void release(CCoord x, CCoord y)
    {
        MouseUpEvent e(CPoint(x, y), leftButton());
        slider->onMouseUpEvent(e);
    }
    static Modifiers shift() { return Modifiers(ModifierKey::Shift); }

    RecordingListener rec;
    SharedPointer<CSlider> slider;
    SharedPointer<CBitmap> handle;
};

// Traces the drag for a press at x 65, where (65 - 15) / 100 gives 0.5. A move to x 75 gives 0.6.
// Shift first seen at x 85 re-anchors without a change. The move to x 135 adds 50 px / 10 / 100,
// which gives 0.65. Releasing Shift at x 135 re-anchors again, and x 145 adds 0.1 to reach 0.75.
TEST_F(SliderDragTest, FreeClickJumpsThenFollowsAndShiftIsFine)
{
    make(kH, CSliderBase::kUseGlobal);
    // Every expected value below assumes 1 px equals 0.01, which holds only with 100 px of travel:
    // 110 px of view minus the 10 px handle.
    ASSERT_DOUBLE_EQ(slider->getHandleRange(), 100);
    EXPECT_TRUE(press(65, 20));
    EXPECT_FLOAT_EQ(slider->getValueNormalized(), 0.5f);
    move(75, 20);
    EXPECT_FLOAT_EQ(slider->getValueNormalized(), 0.6f);
    // Shift pressed mid-drag continues from here at a tenth of the speed.
    move(85, 20, shift());
    EXPECT_FLOAT_EQ(slider->getValueNormalized(), 0.6f);
    move(135, 20, shift());
    EXPECT_FLOAT_EQ(slider->getValueNormalized(), 0.65f);
    move(135, 20);
    move(145, 20);
    EXPECT_FLOAT_EQ(slider->getValueNormalized(), 0.75f);
    // Past the end it stops at 1.
    move(400, 20);
    EXPECT_FLOAT_EQ(slider->getValueNormalized(), 1.f);
    release(400, 20);
    // The re-anchoring moves send no change, so there are exactly five changes between begin and
    // end.
    EXPECT_EQ(rec.events, (Events{"begin", "change 0.5", "change 0.6", "change 0.65", "change 0.75", "change 1", "end"}));
}

TEST_F(SliderDragTest, ReversedAndVerticalSlidersJumpToTheirOwnDirection)
{
    struct Case {
        const char* name;
        int32_t style;
        CPoint at;
        float expected;
    };
    // Horizontal centres at 15 + 100 v; vertical 110 high with a 10 high handle: centres at 15 + 100 t.
    const Case cases[] = {
        {"horizontal, a quarter from the left", kH, CPoint(40, 20), 0.25f},
        {"reversed horizontal, a quarter from the left", kHRev, CPoint(40, 20), 0.75f},
        {"vertical, a quarter from the top", kV, CPoint(20, 40), 0.75f},
        {"reversed vertical, a quarter from the top", kVRev, CPoint(20, 40), 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec.events.clear();
        // The recorder is cleared before make() so each case checks only its own events, and the
        // slider is rebuilt so no drag state carries over.
        make(c.style, CSliderBase::kFreeClickMode);
        EXPECT_TRUE(press(c.at.x, c.at.y));
        EXPECT_FLOAT_EQ(slider->getValueNormalized(), c.expected);
        // Ten pixels right (horizontal) or down (vertical).
        move(c.at.x + ((c.style & CSliderBase::kVertical) ? 0 : 10), c.at.y + ((c.style & CSliderBase::kVertical) ? 10 : 0));
        // Moving right raises kH, and moving down raises kVRev, whose value starts at the top.
        // kHRev and kV fall by 0.1 instead.
        const bool grows = c.style == kH || c.style == kVRev;
        EXPECT_FLOAT_EQ(slider->getValueNormalized(), c.expected + (grows ? 0.1f : -0.1f));
        // Ends the drag before the next case replaces the slider.
        release(0, 0);
    }
}

TEST_F(SliderDragTest, TouchModesGrabOnlyWhereTheyShould)
{
    make(kH, CSliderBase::kTouchMode);
    slider->setValueNormalized(0.f); // handle over x 10..20
    // In touch mode a press at x 60, away from the handle at 10..20, is refused and opens no
    // gesture.
    EXPECT_FALSE(press(60, 20));
    EXPECT_TRUE(rec.events.empty());
    EXPECT_TRUE(press(15, 20));
    // A press over the handle grabs it without a jump, so only the following 20 px move changes
    // the value, giving 0.2.
    EXPECT_FLOAT_EQ(slider->getValueNormalized(), 0.f); // grabbing does not jump
    move(35, 20);
    EXPECT_FLOAT_EQ(slider->getValueNormalized(), 0.2f);
    release(35, 20);

    rec.events.clear();
    make(kH, CSliderBase::kRelativeTouchMode);
    slider->setValueNormalized(0.f);
    // Relative touch mode takes a press anywhere without a jump, so the only change comes from the
    // 30 px move that follows, giving 0.3.
    EXPECT_TRUE(press(100, 20)); // away from the handle: grabbed where it is
    EXPECT_FLOAT_EQ(slider->getValueNormalized(), 0.f);
    move(130, 20);
    EXPECT_FLOAT_EQ(slider->getValueNormalized(), 0.3f);
    release(130, 20);
    EXPECT_EQ(rec.events, (Events{"begin", "change 0.3", "end"}));
}

TEST_F(SliderDragTest, ControlClickResetsAndCancelTakesTheDragBack)
{
    make(kH, CSliderBase::kFreeClickMode);
    slider->setValueNormalized(0.8f);
    MouseDownEvent e(CPoint(40, 20), leftButton());
    e.modifiers = Modifiers(ModifierKey::Control);
    // Control with a press resets to the default in one finished gesture, and
    // ignoreFollowUpMoveAndUpEvents makes the caller drop the rest of the click.
    slider->onMouseDownEvent(e);
    EXPECT_TRUE(e.consumed);
    EXPECT_TRUE(e.ignoreFollowUpMoveAndUpEvents);
    EXPECT_FLOAT_EQ(slider->getValue(), 0.25f);
    EXPECT_EQ(rec.events, (Events{"begin", "change 0.25", "end"}));

    rec.events.clear();
    // x 95 jumps from the reset 0.25 to 0.8, and the move to x 105 reaches 0.9.
    EXPECT_TRUE(press(95, 20));
    move(105, 20);
    MouseCancelEvent cancel;
    slider->onMouseCancelEvent(cancel);
    // A cancel restores the value held before the press, 0.25, and reports it before "end".
    EXPECT_FLOAT_EQ(slider->getValue(), 0.25f);
    EXPECT_EQ(rec.events, (Events{"begin", "change 0.8", "change 0.9", "change 0.25", "end"}));
    // Nothing follows a cancel.
    move(60, 20);
    EXPECT_EQ(rec.events.size(), 5u);
}

// The red handle's first and last pixel along a row or column of a render.
std::pair<int, int> redExtent(const GuiTest::Render& r, bool horizontal, int across)
{
    // Both stay -1 when the line holds no red pixel.
    int first = -1, last = -1;
    const int n = horizontal ? r.width() : r.height();
    for (int i = 0; i < n; ++i) {
        // For a horizontal slider this scans the row at `across`; for a vertical one it scans the
        // column.
        const uint32_t p = horizontal ? r.at(i, across) : r.at(across, i);
        if (p == kRed) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    return {first, last};
}

TEST(SliderDrawTest, HandleTravelsAcrossTheView)
{
    struct Case {
        const char* name;
        int32_t style;
        float value;
        int first; // first handle pixel along the axis
    };
    // The view spans 10..110 on its axis, the handle is 20 long: 80 pixels of travel.
    const Case cases[] = {
        {"horizontal 0", kH, 0.f, 10},       {"horizontal 0.5", kH, 0.5f, 50},
        {"horizontal 1", kH, 1.f, 90},       {"reversed horizontal 0", kHRev, 0.f, 90},
        {"reversed horizontal 0.5", kHRev, 0.5f, 50}, {"reversed horizontal 1", kHRev, 1.f, 10},
        {"vertical 0", kV, 0.f, 90},         {"vertical 0.5", kV, 0.5f, 50},
        {"vertical 1", kV, 1.f, 10},         {"reversed vertical 0", kVRev, 0.f, 10},
        {"reversed vertical 0.5", kVRev, 0.5f, 50}, {"reversed vertical 1", kVRev, 1.f, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool horizontal = (c.style & CSliderBase::kHorizontal) != 0;
        auto* frame = new CFrame(CRect(0, 0, 120, 120));
        auto back = GuiTest::makeSolid(horizontal ? 100 : 20, horizontal ? 20 : 100, argb(0, 0, 255));
        auto handle = GuiTest::makeSolid(20, 20, kRed);
        const CRect r = horizontal ? CRect(10, 30, 110, 50) : CRect(30, 10, 50, 110);
        auto* s = new CSlider(r, nullptr, 1, 0, 0, handle, back, CPoint(), c.style);
        s->setViewSize(r); // the travel follows the view and the handle
        s->setValueNormalized(c.value);
        frame->addView(s);
        GuiTest::Render render(frame);
        ASSERT_TRUE(render.valid());
        // Row or column 40 lies inside the 30..50 cross-axis span of both layouts.
        const auto [first, last] = redExtent(render, horizontal, 40);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.first + 19);
        // The background shows where the handle is not.
        const int beside = c.first == 10 ? 105 : 12;
        EXPECT_EQ(horizontal ? render.at(beside, 40) : render.at(40, beside), argb(0, 0, 255));
        frame->forget();
    }
}

TEST(SliderDrawTest, ValueBarFollowsTheDrawStyle)
{
    struct Case {
        const char* name;
        int32_t style;
        int32_t draw;
        float value;
        CRect expected;
    };
    using S = CSlider;
    // View 10,10 .. 110,110; a one-pixel frame insets the bar by one.
    const Case cases[] = {
        {"horizontal from the left", kH, S::kDrawValue, 0.25f, CRect(10, 10, 35, 110)},
        {"horizontal inverted, from the right", kH, S::kDrawValue | S::kDrawInverted, 0.25f, CRect(85, 10, 110, 110)},
        {"vertical from the bottom", kV, S::kDrawValue, 0.25f, CRect(10, 85, 110, 110)},
        {"vertical inverted, from the top", kV, S::kDrawValue | S::kDrawInverted, 0.25f, CRect(10, 10, 110, 35)},
        {"horizontal from the centre, above", kH, S::kDrawValue | S::kDrawValueFromCenter, 0.75f,
         CRect(60, 10, 85, 110)},
        {"horizontal from the centre, below", kH, S::kDrawValue | S::kDrawValueFromCenter, 0.25f,
         CRect(35, 10, 60, 110)},
        {"vertical from the centre goes up", kV, S::kDrawValue | S::kDrawValueFromCenter, 0.75f,
         CRect(10, 35, 110, 60)},
        {"vertical from the centre, inverted", kV, S::kDrawValue | S::kDrawValueFromCenter | S::kDrawInverted, 0.75f,
         CRect(10, 60, 110, 85)},
        {"inside the frame", kH, S::kDrawValue | S::kDrawFrame, 0.5f, CRect(11, 11, 60, 109)},
        {"no bar without draw-value", kH, S::kDrawBack, 0.5f, CRect()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = makeOwned<CSlider>(CRect(10, 10, 110, 110), nullptr, 1, 0, 0, nullptr, nullptr, CPoint(), c.style);
        s->setDrawStyle(c.draw);
        s->setValueNormalized(c.value);
        // Only the geometry is checked here, without drawing; with no kDrawValue the rect comes
        // back empty.
        EXPECT_EQ(s->calculateValueRect(), c.expected);
    }
}

TEST(SliderDrawTest, BackValueAndFrameArePainted)
{
    auto* frame = new CFrame(CRect(0, 0, 120, 120));
    auto* s = new CSlider(CRect(10, 10, 110, 110), nullptr, 1, 0, 0, nullptr, nullptr, CPoint(), kV);
    s->setDrawStyle(CSlider::kDrawBack | CSlider::kDrawValue | CSlider::kDrawInverted | CSlider::kDrawFrame);
    s->setBackColor(CColor(0, 0, 255));
    s->setValueColor(CColor(0, 255, 0));
    s->setFrameColor(CColor(255, 0, 0));
    s->setFrameWidth(2);
    s->setValueNormalized(0.5f);
    frame->addView(s);
    GuiTest::Render r(frame);
    ASSERT_TRUE(r.valid());
    // A 2 px frame covers rows 10 and 11 at the top.
    EXPECT_EQ(r.at(60, 10), kRed);             // frame
    EXPECT_EQ(r.at(60, 11), kRed);
    // kDrawInverted on a vertical slider fills from the top: at 0.5 the green bar covers y 30, and
    // the back shows at y 90.
    EXPECT_EQ(r.at(60, 30), argb(0, 255, 0));  // inverted bar hangs from the top
    EXPECT_EQ(r.at(60, 90), argb(0, 0, 255));  // back below it
    // The frame draws no background of its own, so the pixel outside the view reads as zero.
    EXPECT_EQ(r.at(5, 5), 0u);                 // nothing outside the view
    frame->forget();
}

// A description with in-memory bitmaps and "#rrggbb" colours.
class FakeDescription : public IUIDescription {
public:
    // std::less<> lets find() look up by string_view without building a std::string.
    std::map<std::string, SharedPointer<CBitmap>, std::less<>> bitmaps;
    CBitmap* getBitmap(std::string_view name) const override
    {
        auto it = bitmaps.find(name);
        return it == bitmaps.end() ? nullptr : it->second.get();
    }
    CFontRef getFont(std::string_view) const override { return nullptr; }
    // Only exactly seven characters starting with '#' are parsed as hex, e.g. "#102030" gives
    // 0x102030 and then CColor(0x10, 0x20, 0x30); any other name reports no colour.
    bool getColor(std::string_view name, CColor& c) const override
    {
        if (name.size() != 7 || name[0] != '#')
            return false;
        const unsigned v = std::stoul(std::string(name.substr(1)), nullptr, 16);
        c = CColor((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff);
        return true;
    }
    // No name resolves to a tag, listener, controller or view, so the creator sees only bitmaps
    // and "#rrggbb" colours.
    int32_t getTagForName(std::string_view) const override { return -1; }
    IControlListener* getControlListener(std::string_view) const override { return nullptr; }
    IController* getController() const override { return nullptr; }
    CView* createView(std::string_view, IController*) const override { return nullptr; }
};

class SliderCreatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The names match the "handle" and "bitmap" attributes used below; the handle is 10 px
        // wide and the back 110 px.
        desc.bitmaps["handle"] = GuiTest::makeSolid(10, 20, kRed);
        desc.bitmaps["back"] = GuiTest::makeSolid(110, 20, argb(0, 0, 255));
    }
    // Attributes are set in the order given, after "class" selects the slider creator; the
    // orientation cases depend on that order.
    SharedPointer<CSlider> create(const std::vector<std::pair<std::string, std::string>>& attrs)
    {
        UIAttributes a;
        a.setAttribute("class", "CSlider");
        for (const auto& [k, v] : attrs)
            a.setAttribute(k, v);
        CView* v = UIViewFactory().createView(a, &desc);
        // The cast yields null if the factory made something other than a CSlider.
        auto* s = dynamic_cast<CSlider*>(v);
        // out holds its own reference, so the factory's reference is dropped next and out stays
        // the one owner.
        SharedPointer<CSlider> out(s);
        if (v)
            v->forget();
        return out;
    }
    FakeDescription desc;
};

TEST_F(SliderCreatorTest, OrientationAndReverseInEitherOrder)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> attrs;
        int32_t style;
    };
    const Case cases[] = {
        {"nothing: horizontal from the left", {}, kH},
        {"vertical", {{"orientation", "vertical"}}, kV},
        {"vertical reversed", {{"orientation", "vertical"}, {"reverse-orientation", "true"}}, kVRev},
        {"reversed, then vertical", {{"reverse-orientation", "true"}, {"orientation", "vertical"}}, kVRev},
        {"reversed, then horizontal", {{"reverse-orientation", "true"}, {"orientation", "horizontal"}}, kHRev},
        {"horizontal, not reversed", {{"orientation", "horizontal"}, {"reverse-orientation", "false"}}, kH},
        {"not reversed, then vertical", {{"reverse-orientation", "false"}, {"orientation", "vertical"}}, kV},
        {"an unknown orientation changes nothing", {{"orientation", "diagonal"}}, kH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = create(c.attrs);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->getStyle(), c.style);
    }
}

TEST_F(SliderCreatorTest, AttributesReachTheSlider)
{
    auto s = create({{"origin", "22, 65"},
                     {"size", "110, 20"},
                     {"bitmap", "back"},
                     {"handle-bitmap", "handle"},
                     {"handle-offset", "2, 0"},
                     {"bitmap-offset", "3, 4"},
                     {"mode", "touch"},
                     {"zoom-factor", "2"},
                     {"frame-width", "0"},
                     {"draw-back", "true"},
                     {"draw-frame", "false"},
                     {"draw-value", "true"},
                     {"draw-value-from-center", "false"},
                     {"draw-value-inverted", "true"},
                     {"draw-back-color", "#102030"},
                     {"draw-frame-color", "#405060"},
                     {"draw-value-color", "#cdcdcd"},
                     {"wheel-inc-value", "0.01"}});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->getViewSize(), CRect(22, 65, 132, 85));
    EXPECT_EQ(s->getBackground(), desc.bitmaps["back"].get());
    EXPECT_EQ(s->getHandle(), desc.bitmaps["handle"].get());
    // 110 wide, 10 handle, 2 inset on each end.
    EXPECT_DOUBLE_EQ(s->getHandleMinPos(), 2);
    EXPECT_DOUBLE_EQ(s->getHandleRange(), 96);
    EXPECT_EQ(s->getOffset(), CPoint(3, 4));
    EXPECT_EQ(s->getSliderMode(), CSliderBase::kTouchMode);
    EXPECT_FLOAT_EQ(s->getZoomFactor(), 2.f);
    EXPECT_DOUBLE_EQ(s->getFrameWidth(), 0);
    EXPECT_EQ(s->getDrawStyle(), CSlider::kDrawBack | CSlider::kDrawValue | CSlider::kDrawInverted);
    EXPECT_EQ(s->getBackColor(), CColor(0x10, 0x20, 0x30));
    EXPECT_EQ(s->getFrameColor(), CColor(0x40, 0x50, 0x60));
    EXPECT_EQ(s->getValueColor(), CColor(0xcd, 0xcd, 0xcd));
    EXPECT_FLOAT_EQ(s->getWheelInc(), 0.01f);

    // A new size recomputes the travel.
    s->setViewSize(CRect(0, 0, 60, 20));
    // A 60 px width gives 60 - 10 - 4 = 46.
    EXPECT_DOUBLE_EQ(s->getHandleRange(), 46);
}

TEST_F(SliderCreatorTest, ModeNames)
{
    const std::pair<const char*, CSliderBase::Mode> cases[] = {
        {"touch", CSliderBase::kTouchMode},
        {"relative touch", CSliderBase::kRelativeTouchMode},
        {"free click", CSliderBase::kFreeClickMode},
        {"ramp", CSliderBase::kRampMode},
        {"use global", CSliderBase::kUseGlobal},
    };
    for (const auto& [name, mode] : cases) {
        SCOPED_TRACE(name);
        auto s = create({{"mode", name}});
        ASSERT_TRUE(s);
        EXPECT_EQ(s->getSliderMode(), mode);
    }
    auto s = create({{"mode", "use global"}});
    // The global setting in effect in this process is free-click, so kUseGlobal resolves to it.
    EXPECT_EQ(s->getEffectiveSliderMode(), CSliderBase::kFreeClickMode);
}

} // namespace
} // namespace VSTGUI
