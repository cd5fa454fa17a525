// The text views: the value text, the text style's drawing, and editing in a
// text field (typing, caret keys, commit, cancel, focus loss).
#include "CParamDisplay.h"
#include "CTextEdit.h"
#include "CTextLabel.h"
#include "GuiTestSupport.h"
#include "IUIDescription.h"
#include "UIAttributes.h"
#include "UIColorParser.h"
#include "UIViewFactory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VSTGUI;

#if defined(__SANITIZE_ADDRESS__)
// Text drawing loads fontconfig, which keeps its cache for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
using GuiTest::argb;

namespace {

// One keystroke: typed text (one event per character) or a virtual key.
struct Key {
    VirtualKey virt = VirtualKey::None;
    std::u32string text;
};
Key K(VirtualKey v) { return {v, {}}; }
Key T(std::u32string s) { return {VirtualKey::None, std::move(s)}; }

// Sends one keystroke to the frame and returns whether the frame consumed it. A virtual key is a
// single event and its text is ignored. Text sends one event per character, and only the last
// character's result is returned. Empty text sends nothing and returns false.
bool press(CFrame* frame, const Key& key, Modifiers mods = {})
{
    bool consumed = false;
    if (key.virt != VirtualKey::None) {
        KeyboardEvent e;
        e.virt = key.virt;
        e.modifiers = mods;
        return frame->platformOnKeyboardEvent(e);
    }
    for (char32_t c : key.text) {
        KeyboardEvent e;
        e.character = c;
        e.modifiers = mods;
        consumed = frame->platformOnKeyboardEvent(e);
    }
    return consumed;
}

// The click count is set on the down event only. The up event is sent at the same point with its
// default count.
void click(CFrame* frame, CPoint where, int clicks = 1)
{
    MouseDownEvent down(where, GuiTest::leftButton());
    down.clickCount = clicks;
    frame->platformOnMouseDown(down);
    MouseUpEvent up(where, GuiTest::leftButton());
    frame->platformOnMouseUp(up);
}

// Each test gets a 200 x 100 frame holding one field at (10, 10)-(110, 30) with tag 7. The field's
// range is capped at 100 and its value starts at 40. Its listener records the begin, change and
// end reports.
class TextEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = new CFrame(CRect(0, 0, 200, 100));
        edit = new CTextEdit(CRect(10, 10, 110, 30), &listener, 7);
        // With the top of the range at 100, typed values above it are clamped on commit. For
        // example, "250" is reported as 100.
        edit->setMax(100);
        // As the editor does: the parameter's own conversions, here one decimal.
        edit->setValueToStringFunction([](float v, std::string& s, CParamDisplay*) {
            // With one decimal, the value 40 shows as "40.0". This is the text that is fully
            // selected when editing starts.
            s = TextViewText::formatNumber(v, 1);
            return true;
        });
        // Every string the field asks to convert is recorded. This lets tests see that conversion
        // happens only on commit unless immediate text change is on.
        edit->setStringToValueFunction([this](std::string_view s, float& v, CTextEdit*) {
            converted.emplace_back(s);
            return TextViewText::parseNumber(s, v);
        });
        edit->setValue(40);
        frame->addView(edit);
    }
    // Only the frame is released here. The field was added to the frame, so it is not released
    // separately.
    void TearDown() override { frame->forget(); }

    CFrame* frame = nullptr;
    CTextEdit* edit = nullptr;
    GuiTest::RecordingListener listener;
    std::vector<std::string> converted;
};

TEST_F(TextEditTest, KeystrokesAfterAClick)
{
    using V = VirtualKey;
    using Events = std::vector<std::string>;
    // Each case lists the keys pressed after the click, the listener reports expected, and the
    // text shown once editing has ended.
    struct Case {
        const char* name;
        std::vector<Key> keys;
        Events events;
        const char* shown; // the field's text afterwards
    };
    // Traces from "40.0" with all four characters selected. Home then Delete removes "4", and
    // typing 3 gives "30.0". End then Left puts the caret before the last "0", so 5 gives "40.50",
    // which is 40.5. Right then Back leaves "40.", and 5 gives "40.5". Left puts the caret at 0,
    // so 1 gives "140.0", which is clamped to 100. Three Backs from the end leave "4", and 2 gives
    // 42.
    const Case cases[] = {
        {"typing replaces the selected text, Return commits", {T(U"12.5"), K(V::Return)},
         {"begin", "change 12.5", "end"}, "12.5"},
        {"Enter commits too", {T(U"7"), K(V::Enter)}, {"begin", "change 7", "end"}, "7.0"},
        {"Escape cancels", {T(U"12.5"), K(V::Escape)}, {}, "40.0"},
        {"text the conversion rejects reports nothing", {T(U"abc"), K(V::Return)}, {}, "40.0"},
        {"the value is kept in range", {T(U"250"), K(V::Return)}, {"begin", "change 100", "end"}, "100.0"},
        {"the same value is still reported", {K(V::Return)}, {"begin", "change 40", "end"}, "40.0"},
        {"Backspace from the end", {K(V::End), K(V::Back), K(V::Back), K(V::Back), T(U"2"), K(V::Return)},
         {"begin", "change 42", "end"}, "42.0"},
        {"Backspace on the selection empties the field", {K(V::Back), T(U"7"), K(V::Return)},
         {"begin", "change 7", "end"}, "7.0"},
        {"Home and Delete", {K(V::Home), K(V::Delete), T(U"3"), K(V::Return)}, {"begin", "change 30", "end"},
         "30.0"},
        {"Left moves the caret", {K(V::End), K(V::Left), T(U"5"), K(V::Return)}, {"begin", "change 40.5", "end"},
         "40.5"},
        {"Right collapses the selection at its end", {K(V::Right), K(V::Back), T(U"5"), K(V::Return)},
         {"begin", "change 40.5", "end"}, "40.5"},
        {"Left collapses it at its start", {K(V::Left), T(U"1"), K(V::Return)}, {"begin", "change 100", "end"},
         "100.0"},
        {"Backspace at the start does nothing", {K(V::Home), K(V::Back), K(V::Return)},
         {"begin", "change 40", "end"}, "40.0"},
        {"control characters are not text", {T(U"\u0007"), K(V::Return)}, {"begin", "change 40", "end"}, "40.0"},
    };
    // Each case resets the value to 40 and clicks again. It then checks that the click started
    // editing with the whole "40.0" selected (0 to 4), so every key sequence acts on the same
    // starting state.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case may have committed another value, so the value is reset to 40.
        edit->setValue(40);
        listener.events.clear();
        // (50, 20) lies inside the field's rectangle, so this click starts editing.
        click(frame, CPoint(50, 20));
        ASSERT_TRUE(edit->isEditingText());
        EXPECT_EQ(frame->getFocusView(), edit);
        EXPECT_EQ(edit->getEditText(), "40.0");
        EXPECT_EQ(edit->getSelectionStart(), 0u);
        EXPECT_EQ(edit->getSelectionEnd(), 4u);
        for (const Key& k : c.keys)
            press(frame, k);
        // Every case ends with Return, Enter or Escape, or with text the conversion rejects. Each
        // of these ends editing and clears the focus.
        EXPECT_FALSE(edit->isEditingText());
        EXPECT_EQ(frame->getFocusView(), nullptr);
        EXPECT_EQ(listener.events, c.events);
        // The shown text comes from the value-to-string conversion, not from what was typed. A
        // committed "7" therefore shows as "7.0". After Escape or rejected text, the value 40 is
        // kept.
        EXPECT_EQ(edit->getText(), c.shown);
    }
}

TEST_F(TextEditTest, NothingIsReportedWhileTyping)
{
    click(frame, CPoint(50, 20));
    press(frame, T(U"12"));
    EXPECT_TRUE(listener.events.empty());
    EXPECT_TRUE(converted.empty());
    EXPECT_EQ(edit->getEditText(), "12");
    // Typing replaced the whole selection, so the caret sits after the two typed characters.
    EXPECT_EQ(edit->getCaret(), 2u);
    press(frame, K(VirtualKey::Return));
    // The conversion runs once, on Return, with the raw typed text.
    EXPECT_EQ(converted, std::vector<std::string>{"12"});
}

// With immediate text change, each edit converts the text and reports at once. "1" reports change
// 1. "1x" fails to convert and reports nothing. Back returns to "1" and reports change 1 again. No
// key commits, so editing goes on.
TEST_F(TextEditTest, ImmediateTextChangeReportsEachEdit)
{
    edit->setImmediateTextChange(true);
    click(frame, CPoint(50, 20));
    press(frame, T(U"1"));
    press(frame, T(U"x")); // "1x" does not convert
    press(frame, K(VirtualKey::Back));
    EXPECT_EQ(listener.events, (std::vector<std::string>{"begin", "change 1", "end", "begin", "change 1", "end"}));
    EXPECT_TRUE(edit->isEditingText());
}

TEST_F(TextEditTest, AClickElsewhereCommits)
{
    click(frame, CPoint(50, 20));
    press(frame, T(U"55"));
    // (150, 80) is inside the frame but outside the field, so the click ends editing and commits
    // as Return does.
    click(frame, CPoint(150, 80));
    EXPECT_FALSE(edit->isEditingText());
    EXPECT_EQ(frame->getFocusView(), nullptr);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"begin", "change 55", "end"}));
    EXPECT_EQ(edit->getText(), "55.0");
}

TEST_F(TextEditTest, ClickingAnotherFieldCommitsThisOneAndEditsThatOne)
{
    GuiTest::RecordingListener otherListener;
    // The second field has its own listener and tag 8, and no conversion functions. It sits at
    // (10, 50)-(110, 70), where the click at (50, 60) lands.
    auto* other = new CTextEdit(CRect(10, 50, 110, 70), &otherListener, 8);
    other->setMax(100);
    frame->addView(other);
    click(frame, CPoint(50, 20));
    press(frame, T(U"9"));
    click(frame, CPoint(50, 60));
    // The first field is committed before the second one starts editing. Its listener sees only
    // its own "9".
    EXPECT_EQ(listener.events, (std::vector<std::string>{"begin", "change 9", "end"}));
    EXPECT_TRUE(other->isEditingText());
    EXPECT_EQ(frame->getFocusView(), other);
    press(frame, T(U"3"));
    press(frame, K(VirtualKey::Return));
    EXPECT_EQ(otherListener.events, (std::vector<std::string>{"begin", "change 3", "end"}));
    EXPECT_EQ(other->getText(), "3.00"); // no conversion set: the precision's decimals
}

TEST_F(TextEditTest, KeysAreLeftAloneWhenNotEditing)
{
    frame->setFocusView(nullptr);
    // While no view has the focus, typed keys are not consumed.
    EXPECT_FALSE(press(frame, T(U"5")));
    // Focus given by other means starts editing, as a click does.
    frame->setFocusView(edit);
    EXPECT_TRUE(edit->isEditingText());
    EXPECT_TRUE(press(frame, T(U"5")));
    // While editing, Tab and Control+c are not consumed and leave the text alone. The only edit is
    // the typed "5", which replaced the selected "40.0".
    EXPECT_FALSE(press(frame, K(VirtualKey::Tab)));
    EXPECT_FALSE(press(frame, T(U"c"), Modifiers(ModifierKey::Control)));
    EXPECT_EQ(edit->getEditText(), "5");
}

TEST_F(TextEditTest, DoubleClickStyleStartsOnlyOnADoubleClick)
{
    // The double-click flag is added to the existing style bits rather than replacing them.
    edit->setStyle(edit->getStyle() | CParamDisplay::kDoubleClickStyle);
    click(frame, CPoint(50, 20), 1);
    // A single click leaves the field as it was.
    EXPECT_FALSE(edit->isEditingText());
    click(frame, CPoint(50, 20), 2);
    EXPECT_TRUE(edit->isEditingText());
}

TEST_F(TextEditTest, EditsWholeCharactersOfUtf8Text)
{
    click(frame, CPoint(50, 20));
    press(frame, T(U"a\u00e9\u20ac"));
    // The edit text holds the typed characters as UTF-8 bytes.
    EXPECT_EQ(edit->getEditText(), "a\xC3\xA9\xE2\x82\xAC");
    press(frame, K(VirtualKey::Left));
    // Left steps over the whole last character. Back then removes the whole middle character, not
    // a single byte of it.
    press(frame, K(VirtualKey::Back));
    EXPECT_EQ(edit->getEditText(), "a\xE2\x82\xAC");
    // After the deletion the caret sits after "a", at 1.
    EXPECT_EQ(edit->getCaret(), 1u);
    press(frame, K(VirtualKey::Escape));
    // Escape cancels the edit, so nothing is reported.
    EXPECT_TRUE(listener.events.empty());
}

TEST_F(TextEditTest, LeavingTheTreeWhileEditingReportsNothing)
{
    click(frame, CPoint(50, 20));
    press(frame, T(U"77"));
    // Removing the field while it is being edited clears the frame's focus and commits nothing.
    frame->removeView(edit, true);
    EXPECT_EQ(frame->getFocusView(), nullptr);
    EXPECT_TRUE(listener.events.empty());
}

TEST_F(TextEditTest, WithoutAConversionTheTextIsANumberInAnyLocale)
{
    // Without a string-to-value function, the field parses the text itself. It accepts a point or
    // a single comma as the decimal separator, and surrounding blanks and a leading plus sign. It
    // rejects trailing text, empty text and more than one comma.
    edit->setStringToValueFunction(nullptr);
    struct Case {
        const char* name;
        std::u32string typed;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"point", U"1.5", {"begin", "change 1.5", "end"}},
        {"comma", U"2,25", {"begin", "change 2.25", "end"}},
        {"blanks and a plus sign", U" +3 ", {"begin", "change 3", "end"}},
        {"trailing text", U"4 dB", {}},
        {"empty", U"", {}},
        {"two commas", U"1,2,3", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listener.events.clear();
        click(frame, CPoint(50, 20));
        // Back empties the selected "40.0", so the typed text is the field's whole content. The
        // "empty" case types nothing at all.
        press(frame, K(VirtualKey::Back));
        press(frame, T(c.typed));
        press(frame, K(VirtualKey::Return));
        EXPECT_EQ(listener.events, c.events);
    }
}

TEST(ParamDisplayText, ValueTextUsesThePrecisionOrTheConversion)
{
    struct Case {
        float value;
        uint8_t precision;
        const char* text;
    };
    const Case cases[] = {
        {0.123456f, 2, "0.12"}, {0.5f, 0, "0"}, {1.5f, 0, "2"}, {-0.001f, 2, "0.00"}, {-2.25f, 1, "-2.2"},
        {1000.f, 3, "1000.000"},
    };
    CParamDisplay display(CRect(0, 0, 10, 10));
    // The range is widened to plus or minus 10000 so that 1000 and the negative values are not
    // clamped before they are formatted.
    display.setMin(-10000);
    display.setMax(10000);
    for (const Case& c : cases) {
        display.setPrecision(c.precision);
        display.setValue(c.value);
        EXPECT_EQ(display.getValueText(), c.text) << c.value;
    }
    display.setValueToStringFunction([](float v, std::string& s, CParamDisplay*) {
        // Returning false rejects the value, so the display falls back to its own precision text.
        if (v < 0)
            return false;
        s = std::to_string(static_cast<int>(v)).insert(0, 1, '+');
        return true;
    });
    display.setValue(12);
    EXPECT_EQ(display.getValueText(), "+12");
    display.setValue(-1);
    // The precision is still 3 from the table's last case, so the rejected -1 shows with three
    // decimals.
    EXPECT_EQ(display.getValueText(), "-1.000"); // rejected: the default text
}

// The text style on a 200 x 40 field over a blue frame background.
class TextDrawing : public ::testing::Test {
protected:
    // This blue is the frame's background. It shows wherever the field paints nothing.
    static constexpr uint32_t kBlue = argb(0, 0, 255);
    static constexpr uint32_t kBlack = argb(0, 0, 0);

    void SetUp() override
    {
        frame = new CFrame(CRect(0, 0, 220, 60));
        frame->setBackgroundColor(CColor(0, 0, 255));
        label = new CTextLabel(CRect(10, 10, 210, 50), "8888");
        label->setFont(stockFont("~ NormalFontBig"));
        label->setBackColor(kBlackCColor);
        label->setFontColor(kWhiteCColor);
        label->setFrameColor(kRedCColor);
        label->setShadowColor(kGreenCColor);
        frame->addView(label);
    }
    void TearDown() override { frame->forget(); }

    // The first and last columns inside the field (its frame excluded) where text shows.
    std::pair<int, int> textColumns()
    {
        GuiTest::Render r(frame);
        int first = -1, last = -1;
        // The scan skips the two outer pixels of the field on each side, which keeps the frame out
        // of it. For each column it stops at the first non-black pixel. It returns -1 for both
        // ends when no text shows.
        for (int x = 12; x < 208; ++x)
            for (int y = 12; y < 48; ++y)
                if (r.at(x, y) != kBlack) {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
        return {first, last};
    }

    CFrame* frame = nullptr;
    CTextLabel* label = nullptr;
};

// In a field from x = 10 to 210, left-aligned text starts near the left edge, and a 20-pixel inset
// moves it 20 to the right. Right-aligned text must reach column 205. Centred text must leave
// equal room on both sides, measured from 10 and from 209, within 2 pixels.
TEST_F(TextDrawing, AlignmentAndInsetPlaceTheText)
{
    struct Case {
        CHoriTxtAlign align;
        CPoint inset;
        int firstMin, firstMax; // where the first text column may be
    };
    const Case cases[] = {
        {kLeftText, {}, 10, 14},
        {kLeftText, {20, 0}, 30, 34},
        {kRightText, {}, 150, 200},
        {kCenterText, {}, 60, 150},
    };
    for (const Case& c : cases) {
        label->setHoriAlign(c.align);
        label->setTextInset(c.inset);
        const auto [first, last] = textColumns();
        SCOPED_TRACE(testing::Message() << "align " << c.align << " inset " << c.inset.x << ": " << first << ".."
                                        << last);
        EXPECT_GE(first, c.firstMin);
        EXPECT_LE(first, c.firstMax);
        // A lower bound on the first column cannot tell right alignment from a short left-aligned
        // text, so the last column is checked too.
        if (c.align == kRightText) {
            EXPECT_GE(last, 205);
        }
        if (c.align == kCenterText) {
            EXPECT_LE(std::abs((first - 10) - (209 - last)), 2); // as much room left as right
        }
    }
}

// The field's left column is x = 10 and its top-left pixel is (10, 10). (20, 30) lies inside, left
// of the text. A frame width of 0 draws no frame even without kNoFrame. Transparency skips only
// the back colour, so the red frame still shows over blue. A round rect leaves its corner
// unpainted. kNoDrawStyle paints nothing at all.
TEST_F(TextDrawing, FrameBackgroundAndShadowFollowTheStyle)
{
    constexpr uint32_t kRed = argb(255, 0, 0);
    struct Case {
        const char* name;
        int32_t style;
        bool transparent;
        CCoord frameWidth;
        uint32_t edge;   // at the left edge, mid-height
        uint32_t inside; // inside, away from the text
        uint32_t corner; // the field's top-left pixel
    };
    const Case cases[] = {
        {"framed", 0, false, 1, kRed, kBlack, kRed},
        {"no frame", CParamDisplay::kNoFrame, false, 1, kBlack, kBlack, kBlack},
        {"frame width 0", 0, false, 0, kBlack, kBlack, kBlack},
        {"transparent", CParamDisplay::kNoFrame, true, 1, kBlue, kBlue, kBlue},
        {"transparent, framed", 0, true, 1, kRed, kBlue, kRed},
        {"round rect", CParamDisplay::kRoundRectStyle | CParamDisplay::kNoFrame, false, 1, kBlack, kBlack, kBlue},
        {"no draw", CParamDisplay::kNoDrawStyle, false, 1, kBlue, kBlue, kBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case sets the style, transparency and frame width, so no setting carries over from
        // the case before.
        label->setStyle(c.style);
        label->setTransparency(c.transparent);
        label->setFrameWidth(c.frameWidth);
        GuiTest::Render r(frame);
        EXPECT_EQ(r.at(10, 30), c.edge);
        EXPECT_EQ(r.at(20, 30), c.inside);
        EXPECT_EQ(r.at(10, 10), c.corner);
    }
}

TEST_F(TextDrawing, ShadowAndNoTextStyles)
{
    // Pixels where one channel clearly dominates (the glyph edges blend with black).
    enum Channel { kGreen, kWhite };
    // Counts the pixels of one colour over the whole frame. Green means a strong green channel
    // with weak red and blue. White means all three channels are bright.
    auto count = [&](Channel ch) {
        GuiTest::Render r(frame);
        int n = 0;
        for (int y = 0; y < r.height(); ++y)
            for (int x = 0; x < r.width(); ++x) {
                const uint32_t p = r.at(x, y);
                // The pixels are read as 0xRRGGBB, with red in bits 16 to 23 and blue in the
                // lowest byte.
                const int red = (p >> 16) & 0xff, green = (p >> 8) & 0xff, blue = p & 0xff;
                n += ch == kGreen ? (green > 100 && red < 60 && blue < 60) : (red > 100 && green > 100 && blue > 100);
            }
        return n;
    };
    label->setStyle(CParamDisplay::kNoFrame);
    // The shadow colour is set in SetUp, but without kShadowText nothing green is drawn.
    EXPECT_EQ(count(kGreen), 0);
    EXPECT_GT(count(kWhite), 0);
    label->setStyle(CParamDisplay::kNoFrame | CParamDisplay::kShadowText);
    EXPECT_GT(count(kGreen), 0);
    EXPECT_GT(count(kWhite), 0);
    // With a fully transparent shadow colour, the shadow leaves no trace even though kShadowText
    // is set.
    label->setShadowColor(kTransparentCColor);
    EXPECT_EQ(count(kGreen), 0);
    label->setStyle(CParamDisplay::kNoFrame | CParamDisplay::kNoTextStyle);
    EXPECT_EQ(count(kWhite), 0);
}

TEST_F(TextDrawing, EditingShowsTheSelectionAndTheCaret)
{
    // This field has no listener and keeps its default range. It covers the same rectangle as the
    // label, and is added after it, so it is drawn over it.
    auto* edit = new CTextEdit(CRect(10, 10, 210, 50));
    edit->setStyle(CParamDisplay::kNoFrame);
    edit->setBackColor(kBlackCColor);
    edit->setFontColor(kWhiteCColor);
    edit->setValue(0.5f);
    frame->addView(edit);
    auto nonBlackColumns = [&] {
        GuiTest::Render r(frame);
        int n = 0;
        for (int x = 12; x < 208; ++x)
            n += r.at(x, 11) != kBlack; // above the glyphs and the caret: only the selection reaches it
        return n;
    };
    // Before editing, nothing is highlighted.
    EXPECT_EQ(nonBlackColumns(), 0);
    click(frame, CPoint(100, 30));
    ASSERT_TRUE(edit->isEditingText());
    // The click selects the whole text, so its highlight spans many columns of row 11.
    EXPECT_GT(nonBlackColumns(), 10); // the selected text
    press(frame, K(VirtualKey::End));
    // End collapses the selection, so the highlight disappears.
    EXPECT_EQ(nonBlackColumns(), 0);
    // The caret: one bright column right of the text, in rows the glyphs leave empty.
    GuiTest::Render r(frame);
    int caretColumns = 0;
    for (int x = 12; x < 208; ++x)
        caretColumns += r.at(x, 46) != kBlack;
    EXPECT_GE(caretColumns, 1);
    EXPECT_LE(caretColumns, 2);
}

// A description that knows the built-in colours and fonts.
class BuiltInDescription : public IUIDescription {
public:
    CBitmap* getBitmap(std::string_view) const override { return nullptr; }
    CFontRef getFont(std::string_view name) const override { return stockFont(name); }
    bool getColor(std::string_view name, CColor& c) const override
    {
        UIColorValue v;
        // An unparsable colour name returns false, so the factory leaves that attribute at its
        // default. The "no-such-colour" case below shows this.
        if (!parseColorValue(name, v))
            return false;
        c = CColor(v.r, v.g, v.b, v.a);
        return true;
    }
    int32_t getTagForName(std::string_view) const override { return -1; }
    IControlListener* getControlListener(std::string_view) const override { return nullptr; }
    IController* getController() const override { return nullptr; }
    CView* createView(std::string_view, IController*) const override { return nullptr; }
};

template <class T>
SharedPointer<T> createFromAttributes(const char* cls, const std::vector<std::pair<std::string, std::string>>& attrs)
{
    BuiltInDescription desc;
    UIAttributes a;
    a.setAttribute("class", cls);
    for (const auto& [k, v] : attrs)
        a.setAttribute(k, v);
    CView* v = UIViewFactory().createView(a, &desc);
    // If the view is not a T, the dynamic cast gives null and the shared pointer stays empty.
    SharedPointer<T> out(dynamic_cast<T*>(v));
    if (v)
        v->forget();
    return out;
}

TEST(TextViewCreators, TextFieldTakesTheTextStyleAttributes)
{
    auto edit = createFromAttributes<CTextEdit>(
        "CTextEdit", {{"origin", "5, 20"},
                      {"size", "60, 20"},
                      {"back-color", "~ BlackCColor"},
                      {"font", "~ NormalFontSmall"},
                      {"font-color", "#cdcdcd"},
                      {"frame-color", "~ TransparentCColor"},
                      {"shadow-color", "#4f4f4f80"},
                      {"frame-width", "0"},
                      {"round-rect-radius", "4"},
                      {"style-round-rect", "true"},
                      {"style-shadow-text", "true"},
                      {"style-no-frame", "false"},
                      {"style-doubleclick", "true"},
                      {"text-alignment", "left"},
                      {"text-inset", "2, 3"},
                      {"text-shadow-offset", "0, 0"},
                      {"background-offset", "1, 2"},
                      {"value-precision", "1"},
                      {"font-antialias", "false"},
                      {"transparent", "true"},
                      {"immediate-text-change", "false"},
                      {"secure-style", "true"},
                      {"placeholder-title", "dB"},
                      {"wants-focus", "false"}});
    ASSERT_TRUE(edit);
    // An origin of (5, 20) and a size of 60 x 20 give the rectangle (5, 20)-(65, 40).
    EXPECT_EQ(edit->getViewSize(), CRect(5, 20, 65, 40));
    EXPECT_EQ(edit->getBackColor(), kBlackCColor);
    EXPECT_EQ(edit->getFont(), stockFont("~ NormalFontSmall"));
    EXPECT_EQ(edit->getFontColor(), CColor(0xcd, 0xcd, 0xcd));
    EXPECT_EQ(edit->getFrameColor(), kTransparentCColor);
    // Per this expectation, the fourth byte of "#4f4f4f80" becomes the alpha.
    EXPECT_EQ(edit->getShadowColor(), CColor(0x4f, 0x4f, 0x4f, 0x80));
    EXPECT_EQ(edit->getFrameWidth(), 0);
    EXPECT_EQ(edit->getRoundRectRadius(), 4);
    // "style-no-frame" is false, so the style holds exactly the three flags set to true.
    EXPECT_EQ(edit->getStyle(),
              CParamDisplay::kRoundRectStyle | CParamDisplay::kShadowText | CParamDisplay::kDoubleClickStyle);
    EXPECT_EQ(edit->getHoriAlign(), kLeftText);
    EXPECT_EQ(edit->getTextInset(), CPoint(2, 3));
    EXPECT_EQ(edit->getShadowTextOffset(), CPoint(0, 0));
    EXPECT_EQ(edit->getBackOffset(), CPoint(1, 2));
    EXPECT_EQ(edit->getPrecision(), 1);
    EXPECT_FALSE(edit->getAntialias());
    EXPECT_TRUE(edit->getTransparency());
    EXPECT_FALSE(edit->getImmediateTextChange());
    EXPECT_TRUE(edit->getSecureStyle());
    EXPECT_EQ(edit->getPlaceholderString(), "dB");
    EXPECT_FALSE(edit->getWantsFocus());
}

TEST(TextViewCreators, LabelTitleAndDisplayDefaults)
{
    auto label = createFromAttributes<CTextLabel>("CTextLabel", {{"title", "Depth"}, {"text-alignment", "right"}});
    ASSERT_TRUE(label);
    EXPECT_EQ(label->getText(), "Depth");
    EXPECT_EQ(label->getHoriAlign(), kRightText);
    // Unknown names and malformed values leave the defaults.
    auto display = createFromAttributes<CParamDisplay>(
        "CParamDisplay", {{"font-color", "no-such-colour"}, {"text-alignment", "middle"}, {"value-precision", "x"}});
    ASSERT_TRUE(display);
    EXPECT_EQ(display->getFontColor(), kWhiteCColor);
    EXPECT_EQ(display->getHoriAlign(), kCenterText);
    EXPECT_EQ(display->getPrecision(), 2);
}

} // namespace
