// The host's editor window with a view of our own in place of a plug-in's:
// the calls a view gets and their order, resizing, refusals, and the window
// manager's request to close.
#include "EditorWindow.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace hv::testing {
namespace {

using namespace Steinberg;

// Counts the timer ticks that the frame's run loop delivers. Its queryInterface refuses every
// interface, and addRef and release only return fixed counts, so the object is never freed through
// them and lives exactly as long as the FakeView that holds it.
class Ticker : public Linux::ITimerHandler {
public:
    int ticks = 0;
    void PLUGIN_API onTimer() override { ++ticks; }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 2; }
    uint32 PLUGIN_API release() override { return 1; }
};

// Records what the host does with it; while attached it ticks on the frame's run loop.
class FakeView : public IPlugView {
public:
    // These four fields are set by a test before open, and they decide the answers that the host
    // gets back: whether X11 is supported, the size getSize reports, the result attached returns,
    // and an optional size that attached requests from the frame.
    bool supportsX11 = true;
    ViewRect size {0, 0, 400, 300};
    tresult attachResult = kResultOk;
    std::optional<ViewRect> resizeInAttached;

    // These fields record what the host did: every call in its order, the parent window handed to
    // attached, the frame from setFrame, and the run loop the timer was registered with, so that
    // removed can unregister it.
    std::vector<std::string> calls;
    uintptr_t parent = 0;
    IPtr<IPlugFrame> frame;
    Ticker ticker;
    IPtr<Linux::IRunLoop> loop;

    tresult PLUGIN_API isPlatformTypeSupported(FIDString type) override
    {
        return supportsX11 && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
    }
    tresult PLUGIN_API attached(void* p, FIDString type) override
    {
        // The call is recorded before anything can fail, so a refused attach still shows up in
        // calls, as the "attached refused" case expects.
        calls.push_back(std::string("attached ") + type);
        parent = reinterpret_cast<uintptr_t>(p);
        // A refusal returns before the run loop is touched, so no timer is left registered for the
        // host to clean up.
        if (attachResult != kResultOk)
            return attachResult;
        // The run loop is found by querying the frame for IRunLoop. Without one, or if registering
        // the 5 ms timer fails, attach is refused.
        FUnknownPtr<Linux::IRunLoop> runLoop(frame);
        if (!runLoop || runLoop->registerTimer(&ticker, 5) != kResultOk)
            return kResultFalse;
        loop = runLoop;
        // The frame resizes its window and then calls onSize while attached is still running,
        // which is why "onSize 320x200" follows "attached" in the expected call list.
        if (resizeInAttached) {
            ViewRect wanted = *resizeInAttached;
            EXPECT_EQ(frame->resizeView(this, &wanted), kResultTrue);
        }
        return kResultOk;
    }
    tresult PLUGIN_API removed() override
    {
        calls.push_back("removed");
        // The timer is only unregistered if attached registered it. Clearing loop afterwards means
        // a second removed does nothing.
        if (loop)
            loop->unregisterTimer(&ticker);
        loop = nullptr;
        return kResultOk;
    }
    tresult PLUGIN_API onWheel(float) override { return kResultFalse; }
    tresult PLUGIN_API onKeyDown(char16, int16, int16) override { return kResultFalse; }
    tresult PLUGIN_API onKeyUp(char16, int16, int16) override { return kResultFalse; }
    tresult PLUGIN_API getSize(ViewRect* r) override
    {
        *r = size;
        return kResultOk;
    }
    tresult PLUGIN_API onSize(ViewRect* r) override
    {
        calls.push_back("onSize " + std::to_string(r->getWidth()) + "x" + std::to_string(r->getHeight()));
        // The view adopts the size it is given, so a later getSize reports the size the host
        // chose.
        size = *r;
        return kResultOk;
    }
    tresult PLUGIN_API onFocus(TBool) override { return kResultOk; }
    tresult PLUGIN_API setFrame(IPlugFrame* f) override
    {
        calls.push_back(f ? "setFrame" : "setFrame null");
        // The host passes null at close, which drops the held frame reference.
        frame = f;
        return kResultOk;
    }
    // The view refuses user resizing, so its size changes only through resizeView on the frame.
    tresult PLUGIN_API canResize() override { return kResultFalse; }
    tresult PLUGIN_API checkSizeConstraint(ViewRect*) override { return kResultOk; }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 2; }
    uint32 PLUGIN_API release() override { return 1; }
};

class EditorWindowWithFakeView : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X display";
    }
    FakeView view; // outlives the window, which closes it
    host::EditorWindow window;
};

TEST_F(EditorWindowWithFakeView, AttachesToItsWindowAndLeavesInReverseOrder)
{
    std::string error;
    ASSERT_TRUE(window.open(&view, "Fake", error)) << error;
    EXPECT_EQ(window.title(), "vst3host - Fake");
    EXPECT_NE(window.windowId(), 0u);
    EXPECT_EQ(view.parent, window.windowId());
    EXPECT_EQ(window.width(), 400);
    EXPECT_EQ(window.height(), 300);
    // The window's own connection and the view's timer.
    EXPECT_EQ(window.runLoop().handlerCount(), 1u);
    EXPECT_EQ(window.runLoop().timerCount(), 1u);

    EXPECT_TRUE(window.run(0.1));
    EXPECT_GT(view.ticker.ticks, 0) << "the frame's run loop serves the view's timer";
    host::WindowImage image;
    ASSERT_TRUE(window.capture(image, &error)) << error;
    EXPECT_EQ(image.width, 400);
    EXPECT_EQ(image.height, 300);
    EXPECT_EQ(image.pixels.size(), 400u * 300u);

    // The frame is kept past close to show that it refuses resizing once its window is gone.
    const IPtr<IPlugFrame> frame = window.frame();
    window.close();
    EXPECT_EQ(view.calls,
              std::vector<std::string>({"setFrame", "attached X11EmbedWindowID", "removed", "setFrame null"}));
    EXPECT_FALSE(window.isOpen());
    EXPECT_EQ(window.windowId(), 0u);
    EXPECT_EQ(window.runLoop().handlerCount(), 0u);
    EXPECT_EQ(window.runLoop().timerCount(), 0u);
    // A view that kept the frame can no longer resize a window that is gone.
    ViewRect rect {0, 0, 100, 100};
    EXPECT_EQ(frame->resizeView(&view, &rect), kResultFalse);
    window.close(); // twice is harmless
    // The count staying at 4 shows that the second close made no calls into the view.
    EXPECT_EQ(view.calls.size(), 4u);
}

TEST_F(EditorWindowWithFakeView, AResizeRequestResizesTheWindowThenTheView)
{
    // This must be set before open, because attached reads it.
    view.resizeInAttached = ViewRect {0, 0, 320, 200};
    std::string error;
    ASSERT_TRUE(window.open(&view, "Fake", error)) << error;
    EXPECT_EQ(view.calls, std::vector<std::string>({"setFrame", "attached X11EmbedWindowID", "onSize 320x200"}));
    EXPECT_EQ(window.width(), 320);
    EXPECT_EQ(window.height(), 200);
    host::WindowImage image;
    ASSERT_TRUE(window.capture(image, &error)) << error;
    EXPECT_EQ(image.width, 320);
    EXPECT_EQ(image.height, 200);

    // Same size: nothing to tell the view. Another view, or no size: refused.
    ViewRect same {0, 0, 320, 200};
    EXPECT_EQ(window.frame()->resizeView(&view, &same), kResultTrue);
    // Still three calls: a resize to the current size sends no onSize.
    EXPECT_EQ(view.calls.size(), 3u);
    FakeView other;
    EXPECT_EQ(window.frame()->resizeView(&other, &same), kResultFalse);
    ViewRect empty {0, 0, 0, 10};
    EXPECT_EQ(window.frame()->resizeView(&view, &empty), kInvalidArgument);
    EXPECT_EQ(window.frame()->resizeView(&view, nullptr), kInvalidArgument);
}

TEST_F(EditorWindowWithFakeView, RefusalsLeaveNothingOpen)
{
    struct Case {
        const char* what;
        bool nullView;
        bool supportsX11;
        ViewRect size;
        tresult attachResult;
        std::vector<std::string> calls;
    };
    // The first three cases are refused before setFrame, so the view records nothing. The fourth
    // is refused by attached itself, so the host undoes setFrame with a null frame and never calls
    // removed.
    const Case cases[] = {
        {"no view", true, true, {0, 0, 400, 300}, kResultOk, {}},
        {"no X11 support", false, false, {0, 0, 400, 300}, kResultOk, {}},
        {"no size", false, true, {0, 0, 0, 300}, kResultOk, {}},
        {"attached refused", false, true, {0, 0, 400, 300}, kResultFalse,
         {"setFrame", "attached X11EmbedWindowID", "setFrame null"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeView fake;
        fake.supportsX11 = c.supportsX11;
        fake.size = c.size;
        fake.attachResult = c.attachResult;
        std::string error;
        EXPECT_FALSE(window.open(c.nullView ? nullptr : &fake, "Fake", error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(window.isOpen());
        EXPECT_EQ(fake.calls, c.calls);
        EXPECT_EQ(window.runLoop().handlerCount(), 0u);
        EXPECT_EQ(window.runLoop().timerCount(), 0u);
        host::WindowImage image;
        // A window that never opened can neither be captured nor run; run(0.0) returns false at
        // once.
        EXPECT_FALSE(window.capture(image));
        EXPECT_FALSE(window.run(0.0));
    }
}

TEST_F(EditorWindowWithFakeView, TheWindowManagersCloseRequestEndsTheRun)
{
    std::string error;
    ASSERT_TRUE(window.open(&view, "Fake", error)) << error;
    EXPECT_FALSE(window.closeRequested());

    // What a window manager sends when the user closes the window.
    xcb_connection_t* wm = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(wm), 0);
    // Interns an atom on the second connection and returns XCB_ATOM_NONE when no reply comes. The
    // reply is allocated by xcb and must be freed by the caller.
    auto atom = [&](const char* name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(wm, xcb_intern_atom(wm, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t {XCB_ATOM_NONE};
        std::free(reply);
        return a;
    };
    // A 32-bit client message of type WM_PROTOCOLS whose first word names WM_DELETE_WINDOW. It is
    // sent with an empty event mask, so it goes to the client that created the window.
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window.windowId();
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    xcb_send_event(wm, 0, window.windowId(), XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(wm);

    EXPECT_FALSE(window.run(60.0)) << "ends at the request, long before the minute";
    EXPECT_TRUE(window.closeRequested());
    EXPECT_TRUE(window.isOpen()) << "closing is the host's decision";
    window.close();
    xcb_disconnect(wm);
    // Even after a close request, it is the host's close that takes the view down to its last
    // call.
    EXPECT_EQ(view.calls.back(), "setFrame null");
}

TEST(EditorWindowWithoutDisplay, SaysSo)
{
    const char* display = std::getenv("DISPLAY");
    // The value is copied because unsetenv may invalidate the pointer that getenv returned.
    const std::string saved = display ? display : "";
    ::unsetenv("DISPLAY");
    FakeView view;
    host::EditorWindow window;
    std::string error;
    EXPECT_FALSE(window.open(&view, "Fake", error));
    EXPECT_NE(error.find("DISPLAY"), std::string::npos) << error;
    EXPECT_TRUE(view.calls.empty());
    EXPECT_EQ(window.runLoop().handlerCount(), 0u);
    // DISPLAY is put back only if it was set before. No ASSERT comes earlier, so a failed
    // expectation still reaches this restore.
    if (display)
        ::setenv("DISPLAY", saved.c_str(), 1);
}

} // namespace
} // namespace hv::testing
