// The editor's X11 window against a real X server (a virtual one in CI): it must appear as a
// child of the host's window, paint through cairo, turn X input into platform events and leave
// nothing behind in the server or the host's run loop.
#include "CountingRunLoop.h"
#include "DisplayConnection.h"
#include "X11Window.h"
#include "platform/WindowInvalidationCases.h"

#include "pluginterfaces/base/smartpointer.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace Steinberg;
using VSTGUI::X11::IWindowListener;
using VSTGUI::X11::PlatformKey;
using VSTGUI::X11::PlatformModifiers;
using VSTGUI::X11::PlatformMouse;
using VSTGUI::X11::X11Window;

// One onDraw call as the listener saw it: the logical rectangle passed in, the horizontal scale of
// the context's matrix and the clip's extents. Tests can then check scaling and clipping without
// reading pixels.
struct Draw {
    double x, y, w, h;
    double matrixScale;
    double clipX0, clipY0, clipX1, clipY1;
};

// Records every callback in arrival order and paints a solid colour taken from r, g and b. A pixel
// read therefore tells which paint reached the screen. The hooks let a test draw more, act from
// inside onMouse, or throw from onIdle.
class RecordingListener : public IWindowListener {
public:
    // Colour of the next paint. Tests change it between invalidations, so a pixel shows whether
    // its area was repainted afterwards.
    double r = 1, g = 0, b = 0;
    std::function<void(cairo_t*)> extraDrawing;
    // Runs after the event is stored, so a hook that closes the window still leaves that event in
    // mice.
    std::function<void()> onMouseHook;
    bool throwOnIdle = false;

    std::vector<Draw> draws;
    std::vector<PlatformMouse> mice;
    std::vector<PlatformKey> keys;
    int idles = 0;

    // The matrix and clip are captured before painting. cairo_paint fills the whole clip, so the
    // painted area is exactly the clip the window set up.
    void onDraw(cairo_t* cr, double x, double y, double w, double h) override
    {
        Draw d {x, y, w, h, 0, 0, 0, 0, 0};
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        // xx is the horizontal factor of the user-to-device matrix; with no rotation it equals the
        // window's scale, 2 at double scale.
        d.matrixScale = m.xx;
        cairo_clip_extents(cr, &d.clipX0, &d.clipY0, &d.clipX1, &d.clipY1);
        draws.push_back(d);
        cairo_set_source_rgb(cr, r, g, b);
        cairo_paint(cr);
        if (extraDrawing)
            extraDrawing(cr);
    }
    void onMouse(const PlatformMouse& m) override
    {
        mice.push_back(m);
        if (onMouseHook)
            onMouseHook();
    }
    bool onKey(const PlatformKey& k) override
    {
        keys.push_back(k);
        return true;
    }
    void onIdle() override
    {
        ++idles;
        // Lets a test check that an exception leaving a listener, inside the run loop's timer,
        // does not escape fireAll.
        if (throwOnIdle)
            throw std::runtime_error("idle");
    }
};

// Each test gets a fresh 240x180 mapped top-level window that stands in for the host's parent,
// plus a counting run loop and a recording listener. The window under test paints and reads events
// on its own connection. For that reason, checks of pixels, the window tree or focus made on conn_
// poll through pumpUntil.
class X11WindowTest : public ::testing::Test {
protected:
    static constexpr int kParentWidth = 240, kParentHeight = 180;

    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        // Skipping leaves conn_ null, which TearDown checks before touching the server.
        if (!display || !*display)
            GTEST_SKIP() << "no X display";
        conn_ = hv::testing::connectToDisplay();
        ASSERT_EQ(xcb_connection_has_error(conn_), 0);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
        parent_ = xcb_generate_id(conn_);
        // A checked request reports a creation error here; xcb_request_check returns null only
        // when the server accepted the request.
        ASSERT_EQ(xcb_request_check(conn_, xcb_create_window_checked(
                                               conn_, XCB_COPY_FROM_PARENT, parent_, screen->root, 0, 0,
                                               kParentWidth, kParentHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                                               screen->root_visual, 0, nullptr)),
                  nullptr);
        // The child can only become viewable, and its pixels readable with GetImage, once the
        // parent is mapped.
        ASSERT_EQ(xcb_request_check(conn_, xcb_map_window_checked(conn_, parent_)), nullptr);
    }

    void TearDown() override
    {
        // Runs even when the test never opened a window or already closed it. Closing here happens
        // before the parent is destroyed; the opposite order has a test of its own.
        window_.close();
        if (conn_) {
            // A test that destroyed the parent itself sets parent_ to 0, so it is not destroyed a
            // second time.
            if (parent_)
                xcb_destroy_window(conn_, parent_);
            xcb_flush(conn_);
            xcb_disconnect(conn_);
        }
    }

    // Pumps the run loop until done() holds; the bound only keeps a broken build from hanging.
    bool pumpUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // done is checked before the first pump, so a condition that already holds returns true
        // without pumping.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            loop_.pump();
        }
        return true;
    }

    // Reads one pixel with GetImage in ZPixmap format and keeps the low 24 bits. These compare
    // directly with the 0xRRGGBB colours the tests expect.
    uint32_t pixel(xcb_window_t w, int x, int y)
    {
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            conn_, xcb_get_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, w, x, y, 1, 1, ~0u), nullptr);
        // This value is above 24 bits, so it can never equal a masked reading or an expected
        // colour. pixelOnceDrawn keeps polling, and the assertion then fails with this value
        // shown.
        if (!reply)
            return 0xdeadbeef;
        uint32_t value = 0;
        // Copies the first four bytes of the reply's data into a 32-bit value rather than casting
        // the data pointer.
        std::memcpy(&value, xcb_get_image_data(reply), sizeof value);
        std::free(reply);
        return value & 0xffffffu;
    }

    // The window's requests and ours reach the server on separate connections, so the read
    // back waits until the painted colour shows.
    uint32_t pixelOnceDrawn(xcb_window_t w, int x, int y, uint32_t expected)
    {
        uint32_t value = 0;
        // Returns the last value read even on timeout, so a failing EXPECT prints the colour
        // actually on screen.
        pumpUntil([&] { return (value = pixel(w, x, y)) == expected; });
        return value;
    }

    // Counts parent_'s children with QueryTree, or returns -1 if the query fails. Tests expect 1
    // while a window is open, and 0 after close or a failed open.
    int childCount()
    {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(conn_, xcb_query_tree(conn_, parent_), nullptr);
        if (!tree)
            return -1;
        const int n = xcb_query_tree_children_length(tree);
        std::free(tree);
        return n;
    }

    // Reports the window's size in device pixels, or -1 for both sides when the geometry query
    // fails.
    void pixelSize(xcb_window_t w, int& width, int& height)
    {
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, w), nullptr);
        width = g ? g->width : -1;
        height = g ? g->height : -1;
        std::free(g);
    }

    // Returns false if open fails or no draw arrives within five seconds. On success at least one
    // paint has happened before the test checks anything.
    bool openAndDraw(double w, double h, double scale)
    {
        if (!window_.open(parent_, w, h, scale, &loop_, &listener_))
            return false;
        return pumpUntil([&] { return !listener_.draws.empty(); });
    }

    void send(const void* event)
    {
        // With propagate 0 and an empty mask, the X protocol sends the event to the client that
        // created the destination window. This skips the server's pointer and focus handling,
        // which the XTest-driven tests exercise instead.
        xcb_send_event(conn_, 0, window_.windowId(), XCB_EVENT_MASK_NO_EVENT, static_cast<const char*>(event));
        xcb_flush(conn_);
    }

    // Coordinates are window pixels. root is set to parent_ and the root coordinates stay 0. time
    // feeds the window's double-click detection.
    void sendButton(uint8_t type, uint8_t button, int16_t x, int16_t y, uint16_t state, uint32_t time = 0)
    {
        xcb_button_press_event_t e {};
        e.response_type = type;
        e.detail = button;
        e.time = time;
        e.root = parent_;
        e.event = window_.windowId();
        e.event_x = x;
        e.event_y = y;
        e.state = state;
        e.same_screen = 1;
        send(&e);
    }

    xcb_connection_t* conn_ = nullptr;
    xcb_window_t parent_ = 0;
    hv::testing::CountingRunLoop loop_;
    RecordingListener listener_;
    X11Window window_;
};

TEST_F(X11WindowTest, PaintsAsAChildOfTheParentAndLeavesNothingWhenClosed)
{
    ASSERT_TRUE(openAndDraw(120, 80, 1));
    EXPECT_TRUE(window_.isOpen());
    const xcb_window_t child = window_.windowId();
    EXPECT_NE(child, 0u);
    EXPECT_EQ(childCount(), 1);
    // The first timer registered fires every 16 ms, about 60 times a second; alongside it there is
    // exactly one event handler.
    EXPECT_EQ(loop_.timers().at(0).milliseconds, 16u);
    EXPECT_EQ(loop_.handlerCount(), 1u);
    EXPECT_EQ(loop_.timerCount(), 1u);
    int w = 0, h = 0;
    pixelSize(child, w, h);
    EXPECT_EQ(w, 120);
    EXPECT_EQ(h, 80);
    EXPECT_EQ(pixelOnceDrawn(child, 5, 5, 0xff0000), 0xff0000u);
    // (119, 79) is the last pixel inside 120x80, so the paint covers the whole window and not just
    // its top-left part.
    EXPECT_EQ(pixel(child, 119, 79), 0xff0000u);
    EXPECT_GE(listener_.idles, 1);

    window_.close();
    EXPECT_FALSE(window_.isOpen());
    EXPECT_EQ(window_.windowId(), 0u);
    EXPECT_EQ(childCount(), 0);
    EXPECT_TRUE(loop_.timerCount() + loop_.handlerCount() == 0);
    // A second close on a window that is already closed must change nothing and must not fail.
    window_.close();

    // The same parent takes a new window, drawn afresh.
    listener_ = RecordingListener {};
    // Green tells this new window's paint apart from the red of the previous one.
    listener_.r = 0, listener_.g = 1, listener_.b = 0;
    ASSERT_TRUE(openAndDraw(60, 40, 1));
    EXPECT_EQ(childCount(), 1);
    EXPECT_EQ(pixelOnceDrawn(window_.windowId(), 30, 20, 0x00ff00), 0x00ff00u);
    window_.close();
    EXPECT_EQ(childCount(), 0);
    EXPECT_TRUE(loop_.timerCount() + loop_.handlerCount() == 0);
}

TEST_F(X11WindowTest, DoubleScaleDoublesThePixelsAndScalesTheContext)
{
    listener_.r = 0, listener_.g = 0, listener_.b = 1;
    listener_.extraDrawing = [](cairo_t* cr) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_rectangle(cr, 0, 0, 1, 1);  // one logical pixel: two by two on screen
        cairo_fill(cr);
    };
    ASSERT_TRUE(openAndDraw(50, 40, 2));
    int w = 0, h = 0;
    pixelSize(window_.windowId(), w, h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 80);
    const Draw& d = listener_.draws.front();
    // The matrix scale is 2 while d.w and d.h stay 50 and 40, so listeners draw in logical units.
    EXPECT_DOUBLE_EQ(d.matrixScale, 2);
    EXPECT_DOUBLE_EQ(d.w, 50);
    EXPECT_DOUBLE_EQ(d.h, 40);
    EXPECT_EQ(pixelOnceDrawn(window_.windowId(), 1, 1, 0xffffff), 0xffffffu);
    // (1, 1) is the last pixel of the 2x2 white block and (2, 2) the first pixel outside it, which
    // stays blue.
    EXPECT_EQ(pixel(window_.windowId(), 2, 2), 0x0000ffu);
    EXPECT_EQ(pixel(window_.windowId(), 99, 79), 0x0000ffu);
}

TEST_F(X11WindowTest, InvalidatedAreasArePaintedOnceAsFewRectanglesClippedToTheWindow)
{
    ASSERT_TRUE(openAndDraw(120, 80, 1));
    // The cases are shared with the other platforms' window tests. Draws are cleared per case so
    // only that case's paints are compared.
    for (const WindowTest::InvalidationCase& c : WindowTest::invalidationCases()) {
        SCOPED_TRACE(c.name);
        listener_.draws.clear();
        for (const WindowTest::Area& r : c.invalidated)
            window_.invalidate(r.x, r.y, r.w, r.h);
        loop_.fireAll();
        // A second round of timers would record any paint deferred by one round, so
        // expectDrawnAreas can catch an area painted twice.
        loop_.fireAll();
        WindowTest::expectDrawnAreas(listener_.draws, c.expected);
    }
}

// Only what was invalidated reaches the window: the rest keeps the pixels it had.
TEST_F(X11WindowTest, OnlyTheRepaintedRectanglesChangeOnScreen)
{
    // Each scale opens a fresh window with a fresh listener, and the window is closed at the end
    // of each round.
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        listener_ = RecordingListener {};
        listener_.r = 1, listener_.g = 0, listener_.b = 0;
        ASSERT_TRUE(openAndDraw(120, 80, scale));
        const xcb_window_t id = window_.windowId();
        // Maps logical to pixel coordinates. At scale 2 the rectangle 10..15 covers pixels 20..29,
        // so at(15) - 1 = 29 is its last pixel.
        const auto at = [scale](double logical) { return static_cast<int>(logical * scale); };
        ASSERT_EQ(pixelOnceDrawn(id, at(50), at(50), 0xff0000), 0xff0000u);
        listener_.r = 0, listener_.g = 0, listener_.b = 1;
        window_.invalidate(10, 10, 5, 5);
        // 100 + 20 and 60 + 20 end exactly at the window's far corner, (120, 80).
        window_.invalidate(100, 60, 20, 20);
        EXPECT_EQ(pixelOnceDrawn(id, at(10), at(10), 0x0000ff), 0x0000ffu);
        EXPECT_EQ(pixelOnceDrawn(id, at(15) - 1, at(15) - 1, 0x0000ff), 0x0000ffu);
        EXPECT_EQ(pixelOnceDrawn(id, at(119), at(79), 0x0000ff), 0x0000ffu);
        // (15, 12) lies just right of the first rectangle and (9, 12) just left of it; (99, 70)
        // lies just left of the second. All three must keep the red.
        EXPECT_EQ(pixel(id, at(15), at(12)), 0xff0000u);
        EXPECT_EQ(pixel(id, at(9), at(12)), 0xff0000u);
        EXPECT_EQ(pixel(id, at(50), at(50)), 0xff0000u);
        EXPECT_EQ(pixel(id, at(99), at(70)), 0xff0000u);
        window_.close();
    }
}

// Uploads go through a ring in shared memory that starts over each time it is full: whole-window
// repaints fill it every other paint, small ones in between land at odd places in it, and every
// one must still show its own colour where it was painted, and only there.
TEST_F(X11WindowTest, RepaintsShowRightAcrossManyLapsOfTheUploadRing)
{
    listener_.r = 0, listener_.g = 1, listener_.b = 0;
    ASSERT_TRUE(openAndDraw(60, 40, 1));
    const xcb_window_t id = window_.windowId();
    const uint32_t colours[] = {0xff0000, 0x0000ff, 0xffff00, 0x00ffff, 0xff00ff, 0xffffff, 0x00ff00};
    // Fourteen rounds walk the seven colours twice. The spot's colour is three steps on, so it
    // always differs from the whole-window colour.
    for (int round = 0; round < 14; ++round) {
        SCOPED_TRACE(round);
        const uint32_t whole = colours[round % 7];
        const uint32_t spot = colours[(round + 3) % 7];
        // Splits 0xRRGGBB into 0..1 channels for cairo; for example, 0xffff00 gives r = 1, g = 1,
        // b = 0.
        listener_.r = (whole >> 16) / 255.0, listener_.g = ((whole >> 8) & 0xff) / 255.0, listener_.b = (whole & 0xff) / 255.0;
        window_.invalidate(0, 0, 60, 40);
        ASSERT_EQ(pixelOnceDrawn(id, 59, 39, whole), whole);
        EXPECT_EQ(pixel(id, 0, 0), whole);
        listener_.r = (spot >> 16) / 255.0, listener_.g = ((spot >> 8) & 0xff) / 255.0, listener_.b = (spot & 0xff) / 255.0;
        // The small rectangle wanders. Round 0 puts it at (3, 2), and round 10 at (8, 32), ending
        // at (15, 37). The largest x is 43 + 7 = 50 and the largest y is 32 + 5 = 37, so it always
        // stays inside 60x40.
        const int x = 3 + 5 * (round % 9), y = 2 + 3 * (round % 11);
        window_.invalidate(x, y, 7, 5);
        // (x + 6, y + 4) is the last pixel inside the 7x5 rectangle, and (x + 7, y + 5) the first
        // pixel diagonally outside it.
        ASSERT_EQ(pixelOnceDrawn(id, x + 6, y + 4, spot), spot);
        EXPECT_EQ(pixel(id, x, y), spot);
        EXPECT_EQ(pixel(id, x + 7, y + 5), whole) << "beyond the small rectangle";
        EXPECT_EQ(pixel(id, 59, 0), whole);
    }
}

TEST_F(X11WindowTest, ButtonsWheelAndMotionBecomePlatformMouseEvents)
{
    ASSERT_TRUE(openAndDraw(100, 60, 2));  // event coordinates are pixels, the listener's logical
    struct Case {
        uint8_t type;
        uint8_t button;
        int16_t x, y;
        uint16_t state;
        bool reported;
        PlatformMouse expected;
    };
    using K = PlatformMouse::Kind;
    auto mouse = [](K kind, double x, double y, int button, uint32_t mods, double dx = 0, double dy = 0,
                    uint32_t held = 0) {
        PlatformMouse m;
        m.kind = kind, m.x = x, m.y = y, m.button = button, m.modifiers = mods;
        m.deltaX = dx, m.deltaY = dy, m.buttonsHeld = held;
        return m;
    };
    // The expectations below read as follows. At scale 2, pixel (24, 14) becomes logical (12, 7),
    // and (31, 9) becomes (15.5, 4.5). Button masks 1 and 3 become buttonsHeld bits 1 | 4. Buttons
    // 4 to 7 become wheel steps. Neither wheel releases nor button 8 are reported. A leave at
    // pixel 200 is still reported, as 100.
    const uint16_t shiftCtrl = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL;
    const std::vector<Case> cases {
        {XCB_BUTTON_PRESS, 1, 24, 14, shiftCtrl, true,
         mouse(K::Down, 12, 7, 1, PlatformModifiers::kShift | PlatformModifiers::kControl)},
        {XCB_MOTION_NOTIFY, 0, 31, 9, XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_3, true,
         mouse(K::Move, 15.5, 4.5, 0, 0, 0, 0, 1 | 4)},
        {XCB_BUTTON_RELEASE, 1, 30, 10, XCB_BUTTON_MASK_1, true, mouse(K::Up, 15, 5, 1, 0)},
        {XCB_BUTTON_PRESS, 3, 2, 4, XCB_MOD_MASK_1 | XCB_MOD_MASK_4, true,
         mouse(K::Down, 1, 2, 3, PlatformModifiers::kAlt | PlatformModifiers::kSuper)},
        {XCB_BUTTON_PRESS, 2, 2, 4, 0, true, mouse(K::Down, 1, 2, 2, 0)},
        {XCB_BUTTON_PRESS, 4, 10, 10, 0, true, mouse(K::Wheel, 5, 5, 0, 0, 0, 1)},
        {XCB_BUTTON_RELEASE, 4, 10, 10, 0, false, {}},
        {XCB_BUTTON_PRESS, 5, 10, 10, 0, true, mouse(K::Wheel, 5, 5, 0, 0, 0, -1)},
        {XCB_BUTTON_PRESS, 6, 10, 10, XCB_MOD_MASK_SHIFT, true,
         mouse(K::Wheel, 5, 5, 0, PlatformModifiers::kShift, 1, 0)},
        {XCB_BUTTON_PRESS, 7, 10, 10, 0, true, mouse(K::Wheel, 5, 5, 0, 0, -1, 0)},
        {XCB_BUTTON_PRESS, 8, 10, 10, 0, false, {}},
        {XCB_ENTER_NOTIFY, 0, 8, 6, 0, true, mouse(K::Enter, 4, 3, 0, 0)},
        {XCB_LEAVE_NOTIFY, 0, 200, 6, 0, true, mouse(K::Exit, 100, 3, 0, 0)},
    };
    std::vector<PlatformMouse> expected;
    for (const Case& c : cases) {
        if (c.type == XCB_ENTER_NOTIFY || c.type == XCB_LEAVE_NOTIFY) {
            xcb_enter_notify_event_t e {};
            e.response_type = c.type;
            e.event = window_.windowId();
            e.event_x = c.x;
            e.event_y = c.y;
            e.state = c.state;
            send(&e);
        } else {
            // Button and motion events share their layout.
            sendButton(c.type, c.button, c.x, c.y, c.state, 1000 + 1000 * static_cast<uint32_t>(expected.size()));
        }
        if (c.reported)
            expected.push_back(c.expected);
    }
    ASSERT_TRUE(pumpUntil([&] { return listener_.mice.size() >= expected.size(); }));
    // Exact equality catches extra events, such as a reported wheel release, that the at-least
    // wait would let pass.
    ASSERT_EQ(listener_.mice.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const PlatformMouse& got = listener_.mice[i];
        const PlatformMouse& want = expected[i];
        EXPECT_EQ(got.kind, want.kind);
        EXPECT_DOUBLE_EQ(got.x, want.x);
        EXPECT_DOUBLE_EQ(got.y, want.y);
        EXPECT_EQ(got.button, want.button);
        EXPECT_EQ(got.modifiers, want.modifiers);
        EXPECT_EQ(got.clickCount, 1);
        EXPECT_DOUBLE_EQ(got.deltaX, want.deltaX);
        EXPECT_DOUBLE_EQ(got.deltaY, want.deltaY);
        EXPECT_EQ(got.buttonsHeld, want.buttonsHeld);
    }
}

TEST_F(X11WindowTest, ASecondPressOfTheSameButtonSoonAndCloseByIsADoubleClick)
{
    ASSERT_TRUE(openAndDraw(100, 60, 1));
    struct Press {
        uint8_t button;
        int16_t x, y;
        uint32_t time;
        int clickCount;
    };
    // The first two presses are 250 ms and 4 pixels apart on each axis, which still counts as a
    // double click. A gap of 300 ms, or of 5 pixels, starts over, and so does a change of button.
    const std::vector<Press> presses {
        {1, 10, 10, 5000, 1},
        {1, 14, 6, 5250, 2},   // at the limits of time and distance
        {1, 14, 6, 5300, 1},   // a third press starts over
        {1, 14, 6, 5600, 1},   // too late
        {1, 19, 6, 5700, 1},   // too far
        {3, 19, 6, 5750, 1},   // another button
        {3, 19, 6, 5800, 2},
        {1, 30, 30, 9000, 1},
        {1, 30, 30, 9100, 2},
    };
    for (const Press& p : presses)
        sendButton(XCB_BUTTON_PRESS, p.button, p.x, p.y, 0, p.time);
    ASSERT_TRUE(pumpUntil([&] { return listener_.mice.size() >= presses.size(); }));
    ASSERT_EQ(listener_.mice.size(), presses.size());
    for (std::size_t i = 0; i < presses.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(listener_.mice[i].kind, PlatformMouse::Kind::Down);
        EXPECT_EQ(listener_.mice[i].button, presses[i].button);
        EXPECT_EQ(listener_.mice[i].clickCount, presses[i].clickCount);
    }
}

TEST_F(X11WindowTest, APressGivesTheWindowTheKeyboardFocus)
{
    ASSERT_TRUE(openAndDraw(100, 60, 1));
    sendButton(XCB_BUTTON_PRESS, 1, 5, 5, 0, XCB_CURRENT_TIME);
    auto focus = [&] {
        // Focus is server state, so the test's own connection can poll it while the window sets it
        // on its connection.
        xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr);
        const xcb_window_t f = r ? r->focus : 0;
        std::free(r);
        return f;
    };
    EXPECT_TRUE(pumpUntil([&] { return focus() == window_.windowId(); }));
}

TEST_F(X11WindowTest, KeysBecomeKeysymsAndCharacters)
{
    ASSERT_TRUE(openAndDraw(100, 60, 1));
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(conn_);
    ASSERT_NE(symbols, nullptr);
    auto keycodeOf = [&](uint32_t keysym) -> uint8_t {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        // 0 stands for no key, since X keycodes start at 8.
        const uint8_t code = codes ? codes[0] : 0;
        std::free(codes);
        return code;
    };
    struct Case {
        uint32_t sentKeysym;  // looked up for its keycode
        bool down;
        uint16_t state;
        uint32_t keysym;
        char32_t character;
        uint32_t modifiers;
    };
    // Lock changes the character without being reported as a modifier, while Control adds kControl
    // but keeps 'a'. Keys that produce no text, such as Left and Home, give character 0.
    const std::vector<Case> cases {
        {'a', true, 0, 'a', U'a', 0},
        {'a', false, 0, 'a', U'a', 0},
        {'a', true, XCB_MOD_MASK_SHIFT, 'A', U'A', PlatformModifiers::kShift},
        {'a', true, XCB_MOD_MASK_LOCK, 'A', U'A', 0},
        {'a', true, XCB_MOD_MASK_CONTROL, 'a', U'a', PlatformModifiers::kControl},
        {'1', true, 0, '1', U'1', 0},
        {' ', true, 0, ' ', U' ', 0},
        {0xff0d, true, 0, 0xff0d, U'\r', 0},  // Return
        {0xff08, true, 0, 0xff08, 8, 0},      // BackSpace
        {0xff1b, true, 0, 0xff1b, 27, 0},     // Escape
        {0xff09, true, 0, 0xff09, U'\t', 0},  // Tab
        {0xffff, true, 0, 0xffff, 127, 0},    // Delete
        {0xff51, true, 0, 0xff51, 0, 0},      // Left
        {0xff50, true, 0, 0xff50, 0, 0},      // Home
    };
    for (const Case& c : cases) {
        const uint8_t code = keycodeOf(c.sentKeysym);
        ASSERT_NE(code, 0) << "no key for keysym " << c.sentKeysym;
        xcb_key_press_event_t e {};
        e.response_type = c.down ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
        e.detail = code;
        e.event = window_.windowId();
        e.state = c.state;
        e.same_screen = 1;
        send(&e);
    }
    // Only keycodes were needed, so the table is freed before pumping.
    xcb_key_symbols_free(symbols);
    ASSERT_TRUE(pumpUntil([&] { return listener_.keys.size() >= cases.size(); }));
    ASSERT_EQ(listener_.keys.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(listener_.keys[i].down, cases[i].down);
        EXPECT_EQ(listener_.keys[i].keysym, cases[i].keysym);
        EXPECT_EQ(static_cast<uint32_t>(listener_.keys[i].character), static_cast<uint32_t>(cases[i].character));
        EXPECT_EQ(listener_.keys[i].modifiers, cases[i].modifiers);
    }
}

TEST_F(X11WindowTest, OpenFailsWithoutLeavingAnythingBehind)
{
    xcb_pixmap_t pixmap = xcb_generate_id(conn_);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    ASSERT_EQ(xcb_request_check(conn_, xcb_create_pixmap_checked(conn_, screen->root_depth, pixmap, parent_, 8, 8)),
              nullptr);
    const uint32_t unused = xcb_generate_id(conn_);  // an id of ours never created: no such window
    struct Case {
        const char* name;
        uint32_t parent;
        double w, h, scale;
        bool refuseEvents, refuseTimers;
    };
    // The first five cases are invalid arguments, including a pixmap that is a drawable but not a
    // window. The last two make the run loop refuse registration partway through open, which must
    // undo what was already registered.
    const std::vector<Case> cases {
        {"parent 0", 0, 100, 60, 1, false, false},
        {"no such window", unused, 100, 60, 1, false, false},
        {"a pixmap", pixmap, 100, 60, 1, false, false},
        {"no width", parent_, 0, 60, 1, false, false},
        {"no scale", parent_, 100, 60, 0, false, false},
        {"descriptor refused", parent_, 100, 60, 1, true, false},
        {"timer refused", parent_, 100, 60, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh loop and listener per case keep the counts to that case alone.
        hv::testing::CountingRunLoop loop;
        loop.refuseEventHandlers = c.refuseEvents;
        loop.refuseTimers = c.refuseTimers;
        RecordingListener listener;
        X11Window window;
        EXPECT_FALSE(window.open(c.parent, c.w, c.h, c.scale, &loop, &listener));
        EXPECT_FALSE(window.isOpen());
        EXPECT_EQ(window.windowId(), 0u);
        EXPECT_TRUE(loop.timerCount() + loop.handlerCount() == 0);
        EXPECT_EQ(childCount(), 0);
        if (!c.refuseEvents && !c.refuseTimers) {
            // With valid run-loop behaviour but bad arguments, open must fail before it registers
            // anything with the loop.
            EXPECT_EQ(loop.registerCalls + loop.eventRegisterCalls, 0);
        }
    }
    // TearDown does not know about the pixmap, so it is freed here.
    xcb_free_pixmap(conn_, pixmap);
    xcb_flush(conn_);
}

TEST_F(X11WindowTest, CloseFromInsideACallbackAndThrowingListenersAreSafe)
{
    ASSERT_TRUE(openAndDraw(100, 60, 1));
    listener_.throwOnIdle = true;
    EXPECT_NO_THROW(loop_.fireAll());
    listener_.throwOnIdle = false;

    // The second press is already queued when the first one closes the window, so close must drop
    // it.
    listener_.onMouseHook = [&] { window_.close(); };
    sendButton(XCB_BUTTON_PRESS, 1, 5, 5, 0);
    sendButton(XCB_BUTTON_PRESS, 1, 6, 6, 0);  // never delivered: the first one closes
    ASSERT_TRUE(pumpUntil([&] { return !listener_.mice.empty(); }));
    EXPECT_EQ(listener_.mice.size(), 1u);
    EXPECT_FALSE(window_.isOpen());
    // Closing from inside a callback must still unregister everything and destroy the child.
    EXPECT_TRUE(loop_.timerCount() + loop_.handlerCount() == 0);
    EXPECT_EQ(childCount(), 0);

    // And the window opens again afterwards.
    listener_ = RecordingListener {};
    ASSERT_TRUE(openAndDraw(100, 60, 1));
    EXPECT_EQ(childCount(), 1);
}

TEST_F(X11WindowTest, SurvivesTheHostDestroyingTheParentFirst)
{
    ASSERT_TRUE(openAndDraw(100, 60, 1));
    // The server destroys the child together with its parent.
    xcb_destroy_window(conn_, parent_);
    xcb_flush(conn_);
    // Keeps TearDown from destroying the parent again.
    parent_ = 0;
    for (int i = 0; i < 20; ++i) {
        // The window keeps painting and reading events after its X window has gone, and close must
        // still unregister its timer and handler.
        window_.invalidate(0, 0, 100, 60);
        loop_.pump();
    }
    window_.close();
    EXPECT_TRUE(loop_.timerCount() + loop_.handlerCount() == 0);
}

} // namespace
