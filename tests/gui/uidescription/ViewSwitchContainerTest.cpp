// The view switch container: value to template index, separators and
// templates that cannot be built, the switch off screen and the fade on
// screen, and its creator's attributes.
#include <gtest/gtest.h>

#include "CFrame.h"
#include "CVSTGUITimer.h"
#include "EmbeddedResources.h"
#include "UIAttributes.h"
#include "UIDescription.h"
#include "UIViewFactory.h"
#include "UIViewSwitchContainer.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace VSTGUI;

namespace {

std::vector<unsigned char> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void registerEditorDescription()
{
    static const bool done = [] {
        // The static initialiser runs once per process, so however many fixtures call this, the
        // table is registered only on the first SetUp; the bytes and the table are static because
        // the table points into the vector's buffer for as long as the resources stay registered.
        static const std::vector<unsigned char> editor = readFile(HV_SOURCE_DIR "/resource/editor.uidesc");
        static const EmbeddedResource table[] = {{"EDITOR.UIDESC", editor.data(), editor.size()}};
        registerEmbeddedResources(table, std::size(table));
        return true;
    }();
    (void)done;
}

// Invalidations are dropped; showIn(true) attaches this so the frame counts as on screen, which
// the fade tests rely on.
class StubPlatformFrame : public IPlatformFrame {
public:
    void invalidRect(const CRect&) override {}
};

// The waveform icon templates of the editor, with their separators.
const std::vector<std::string> kWaveforms = UIAttributes::splitList(
    "wf_tr,wf_sq,wf_dn,wf_up,wf_sn,wf_sn_hd,wf_sn_hu,-,wf_tr_12,wf_sq_12,wf_dn_12,wf_up_12,wf_sn_12,"
    "wf_sn_hd_12,wf_sn_hu_12,-,wf_tr_122,wf_sq_122,wf_dn_122,wf_up_122,wf_sn_122,wf_sn_hd_122,wf_sn_hu_122");

class ViewSwitchContainerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerEditorDescription();
        setResourcesFolder(HV_SOURCE_DIR "/resource/images");
        // An assertion in SetUp stops the test before any container is built from a description
        // that failed to parse.
        ASSERT_TRUE(desc.parse());
        // Timers read the fixture's own clock, so a fade advances only when a test adds to now and
        // then calls fireDue.
        Timers::setClock([this] { return now; });
        // The container is 60 by 42, and each view it builds is expected to fill that size at the
        // origin.
        container = new UIViewSwitchContainer(CRect(10, 20, 70, 62));
        container->setDescription(&desc, nullptr);
    }
    void TearDown() override
    {
        // Once added to a frame, the container is released together with the frame, so only one of
        // the two is forgotten; forgetting both would release the container twice.
        if (frame)
            frame->forget();
        else
            container->forget();
        // Clearing the clock and the resources folder keeps later tests from reading this
        // fixture's now or images.
        Timers::setClock(nullptr);
        setResourcesFolder("");
    }
    // Puts the container into a frame, with a platform frame when onScreen.
    void showIn(bool onScreen)
    {
        frame = new CFrame(CRect(0, 0, 200, 100));
        if (onScreen)
            frame->setPlatformFrame(std::make_unique<StubPlatformFrame>());
        frame->addView(container);
    }
    // The template a view came from, told by its bitmap (each wf_ template shows its own).
    std::string templateOf(const CView* view)
    {
        // A missing view maps to an empty name, and a view whose background matches no wf_ bitmap
        // maps to "?", so neither can pass for a real template.
        if (!view)
            return "";
        for (const std::string& name : kWaveforms)
            if (name != "-" && view->getBackground() == desc.getBitmap(name))
                return name;
        return "?";
    }

    UIDescription desc{"editor.uidesc"};
    UIViewSwitchContainer* container = nullptr;
    CFrame* frame = nullptr;
    // The clock starts at 1000 ms and moves only when a test adds to it.
    double now = 1000;
};

} // namespace

TEST(ViewSwitchContainerIndex, ValueToIndex)
{
    struct Case {
        float value;
        std::size_t count;
        int32_t index;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The cases expect value times count, floored and clamped to the last index: 0.49 of 2 gives
    // 0.98 and so 0, 7 of 2 clamps to 1, 7.5/23 of 23 gives 7.5 and so 7; negative values and NaN
    // give 0, and a count of 0 gives -1.
    const Case cases[] = {
        {0.f, 2, 0},     {0.49f, 2, 0},    {0.5f, 2, 1},    {1.f, 2, 1},      {-0.5f, 2, 0},
        {7.f, 2, 1},     {nan, 2, 0},      {0.f, 23, 0},    {1.f, 23, 22},    {7.5f / 23, 23, 7},
        {8.f / 23, 23, 8}, {22.5f / 23, 23, 22}, {0.3f, 1, 0}, {0.5f, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UIViewSwitchContainer::indexForValue(c.value, c.count), c.index)
            << c.value << " of " << c.count;
}

TEST(ViewSwitchContainerEasing, CurvesRunFromZeroToOne)
{
    using TF = UIViewSwitchContainer::TimingFunction;
    // Every curve must clamp inputs below 0 to 0 and above 1 to 1, and its 20 samples between must
    // never decrease.
    for (TF f : {TF::Linear, TF::Easy, TF::EasyIn, TF::EasyOut, TF::EasyInOut}) {
        EXPECT_EQ(UIViewSwitchContainer::ease(f, -1), 0);
        EXPECT_EQ(UIViewSwitchContainer::ease(f, 0), 0);
        EXPECT_EQ(UIViewSwitchContainer::ease(f, 1), 1);
        EXPECT_EQ(UIViewSwitchContainer::ease(f, 2), 1);
        double previous = 0;
        for (int i = 1; i <= 20; ++i) {
            const double e = UIViewSwitchContainer::ease(f, i / 20.0);
            EXPECT_GE(e, previous) << static_cast<int>(f) << " at " << i;
            previous = e;
        }
    }
    EXPECT_NEAR(UIViewSwitchContainer::ease(TF::Linear, 0.3), 0.3, 1e-12);
    // Ease in and out: slow at both ends, symmetric about the middle.
    EXPECT_NEAR(UIViewSwitchContainer::ease(TF::EasyInOut, 0.5), 0.5, 1e-6);
    // At 0.2 and 0.8 the eased curve lags behind linear near the start and runs ahead of it near
    // the end.
    EXPECT_LT(UIViewSwitchContainer::ease(TF::EasyInOut, 0.2), 0.15);
    EXPECT_GT(UIViewSwitchContainer::ease(TF::EasyInOut, 0.8), 0.85);
    EXPECT_LT(UIViewSwitchContainer::ease(TF::EasyIn, 0.5), 0.5);
    EXPECT_GT(UIViewSwitchContainer::ease(TF::EasyOut, 0.5), 0.5);

    UIViewSwitchContainer::TimingFunction parsed = TF::Linear;
    EXPECT_TRUE(UIViewSwitchContainer::parseTimingFunction("easy-in-out", parsed));
    EXPECT_EQ(parsed, TF::EasyInOut);
    // A name that fails to parse leaves the out-parameter as it was, still EasyInOut from the
    // parse above.
    EXPECT_FALSE(UIViewSwitchContainer::parseTimingFunction("bounce", parsed));
    EXPECT_EQ(parsed, TF::EasyInOut);
}

TEST_F(ViewSwitchContainerTest, WaveformListSkipsSeparators)
{
    // Indices 7 and 15 are separators; the value (i + 0.5) / 23 lands in the middle of index i,
    // e.g. 7.5 / 23 selects 7.
    container->setTemplateNames(kWaveforms);
    ASSERT_EQ(kWaveforms.size(), 23u);
    showIn(false);

    // Opened on a separator: nothing to show.
    container->switchToValue(7.5f / 23);
    EXPECT_EQ(container->getNbViews(), 0u);
    EXPECT_EQ(container->getCurrentViewIndex(), -1);

    std::string shown;
    for (std::size_t i = 0; i < kWaveforms.size(); ++i) {
        container->switchToValue((static_cast<float>(i) + 0.5f) / 23.f);
        if (kWaveforms[i] != "-")
            shown = kWaveforms[i];
        ASSERT_EQ(container->getNbViews(), 1u) << i;
        EXPECT_EQ(templateOf(container->getView(0)), shown) << i;
        EXPECT_EQ(container->getView(0), container->getCurrentView());
        EXPECT_EQ(container->getView(0)->getViewSize(), CRect(0, 0, 60, 42));
    }
    // Onto a separator and back: the view kept is not rebuilt.
    container->switchToValue(14.5f / 23);
    CView* kept = container->getCurrentView();
    EXPECT_EQ(templateOf(kept), "wf_sn_hu_12");
    container->switchToValue(15.5f / 23);
    // The same pointer, not just the same template, shows that the view was kept rather than
    // rebuilt.
    EXPECT_EQ(container->getCurrentView(), kept);
    container->switchToValue(14.5f / 23);
    EXPECT_EQ(container->getCurrentView(), kept);
}

TEST_F(ViewSwitchContainerTest, UnbuildableIndexKeepsWhatIsShown)
{
    // Index 1 names a template the description lacks, 2 is a separator, and -1, 4 and 99 lie
    // outside the four names.
    container->setTemplateNames({"wf_tr", "no_such_template", "-", "wf_sq"});
    showIn(false);
    for (int32_t index : {1, 2, -1, 4, 99})
        container->setCurrentViewIndex(index);
    EXPECT_EQ(container->getNbViews(), 0u);
    EXPECT_EQ(container->getCurrentViewIndex(), -1);

    container->setCurrentViewIndex(3);
    CView* shown = container->getCurrentView();
    EXPECT_EQ(templateOf(shown), "wf_sq");
    // With wf_sq shown, none of these indices replace it, and selecting 3 again keeps the very
    // same view.
    for (int32_t index : {1, 2, -1, 4, 3}) {
        container->setCurrentViewIndex(index);
        EXPECT_EQ(container->getCurrentViewIndex(), 3);
        EXPECT_EQ(container->getCurrentView(), shown);
        EXPECT_EQ(container->getNbViews(), 1u);
    }

    // Without a description nothing can be built.
    auto* bare = new UIViewSwitchContainer(CRect(0, 0, 10, 10));
    bare->setTemplateNames({"wf_tr"});
    bare->setCurrentViewIndex(0);
    EXPECT_EQ(bare->getNbViews(), 0u);
    bare->forget();
}

TEST_F(ViewSwitchContainerTest, OffScreenSwitchIsImmediate)
{
    container->setTemplateNames({"wf_tr", "wf_sq"});
    // An animation time is set, but the frame has no platform frame, so the switch must not start
    // a timer or leave the view part-transparent.
    container->setAnimationTime(250);
    showIn(false);
    // Counting relative to the running timers before the switch keeps timers from other code out
    // of the check.
    const std::size_t timersBefore = Timers::runningCount();
    container->switchToValue(0.f);
    container->switchToValue(1.f);
    EXPECT_FALSE(container->isAnimating());
    EXPECT_EQ(Timers::runningCount(), timersBefore);
    ASSERT_EQ(container->getNbViews(), 1u);
    EXPECT_EQ(templateOf(container->getView(0)), "wf_sq");
    EXPECT_EQ(container->getView(0)->getAlphaValue(), 1.f);
    EXPECT_EQ(container->getCurrentViewIndex(), 1);
}

TEST_F(ViewSwitchContainerTest, OnScreenSwitchFadesOverTheAnimationTime)
{
    container->setTemplateNames({"wf_tr", "wf_sq", "wf_dn"});
    container->setAnimationTime(200);
    showIn(true);
    const std::size_t timersBefore = Timers::runningCount();

    // The first view has nothing to fade from.
    container->setCurrentViewIndex(0);
    ASSERT_EQ(container->getNbViews(), 1u);
    EXPECT_FALSE(container->isAnimating());
    CView* oldView = container->getCurrentView();

    container->setCurrentViewIndex(1);
    CView* newView = container->getCurrentView();
    ASSERT_EQ(container->getNbViews(), 2u);
    EXPECT_EQ(container->getView(0), oldView);
    EXPECT_EQ(container->getView(1), newView) << "the new view fades in on top";
    EXPECT_EQ(templateOf(newView), "wf_sq");
    EXPECT_EQ(newView->getAlphaValue(), 0.f);
    EXPECT_EQ(oldView->getAlphaValue(), 1.f);
    // Exactly one timer drives the fade.
    EXPECT_EQ(Timers::runningCount(), timersBefore + 1);

    // Halfway through the 200 ms, with the timing left as set, each view is near half alpha.
    now += 100;
    Timers::fireDue();
    EXPECT_NEAR(newView->getAlphaValue(), 0.5f, 0.02f);
    EXPECT_NEAR(oldView->getAlphaValue(), 0.5f, 0.02f);
    EXPECT_EQ(container->getNbViews(), 2u);

    // At the full animation time the old view is removed, the new one is opaque and the timer has
    // stopped.
    now += 100;
    Timers::fireDue();
    ASSERT_EQ(container->getNbViews(), 1u);
    EXPECT_EQ(container->getView(0), newView);
    EXPECT_EQ(newView->getAlphaValue(), 1.f);
    EXPECT_FALSE(container->isAnimating());
    EXPECT_EQ(Timers::runningCount(), timersBefore);
}

TEST_F(ViewSwitchContainerTest, SwitchDuringAFadeCompletesTheEarlierOne)
{
    container->setTemplateNames({"wf_tr", "wf_sq", "wf_dn"});
    container->setAnimationTime(200);
    container->setTimingFunction(UIViewSwitchContainer::TimingFunction::EasyInOut);
    showIn(true);
    container->setCurrentViewIndex(0);
    container->setCurrentViewIndex(1);
    CView* middle = container->getCurrentView();
    // 50 of 200 ms is a quarter of the way; the eased alpha must stay below the linear 0.25.
    now += 50;
    Timers::fireDue();
    EXPECT_LT(middle->getAlphaValue(), 0.25f) << "eased: slower than linear at the start";

    // The earlier fade is cut short: its view becomes opaque and stays below, its predecessor is
    // gone, and only the new wf_dn fades in above it.
    container->setCurrentViewIndex(2);
    ASSERT_EQ(container->getNbViews(), 2u);
    EXPECT_EQ(container->getView(0), middle);
    EXPECT_EQ(middle->getAlphaValue(), 1.f);
    EXPECT_EQ(templateOf(container->getView(1)), "wf_dn");
    // 250 ms exceeds the animation time, so the second fade is over by this firing.
    now += 250;
    Timers::fireDue();
    ASSERT_EQ(container->getNbViews(), 1u);
    EXPECT_EQ(templateOf(container->getView(0)), "wf_dn");
}

TEST_F(ViewSwitchContainerTest, ClosingDuringAFadeStopsTheTimer)
{
    container->setTemplateNames({"wf_tr", "wf_sq"});
    container->setAnimationTime(200);
    const std::size_t timersBefore = Timers::runningCount();
    showIn(true);
    container->switchToValue(0.f);
    container->switchToValue(1.f);
    ASSERT_TRUE(container->isAnimating());
    // Releasing the frame destroys the container mid-fade; its timer must be stopped along with
    // it.
    frame->forget();
    frame = nullptr;
    // TearDown forgets the container, so it is given a fresh one to forget.
    container = new UIViewSwitchContainer(CRect()); // for TearDown
    EXPECT_EQ(Timers::runningCount(), timersBefore);
    now += 500;
    // Firing well past the fade's end checks that no timer callback reaches the destroyed views.
    Timers::fireDue(); // nothing left to touch the destroyed views
}

TEST_F(ViewSwitchContainerTest, CreatorReadsTheDescriptionsAttributes)
{
    struct Expected {
        const char* switchControl;
        std::vector<std::string> names;
        int32_t tag;
        uint32_t time;
        UIViewSwitchContainer::TimingFunction timing;
    };
    const UIViewNode* view = desc.data().templateNode("view");
    ASSERT_NE(view, nullptr);
    // -2 marks a tag not yet read; both lookups must succeed and overwrite it.
    int32_t abTag = -2, waveformTag = -2;
    ASSERT_TRUE(desc.data().controlTag("AB", abTag));
    ASSERT_TRUE(desc.data().controlTag("Waveform", waveformTag));
    const Expected cases[] = {
        {"AB", {"copyToB", "copyToA"}, abTag, 250, UIViewSwitchContainer::TimingFunction::Linear},
        {"Waveform", kWaveforms, waveformTag, 250, UIViewSwitchContainer::TimingFunction::Linear},
    };
    for (const Expected& e : cases) {
        const UIViewNode* found = nullptr;
        // When several children match, the last one found is used.
        for (const UIViewNode& child : view->children)
            if (const std::string* t = child.attributes.getAttributeValue("template-switch-control");
                t && *t == e.switchControl)
                found = &child;
        ASSERT_NE(found, nullptr) << e.switchControl;
        const UIViewNode& node = *found;
        ASSERT_EQ(*node.className(), "UIViewSwitchContainer");
        // Built straight from the node's attributes through the factory, with no controller
        // involved.
        CView* built = UIViewFactory().createView(node.attributes, &desc);
        auto* c = dynamic_cast<UIViewSwitchContainer*>(built);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->getTemplateNames(), e.names);
        EXPECT_EQ(c->getTemplateSwitchControl(), e.tag);
        EXPECT_EQ(c->getAnimationTime(), e.time);
        EXPECT_EQ(c->getTimingFunction(), e.timing);
        EXPECT_EQ(c->getAnimationStyle(), UIViewSwitchContainer::AnimationStyle::Fade);
        EXPECT_EQ(c->getDescription(), &desc);
        // The creator sets the names and settings but builds no view.
        EXPECT_EQ(c->getNbViews(), 0u) << "shows nothing until told which";
        built->forget();
    }

    // Through the description, the container gets the build's controller.
    class Finder : public IController {
    public:
        void valueChanged(CControl*) override {}
        CView* verifyView(CView* v, const UIAttributes&, const IUIDescription*) override
        {
            // As the editor does: show the template of the current value
            // while the rest of the tree is still being built.
            if (auto* c = dynamic_cast<UIViewSwitchContainer*>(v)) {
                switches.push_back(c);
                // A value of 1 selects the last index of any non-empty list, so each container
                // should end on its last template.
                c->switchToValue(1.f);
            }
            return v;
        }
        std::vector<UIViewSwitchContainer*> switches;
    } finder;
    CView* root = desc.createView("view", &finder);
    ASSERT_NE(root, nullptr);
    // The "view" template holds six switch containers, reported in build order; the second
    // switches frequency display and the third is the waveform list.
    ASSERT_EQ(finder.switches.size(), 6u);
    for (UIViewSwitchContainer* c : finder.switches)
        EXPECT_EQ(c->getController(), &finder);
    EXPECT_EQ(finder.switches[1]->getTemplateNames(), (std::vector<std::string>{"freq_hz", "freq_notes"}));
    EXPECT_EQ(finder.switches[1]->getAnimationTime(), 100u);
    EXPECT_EQ(finder.switches[1]->getTimingFunction(), UIViewSwitchContainer::TimingFunction::EasyInOut);
    for (UIViewSwitchContainer* c : finder.switches) {
        EXPECT_EQ(c->getCurrentViewIndex(), static_cast<int32_t>(c->getTemplateNames().size()) - 1);
        EXPECT_EQ(c->getNbViews(), 1u);
    }
    // The waveform list's last name is wf_sn_hu_122, which the value of 1 selected.
    EXPECT_EQ(templateOf(finder.switches[2]->getCurrentView()), "wf_sn_hu_122");
    // Releasing the root releases the containers built under it as well.
    root->forget();
}
