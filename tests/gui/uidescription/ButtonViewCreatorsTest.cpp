// The description attributes of the buttons, the meter, the frame strip and
// the splash screen reach the views the factory builds.
#include "CAnimationSplashScreen.h"
#include "CKickButton.h"
#include "CMovieBitmap.h"
#include "COnOffButton.h"
#include "CVuMeter.h"
#include "GuiTestSupport.h"
#include "IUIDescription.h"
#include "UIAttributes.h"
#include "UIViewFactory.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <utility>

using namespace VSTGUI;
using namespace GuiTest;

namespace {

// A minimal description queried by the factory while it builds views. It serves four named solid
// bitmaps, maps the tag name "Undo" to 42 and any other name to -1, and answers font, colour,
// listener, controller and view requests with nothing or false.
class Description : public IUIDescription {
public:
    Description()
    {
        // The sizes match the checks below: "about" is 60 wide for the splash background, "splash"
        // is 675 by 455 for the splash bitmap and display area, and the two meter bitmaps are
        // distinct objects, so on and off can be told apart.
        bitmaps["about"] = makeSolid(60, 20, argb(1, 2, 3));
        bitmaps["splash"] = makeSolid(675, 455, argb(4, 5, 6));
        bitmaps["vu_h_in"] = makeSolid(100, 4, argb(7, 8, 9));
        bitmaps["vu_h_back"] = makeSolid(100, 4, argb(10, 11, 12));
    }
    // An unknown name yields nullptr, so a reference such as "missing" resolves to no bitmap.
    CBitmap* getBitmap(std::string_view name) const override
    {
        auto it = bitmaps.find(std::string(name));
        return it == bitmaps.end() ? nullptr : it->second.get();
    }
    CFontRef getFont(std::string_view) const override { return nullptr; }
    bool getColor(std::string_view, CColor&) const override { return false; }
    // The kick button test reads 42 back as the view's tag after setting "control-tag" to "Undo".
    int32_t getTagForName(std::string_view name) const override { return name == "Undo" ? 42 : -1; }
    IControlListener* getControlListener(std::string_view) const override { return nullptr; }
    IController* getController() const override { return nullptr; }
    CView* createView(std::string_view, IController*) const override { return nullptr; }

private:
    // The map owns one reference to each bitmap through SharedPointer, while getBitmap hands out
    // raw pointers.
    std::map<std::string, SharedPointer<CBitmap>> bitmaps;
};

// Builds a UIAttributes by calling setAttribute for each pair in list order.
UIAttributes attributes(std::initializer_list<std::pair<const char*, const char*>> list)
{
    UIAttributes a;
    for (auto [name, value] : list)
        a.setAttribute(name, value);
    return a;
}

// Builds one view with a fresh Description and checks it is a T. A view of another type is
// released with forget; on success adopt takes over the factory's reference without adding one.
template <class T>
SharedPointer<T> build(const UIAttributes& a)
{
    const Description description;
    CView* view = UIViewFactory().createView(a, &description);
    auto* typed = dynamic_cast<T*>(view);
    EXPECT_NE(typed, nullptr);
    // When the cast fails, adopt receives nullptr, and the caller's ASSERT_TRUE stops the test.
    if (!typed && view)
        view->forget();
    return SharedPointer<T>::adopt(typed);
}

// Each of the five creators must be registered under its class name and report CControl as its
// base, which is what lets the later tests set control-tag, max-value and wants-focus on these
// views.
TEST(ButtonViewCreators, KnowTheirClassesAndChainToTheControl)
{
    for (const char* name : {"COnOffButton", "CKickButton", "CVuMeter", "CMovieBitmap", "CAnimationSplashScreen"}) {
        SCOPED_TRACE(name);
        const IViewCreator* creator = UIViewFactory::findCreator(name);
        ASSERT_NE(creator, nullptr);
        EXPECT_STREQ(creator->getBaseViewName(), "CControl");
    }
}

TEST(ButtonViewCreators, KickButtonTakesItsStripAndTheControlAttributes)
{
    // Origin 525, 5 plus size 20, 20 gives the rect from 525, 5 to 545, 25, and "Undo" resolves
    // through the Description to tag 42.
    auto kick = build<CKickButton>(attributes({{"class", "CKickButton"},
                                               {"origin", "525, 5"},
                                               {"size", "20, 20"},
                                               {"control-tag", "Undo"},
                                               {"height-of-one-image", "20"},
                                               {"sub-pixmaps", "0"},
                                               {"wants-focus", "false"}}));
    ASSERT_TRUE(kick);
    EXPECT_EQ(kick->getViewSize(), CRect(525, 5, 545, 25));
    EXPECT_EQ(kick->getTag(), 42);
    EXPECT_EQ(kick->getHeightOfOneImage(), 20);
    EXPECT_EQ(kick->getNumSubPixmaps(), 0);
    EXPECT_FALSE(kick->getWantsFocus());
}

TEST(ButtonViewCreators, MovieBitmapTakesItsStrip)
{
    // A strip of two sub-pixmaps, each 20 high; frameCount must equal the sub-pixmaps value.
    auto movie = build<CMovieBitmap>(attributes(
        {{"class", "CMovieBitmap"}, {"size", "80, 20"}, {"sub-pixmaps", "2"}, {"height-of-one-image", "20"}}));
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->getNumSubPixmaps(), 2);
    EXPECT_EQ(movie->getHeightOfOneImage(), 20);
    EXPECT_EQ(movie->frameCount(), 2);
}

TEST(ButtonViewCreators, OnOffButtonIsBuilt)
{
    auto button = build<COnOffButton>(attributes({{"class", "COnOffButton"}, {"size", "20, 20"}, {"max-value", "3"}}));
    ASSERT_TRUE(button);
    EXPECT_FLOAT_EQ(button->getMax(), 3.f);
}

TEST(ButtonViewCreators, MeterTakesItsImagesSegmentsOrientationAndDecay)
{
    struct Case {
        const char* orientation;
        bool horizontal;
    };
    // Both orientations use identical attributes, so only isHorizontal may differ between them.
    for (Case c : {Case{"horizontal", true}, Case{"vertical", false}}) {
        SCOPED_TRACE(c.orientation);
        auto meter = build<CVuMeter>(attributes({{"class", "CVuMeter"},
                                                 {"size", "100, 4"},
                                                 {"bitmap", "vu_h_in"},
                                                 {"off-bitmap", "vu_h_back"},
                                                 {"num-led", "201"},
                                                 {"orientation", c.orientation},
                                                 {"decrease-step-value", "0.1"}}));
        ASSERT_TRUE(meter);
        EXPECT_NE(meter->getOnBitmap(), nullptr);
        EXPECT_NE(meter->getOffBitmap(), nullptr);
        EXPECT_NE(meter->getOnBitmap(), meter->getOffBitmap());
        EXPECT_EQ(meter->getNbLed(), 201);
        EXPECT_EQ(meter->isHorizontal(), c.horizontal);
        EXPECT_FLOAT_EQ(meter->getDecreaseStepValue(), 0.1f);
    }
    // Malformed values leave the defaults.
    auto meter = build<CVuMeter>(attributes(
        {{"class", "CVuMeter"}, {"num-led", "2.5"}, {"orientation", "diagonal"}, {"off-bitmap", "missing"}}));
    ASSERT_TRUE(meter);
    EXPECT_EQ(meter->getNbLed(), 100);
    EXPECT_FALSE(meter->isHorizontal());
    EXPECT_EQ(meter->getOffBitmap(), nullptr);
}

TEST(ButtonViewCreators, SplashScreenTakesItsSplashAndAnimation)
{
    // Origin 450, 5 and size 60, 20 give the rect from 450, 5 to 510, 25. splash-origin and
    // splash-size give the display area 0, 0 to 675, 455, and the background is the 60-wide
    // "about" bitmap.
    auto splash = build<CAnimationSplashScreen>(attributes({{"class", "CAnimationSplashScreen"},
                                                            {"origin", "450, 5"},
                                                            {"size", "60, 20"},
                                                            {"bitmap", "about"},
                                                            {"splash-bitmap", "splash"},
                                                            {"splash-origin", "0, 0"},
                                                            {"splash-size", "675, 455"},
                                                            {"animation-index", "0"},
                                                            {"animation-time", "250"},
                                                            {"min-value", "0"},
                                                            {"max-value", "1"},
                                                            {"default-value", "0.5"}}));
    ASSERT_TRUE(splash);
    EXPECT_EQ(splash->getViewSize(), CRect(450, 5, 510, 25));
    ASSERT_NE(splash->getBackground(), nullptr);
    EXPECT_EQ(splash->getBackground()->getWidth(), 60);
    ASSERT_NE(splash->getSplashBitmap(), nullptr);
    EXPECT_EQ(splash->getSplashBitmap()->getWidth(), 675);
    EXPECT_EQ(splash->getDisplayArea(), CRect(0, 0, 675, 455));
    EXPECT_EQ(splash->getAnimationIndex(), 0u);
    EXPECT_EQ(splash->getAnimationTime(), 250u);
    EXPECT_FLOAT_EQ(splash->getDefaultValue(), 0.5f);
}

} // namespace
