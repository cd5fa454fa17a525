// The editor's X11 window driven through the X server's input path (XTest), as a person's mouse
// and keyboard drive it: the server picks the window under the pointer, translates coordinates,
// applies pointer grabs and the keyboard focus. Events sent straight to the window would skip all
// of that.
#include "CountingRunLoop.h"
#include "DisplayConnection.h"
#include "X11Window.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace {

using namespace Steinberg;
using VSTGUI::X11::IWindowListener;
using VSTGUI::X11::PlatformKey;
using VSTGUI::X11::PlatformMouse;
using VSTGUI::X11::X11Window;

class Recorder : public IWindowListener {
public:
    std::vector<PlatformMouse> mice;
    std::vector<PlatformKey> keys;

    void onDraw(cairo_t* cr, double, double, double, double) override
    {
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        cairo_paint(cr);
    }
    void onMouse(const PlatformMouse& m) override { mice.push_back(m); }
    bool onKey(const PlatformKey& k) override
    {
        keys.push_back(k);
        return true;
    }
    void onIdle() override {}

    const PlatformMouse* last(PlatformMouse::Kind kind) const
    {
        for (auto it = mice.rbegin(); it != mice.rend(); ++it)
            if (it->kind == kind)
                return &*it;
        return nullptr;
    }
    int count(PlatformMouse::Kind kind) const
    {
        int n = 0;
        for (const auto& m : mice)
            n += m.kind == kind;
        return n;
    }
};

// The window sits inside a host-like parent that is not at the screen's corner, so root and
// window coordinates differ.
class X11WindowPointerInputTest : public ::testing::TestWithParam<double> {
protected:
    static constexpr int kParentX = 37, kParentY = 53;
    static constexpr double kLogicalW = 200, kLogicalH = 150;

    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            GTEST_SKIP() << "no X display";
        conn_ = hv::testing::connectToDisplay();
        ASSERT_EQ(xcb_connection_has_error(conn_), 0);
        const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(conn_, &xcb_test_id);
        ASSERT_TRUE(xtest && xtest->present) << "the X server has no XTEST extension";
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
        const uint32_t overrideRedirect = 1;  // placed where asked, whatever window manager runs
        parent_ = makeTopLevel(kParentX, kParentY, 500, 400, overrideRedirect);
        symbols_ = xcb_key_symbols_alloc(conn_);
        scale_ = GetParam();
        ASSERT_TRUE(window_.open(parent_, kLogicalW, kLogicalH, scale_, &loop_, &recorder_));
        // Mapped and viewable before the pointer moves in.
        for (int i = 0; i < 20; ++i)
            loop_.pump();
    }

    void TearDown() override
    {
        window_.close();
        if (symbols_)
            xcb_key_symbols_free(symbols_);
        if (conn_) {
            // Nothing left pressed for the next test.
            for (uint8_t b = 1; b <= 3; ++b)
                xcb_test_fake_input(conn_, XCB_BUTTON_RELEASE, b, 0, XCB_NONE, 0, 0, 0);
            for (xcb_window_t w : windows_)
                xcb_destroy_window(conn_, w);
            xcb_flush(conn_);
            xcb_disconnect(conn_);
        }
    }

    xcb_window_t makeTopLevel(int x, int y, int w, int h, uint32_t overrideRedirect)
    {
        const xcb_window_t id = xcb_generate_id(conn_);
        xcb_create_window(conn_, XCB_COPY_FROM_PARENT, id, screen_->root, x, y, w, h, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, XCB_CW_OVERRIDE_REDIRECT,
                          &overrideRedirect);
        xcb_map_window(conn_, id);
        xcb_flush(conn_);
        windows_.push_back(id);
        return id;
    }

    // A point of the window, in window pixels, on the screen.
    void rootPoint(int px, int py, int16_t& rx, int16_t& ry)
    {
        xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
            conn_, xcb_translate_coordinates(conn_, window_.windowId(), screen_->root, px, py), nullptr);
        ASSERT_NE(t, nullptr);
        rx = t->dst_x;
        ry = t->dst_y;
        std::free(t);
    }

    void movePointer(int px, int py)
    {
        int16_t rx = 0, ry = 0;
        rootPoint(px, py, rx, ry);
        xcb_test_fake_input(conn_, XCB_MOTION_NOTIFY, 0, 0, screen_->root, rx, ry, 0);
        settle();
    }
    void button(uint8_t b, bool press)
    {
        xcb_test_fake_input(conn_, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, b, 0, XCB_NONE, 0, 0, 0);
        settle();
    }
    void key(xcb_keysym_t sym)
    {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, sym);
        ASSERT_TRUE(codes && codes[0] != XCB_NO_SYMBOL) << "no key for keysym " << sym;
        const xcb_keycode_t code = codes[0];
        std::free(codes);
        xcb_test_fake_input(conn_, XCB_KEY_PRESS, code, 0, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(conn_, XCB_KEY_RELEASE, code, 0, XCB_NONE, 0, 0, 0);
        settle();
    }
    // Our fake input is processed before this round trip returns; then the window reads it.
    void settle()
    {
        std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
        for (int i = 0; i < 3; ++i)
            loop_.pump();
    }

    int px(double logical) const { return static_cast<int>(logical * scale_); }

    xcb_connection_t* conn_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    xcb_window_t parent_ = 0;
    std::vector<xcb_window_t> windows_;
    xcb_key_symbols_t* symbols_ = nullptr;
    double scale_ = 1;
    hv::testing::CountingRunLoop loop_;
    Recorder recorder_;
    X11Window window_;
};

TEST_P(X11WindowPointerInputTest, AClickReportsTheLogicalPointUnderThePointer)
{
    movePointer(px(120), px(40));
    button(1, true);
    button(1, false);
    const PlatformMouse* down = recorder_.last(PlatformMouse::Kind::Down);
    const PlatformMouse* up = recorder_.last(PlatformMouse::Kind::Up);
    ASSERT_NE(down, nullptr);
    ASSERT_NE(up, nullptr);
    EXPECT_DOUBLE_EQ(down->x, 120);
    EXPECT_DOUBLE_EQ(down->y, 40);
    EXPECT_EQ(down->button, 1);
    EXPECT_DOUBLE_EQ(up->x, 120);
    EXPECT_DOUBLE_EQ(up->y, 40);
}

TEST_P(X11WindowPointerInputTest, ADragMovesByTheDistanceThePointerMoved)
{
    movePointer(px(50), px(30));
    button(1, true);
    for (int step = 1; step <= 6; ++step)
        movePointer(px(50), px(30 + 10 * step));
    const PlatformMouse* down = recorder_.last(PlatformMouse::Kind::Down);
    const PlatformMouse* lastMove = recorder_.last(PlatformMouse::Kind::Move);
    ASSERT_NE(down, nullptr);
    ASSERT_NE(lastMove, nullptr);
    EXPECT_EQ(lastMove->buttonsHeld & 1u, 1u);
    EXPECT_DOUBLE_EQ(lastMove->y - down->y, 60);
    EXPECT_DOUBLE_EQ(lastMove->x - down->x, 0);

    // Past the window's edge the button's implicit grab keeps the moves coming, still in our
    // window's coordinates.
    movePointer(px(50), px(kLogicalH + 20));
    EXPECT_DOUBLE_EQ(recorder_.last(PlatformMouse::Kind::Move)->y, kLogicalH + 20);
    button(1, false);
    EXPECT_DOUBLE_EQ(recorder_.last(PlatformMouse::Kind::Up)->y, kLogicalH + 20);
}

TEST_P(X11WindowPointerInputTest, TheWheelStepsAtThePointer)
{
    movePointer(px(80), px(90));
    const struct {
        uint8_t button;
        double dx, dy;
    } cases[] = {{4, 0, 1}, {5, 0, -1}, {6, 1, 0}, {7, -1, 0}};
    for (const auto& c : cases) {
        const int before = recorder_.count(PlatformMouse::Kind::Wheel);
        button(c.button, true);
        button(c.button, false);
        ASSERT_EQ(recorder_.count(PlatformMouse::Kind::Wheel), before + 1) << "button " << int(c.button);
        const PlatformMouse* wheel = recorder_.last(PlatformMouse::Kind::Wheel);
        EXPECT_DOUBLE_EQ(wheel->deltaX, c.dx);
        EXPECT_DOUBLE_EQ(wheel->deltaY, c.dy);
        EXPECT_DOUBLE_EQ(wheel->x, 80);
        EXPECT_DOUBLE_EQ(wheel->y, 90);
    }
}

// A host's window manager and toolkit answer a click by focusing the host's own window, with a
// time later than the click's. The keys typed next, Return included, must still reach us and
// not the host's shortcuts.
TEST_P(X11WindowPointerInputTest, KeysTypedAfterAClickReachTheWindowEvenWhenTheHostTookTheFocusLater)
{
    const xcb_window_t host = makeTopLevel(600, 500, 80, 60, 1);
    settle();
    movePointer(px(30), px(30));
    xcb_test_fake_input(conn_, XCB_BUTTON_PRESS, 1, 0, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(conn_, XCB_BUTTON_RELEASE, 1, 0, XCB_NONE, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
    // The host's answer comes before we read the click, a few milliseconds later in server time.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    xcb_set_input_focus(conn_, XCB_INPUT_FOCUS_PARENT, host, XCB_CURRENT_TIME);
    settle();
    ASSERT_EQ(recorder_.count(PlatformMouse::Kind::Down), 1);

    key('1');
    key('0');
    key(0xff0d);  // Return
    std::vector<uint32_t> typed;
    for (const PlatformKey& k : recorder_.keys)
        if (k.down)
            typed.push_back(k.keysym);
    EXPECT_EQ(typed, (std::vector<uint32_t> {'1', '0', 0xff0d}));
}

INSTANTIATE_TEST_SUITE_P(Scales, X11WindowPointerInputTest, ::testing::Values(1.0, 2.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                             return info.param == 1.0 ? std::string("Scale1") : std::string("Scale2");
                         });

} // namespace
