// The option menu: its pop-up list (placement, check mark, hover, choosing,
// closing) and stepping with the wheel.
#include "COptionMenu.h"
#include "GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace VSTGUI;

#if defined(__SANITIZE_ADDRESS__)
// Text drawing loads fontconfig, which keeps its cache for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace {

using Events = std::vector<std::string>;

// A down and an up at the same point with the left button, both sent through the frame's platform
// entry points the way host events arrive.
void click(CFrame* frame, CPoint where)
{
    MouseDownEvent down(where, GuiTest::leftButton());
    frame->platformOnMouseDown(down);
    MouseUpEvent up(where, GuiTest::leftButton());
    frame->platformOnMouseUp(up);
}

CPoint centre(const CRect& r) { return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

// Returns whether the frame handled the key.
bool key(CFrame* frame, VirtualKey v)
{
    KeyboardEvent e;
    e.virt = v;
    return frame->platformOnKeyboardEvent(e);
}

// The editor's size and a 23-entry list with two separators, as the waveform menu has.
class OptionMenuTest : public ::testing::Test {
protected:
    // Entries 7 and 15 are "-" separators, so the entries that can be chosen are 0–6, 8–14 and
    // 16–22.
    static constexpr int kEntries = 23;
    static constexpr int kSeparatorA = 7, kSeparatorB = 15;

    // (400, 215), which open() clicks, lies inside the menu at 365..460 by 205..225.
    void SetUp() override
    {
        frame = new CFrame(CRect(0, 0, 675, 455));
        menu = makeMenu(CRect(365, 205, 460, 225));
        frame->addView(menu);
    }
    void TearDown() override { frame->forget(); }

    // With the range set to 0..22, the control's value is the entry index; kCheckStyle is what
    // draws the check mark tested below.
    COptionMenu* makeMenu(const CRect& r)
    {
        auto* m = new COptionMenu(r, &listener, 7, nullptr, CParamDisplay::kCheckStyle);
        for (int i = 0; i < kEntries; ++i)
            m->addEntry(i == kSeparatorA || i == kSeparatorB ? "-" : "Entry " + std::to_string(i));
        m->setMin(0);
        m->setMax(kEntries - 1);
        return m;
    }

    // The listener is cleared after setting the value, so tests see only what happens once the
    // list is open; the open list must be the frame's modal view. A failed ASSERT here returns
    // only from this helper, not from the test.
    void open(float value)
    {
        menu->setValue(value);
        listener.events.clear();
        click(frame, CPoint(400, 215));
        ASSERT_TRUE(menu->isPopupOpen());
        ASSERT_NE(frame->getModalView(), nullptr);
        ASSERT_EQ(frame->getModalView(), menu->getPopupView());
    }

    CFrame* frame = nullptr;
    COptionMenu* menu = nullptr;
    GuiTest::RecordingListener listener;
};

// Indices out of range give an empty string; once all entries are removed the current index is -1
// and a click opens nothing.
TEST_F(OptionMenuTest, EntriesAndSeparators)
{
    EXPECT_EQ(menu->getNbEntries(), kEntries);
    EXPECT_EQ(menu->getEntry(3), "Entry 3");
    EXPECT_EQ(menu->getEntry(kEntries), "");
    EXPECT_EQ(menu->getEntry(-1), "");
    EXPECT_TRUE(menu->isSeparatorEntry(kSeparatorA));
    EXPECT_FALSE(menu->isSeparatorEntry(3));
    menu->setValue(4.4f);
    EXPECT_EQ(menu->getCurrentIndex(), 4);
    menu->removeAllEntry();
    EXPECT_EQ(menu->getNbEntries(), 0);
    EXPECT_EQ(menu->getCurrentIndex(), -1);
    click(frame, CPoint(400, 215));
    EXPECT_FALSE(menu->isPopupOpen()); // nothing to show
}

// The indices sit on both sides of each separator and at both ends; each round reopens with value
// 3, so the "change" report names the clicked row.
TEST_F(OptionMenuTest, ChoosingAnEntryReportsItsIndex)
{
    for (int i : {0, 6, 8, 14, 16, 22}) {
        SCOPED_TRACE(i);
        open(3);
        const CRect row = menu->getPopupEntryRect(i);
        ASSERT_FALSE(row.isEmpty());
        click(frame, centre(row));
        EXPECT_FALSE(menu->isPopupOpen());
        EXPECT_EQ(frame->getModalView(), nullptr);
        EXPECT_EQ(listener.events, (Events{"begin", "change " + std::to_string(i), "end"}));
        EXPECT_EQ(menu->getCurrentIndex(), i);
    }
}

// A separator row is thinner than an entry row; clicking it keeps the list open, and chooseEntry
// refuses it without any report.
TEST_F(OptionMenuTest, SeparatorsCannotBeChosen)
{
    open(3);
    for (int i : {kSeparatorA, kSeparatorB}) {
        const CRect row = menu->getPopupEntryRect(i);
        ASSERT_FALSE(row.isEmpty());
        EXPECT_LT(row.getHeight(), menu->getPopupEntryRect(3).getHeight()); // a thin line
        click(frame, centre(row));
        EXPECT_TRUE(menu->isPopupOpen());
    }
    EXPECT_FALSE(menu->chooseEntry(kSeparatorA));
    EXPECT_TRUE(listener.events.empty());
}

// Captureless lambdas convert to the plain function pointer in Case; after each close the value
// stays 5 and nothing is reported.
TEST_F(OptionMenuTest, ClosingWithoutChoosing)
{
    struct Case {
        const char* name;
        void (*close)(CFrame*);
    };
    const Case cases[] = {
        {"click outside", [](CFrame* f) { click(f, CPoint(10, 10)); }},
        {"Escape", [](CFrame* f) { EXPECT_TRUE(key(f, VirtualKey::Escape)); }},
        {"Return with nothing under the pointer", [](CFrame* f) { EXPECT_TRUE(key(f, VirtualKey::Return)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(5);
        c.close(frame);
        EXPECT_FALSE(menu->isPopupOpen());
        EXPECT_EQ(frame->getModalView(), nullptr);
        EXPECT_TRUE(listener.events.empty());
        EXPECT_EQ(menu->getCurrentIndex(), 5);
    }
    // The click that closed the list reached nothing beneath it; the next one opens it again.
    click(frame, CPoint(400, 215));
    EXPECT_TRUE(menu->isPopupOpen());
}

// Down from 6 skips separator 7 and lands on 8; Up twice from 8 goes to 6 (skipping 7) and then to
// 5.
TEST_F(OptionMenuTest, ArrowKeysStepOverSeparatorsAndReturnChooses)
{
    open(6);
    EXPECT_TRUE(key(frame, VirtualKey::Down)); // from the current entry, over the separator
    EXPECT_TRUE(key(frame, VirtualKey::Return));
    EXPECT_EQ(listener.events, (Events{"begin", "change 8", "end"}));
    open(8);
    key(frame, VirtualKey::Up);
    key(frame, VirtualKey::Up);
    key(frame, VirtualKey::Return);
    EXPECT_EQ(listener.events, (Events{"begin", "change 5", "end"}));
}

// Where the list opens: below the menu, else above it, else as low as fits;
// always two pixels clear of the editor's edges.
TEST_F(OptionMenuTest, TheListOpensWhereItFitsInsideTheEditor)
{
    // Below puts the list's top at the menu's bottom, Above puts the list's bottom at the menu's
    // top, and MovedUp puts the list's bottom 2 pixels above the frame's bottom edge.
    enum Place { Below, Above, MovedUp };
    // translateToFrame turns menuRect into frame coordinates for clicking and checks; for example
    // (5, 20, 65, 40) in a container at (365, 10) becomes (370, 30, 430, 50).
    struct Case {
        const char* name;
        CRect menuRect; // inside a container at containerOrigin
        CPoint containerOrigin;
        CCoord frameHeight;
        int entries;
        Place place;
    };
    const Case cases[] = {
        {"room below", CRect(10, 5, 105, 25), {0, 0}, 455, kEntries, Below},
        {"room below, inside a container", CRect(5, 20, 65, 40), {365, 10}, 455, kEntries, Below},
        {"the waveform menu: moved up", CRect(365, 205, 460, 225), {0, 0}, 455, kEntries, MovedUp},
        {"low in the editor: above", CRect(5, 20, 65, 40), {20, 390}, 455, 12, Above},
        {"at the bottom edge: above", CRect(10, 433, 105, 453), {0, 0}, 455, 3, Above},
        {"right edge: moved left", CRect(640, 5, 675, 25), {0, 0}, 455, kEntries, Below},
        {"a short editor: smaller rows", CRect(10, 5, 105, 25), {0, 0}, 250, kEntries, MovedUp},
        {"just tall enough for 28 rows", CRect(5, 20, 65, 40), {20, 380}, 455, 28, MovedUp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own frame and forgets it at the end; the fixture's frame is not
        // used here.
        auto* f = new CFrame(CRect(0, 0, 675, c.frameHeight));
        auto* container = new CViewContainer(CRect(c.containerOrigin, CPoint(675, c.frameHeight)));
        auto* m = new COptionMenu(c.menuRect, &listener, 7, nullptr, CParamDisplay::kCheckStyle);
        for (int i = 0; i < c.entries; ++i)
            m->addEntry(i == kSeparatorA || i == kSeparatorB ? "-" : "Entry " + std::to_string(i));
        container->addView(m);
        f->addView(container);
        const CRect own = m->translateToFrame(m->getViewSize());
        click(f, centre(own));
        ASSERT_TRUE(m->isPopupOpen());
        const CRect list = m->getPopupView()->getViewSize();
        EXPECT_GE(list.top, 2);
        EXPECT_LE(list.bottom, c.frameHeight - 2);
        EXPECT_GE(list.left, 2);
        EXPECT_LE(list.right, 675 - 2);
        EXPECT_GE(list.getWidth(), m->getWidth());
        switch (c.place) {
        case Below:
            EXPECT_EQ(list.top, own.bottom);
            // The list keeps the menu's left edge unless that would pass 673, as in the "right
            // edge" case with the menu at 640.
            EXPECT_EQ(list.left, std::min(own.left, 675 - 2 - list.getWidth()));
            break;
        case Above: EXPECT_EQ(list.bottom, own.top); break;
        case MovedUp: EXPECT_EQ(list.bottom, c.frameHeight - 2); break;
        }
        // Every entry gets a row of its own, in order, inside the list.
        for (int i = 1; i < c.entries; ++i)
            EXPECT_GE(m->getPopupEntryRect(i).top, m->getPopupEntryRect(i - 1).bottom);
        EXPECT_LE(m->getPopupEntryRect(c.entries - 1).bottom, list.bottom);
        f->forget();
    }
}

// Drawn at the scales hosts use, the list shows whole: its last entry and its
// border lie on pixel rows of the image that nothing cuts.
TEST_F(OptionMenuTest, TheOpenListIsDrawnWholeAtEveryScale)
{
    // The fixture's menu opens moved up, so list.bottom is 453; at scale 1.5 the border row is
    // floor(452.5 × 1.5) = 678, compared with the row ceil(3) = 3 above it, inside the list.
    open(0);
    const CRect list = menu->getPopupView()->getViewSize();
    for (double scale : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(scale);
        GuiTest::Render shot(frame, scale);
        ASSERT_TRUE(shot.valid());
        const int x = static_cast<int>((list.left + list.right) / 2 * scale);
        // The border's bottom row, fully opaque, with at least one image row below it.
        const int borderRow = static_cast<int>(std::floor((list.bottom - 0.5) * scale));
        EXPECT_LT(borderRow, shot.height() - 1);
        EXPECT_EQ(shot.alphaAt(x, borderRow), 255);
        EXPECT_NE(shot.at(x, borderRow), shot.at(x, borderRow - static_cast<int>(std::ceil(2 * scale))))
            << "the border differs from the list's inside";
    }
}

// kPopupStyle places the list so the current entry, 4, lines up with the menu's top at 100.
TEST_F(OptionMenuTest, PopupStyleOpensTheCurrentEntryOverTheMenu)
{
    auto* m = makeMenu(CRect(100, 100, 195, 120));
    m->setStyle(CParamDisplay::kPopupStyle);
    m->setValue(4);
    frame->addView(m);
    click(frame, CPoint(150, 110));
    ASSERT_TRUE(m->isPopupOpen());
    EXPECT_EQ(m->getPopupEntryRect(4).top, 100);
}

// The brightest pixel rows in a column band of the list: where the check mark is.
std::vector<int> markRows(CFrame* frame, const CRect& list)
{
    // For each row inside the list's one-pixel border, scans columns 2 to 13 from its left edge
    // and records the row once if the byte at bits 8–15 of any pixel there is above 150.
    GuiTest::Render r(frame);
    std::vector<int> rows;
    for (int y = static_cast<int>(list.top) + 1; y < static_cast<int>(list.bottom) - 1; ++y)
        for (int x = static_cast<int>(list.left) + 2; x < static_cast<int>(list.left) + 14; ++x)
            if (((r.at(x, y) >> 8) & 0xff) > 150) {
                rows.push_back(y);
                break;
            }
    return rows;
}

// For both entries, every bright row must fall inside that entry's rectangle; Escape closes the
// list before it is opened again.
TEST_F(OptionMenuTest, TheCheckMarkShowsTheCurrentEntry)
{
    for (int current : {3, 20}) {
        SCOPED_TRACE(current);
        open(static_cast<float>(current));
        const CRect list = menu->getPopupView()->getViewSize();
        const std::vector<int> rows = markRows(frame, list);
        ASSERT_FALSE(rows.empty());
        const CRect row = menu->getPopupEntryRect(current);
        EXPECT_GE(rows.front(), row.top);
        EXPECT_LT(rows.back(), row.bottom);
        key(frame, VirtualKey::Escape);
    }
    // Without the check style there is no mark.
    menu->setStyle(0);
    open(3);
    EXPECT_TRUE(markRows(frame, menu->getPopupView()->getViewSize()).empty());
}

TEST_F(OptionMenuTest, HoverHighlightsTheRowUnderThePointer)
{
    open(3);
    const CRect row = menu->getPopupEntryRect(10);
    // The probe is 3 pixels in from the row's right end, and each call to pixel() renders again.
    const CPoint probe(row.right - 3, centre(row).y);
    auto pixel = [&] {
        GuiTest::Render r(frame);
        return r.at(static_cast<int>(probe.x), static_cast<int>(probe.y));
    };
    const uint32_t plain = pixel();
    // The moves carry no pressed buttons, so they are hover and not a drag; moving to row 12 must
    // bring row 10 back to its plain colour.
    MouseMoveEvent over(centre(row), MouseEventButtonState());
    frame->platformOnMouseMove(over);
    const uint32_t hovered = pixel();
    EXPECT_NE(hovered, plain);
    MouseMoveEvent away(centre(menu->getPopupEntryRect(12)), MouseEventButtonState());
    frame->platformOnMouseMove(away);
    EXPECT_EQ(pixel(), plain);
}

// A negative deltaY moves to the next entry and a positive one to the previous, skipping
// separators; at either end the wheel is still consumed but reports nothing, and the list never
// opens.
TEST_F(OptionMenuTest, WheelStepsOverSeparators)
{
    struct Case {
        float start;
        double deltaY;
        Events events;
    };
    const Case cases[] = {
        {3, -1, {"begin", "change 4", "end"}},  // down: next
        {4, 1, {"begin", "change 3", "end"}},   // up: previous
        {6, -1, {"begin", "change 8", "end"}},  // over a separator
        {16, 1, {"begin", "change 14", "end"}}, // and back
        {0, 1, {}},                             // at either end it stays
        {22, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " by " << c.deltaY);
        menu->setValue(c.start);
        listener.events.clear();
        MouseWheelEvent e;
        e.mousePosition = CPoint(400, 215);
        e.deltaY = c.deltaY;
        frame->platformOnMouseWheel(e);
        EXPECT_TRUE(e.consumed);
        EXPECT_EQ(listener.events, c.events);
        EXPECT_FALSE(menu->isPopupOpen());
    }
}

// Removing the menu while its list is open leaves the frame with no modal view and reports
// nothing.
TEST_F(OptionMenuTest, RemovingTheMenuClosesItsList)
{
    open(3);
    frame->removeView(menu, true);
    EXPECT_EQ(frame->getModalView(), nullptr);
    EXPECT_TRUE(listener.events.empty());
}

// The listener removes the menu from inside valueChanged while entry 5 is chosen; the frame must
// end with no views and no modal view.
TEST_F(OptionMenuTest, AListenerMayRemoveTheMenuWhileItReports)
{
    struct Remover : IControlListener {
        CFrame* frame = nullptr;
        void valueChanged(CControl* c) override { frame->removeView(c, true); }
    } remover;
    remover.frame = frame;
    menu->setListener(&remover);
    open(3);
    click(frame, centre(menu->getPopupEntryRect(5)));
    EXPECT_EQ(frame->getNbViews(), 0u);
    EXPECT_EQ(frame->getModalView(), nullptr);
}

} // namespace
