#include "UIDescriptionData.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using namespace VSTGUI;

namespace {

// HV_SOURCE_DIR is a macro naming the source root; the editor fixture and the truncation cases
// both read this same file.
const std::string editorDescriptionPath = std::string (HV_SOURCE_DIR) + "/resource/editor.uidesc";

// Reads the file as raw bytes; a file that cannot be opened yields an empty string, which the
// damaged-input test catches with its size check.
std::string readFile (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);
    return {std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char> ()};
}

// Builds the single root key the reader requires, e.g. wrapRoot("") gives
// {"vstgui-ui-description": {}}.
std::string wrapRoot (const std::string& members)
{
    return R"({"vstgui-ui-description": {)" + members + "}}";
}

std::string classOf (const UIViewNode& node)
{
    const auto* name = node.className ();
    return name ? *name : std::string ("<none>");
}

std::string attributeOf (const UIViewNode& node, std::string_view name)
{
    const auto* value = node.attributes.getAttributeValue (name);
    return value ? *value : std::string ("<none>");
}

// Visits every node of a tree, the root included.
template <typename Func>
void forEachNode (const UIViewNode& node, Func&& func)
{
    // Pre-order: a parent is visited before its children, and children in their stored order.
    func (node);
    for (const auto& child : node.children)
        forEachNode (child, func);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The editor's own description.

class EditorDescription : public ::testing::Test
{
protected:
    // Parses once for the whole suite; the data object and the success flag live in static members
    // shared by every test in the fixture.
    static void SetUpTestSuite ()
    {
        data = new UIDescriptionData;
        parsed = data->parseFile (editorDescriptionPath);
    }
    static void TearDownTestSuite ()
    {
        delete data;
        data = nullptr;
    }
    // Each test stops at once with the parser's error if the shared parse failed, so none goes on
    // reading the result of a failed parse.
    void SetUp () override { ASSERT_TRUE (parsed) << data->error (); }

    // The members are inline statics, so they need no definition outside the class.
    static inline UIDescriptionData* data = nullptr;
    static inline bool parsed = false;
};

TEST_F (EditorDescription, ReadsAllControlTagsInFileOrder)
{
    // These counts and names come from the editor.uidesc in the tree; editing that file means
    // updating them here.
    ASSERT_EQ (data->controlTags ().size (), 561u);
    EXPECT_EQ (data->controlTags ().front ().first, "AB");
    int32_t id = -1;
    ASSERT_TRUE (data->controlTag ("AB", id));
    EXPECT_EQ (id, 0);
    ASSERT_TRUE (data->controlTag ("~Min257Vu", id));
    EXPECT_EQ (id, 2257);
    EXPECT_FALSE (data->controlTag ("NoSuchTag", id));
}

TEST_F (EditorDescription, ReadsTemplatesInFileOrder)
{
    const auto& names = data->templateNames ();
    // The first three names and the last are checked by position, which pins templateNames to file
    // order rather than sorted order.
    ASSERT_EQ (names.size (), 34u);
    EXPECT_EQ (names.front (), "view");
    EXPECT_EQ (names[1], "scope1");
    EXPECT_EQ (names[2], "scope2");
    EXPECT_EQ (names.back (), "scroll_notes");
    // Every listed name must resolve to a node, while an unknown name gives nullptr.
    for (const auto& name : names)
        EXPECT_NE (data->templateNode (name), nullptr) << name;
    EXPECT_EQ (data->templateNode ("nothing"), nullptr);
}

TEST_F (EditorDescription, KeepsChildrenWithTheSameClassInDrawingOrder)
{
    const auto* view = data->templateNode ("view");
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (classOf (*view), "CViewContainer");
    double width = 0., height = 0.;
    // getPairAttribute parses "width, height" into two doubles, here 675 and 455.
    ASSERT_TRUE (view->attributes.getPairAttribute ("size", width, height));
    EXPECT_EQ (width, 675.);
    EXPECT_EQ (height, 455.);

    // Children 1 and 2 share the class COnOffButton, yet both stay present and in order, told
    // apart by bitmap "A" then "B"; keying children by class would merge them.
    ASSERT_EQ (view->children.size (), 50u);
    const auto& children = view->children;
    EXPECT_EQ (classOf (children[0]), "UIViewSwitchContainer");
    const char* expectedBitmaps[] = {"A", "B"};
    for (int i = 1; i <= 2; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (classOf (children[i]), "COnOffButton");
        EXPECT_EQ (attributeOf (children[i], "bitmap"), expectedBitmaps[i - 1]);
    }

    // "template-names" is a comma list; splitList keeps its order, and each named template must
    // exist.
    const auto* names = children[0].attributes.getAttributeValue ("template-names");
    ASSERT_NE (names, nullptr);
    const auto list = UIAttributes::splitList (*names);
    ASSERT_EQ (list, (std::vector<std::string> {"copyToB", "copyToA"}));
    for (const auto& name : list)
        EXPECT_NE (data->templateNode (name), nullptr) << name;

    const auto* scope = data->templateNode ("scope1");
    ASSERT_NE (scope, nullptr);
    EXPECT_EQ (scope->children.size (), 258u);
}

TEST_F (EditorDescription, EveryViewHasAClassAndEveryTagReferenceResolves)
{
    for (const auto& name : data->templateNames ())
    {
        // templateNode is dereferenced unchecked because ReadsTemplatesInFileOrder shows every
        // name from templateNames resolves.
        forEachNode (*data->templateNode (name), [&] (const UIViewNode& node) {
            EXPECT_NE (node.className (), nullptr) << name;
            if (const auto* tag = node.attributes.getAttributeValue ("control-tag"))
            {
                int32_t id = 0;
                EXPECT_TRUE (data->controlTag (*tag, id)) << name << ": " << *tag;
            }
        });
    }
}

TEST_F (EditorDescription, EveryColourAttributeIsALiteralThatParses)
{
    // The description defines no colours of its own, so every colour must be a literal.
    EXPECT_TRUE (data->colors ().empty ());
    int checked = 0;
    for (const auto& name : data->templateNames ())
    {
        forEachNode (*data->templateNode (name), [&] (const UIViewNode& node) {
            for (const auto& [attribute, value] : node.attributes)
            {
                // Only names ending in "-color" are checked. The size guard comes first because
                // compare with a start past the end throws; a 5-character name like "color" is
                // skipped.
                if (attribute.size () < 6 || attribute.compare (attribute.size () - 6, 6, "-color") != 0)
                    continue;
                UIColorValue color;
                EXPECT_TRUE (parseColorValue (value, color)) << attribute << " = " << value;
                ++checked;
            }
        });
    }
    // More than 100 checks guards against the suffix filter matching nothing and the test passing
    // vacuously.
    EXPECT_GT (checked, 100);
}

TEST_F (EditorDescription, TakesBitmapScaleFactorsFromTheFileNames)
{
    ASSERT_EQ (data->bitmaps ().size (), 134u);
    EXPECT_EQ (data->bitmaps ().front ().name, "A");

    // The entry name marks the variant with "#2x" while its path uses "_2x"; either way the factor
    // comes out as 2.
    const auto* scaled = data->bitmap ("background#2x");
    ASSERT_NE (scaled, nullptr);
    EXPECT_EQ (scaled->path, "background_2x.png");
    EXPECT_EQ (scaled->scaleFactor, 2.);
    const auto* plain = data->bitmap ("background");
    ASSERT_NE (plain, nullptr);
    EXPECT_EQ (plain->path, "background.png");
    EXPECT_EQ (plain->scaleFactor, 1.);
    EXPECT_EQ (data->bitmap ("nothing"), nullptr);

    // Each 2x variant belongs to a plain entry listed in the same file.
    int variants = 0;
    for (const auto& entry : data->bitmaps ())
    {
        // An empty base marks a plain entry, which must have factor 1. Otherwise the suffix is
        // stripped, e.g. "background#2x" gives "background", and that name must exist as a 1x
        // entry.
        const auto base = baseNameOfScaledEntry (entry.name);
        if (base.empty ())
        {
            EXPECT_EQ (entry.scaleFactor, 1.) << entry.name;
            continue;
        }
        ++variants;
        EXPECT_EQ (entry.scaleFactor, 2.) << entry.name;
        const auto* baseEntry = data->bitmap (base);
        ASSERT_NE (baseEntry, nullptr) << entry.name;
        EXPECT_EQ (baseEntry->scaleFactor, 1.) << entry.name;
    }
    // Half of the 134 entries are 2x variants.
    EXPECT_EQ (variants, 67);
}

// ---------------------------------------------------------------------------------------------
// Reading rules, on small descriptions.

TEST (UIDescriptionData, ReadsEverySectionAndSkipsUnusableEntries)
{
    // Each section mixes usable and unusable entries. Bitmaps without a string path, non-object
    // bitmaps, unparsable or non-string colours, bad tag values, and non-object templates or
    // children are dropped; the rest keep file order.
    const std::string text = wrapRoot (R"(
        "version": "1",
        "bitmaps": {
            "knob": {"path": "knob.png"},
            "knob#2x": {"path": "knob_2x.png", "scale-factor": "3"},
            "nopath": {"scale-factor": "2"},
            "numberpath": {"path": 5},
            "notobject": "knob.png"
        },
        "fonts": {"Small": {"font-name": "Arial", "size": "9"}},
        "colors": {"dark": "#102030", "glass": "#FFfFff80", "bad": "#12", "nonstring": 3},
        "gradients": {},
        "control-tags": {"Gain": "7", "Neg": "-1", "Text": "x7", "Float": "1.5",
                         "Space": " 3", "Huge": "99999999999", "Number": 4},
        "custom": {},
        "templates": {
            "main": {
                "attributes": {"class": "CViewContainer", "size": "10, 20", "opacity": 1,
                               "wants-focus": true, "list": ["a"]},
                "children": {
                    "CKnob": {"attributes": {"control-tag": "Gain"}},
                    "CKnob": {"attributes": {"class": "CAnimKnob"}},
                    "CTextLabel": {"attributes": {"class": "CTextLabel", "title": "x"},
                                   "children": {"CView": {}}},
                    "CSkip": "not an object"
                }
            },
            "broken": "not an object",
            "empty": {}
        }
    )");
    UIDescriptionData data;
    ASSERT_TRUE (data.parseText (text)) << data.error ();

    ASSERT_EQ (data.bitmaps ().size (), 2u);
    EXPECT_EQ (data.bitmaps ()[0].name, "knob");
    EXPECT_EQ (data.bitmaps ()[0].scaleFactor, 1.);
    EXPECT_EQ (data.bitmaps ()[1].name, "knob#2x");
    // The stored "scale-factor" of 3 is ignored; the factor 2 is derived from the name or path.
    EXPECT_EQ (data.bitmaps ()[1].scaleFactor, 2.) << "the stored scale-factor is not trusted";

    ASSERT_EQ (data.fonts ().size (), 1u);
    EXPECT_EQ (data.fonts ()[0].first, "Small");
    // A font is kept as its object re-serialized compactly, with no spaces, rather than broken
    // into fields.
    EXPECT_EQ (data.fonts ()[0].second, R"({"font-name":"Arial","size":"9"})");

    ASSERT_EQ (data.colors ().size (), 2u);
    EXPECT_EQ (data.colors ()[0].first, "dark");
    EXPECT_EQ (data.colors ()[0].second, (UIColorValue {0x10, 0x20, 0x30, 255}));
    // "#FFfFff80": the hex digits are read in either case, and the last pair is alpha 0x80.
    EXPECT_EQ (data.colors ()[1].second, (UIColorValue {255, 255, 255, 0x80}));

    // Only strings holding a plain in-range decimal integer survive. "x7", "1.5", " 3",
    // "99999999999" (beyond int32_t) and the JSON number 4 are all dropped.
    const std::vector<std::pair<std::string, int32_t>> tags {{"Gain", 7}, {"Neg", -1}};
    EXPECT_EQ (data.controlTags (), tags);

    // "broken" is not an object and is dropped; "empty" has no members but is kept.
    EXPECT_EQ (data.templateNames (), (std::vector<std::string> {"main", "empty"}));
    const auto* main = data.templateNode ("main");
    ASSERT_NE (main, nullptr);
    // Of class, size, opacity 1, wants-focus true and list ["a"], only the two string values
    // remain.
    EXPECT_EQ (main->attributes.size (), 2u) << "non-string attribute values are skipped";
    EXPECT_FALSE (main->attributes.hasAttribute ("opacity"));
    // The string-valued "CSkip" child is dropped, while both "CKnob" members stay although they
    // share a key.
    ASSERT_EQ (main->children.size (), 3u);
    // A child without "class" takes its member name; one with "class" keeps it.
    EXPECT_EQ (classOf (main->children[0]), "CKnob");
    EXPECT_EQ (attributeOf (main->children[0], "control-tag"), "Gain");
    EXPECT_EQ (classOf (main->children[1]), "CAnimKnob");
    EXPECT_EQ (classOf (main->children[2]), "CTextLabel");
    ASSERT_EQ (main->children[2].children.size (), 1u);
    EXPECT_EQ (classOf (main->children[2].children[0]), "CView");

    const auto* empty = data.templateNode ("empty");
    ASSERT_NE (empty, nullptr);
    // A template without a "class" attribute has no class name, unlike a child, which falls back
    // to its member name.
    EXPECT_EQ (empty->className (), nullptr);
    EXPECT_TRUE (empty->children.empty ());
}

TEST (UIDescriptionData, DuplicateNamesAreKeptAndLookupFindsTheFirst)
{
    // JSON keys are repeated at three levels here: two tags "T", two templates "t", and "size"
    // twice in one attributes object.
    const std::string text = wrapRoot (R"(
        "control-tags": {"T": "1", "T": "2"},
        "templates": {"t": {"attributes": {"class": "A", "size": "1, 1", "size": "2, 2"}},
                      "t": {"attributes": {"class": "B"}}}
    )");
    UIDescriptionData data;
    ASSERT_TRUE (data.parseText (text)) << data.error ();
    EXPECT_EQ (data.controlTags ().size (), 2u);
    int32_t id = 0;
    ASSERT_TRUE (data.controlTag ("T", id));
    // Both "T" entries are kept, and lookup returns the first one's id, 1.
    EXPECT_EQ (id, 1);
    EXPECT_EQ (data.templateNames (), (std::vector<std::string> {"t", "t"}));
    const auto* node = data.templateNode ("t");
    ASSERT_NE (node, nullptr);
    EXPECT_EQ (classOf (*node), "A");
    // Within one attributes object the last value wins, as a repeated set would.
    ASSERT_EQ (node->attributes.size (), 2u);
    EXPECT_EQ (attributeOf (*node, "size"), "2, 2");
}

TEST (UIDescriptionData, EachParseReplacesThePreviousResult)
{
    UIDescriptionData data;
    // The second parse drops tag "A" and template "x" from the first and leaves the error empty.
    ASSERT_TRUE (data.parseText (wrapRoot (R"("control-tags": {"A": "1"}, "templates": {"x": {}})")));
    ASSERT_TRUE (data.parseText (wrapRoot (R"("control-tags": {"B": "2"})")));
    int32_t id = 0;
    EXPECT_FALSE (data.controlTag ("A", id));
    EXPECT_TRUE (data.controlTag ("B", id));
    EXPECT_TRUE (data.templateNames ().empty ());
    EXPECT_TRUE (data.error ().empty ());

    // An unbalanced "{" fails and sets the error; the tags from the previous successful parse are
    // gone too.
    EXPECT_FALSE (data.parseText ("{"));
    EXPECT_FALSE (data.error ().empty ());
    EXPECT_TRUE (data.controlTags ().empty ()) << "a failed parse leaves nothing behind";

    // An empty root object is a valid description, and a success clears the earlier error.
    ASSERT_TRUE (data.parseText (wrapRoot ("")));
    EXPECT_TRUE (data.error ().empty ());
}

TEST (UIDescriptionData, UnreadableFileFails)
{
    UIDescriptionData data;
    EXPECT_FALSE (data.parseFile (std::string (HV_SOURCE_DIR) + "/resource/no-such-file.uidesc"));
    EXPECT_FALSE (data.error ().empty ());
    // Passing the source directory itself must also fail and set an error.
    EXPECT_FALSE (data.parseFile (HV_SOURCE_DIR)) << "a directory is not a description";
    EXPECT_FALSE (data.error ().empty ());
}

// ---------------------------------------------------------------------------------------------
// Damaged input: a clear failure or a safe partial read, never a crash.

namespace {

// Builds a template "deep" of the given number of CViewContainer levels. Each level is an object
// holding attributes and a children object whose one member holds the next level, and the
// innermost level is {}. nestedViews(1) gives {"attributes": {...}, "children": {"CViewContainer":
// {}}}. Each level opens two objects and later closes two, so the text stays balanced.
std::string nestedViews (int levels)
{
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += R"({"attributes": {"class": "CViewContainer"}, "children": {"CViewContainer": )";
    text += "{}";
    for (int i = 0; i < levels; ++i)
        text += "}}";
    return wrapRoot (R"("templates": {"deep": )" + text + "}");
}

// Follows the first child down; the innermost {} has no children and counts 0, so nestedViews(200)
// measures 200.
int depthOfFirstChain (const UIViewNode& node)
{
    return node.children.empty () ? 0 : 1 + depthOfFirstChain (node.children.front ());
}

} // namespace

// One damaged input: the label for the trace, the text, and whether parseText must accept it.
struct DamagedCase
{
    const char* label;
    std::string text;
    bool parses;
};

TEST (UIDescriptionData, DamagedInputFailsCleanlyOrParsesSafely)
{
    // The real file lets the truncation cases cut valid JSON partway; the size check ensures the
    // read actually got the file.
    const std::string real = readFile (editorDescriptionPath);
    ASSERT_GT (real.size (), 1000u);

    // A top-level section of the wrong JSON type rejects the whole text, while wrong types inside
    // a template only lose that part. The 100000-deep cases exceed maxNestingDepth and must be
    // refused, and brackets inside a string do not count as nesting. The embedded NUL case passes
    // length 30 so the string keeps the NUL byte, where the C-string constructor would stop.
    const std::vector<DamagedCase> cases {
        {"empty text", "", false},
        {"blanks only", "  \n", false},
        {"array document", "[]", false},
        {"string document", "\"vstgui-ui-description\"", false},
        {"empty object", "{}", false},
        {"root not an object", R"({"vstgui-ui-description": []})", false},
        {"root is null", R"({"vstgui-ui-description": null})", false},
        {"truncated at a third", real.substr (0, real.size () / 3), false},
        {"truncated one short", real.substr (0, real.size () - 2), false},
        {"trailing garbage", wrapRoot ("") + "x", false},
        {"embedded NUL", std::string ("{\"vstgui-ui-description\": {}\0}", 30), false},
        {"bitmaps is an array", wrapRoot (R"("bitmaps": [])"), false},
        {"templates is a string", wrapRoot (R"("templates": "view")"), false},
        {"control-tags is a number", wrapRoot (R"("control-tags": 1)"), false},
        {"colors is null", wrapRoot (R"("colors": null)"), false},
        {"fonts is an array", wrapRoot (R"("fonts": [{}])"), false},
        {"version is a number", wrapRoot (R"("version": 1)"), false},
        {"all sections empty", wrapRoot (R"("version": "1", "bitmaps": {}, "fonts": {}, "colors": {},
            "gradients": {}, "control-tags": {}, "custom": {}, "templates": {})"), true},
        {"non-string attribute values",
         wrapRoot (R"("templates": {"t": {"attributes": {"a": 1, "b": null, "c": {}, "d": [], "e": false}}})"),
         true},
        {"attributes and children of wrong type",
         wrapRoot (R"("templates": {"t": {"attributes": [], "children": "x"}})"), true},
        {"unknown members", wrapRoot (R"("extra": [1, 2, {"a": null}], "templates": {"t": {"odd": 1}})"),
         true},
        {"escaped names", wrapRoot (R"("control-tags": {"a\"b\u0000c": "3"})"), true},
        {"200 nested views", nestedViews (200), true},
        {"200 nested arrays", wrapRoot (R"("custom": {"x": )" + std::string (200, '[') +
                                        std::string (200, ']') + "}"),
         true},
        {"100000 nested arrays", std::string (100000, '[') + std::string (100000, ']'), false},
        {"100000 unclosed objects", std::string (100000, '{'), false},
        {"brackets inside strings do not count",
         wrapRoot (R"("custom": {"x": ")" + std::string (100000, '[') + "\"}"), true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        UIDescriptionData data;
        const bool ok = data.parseText (c.text);
        EXPECT_EQ (ok, c.parses) << data.error ();
        // The error is empty exactly when the parse succeeded, checked in both directions.
        EXPECT_EQ (data.error ().empty (), ok);
    }
}

TEST (UIDescriptionData, DeepNestingWithinTheLimitIsReadCompletely)
{
    UIDescriptionData data;
    ASSERT_TRUE (data.parseText (nestedViews (200))) << data.error ();
    const auto* deep = data.templateNode ("deep");
    ASSERT_NE (deep, nullptr);
    EXPECT_EQ (depthOfFirstChain (*deep), 200);

    // Each view level is two JSON levels; past the limit the text is refused as a whole.
    EXPECT_FALSE (data.parseText (nestedViews (UIDescriptionData::maxNestingDepth / 2)));
    EXPECT_TRUE (data.templateNames ().empty ());
}

TEST (UIDescriptionData, EscapedNamesKeepTheirBytes)
{
    UIDescriptionData data;
    ASSERT_TRUE (data.parseText (wrapRoot (R"("control-tags": {"a\"b\u0000c": "3"})")));
    ASSERT_EQ (data.controlTags ().size (), 1u);
    EXPECT_EQ (data.controlTags ()[0].first, std::string ("a\"b\0c", 5));
}

// ---------------------------------------------------------------------------------------------
// Scaled image names.

TEST (ScaledImageNames, ScaleFactorFromPath)
{
    // The factor is a positive number followed by a lowercase "x", placed after "_" or "#" at the
    // end of the final path component once its last extension is removed. A directory name, an
    // uppercase X, zero, a negative value or a second extension gives 1.
    const struct
    {
        const char* path;
        double factor;
    } cases[] = {
        {"background_2x.png", 2.},
        {"background#2x.png", 2.},
        {"box95#2x", 2.},
        {"knob3.png", 1.},
        {"wf_sn_12.png", 1.},
        {"wf_sn_12x.png", 12.},
        {"knob_1.5x.png", 1.5},
        {"knob#1.5x", 1.5},
        {"images/knob_3x.png", 3.},
        {"dir_2x/knob.png", 1.},
        {"a#b_2x.png", 1.}, // the last '#' decides, even when what follows is no number
        {"knob_x.png", 1.},
        {"knob_0x.png", 1.},
        {"knob_-2x.png", 1.},
        {"knob_2X.png", 1.},
        {"knob_2x.tar.png", 1.},
        {"box.max", 1.},
        {"x", 1.},
        {"", 1.},
    };
    for (const auto& c : cases)
        EXPECT_EQ (scaleFactorFromPath (c.path), c.factor) << c.path;
}

// A name is scaled only when "#" or "_" and a positive factor with "x" end it and something
// precedes them; the base is that prefix. Every other name gives "", e.g. "2x" has no separator.
TEST (ScaledImageNames, BaseNameOfScaledEntry)
{
    const struct
    {
        const char* name;
        const char* base;
    } cases[] = {
        {"background#2x", "background"},
        {"knob_2x", "knob"},
        {"not_active_active#2x", "not_active_active"},
        {"wf_sn_12#2x", "wf_sn_12"},
        {"a#1.5x", "a"},
        {"background", ""},
        {"box_max", ""},
        {"box#x", ""},
        {"knob#0x", ""},
        {"2x", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ (baseNameOfScaledEntry (c.name), c.base) << c.name;
}

// ---------------------------------------------------------------------------------------------
// Colours.

TEST (UIColorParser, ParsesLiteralsAndBuiltInNames)
{
    // The parser accepts "#" with six or eight hex digits in either case, where six digits mean
    // alpha 255, or "~ " followed exactly by a built-in colour name. A missing space, wrong case,
    // trailing blank or a non-colour name fails.
    const struct
    {
        const char* text;
        std::optional<UIColorValue> color;
    } cases[] = {
        {"#cdcdcd", UIColorValue {0xcd, 0xcd, 0xcd, 255}},
        {"#4F4f4F", UIColorValue {0x4f, 0x4f, 0x4f, 255}},
        {"#dcdcdcff", UIColorValue {0xdc, 0xdc, 0xdc, 255}},
        {"#01234500", UIColorValue {0x01, 0x23, 0x45, 0}},
        {"~ BlackCColor", UIColorValue {0, 0, 0, 255}},
        {"~ WhiteCColor", UIColorValue {255, 255, 255, 255}},
        {"~ GreyCColor", UIColorValue {127, 127, 127, 255}},
        {"~ RedCColor", UIColorValue {255, 0, 0, 255}},
        {"~ GreenCColor", UIColorValue {0, 255, 0, 255}},
        {"~ BlueCColor", UIColorValue {0, 0, 255, 255}},
        {"~ YellowCColor", UIColorValue {255, 255, 0, 255}},
        {"~ TransparentCColor", UIColorValue {255, 255, 255, 0}},
        {"", std::nullopt},
        {"#", std::nullopt},
        {"#abc", std::nullopt},
        {"#abcde", std::nullopt},
        {"#abcdefa", std::nullopt},
        {"#abcdef001", std::nullopt},
        {"#abcdeg", std::nullopt},
        {"# bcdef", std::nullopt},
        {"abcdef", std::nullopt},
        {"~BlackCColor", std::nullopt},
        {"~ blackCColor", std::nullopt},
        {"~ BlackCColor ", std::nullopt},
        {"~ NormalFont", std::nullopt},
    };
    for (const auto& c : cases)
    {
        // On failure the output must keep its prior value, which the 1, 2, 3, 4 start value
        // detects.
        const UIColorValue untouched {1, 2, 3, 4};
        UIColorValue color = untouched;
        EXPECT_EQ (parseColorValue (c.text, color), c.color.has_value ()) << c.text;
        EXPECT_EQ (color, c.color.value_or (untouched)) << c.text;
    }
}

// ---------------------------------------------------------------------------------------------
// Attributes.

TEST (UIAttributes, SetReplacesInPlaceAndKeepsOrder)
{
    // Setting an existing name replaces its value in its original position, so "a" stays first
    // holding "3"; names are case sensitive.
    UIAttributes attributes;
    EXPECT_FALSE (attributes.hasAttribute ("a"));
    EXPECT_EQ (attributes.getAttributeValue ("a"), nullptr);
    attributes.setAttribute ("a", "1");
    attributes.setAttribute ("b", "2");
    attributes.setAttribute ("a", "3");
    ASSERT_EQ (attributes.size (), 2u);
    const std::vector<UIAttributes::Entry> expected {{"a", "3"}, {"b", "2"}};
    EXPECT_TRUE (std::equal (attributes.begin (), attributes.end (), expected.begin (), expected.end ()));
    EXPECT_TRUE (attributes.hasAttribute ("b"));
    EXPECT_FALSE (attributes.hasAttribute ("A"));
}

TEST (UIAttributes, TypedGetters)
{
    UIAttributes attributes;
    // The integer getter accepts only an optional minus sign and decimal digits within int32_t.
    // The double getter also takes fractions and exponents, but not inf, nan, out-of-range values,
    // a plus sign, blanks, units, a decimal comma or hex. The boolean getter takes exactly "true"
    // or "false".
    const struct
    {
        const char* value;
        std::optional<int32_t> integer;
        std::optional<double> number;
        std::optional<bool> boolean;
    } cases[] = {
        {"0", 0, 0., std::nullopt},
        {"42", 42, 42., std::nullopt},
        {"-7", -7, -7., std::nullopt},
        {"2147483647", 2147483647, 2147483647., std::nullopt},
        {"2147483648", std::nullopt, 2147483648., std::nullopt},
        {"0.5", std::nullopt, 0.5, std::nullopt},
        {"-1.25e2", std::nullopt, -125., std::nullopt},
        {"1e400", std::nullopt, std::nullopt, std::nullopt},
        {"inf", std::nullopt, std::nullopt, std::nullopt},
        {"nan", std::nullopt, std::nullopt, std::nullopt},
        {"+1", std::nullopt, std::nullopt, std::nullopt},
        {"1 ", std::nullopt, std::nullopt, std::nullopt},
        {" 1", std::nullopt, std::nullopt, std::nullopt},
        {"1px", std::nullopt, std::nullopt, std::nullopt},
        {"0,5", std::nullopt, std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt},
        {"true", std::nullopt, std::nullopt, true},
        {"false", std::nullopt, std::nullopt, false},
        {"True", std::nullopt, std::nullopt, std::nullopt},
        {"1", 1, 1., std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        // Setting "v" again replaces its value, so one attribute serves every case.
        attributes.setAttribute ("v", c.value);
        int32_t integer = -99;
        EXPECT_EQ (attributes.getIntegerAttribute ("v", integer), c.integer.has_value ());
        // A failed read must leave the -99 start value in place.
        EXPECT_EQ (integer, c.integer.value_or (-99));
        double number = -99.;
        EXPECT_EQ (attributes.getDoubleAttribute ("v", number), c.number.has_value ());
        EXPECT_EQ (number, c.number.value_or (-99.));
        bool boolean = false;
        EXPECT_EQ (attributes.getBooleanAttribute ("v", boolean), c.boolean.has_value ());
        // The boolean output is compared only where the read succeeds.
        if (c.boolean)
        {
            EXPECT_EQ (boolean, *c.boolean);
        }
    }

    int32_t integer = 0;
    double number = 0.;
    bool boolean = false;
    EXPECT_FALSE (attributes.getIntegerAttribute ("missing", integer));
    EXPECT_FALSE (attributes.getDoubleAttribute ("missing", number));
    EXPECT_FALSE (attributes.getBooleanAttribute ("missing", boolean));
}

TEST (UIAttributes, PairGetter)
{
    UIAttributes attributes;
    // The pair getter needs two numbers around one comma, each allowing blanks or tabs around it.
    // A missing side, a third number, no comma or trailing text fails, and then both outputs keep
    // their start values.
    const struct
    {
        const char* value;
        bool ok;
        double a, b;
    } cases[] = {
        {"675, 455", true, 675., 455.},
        {"0,0", true, 0., 0.},
        {" -1.5 ,\t2e1 ", true, -1.5, 20.},
        {"0.5, 0.25", true, 0.5, 0.25},
        {"1", false, 0., 0.},
        {"1,", false, 0., 0.},
        {",1", false, 0., 0.},
        {"1, 2, 3", false, 0., 0.},
        {"1 2", false, 0., 0.},
        {"a, b", false, 0., 0.},
        {"1, 2px", false, 0., 0.},
        {"", false, 0., 0.},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        attributes.setAttribute ("p", c.value);
        double a = -9., b = -9.;
        // ASSERT stops the case on a wrong result before the outputs are compared.
        ASSERT_EQ (attributes.getPairAttribute ("p", a, b), c.ok);
        EXPECT_EQ (a, c.ok ? c.a : -9.);
        EXPECT_EQ (b, c.ok ? c.b : -9.);
    }
    double a = 0., b = 0.;
    EXPECT_FALSE (attributes.getPairAttribute ("missing", a, b));
}

TEST (UIAttributes, SplitList)
{
    // Items are trimmed and empty items dropped; only the given separator splits, so "a;b,c" split
    // on ';' keeps "b,c" together.
    const struct
    {
        const char* text;
        char separator;
        std::vector<std::string> items;
    } cases[] = {
        {"copyToB,copyToA", ',', {"copyToB", "copyToA"}},
        {" a , b ,c ", ',', {"a", "b", "c"}},
        {"a,,b,", ',', {"a", "b"}},
        {"single", ',', {"single"}},
        {"", ',', {}},
        {" , ", ',', {}},
        {"a;b,c", ';', {"a", "b,c"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ (UIAttributes::splitList (c.text, c.separator), c.items) << c.text;
}

TEST (UIAttributes, NumbersIgnoreTheCLocale)
{
    // The locale name is copied before switching because the next setlocale call may overwrite the
    // returned string.
    const char* previous = std::setlocale (LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    const char* german = std::setlocale (LC_ALL, "de_DE.UTF-8");
    // Two common spellings of the German UTF-8 locale are tried; the test is skipped if neither is
    // installed.
    if (!german)
        german = std::setlocale (LC_ALL, "de_DE.utf8");
    if (!german)
        GTEST_SKIP () << "no German locale installed";
    // Only meaningful where the C library itself now reads a decimal comma.
    const bool commaLocale = std::strtod ("0,5", nullptr) == 0.5;

    UIAttributes attributes;
    attributes.setAttribute ("v", "0.5");
    attributes.setAttribute ("p", "0.5, 1.25");
    attributes.setAttribute ("c", "0,5");
    double value = 0., a = 0., b = 0.;
    const bool readValue = attributes.getDoubleAttribute ("v", value);
    const bool readPair = attributes.getPairAttribute ("p", a, b);
    const bool readComma = attributes.getDoubleAttribute ("c", value);
    // The locale is restored before any check, so a failing EXPECT cannot leave the German locale
    // active for later tests.
    std::setlocale (LC_ALL, saved.c_str ());

    EXPECT_TRUE (commaLocale);
    EXPECT_TRUE (readValue);
    EXPECT_TRUE (readPair);
    EXPECT_FALSE (readComma);
    // value still holds 0.5 from the first read, because the failed "0,5" read left it untouched.
    EXPECT_EQ (value, 0.5);
    EXPECT_EQ (a, 0.5);
    EXPECT_EQ (b, 1.25);
}
