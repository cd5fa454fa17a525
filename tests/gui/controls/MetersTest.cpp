// The level meter: how much of it is lit for a value, in whole segments and
// pixels, from which side, and how a falling level decays between redraws.
#include "CVuMeter.h"
#include "GuiTestSupport.h"

#include <gtest/gtest.h>

using namespace VSTGUI;
using namespace GuiTest;

namespace {

constexpr uint32_t kLit = argb(30, 200, 30);
constexpr uint32_t kLitTop = argb(30, 30, 200);
constexpr uint32_t kUnlit = argb(200, 30, 30);

// A meter at (5, 3) in a frame with room around it.
class Meter : public ::testing::Test {
protected:
    void make(CCoord w, CCoord h, int32_t leds, int32_t style, bool withOff = true)
    {
        frame = new CFrame(CRect(0, 0, w + 10, h + 6));
        view = CRect(5, 3, 5 + w, 3 + h);
        auto on = makeSolid(static_cast<int>(w), static_cast<int>(h), kLit);
        auto off = withOff ? makeSolid(static_cast<int>(w), static_cast<int>(h), kUnlit) : SharedPointer<CBitmap>();
        meter = new CVuMeter(view, on, off, leds, style);
        frame->addView(meter);
    }
    void TearDown() override
    {
        if (frame)
            frame->forget();
    }

    // The lit length the frame shows now, counted from the lit side along the
    // middle line; checks that the rest is unlit.
    int litLength()
    {
        Render r(frame);
        const bool horizontal = meter->isHorizontal();
        const int length = static_cast<int>(horizontal ? view.getWidth() : view.getHeight());
        int lit = 0;
        for (int i = 0; i < length; ++i) {
            const int x = horizontal ? static_cast<int>(view.left) + i
                                     : static_cast<int>(view.left + view.getWidth() / 2);
            const int y = horizontal ? static_cast<int>(view.top + view.getHeight() / 2)
                                     : static_cast<int>(view.bottom) - 1 - i;
            const uint32_t px = r.at(x, y);
            if (px == kLit && lit == i)
                ++lit;
            else
                EXPECT_EQ(px, kUnlit) << "at " << i << " of " << length;
        }
        return lit;
    }

    CFrame* frame = nullptr;
    CRect view;
    CVuMeter* meter = nullptr;
};

TEST_F(Meter, LightsWholeSegmentsRoundedToWholePixels)
{
    struct Case {
        const char* name;
        int32_t style;
        CCoord w, h;
        int32_t leds;
        float value;
        int lit;
    };
    const Case cases[] = {
        // The level meters: 201 segments over 100 pixels.
        {"h201 0", CVuMeter::kHorizontal, 100, 4, 201, 0.f, 0},
        {"h201 0.5", CVuMeter::kHorizontal, 100, 4, 201, 0.5f, 50},   // 101 of 201 segments = 50.2 px
        {"h201 0.25", CVuMeter::kHorizontal, 100, 4, 201, 0.25f, 25}, // 50 of 201 = 24.9 px
        {"h201 1", CVuMeter::kHorizontal, 100, 4, 201, 1.f, 100},
        // The scope columns: 531 segments over 265 pixels, from the bottom.
        {"v531 0", CVuMeter::kVertical, 1, 265, 531, 0.f, 0},
        {"v531 0.5", CVuMeter::kVertical, 1, 265, 531, 0.5f, 133}, // 266 of 531 = 132.7 px
        {"v531 0.1", CVuMeter::kVertical, 1, 265, 531, 0.1f, 26},  // 53 of 531 = 26.5 px
        {"v531 1", CVuMeter::kVertical, 1, 265, 531, 1.f, 265},
        // Few segments show the steps.
        {"h4 0.3", CVuMeter::kHorizontal, 100, 4, 4, 0.3f, 25},
        {"h4 0.4", CVuMeter::kHorizontal, 100, 4, 4, 0.4f, 50},
        {"h4 0.12", CVuMeter::kHorizontal, 100, 4, 4, 0.12f, 0},
        {"v4 0.9", CVuMeter::kVertical, 6, 40, 4, 0.9f, 40},
        {"v4 0.6", CVuMeter::kVertical, 6, 40, 4, 0.6f, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(c.w, c.h, c.leds, c.style);
        meter->setValue(c.value);
        EXPECT_EQ(litLength(), c.lit);
        frame->forget();
        frame = nullptr;
    }
}

TEST_F(Meter, ShowsTheLitImageWhereItLiesInTheView)
{
    // The lit image is drawn at the view's origin: a vertical meter shows the
    // bottom of it first.
    make(10, 100, 100, CVuMeter::kVertical);
    meter->setOnBitmap(makeStrip(10, {{50, kLitTop}, {50, kLit}}));
    meter->setValue(0.3f);
    {
        Render r(frame);
        EXPECT_EQ(r.at(10, 102), kLit);  // the bottom row
        EXPECT_EQ(r.at(10, 73), kLit);   // the 30th row from the bottom
        EXPECT_EQ(r.at(10, 72), kUnlit); // the 31st
    }
    meter->setValue(0.7f);
    {
        Render r(frame);
        EXPECT_EQ(r.at(10, 53), kLit);    // row 50 of the image
        EXPECT_EQ(r.at(10, 52), kLitTop); // row 49
        EXPECT_EQ(r.at(10, 33), kLitTop); // row 30, the 70th from the bottom
        EXPECT_EQ(r.at(10, 32), kUnlit);
    }
}

TEST_F(Meter, WithoutAnUnlitImageOnlyTheLitPartIsDrawn)
{
    make(100, 4, 100, CVuMeter::kHorizontal, false);
    meter->setValue(0.4f);
    Render r(frame);
    EXPECT_EQ(r.at(5 + 39, 5), kLit);
    EXPECT_EQ(r.alphaAt(5 + 40, 5), 0);
    EXPECT_EQ(r.alphaAt(5 + 99, 5), 0);
}

TEST_F(Meter, AFallingLevelStepsDownPerRedrawAndARisingOneJumps)
{
    make(100, 4, 100, CVuMeter::kHorizontal);
    meter->setDecreaseStepValue(0.1f);
    meter->setValue(1.f);
    EXPECT_EQ(litLength(), 100);
    EXPECT_FALSE(meter->isDirty());

    meter->setValue(0.55f);
    for (int expected : {90, 80, 70, 60}) {
        EXPECT_TRUE(meter->isDirty()); // the next redraw still has something to show
        EXPECT_EQ(litLength(), expected);
    }
    EXPECT_TRUE(meter->isDirty());
    EXPECT_EQ(litLength(), 55); // settles on the value, not below it
    EXPECT_FALSE(meter->isDirty());
    EXPECT_EQ(litLength(), 55);

    meter->setValue(0.9f);
    EXPECT_TRUE(meter->isDirty());
    EXPECT_EQ(litLength(), 90);
    EXPECT_FALSE(meter->isDirty());
}

TEST_F(Meter, ADecayOfAWholeRangeOrNoneFollowsTheValueAtOnce)
{
    for (float step : {1.f, 0.f}) {
        SCOPED_TRACE(step);
        make(1, 265, 531, CVuMeter::kVertical);
        meter->setDecreaseStepValue(step);
        meter->setValue(1.f);
        EXPECT_EQ(litLength(), 265);
        meter->setValue(0.2f);
        EXPECT_EQ(litLength(), 53); // 106 of 531 segments = 52.9 px
        EXPECT_FALSE(meter->isDirty());
        frame->forget();
        frame = nullptr;
    }
}

TEST_F(Meter, FollowsTheControlRange)
{
    make(100, 4, 100, CVuMeter::kHorizontal);
    meter->setMin(-60);
    meter->setMax(0);
    meter->setValue(-15);
    EXPECT_EQ(litLength(), 75);
    meter->setValue(-90); // clamped to the minimum
    meter->setDecreaseStepValue(0);
    EXPECT_EQ(litLength(), 0);
}

} // namespace
