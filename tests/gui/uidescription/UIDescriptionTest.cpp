// Building view trees from a UI description: template references, the
// controller's view verification, skipped classes, self-references, and
// the resources (bitmaps with their scaled variants, colours, tags, fonts).
#include <gtest/gtest.h>

#include "CBitmap.h"
#include "CControl.h"
#include "CViewContainer.h"
#include "EmbeddedResources.h"
#include "UIAttributes.h"
#include "UIDescription.h"
#include "UIViewFactory.h"

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

using namespace VSTGUI;

namespace {

// Description for most tests, with four templates: main, panel, ring1 and ring2. Sibling children
// reuse keys such as "CView", and the tests expect all of them kept in file order. It also holds a
// bitmap whose image file does not exist, a class with no creator, a control tag that is not
// declared, a template that references itself, and two templates that reference each other.
constexpr const char* kUnitDescription = R"({
  "vstgui-ui-description": {
    "version": "1",
    "bitmaps": {
      "lost": {"path": "no_such_image.png"},
      "box95": {"path": "box95.png"}
    },
    "fonts": {},
    "colors": {"accent": "#10203040"},
    "control-tags": {"Gain": "7", "Mix": "9"},
    "templates": {
      "main": {
        "attributes": {"class": "CViewContainer", "origin": "0, 0", "size": "200, 100", "name": "main"},
        "children": {
          "CView": {"attributes": {"class": "CView", "origin": "1, 2", "size": "10, 11", "name": "first"}},
          "CView": {"attributes": {"class": "CView", "origin": "3, 4", "size": "12, 13", "name": "second"}},
          "NoSuchClass": {"attributes": {"class": "NoSuchClass", "name": "unknown"},
                          "children": {"CView": {"attributes": {"class": "CView", "name": "under-unknown"}}}},
          "TestControl": {"attributes": {"class": "TestControl", "control-tag": "Gain", "origin": "5, 6",
                                         "size": "20, 21", "max-value": "4", "name": "gain"}},
          "TestControl": {"attributes": {"class": "TestControl", "control-tag": "NoSuchTag", "name": "untagged"}},
          "CViewContainer": {"attributes": {"class": "CViewContainer", "template": "panel", "origin": "50, 60",
                                            "name": "panel-holder"}},
          "CViewContainer": {"attributes": {"class": "CViewContainer", "template": "main", "name": "self"}},
          "CViewContainer": {"attributes": {"class": "CViewContainer", "template": "ring1", "name": "ring-holder"}},
          "CView": {"attributes": {"class": "CView", "name": "replace-me"}},
          "CView": {"attributes": {"class": "CView", "name": "last"}}
        }
      },
      "panel": {
        "attributes": {"class": "CViewContainer", "origin": "7, 8", "size": "30, 40",
                       "background-color": "accent", "name": "panel"},
        "children": {
          "CView": {"attributes": {"class": "CView", "size": "5, 5", "name": "panel-child"}}
        }
      },
      "ring1": {
        "attributes": {"class": "CViewContainer", "size": "10, 10", "name": "ring1"},
        "children": {"CViewContainer": {"attributes": {"class": "CViewContainer", "template": "ring2",
                                                      "name": "ring2-holder"}}}
      },
      "ring2": {
        "attributes": {"class": "CViewContainer", "size": "10, 10", "name": "ring2"},
        "children": {"CViewContainer": {"attributes": {"class": "CViewContainer", "template": "ring1",
                                                      "name": "ring1-again"}}}
      }
    }
  }
})";

// The JSON stops right after "templates":, so parsing it fails, as
// ParseReportsMissingAndBrokenFiles expects.
constexpr const char* kBrokenDescription = R"({"vstgui-ui-description": {"templates": )";

// A concrete control class for the tests, so that the CControl creator's
// attributes (tag, listener, range) are applied through the base chain.
class TestControlCreator : public ViewCreatorAdapter {
public:
    // The base name "CControl" puts this creator under the CControl creator, so origin, size,
    // control-tag and max-value are applied by the base chain even though create ignores the
    // attributes.
    IdStringPtr getViewName() const override { return "TestControl"; }
    IdStringPtr getBaseViewName() const override { return "CControl"; }
    // The empty rect is replaced by the origin and size attributes; for "gain" that gives CRect(5,
    // 6, 25, 27).
    CView* create(const UIAttributes&, const IUIDescription*) const override { return new CControl(CRect()); }
};

// Reads the whole file as raw bytes; if the file cannot be opened the iterator range is empty and
// so is the vector.
std::vector<unsigned char> readFile(const std::string& path)
{
    // Binary mode keeps the bytes unchanged, with no line-ending translation.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void registerResources()
{
    // The static initialiser runs the lambda only once per process, so the resources and the
    // creator are registered once however many fixtures call this.
    static const bool done = [] {
        // Every buffer is static because the table below keeps only pointers and sizes into these
        // buffers, so they must outlive all the tests.
        static const std::vector<unsigned char> editor = readFile(HV_SOURCE_DIR "/resource/editor.uidesc");
        static const std::string unit = kUnitDescription;
        static const std::string broken = kBrokenDescription;
        // The tests open these under lower-case names such as "unit.uidesc"; "absent.uidesc" has
        // no entry here.
        static const EmbeddedResource table[] = {
            {"UNIT.UIDESC", reinterpret_cast<const unsigned char*>(unit.data()), unit.size()},
            {"BROKEN.UIDESC", reinterpret_cast<const unsigned char*>(broken.data()), broken.size()},
            {"EDITOR.UIDESC", editor.data(), editor.size()},
        };
        registerEmbeddedResources(table, std::size(table));
        // Static, so the creator stays alive after the factory is given a reference to it.
        static TestControlCreator creator;
        UIViewFactory::registerViewCreator(creator);
        return true;
    }();
    (void)done;
}

// Records every view it verifies with a copy of its attributes, hands out
// itself as the listener, and replaces the view named "replace-me".
class RecordingController : public IController {
public:
    // One verification: the view the controller returned and a copy of the attributes it was
    // verified with.
    struct Seen {
        CView* view;
        UIAttributes attributes;
    };
    // In verification order; the tests rely on that order, for example the root coming last.
    std::vector<Seen> seen;
    // Each name passed to getControlListener, in call order.
    std::vector<std::string> listenerRequests;
    // Set only when a view named "replace-me" is verified.
    CView* replacement = nullptr;
    // The description passed to the most recent verifyView call.
    const IUIDescription* describedBy = nullptr;

    void valueChanged(CControl*) override {}
    // Returns the controller itself, so every control that asks gets this object as its listener.
    IControlListener* getControlListener(std::string_view name) override
    {
        listenerRequests.emplace_back(name);
        return this;
    }
    // Whatever this returns is the view that goes into the tree. The replacement is recorded under
    // its own pointer, so nameOf and attributesOf find it by the view actually placed.
    CView* verifyView(CView* view, const UIAttributes& attributes, const IUIDescription* description) override
    {
        describedBy = description;
        // Null when the node has no "name" attribute.
        const std::string* name = attributes.getAttributeValue("name");
        if (name && *name == "replace-me") {
            replacement = new CView(CRect(0, 0, 3, 3));
            seen.push_back({replacement, attributes});
            return replacement;
        }
        seen.push_back({view, attributes});
        return view;
    }
    // The attribute "name" of a verified view, or "?" when not seen.
    std::string nameOf(const CView* view) const
    {
        for (const Seen& s : seen)
            if (s.view == view) {
                const std::string* n = s.attributes.getAttributeValue("name");
                if (!n)
                    n = s.attributes.getAttributeValue("class");
                return n ? *n : "";
            }
        return "?";
    }
    // The pointer points into seen, so any later push_back may invalidate it; use it only once the
    // build has finished.
    const UIAttributes* attributesOf(const CView* view) const
    {
        for (const Seen& s : seen)
            if (s.view == view)
                return &s.attributes;
        return nullptr;
    }
};

// Gives the children's names in container order; a child never passed to verifyView shows as "?".
std::vector<std::string> childNames(const RecordingController& c, const CViewContainer& container)
{
    std::vector<std::string> names;
    for (const CView* child : container.getChildren())
        names.push_back(c.nameOf(child));
    return names;
}

class UIDescriptionTest : public ::testing::Test {
protected:
    // Bitmap paths such as "box95.png" are looked up in the images folder set here.
    void SetUp() override
    {
        registerResources();
        setResourcesFolder(HV_SOURCE_DIR "/resource/images");
    }
    void TearDown() override { setResourcesFolder(""); }
};

} // namespace

TEST_F(UIDescriptionTest, ParseReportsMissingAndBrokenFiles)
{
    // No resource or file has this name, so parse fails and no view can be built.
    UIDescription missing("absent.uidesc");
    EXPECT_FALSE(missing.parse());
    EXPECT_EQ(missing.createView("main", nullptr), nullptr);

    UIDescription broken("broken.uidesc");
    EXPECT_FALSE(broken.parse());

    UIDescription unit("unit.uidesc");
    EXPECT_TRUE(unit.parse());
    // main, panel, ring1 and ring2.
    EXPECT_EQ(unit.data().templateNames().size(), 4u);
}

TEST_F(UIDescriptionTest, BuildsTheTreeInOrderAndVerifiesEveryViewOnce)
{
    UIDescription desc("unit.uidesc");
    ASSERT_TRUE(desc.parse());
    RecordingController controller;
    CView* root = desc.createView("main", &controller);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->asViewContainer(), nullptr);
    const CViewContainer& main = *root->asViewContainer();
    // The controller is attached only while createView runs, so afterwards the description holds
    // none.
    EXPECT_EQ(desc.getController(), nullptr) << "the controller belongs to the build in progress only";
    EXPECT_EQ(controller.describedBy, &desc);

    // The unknown class goes with its children; the self-reference is skipped.
    EXPECT_EQ(childNames(controller, main),
              (std::vector<std::string>{"first", "second", "gain", "untagged", "panel-holder", "ring-holder",
                                        "replace-me", "last"}));
    // Origin (0, 0) with size (200, 100) gives the rect (0, 0, 200, 100).
    EXPECT_EQ(main.getViewSize(), CRect(0, 0, 200, 100));
    // Origin (1, 2) plus size (10, 11) gives right 11 and bottom 13.
    EXPECT_EQ(main.getView(0)->getViewSize(), CRect(1, 2, 11, 13));
    // Origin (3, 4) plus size (12, 13) gives (3, 4, 15, 17).
    EXPECT_EQ(main.getView(1)->getViewSize(), CRect(3, 4, 15, 17));
    // Index 6 is "replace-me", counting first, second, gain, untagged, panel-holder, ring-holder.
    EXPECT_EQ(main.getView(6), controller.replacement) << "the view verifyView returns is the one used";

    // Each view once; the children before their parent, the root last.
    std::map<const CView*, int> counts;
    // A count above one would mean a view was verified twice, for example once as a template root
    // and again as its holder.
    for (const auto& s : controller.seen)
        ++counts[s.view];
    for (const auto& [view, count] : counts)
        EXPECT_EQ(count, 1) << controller.nameOf(view);
    ASSERT_FALSE(controller.seen.empty());
    EXPECT_EQ(controller.seen.back().view, root);
    // Every node in this description has a name. So a null name, "unknown" or "under-unknown"
    // would mean a skipped subtree reached the controller.
    for (const auto& s : controller.seen) {
        const std::string* name = s.attributes.getAttributeValue("name");
        ASSERT_NE(name, nullptr);
        EXPECT_NE(*name, "unknown");
        EXPECT_NE(*name, "under-unknown");
    }
    // Releases the root, and with it the tree built from it.
    root->forget();
}

TEST_F(UIDescriptionTest, TaggedControlsGetTheControllersListener)
{
    UIDescription desc("unit.uidesc");
    ASSERT_TRUE(desc.parse());
    RecordingController controller;
    CView* root = desc.createView("main", &controller);
    ASSERT_NE(root, nullptr);
    // Index 2 is "gain" and index 3 is "untagged", as listed in the previous test.
    auto* gain = dynamic_cast<CControl*>(root->asViewContainer()->getView(2));
    auto* untagged = dynamic_cast<CControl*>(root->asViewContainer()->getView(3));
    ASSERT_NE(gain, nullptr);
    ASSERT_NE(untagged, nullptr);
    // "Gain" is declared as 7 in control-tags.
    EXPECT_EQ(gain->getTag(), 7);
    EXPECT_EQ(gain->getListener(), &controller);
    EXPECT_FLOAT_EQ(gain->getMax(), 4.f);
    // Origin (5, 6) plus size (20, 21) gives (5, 6, 25, 27).
    EXPECT_EQ(gain->getViewSize(), CRect(5, 6, 25, 27));
    // "NoSuchTag" resolves to no tag, so the control keeps -1 and never asks for a listener; that
    // is why only "Gain" shows in listenerRequests.
    EXPECT_EQ(untagged->getTag(), -1);
    EXPECT_EQ(untagged->getListener(), nullptr);
    EXPECT_EQ(controller.listenerRequests, std::vector<std::string>{"Gain"});
    root->forget();

    // Without a controller the build works and nobody listens.
    CView* bare = desc.createView("main", nullptr);
    ASSERT_NE(bare, nullptr);
    auto* bareGain = dynamic_cast<CControl*>(bare->asViewContainer()->getView(2));
    ASSERT_NE(bareGain, nullptr);
    EXPECT_EQ(bareGain->getTag(), 7);
    EXPECT_EQ(bareGain->getListener(), nullptr);
    bare->forget();
}

TEST_F(UIDescriptionTest, TemplateReferenceTakesTheHoldersPlacementOverTheTemplate)
{
    UIDescription desc("unit.uidesc");
    ASSERT_TRUE(desc.parse());
    RecordingController controller;
    CView* root = desc.createView("main", &controller);
    ASSERT_NE(root, nullptr);
    // Index 4 is "panel-holder", whose node names the template "panel".
    CView* holder = root->asViewContainer()->getView(4);
    ASSERT_NE(holder, nullptr);
    CViewContainer* panel = holder->asViewContainer();
    ASSERT_NE(panel, nullptr);
    // The holder's origin, the template's size, colour and children.
    EXPECT_EQ(panel->getViewSize(), CRect(50, 60, 80, 100));
    // "accent" is "#10203040", read as red, green, blue and alpha bytes.
    EXPECT_EQ(panel->getBackgroundColor(), CColor(0x10, 0x20, 0x30, 0x40));
    EXPECT_EQ(childNames(controller, *panel), std::vector<std::string>{"panel-child"});
    // Verified once, with the template's attributes overlaid by the holder's.
    const UIAttributes* a = controller.attributesOf(panel);
    ASSERT_NE(a, nullptr);
    // The holder's name overrides the template's "panel". Attributes the holder does not set, such
    // as size and background-color, keep the template's values.
    EXPECT_EQ(*a->getAttributeValue("name"), "panel-holder");
    EXPECT_EQ(*a->getAttributeValue("origin"), "50, 60");
    EXPECT_EQ(*a->getAttributeValue("size"), "30, 40");
    EXPECT_EQ(*a->getAttributeValue("background-color"), "accent");
    root->forget();
}

TEST_F(UIDescriptionTest, ReferenceCyclesEndAtTheFirstRepeat)
{
    UIDescription desc("unit.uidesc");
    ASSERT_TRUE(desc.parse());
    RecordingController controller;
    // main > ring1 > ring2 > (ring1 again: skipped).
    CView* root = desc.createView("main", &controller);
    ASSERT_NE(root, nullptr);
    // Index 5 is "ring-holder", which builds the ring1 template.
    CViewContainer* ring1 = root->asViewContainer()->getView(5)->asViewContainer();
    ASSERT_NE(ring1, nullptr);
    ASSERT_EQ(ring1->getNbViews(), 1u);
    CViewContainer* ring2 = ring1->getView(0)->asViewContainer();
    ASSERT_NE(ring2, nullptr);
    // The holder's name overlays ring2's own, so the container records as "ring2-holder".
    EXPECT_EQ(controller.nameOf(ring2), "ring2-holder");
    // Its child references ring1, which is already being built on this path, so that child is
    // skipped and ring2 stays empty.
    EXPECT_EQ(ring2->getNbViews(), 0u);
    root->forget();

    // Started from ring2, the cycle ends at ring2 again.
    RecordingController second;
    // Here the chain is ring2, then ring1 via "ring1-again", then ring2 again, which is skipped.
    CView* ring = desc.createView("ring2", &second);
    ASSERT_NE(ring, nullptr);
    ASSERT_EQ(ring->asViewContainer()->getNbViews(), 1u);
    EXPECT_EQ(ring->asViewContainer()->getView(0)->asViewContainer()->getNbViews(), 0u);
    ring->forget();

    // An unknown template name yields null rather than an empty view.
    EXPECT_EQ(desc.createView("no-such-template", &second), nullptr);
}

TEST_F(UIDescriptionTest, ColoursTagsAndFonts)
{
    UIDescription desc("unit.uidesc");
    ASSERT_TRUE(desc.parse());
    struct ColorCase {
        const char* name;
        bool found;
        CColor expected;
    };
    // Covers a named colour, #RRGGBBAA, #RRGGBB (alpha becomes 255), the "~ " names of predefined
    // colours, an unknown name and an empty string.
    const ColorCase cases[] = {
        {"accent", true, CColor(0x10, 0x20, 0x30, 0x40)},
        {"#ff000080", true, CColor(255, 0, 0, 128)},
        {"#00FF00", true, CColor(0, 255, 0, 255)},
        {"~ BlackCColor", true, kBlackCColor},
        {"~ TransparentCColor", true, kTransparentCColor},
        {"nonsense", false, CColor()},
        {"", false, CColor()},
    };
    for (const ColorCase& c : cases) {
        // Preset to a distinct value so that a found colour has to be written; unfound cases check
        // only the return value.
        CColor color(1, 2, 3, 4);
        EXPECT_EQ(desc.getColor(c.name, color), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(color, c.expected) << c.name;
        }
    }
    EXPECT_EQ(desc.getTagForName("Gain"), 7);
    EXPECT_EQ(desc.getTagForName("Mix"), 9);
    // Tag lookup is case-sensitive: "gain" does not match "Gain".
    EXPECT_EQ(desc.getTagForName("gain"), -1);
    EXPECT_EQ(desc.getTagForName(""), -1);
    // The "~ " prefix names a predefined font that needs no entry in "fonts".
    EXPECT_NE(desc.getFont("~ NormalFontSmall"), nullptr);
    EXPECT_EQ(desc.getFont("Comic Sans"), nullptr);
    EXPECT_EQ(desc.getControlListener("Gain"), nullptr) << "no build in progress, no controller";
}

TEST_F(UIDescriptionTest, BitmapsCarryTheirScaledVariants)
{
    UIDescription desc("editor.uidesc");
    ASSERT_TRUE(desc.parse());

    CBitmap* background = desc.getBitmap("background");
    ASSERT_NE(background, nullptr);
    // The description gives this bitmap a second entry at 2x scale, which is added to it as
    // another representation.
    EXPECT_EQ(background->representationCount(), 2u);
    // Reports 675 by 455 even with the 2x representation added.
    EXPECT_EQ(background->getSize(), CPoint(675, 455));
    double scale = 0;
    // Asked for scale 2.0, the bitmap reports the representation it chose as 2.0.
    EXPECT_NE(background->bestRepresentation(2.0, &scale), nullptr);
    EXPECT_EQ(scale, 2.0);
    // Repeated lookups return the same object.
    EXPECT_EQ(desc.getBitmap("background"), background) << "cached per name";

    // An entry whose name ends in "#2x" is also loaded on its own as a bitmap, with just that one
    // representation.
    CBitmap* box2x = desc.getBitmap("box95#2x");
    ASSERT_NE(box2x, nullptr);
    EXPECT_EQ(box2x->representationCount(), 1u);
    EXPECT_EQ(box2x->getSize(), CPoint(95, 20));
    // Even when asked for scale 1.0, its only representation reports scale 2.0.
    EXPECT_NE(box2x->bestRepresentation(1.0, &scale), nullptr);
    EXPECT_EQ(scale, 2.0);

    EXPECT_EQ(desc.getBitmap("no-such-bitmap"), nullptr);

    UIDescription unit("unit.uidesc");
    ASSERT_TRUE(unit.parse());
    // The "lost" entry points at an image file that does not exist, so no bitmap is made.
    EXPECT_EQ(unit.getBitmap("lost"), nullptr) << "an entry whose image is missing";
    CBitmap* box = unit.getBitmap("box95");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->representationCount(), 1u) << "this description has no 2x entry for it";
}

TEST_F(UIDescriptionTest, EditorViewBuildsEveryChildWhoseClassExists)
{
    UIDescription desc("editor.uidesc");
    ASSERT_TRUE(desc.parse());
    const UIViewNode* node = desc.data().templateNode("view");
    ASSERT_NE(node, nullptr);
    // Fifty direct children in the file, including ones whose class may have no creator.
    ASSERT_EQ(node->children.size(), 50u);

    RecordingController controller;
    CView* root = desc.createView("view", &controller);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->asViewContainer(), nullptr);
    EXPECT_EQ(root->getViewSize(), CRect(0, 0, 675, 455));
    // Same pointer as the cached bitmap, so the background was looked up by name through this
    // description.
    EXPECT_EQ(root->getBackground(), desc.getBitmap("background"));

    // The classes that have a creator, in file order, duplicates kept. A
    // creator of a class that makes no view (none of the file's classes)
    // would show up as a mismatch here.
    std::vector<std::string> expected;
    // Children with no creator are dropped together with their subtrees, as NoSuchClass is in the
    // unit description, so only classes with a creator are expected.
    for (const UIViewNode& child : node->children)
        if (UIViewFactory::findCreator(*child.className()))
            expected.push_back(*child.className());
    std::vector<std::string> built;
    for (const CView* child : root->asViewContainer()->getChildren()) {
        const UIAttributes* a = controller.attributesOf(child);
        ASSERT_NE(a, nullptr);
        // Reads the class from the verified attributes, because the built view does not carry its
        // class name.
        built.push_back(*a->getAttributeValue("class"));
    }
    EXPECT_EQ(built, expected);
    EXPECT_GE(built.size(), 2u) << "at least the switch containers and the plain containers";

    // The scope holders: the template's tree at the holder's place.
    const std::pair<std::size_t, const char*> holders[] = {{6, "scope1"}, {7, "scope2"}};
    for (const auto& [i, templateName] : holders) {
        ASSERT_EQ(*node->children[i].className(), "CViewContainer");
        const UIViewNode& holderNode = node->children[i].children.at(0);
        ASSERT_EQ(*holderNode.attributes.getAttributeValue("template"), templateName);
        // Find the built container whose verified attributes are this holder's.
        const CViewContainer* holder = nullptr;
        // If more than one verified view references the template, the last one recorded wins.
        for (const auto& s : controller.seen)
            if (const std::string* t = s.attributes.getAttributeValue("template"); t && *t == templateName)
                holder = s.view->asViewContainer();
        ASSERT_NE(holder, nullptr) << templateName;
        // 258 by 265, at origin (0, 0).
        EXPECT_EQ(holder->getViewSize(), CRect(0, 0, 258, 265));
        const UIViewNode* scope = desc.data().templateNode(templateName);
        ASSERT_NE(scope, nullptr);
        std::size_t buildable = 0;
        // Counts only the scope template's direct children that have a creator, matching how the
        // holder was filled.
        for (const UIViewNode& child : scope->children)
            buildable += UIViewFactory::findCreator(*child.className()) ? 1 : 0;
        EXPECT_EQ(holder->getNbViews(), buildable) << templateName;
    }
    root->forget();
}
