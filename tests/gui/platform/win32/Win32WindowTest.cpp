// The editor's Win32 window against a real window system (wine on a virtual X display in CI): it
// must appear as a child of the host's window, paint through cairo, turn window messages into
// platform events, tick on the thread's message loop and leave no window or window class behind.
#include "BackingStore.h"
#include "Win32Window.h"
#include "platform/WindowInvalidationCases.h"

#include <gtest/gtest.h>

#include <cairo.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <functional>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using VSTGUI::Win32::IWindowListener;
using VSTGUI::Win32::PlatformKey;
using VSTGUI::Win32::PlatformModifiers;
using VSTGUI::Win32::PlatformMouse;
using VSTGUI::Win32::Win32Window;

// The window class name that Win32Window registers. classRegistered looks it up by this name.
constexpr wchar_t kEditorClass[] = L"HollowvaneEditorWindow";

// One record per onDraw call. matrixScale is the cairo matrix's xx entry, the device scale applied
// to logical units. The clip extents are in logical units.
struct Draw {
    double x, y, w, h;
    double matrixScale;
    double clipX0, clipY0, clipX1, clipY1;
};

// Each draw paints the whole clip in the solid colour (r, g, b) and then runs extraDrawing. Every
// mouse and key event and every idle tick is recorded. The hooks and throw flags let tests close
// the window from a callback, or throw out of one.
class RecordingListener : public IWindowListener {
public:
    double r = 1, g = 0, b = 0;
    std::function<void(cairo_t*)> extraDrawing;
    std::function<void()> onMouseHook;
    bool throwOnIdle = false;
    bool throwOnMouse = false;

    std::vector<Draw> draws;
    std::vector<PlatformMouse> mice;
    std::vector<PlatformKey> keys;
    int idles = 0;

    void onDraw(cairo_t* cr, double x, double y, double w, double h) override
    {
        Draw d {x, y, w, h, 0, 0, 0, 0, 0};
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        d.matrixScale = m.xx;
        // The extents are read before painting, so they show the clip the window set for this
        // draw.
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
        if (throwOnMouse)
            throw std::runtime_error("mouse");
    }
    bool onKey(const PlatformKey& k) override
    {
        keys.push_back(k);
        // Every key is reported back as handled.
        return true;
    }
    void onIdle() override
    {
        ++idles;
        if (throwOnIdle)
            throw std::runtime_error("idle");
    }
};

class Win32WindowTest : public ::testing::Test {
protected:
    // The host window, 240 x 180 device pixels, that each editor window is opened as a child of.
    static constexpr int kParentWidth = 240, kParentHeight = 180;

    void SetUp() override
    {
        WNDCLASSEXW wc {};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"Win32WindowTestHost";
        // Registration fails when the class already exists, so its result is ignored.
        RegisterClassExW(&wc);  // already there from an earlier test: fine
        parent_ = CreateWindowExW(0, wc.lpszClassName, L"host", WS_POPUP | WS_CLIPCHILDREN, 0, 0,
                                  kParentWidth, kParentHeight, nullptr, nullptr, wc.hInstance, nullptr);
        // A skip in SetUp still runs TearDown, which is why TearDown checks parent_ for null.
        if (!parent_)
            GTEST_SKIP() << "no window system (wine without an X display)";
        // Shown without activation: activating waits for a window manager, which a virtual
        // display lacks.
        ShowWindow(parent_, SW_SHOWNA);
        pump();
    }

    void TearDown() override
    {
        // Close also runs for windows a test has already closed or never opened.
        window_.close();
        if (parent_)
            DestroyWindow(parent_);
        pump();
    }

    // Dispatches only the messages already queued. It never waits.
    static void pump()
    {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

    // Runs the thread's message loop until done() holds; the bound only keeps a broken build
    // from hanging.
    static bool pumpUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // With no handles, this waits up to 5 ms for any queued input or message. The loop
            // sleeps between checks instead of spinning, and timer messages are delivered by the
            // pump that follows.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
            pump();
        }
        return true;
    }

    // Runs the message loop for a while, for what must not happen in it.
    static void pumpFor(std::chrono::milliseconds span)
    {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
            pump();
        }
    }

    HWND child() const { return static_cast<HWND>(window_.windowHandle()); }

    // 0xRRGGBB of a pixel of a window, as it shows.
    static uint32_t pixel(HWND w, int x, int y)
    {
        HDC dc = GetDC(w);
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(w, dc);
        // The value returned here is above 0xffffff, so it never equals a colour a test expects.
        if (c == CLR_INVALID)
            return 0xdeadbeef;
        // A COLORREF holds blue in its high byte and red in its low byte, so the channels are
        // reassembled as 0xRRGGBB.
        return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    }

    int childCount() const
    {
        int n = 0;
        // Only direct children of the host are counted.
        for (HWND c = GetWindow(parent_, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            ++n;
        return n;
    }

    // The window class is registered only while a window of ours exists.
    static bool classRegistered()
    {
        WNDCLASSEXW wc {};
        wc.cbSize = sizeof(wc);
        return GetClassInfoExW(GetModuleHandleW(nullptr), kEditorClass, &wc) != FALSE;
    }

    static void clientSize(HWND w, int& width, int& height)
    {
        RECT r {};
        GetClientRect(w, &r);
        width = r.right - r.left;
        height = r.bottom - r.top;
    }

    // The client area's pixels as they show (0xRRGGBB, rows top first), read as a host's
    // screenshot reads them; empty when they cannot be read.
    static std::vector<uint32_t> windowPixels(HWND w, int width, int height)
    {
        std::vector<uint32_t> out;
        BITMAPINFO info {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // A negative height makes the DIB top-down, so row 0 is the top row, as in fullRender.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HDC windowDc = GetDC(w);
        HDC memoryDc = CreateCompatibleDC(windowDc);
        if (dib && bits && windowDc && memoryDc) {
            HGDIOBJ old = SelectObject(memoryDc, dib);
            if (BitBlt(memoryDc, 0, 0, width, height, windowDc, 0, 0, SRCCOPY)) {
                // GDI may batch drawing, so it is flushed before the bits are read.
                GdiFlush();
                out.resize(static_cast<std::size_t>(width) * height);
                std::memcpy(out.data(), bits, out.size() * 4);
                // A 32-bit BI_RGB pixel read as a little-endian uint32 is 0x00RRGGBB. The mask
                // clears the unused top byte.
                for (uint32_t& p : out)
                    p &= 0xffffff;
            }
            // The original bitmap is selected back in before the DC and the DIB are deleted.
            SelectObject(memoryDc, old);
        }
        if (memoryDc)
            DeleteDC(memoryDc);
        if (windowDc)
            ReleaseDC(w, windowDc);
        if (dib)
            DeleteObject(dib);
        return out;
    }

    // What the listener draws over the whole window at once, as an offscreen render of the
    // whole editor has it (0xRRGGBB).
    std::vector<uint32_t> fullRender(int width, int height, double scale)
    {
        VSTGUI::BackingStore image;
        if (!image.resize(width, height))
            return {};
        RecordingListener& l = listener_;
        // The whole image is drawn in one repaint through the same listener. The draw list is
        // saved and restored around it, so this reference render does not count as one of the
        // window's draws.
        image.repaint({{0, 0, width, height}}, scale, [&](cairo_t* cr, const VSTGUI::CRect& r) {
            const std::vector<Draw> kept = l.draws;
            l.onDraw(cr, r.left, r.top, r.getWidth(), r.getHeight());
            l.draws = kept;
        });
        std::vector<uint32_t> out(static_cast<std::size_t>(width) * height);
        const unsigned char* data = cairo_image_surface_get_data(image.surface());
        const int stride = cairo_image_surface_get_stride(image.surface());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint32_t p;
                std::memcpy(&p, data + static_cast<std::ptrdiff_t>(y) * stride + x * 4, 4);
                // Cairo image data read as a uint32 holds alpha in its top byte, so the mask
                // leaves 0xRRGGBB, the same layout windowPixels returns.
                out[static_cast<std::size_t>(y) * width + x] = p & 0xffffff;
            }
        return out;
    }

    bool openAndDraw(double w, double h, double scale)
    {
        // Succeeds only if open succeeds and the first draw arrives before pumpUntil's deadline.
        if (!window_.open(parent_, w, h, scale, &listener_))
            return false;
        return pumpUntil([&] { return !listener_.draws.empty(); });
    }

    LRESULT send(UINT message, WPARAM wParam, LPARAM lParam)
    {
        // SendMessageW runs the window procedure before returning, so the listener's records are
        // up to date when it returns.
        return SendMessageW(child(), message, wParam, lParam);
    }

    // Holds these keys down as the thread's key state sees them (GetKeyState), none else.
    static void holdKeys(const std::vector<int>& keys)
    {
        // Setting the high bit marks a key as down. Every key not listed is set up, which clears
        // keys held from the previous case.
        BYTE state[256] {};
        for (int k : keys)
            state[k] = 0x80;
        SetKeyboardState(state);
    }

    HWND parent_ = nullptr;
    RecordingListener listener_;
    Win32Window window_;
};

TEST_F(Win32WindowTest, PaintsAsAChildOfTheParentAndLeavesNothingWhenClosed)
{
    // A window of 120 x 80 logical units at scale 1 gives a client area of 120 x 80 pixels. (119,
    // 79) is its last pixel.
    ASSERT_TRUE(openAndDraw(120, 80, 1));
    EXPECT_TRUE(window_.isOpen());
    const HWND w = child();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(GetParent(w), parent_);
    EXPECT_TRUE(GetWindowLongW(w, GWL_STYLE) & WS_CHILD);
    EXPECT_EQ(childCount(), 1);
    EXPECT_TRUE(classRegistered());
    int width = 0, height = 0;
    clientSize(w, width, height);
    EXPECT_EQ(width, 120);
    EXPECT_EQ(height, 80);
    EXPECT_EQ(pixel(w, 5, 5), 0xff0000u);
    EXPECT_EQ(pixel(w, 119, 79), 0xff0000u);
    EXPECT_TRUE(pumpUntil([&] { return listener_.idles >= 2; }));  // the timer ticks on its own

    window_.close();
    EXPECT_FALSE(window_.isOpen());
    // A closed window reports no handle.
    EXPECT_EQ(window_.windowHandle(), nullptr);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(childCount(), 0);
    EXPECT_FALSE(classRegistered());
    // A second close on a window already closed is expected to change nothing.
    window_.close();

    // No tick after closing, for ten timer periods.
    const int idles = listener_.idles;
    pumpFor(std::chrono::milliseconds(160));
    EXPECT_EQ(listener_.idles, idles);

    // The same parent takes a new window, drawn afresh.
    listener_ = RecordingListener {};
    listener_.r = 0, listener_.g = 1, listener_.b = 0;
    ASSERT_TRUE(openAndDraw(60, 40, 1));
    EXPECT_EQ(childCount(), 1);
    EXPECT_EQ(pixel(child(), 30, 20), 0x00ff00u);
    window_.close();
    EXPECT_EQ(childCount(), 0);
}

TEST_F(Win32WindowTest, TwoWindowsShareTheClassUntilTheLastCloses)
{
    ASSERT_TRUE(openAndDraw(50, 40, 1));
    RecordingListener otherListener;
    Win32Window other;
    ASSERT_TRUE(other.open(parent_, 30, 20, 1, &otherListener));
    EXPECT_EQ(childCount(), 2);
    window_.close();
    // Closing the first window keeps the class while the second is still open. The second then
    // goes on drawing and ticking.
    EXPECT_TRUE(classRegistered());
    EXPECT_TRUE(pumpUntil([&] { return !otherListener.draws.empty() && otherListener.idles > 0; }));
    other.close();
    EXPECT_FALSE(classRegistered());
    EXPECT_EQ(childCount(), 0);
}

TEST_F(Win32WindowTest, DoubleScaleDoublesThePixelsAndScalesTheContext)
{
    listener_.r = 0, listener_.g = 0, listener_.b = 1;
    // White is painted over the blue background on the first logical pixel only.
    listener_.extraDrawing = [](cairo_t* cr) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_rectangle(cr, 0, 0, 1, 1);  // one logical pixel: two by two on screen
        cairo_fill(cr);
    };
    ASSERT_TRUE(openAndDraw(50, 40, 2));
    int w = 0, h = 0;
    clientSize(child(), w, h);
    // 50 x 40 logical units at scale 2 give 100 x 80 device pixels.
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 80);
    const Draw& d = listener_.draws.front();
    EXPECT_DOUBLE_EQ(d.matrixScale, 2);
    // The listener still gets the area in logical units, not in pixels.
    EXPECT_DOUBLE_EQ(d.w, 50);
    EXPECT_DOUBLE_EQ(d.h, 40);
    EXPECT_EQ(pixel(child(), 1, 1), 0xffffffu);
    // The logical pixel covers device pixels (0, 0) to (1, 1), so (2, 2) is already blue.
    EXPECT_EQ(pixel(child(), 2, 2), 0x0000ffu);
    EXPECT_EQ(pixel(child(), 99, 79), 0x0000ffu);
}

TEST_F(Win32WindowTest, InvalidatedAreasArePaintedOnceAsFewRectanglesClippedToTheWindow)
{
    ASSERT_TRUE(openAndDraw(120, 80, 1));
    pump();
    for (const WindowTest::InvalidationCase& c : WindowTest::invalidationCases()) {
        SCOPED_TRACE(c.name);
        listener_.draws.clear();
        for (const WindowTest::Area& r : c.invalidated)
            window_.invalidate(r.x, r.y, r.w, r.h);
        // The result is ignored because cases that expect no draw still tick. The idle count is
        // then reset so the next case again waits for two fresh ticks.
        pumpUntil([&] { return listener_.idles >= 2; });  // a paint is due by the second tick
        listener_.idles = 0;
        // A paint that was queued but not yet dispatched is handled before the draws are compared.
        pump();
        WindowTest::expectDrawnAreas(listener_.draws, c.expected);
    }
}

// After one area is invalidated and only it is drawn again, the window shows what a render of
// the whole window shows, to the bit, at fractional scales too (where an area's edge falls
// inside a device pixel); when Windows itself asks for a repaint (a window uncovered), the
// backing store serves it without drawing anything.
TEST_F(Win32WindowTest, AfterAnInvalidationTheWindowShowsWhatAFullRenderShows)
{
    constexpr double kW = 120, kH = 80;
    constexpr double kAreaX = 20.3, kAreaY = 10.7, kAreaW = 33.3, kAreaH = 21.1;
    // At scale 1.5 the client width is ceil(120 × 1.5) = 180. The area's edges, such as 20.3 × 1.5
    // = 30.45, then fall inside a device pixel.
    for (const double scale : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(scale);
        listener_ = RecordingListener {};
        double level = 0.2;  // what changes, inside the area only
        listener_.r = 0.1, listener_.g = 0.3, listener_.b = 0.5;
        // The lambda captures level by reference, so a later draw uses the level in force at that
        // time. Raising level from 0.2 to 0.8 changes only what lies inside the area.
        listener_.extraDrawing = [&level](cairo_t* cr) {
            // Edges and blends everywhere: a circle across the area's border, and inside the
            // area a translucent fill that would pile up if a rectangle were drawn over itself.
            cairo_set_source_rgba(cr, 0.9, 0.8, 0.1, 0.6);
            // The first circle spans 20.3 ± 9.7 horizontally, across the area's left edge at 20.3.
            // Its angles run from 0 to 2π, a full circle.
            cairo_arc(cr, 20.3, 30.1, 9.7, 0, 6.283185307179586);
            cairo_fill(cr);
            cairo_set_source_rgba(cr, level, 1 - level, 0.5, 0.5);
            cairo_rectangle(cr, kAreaX, kAreaY, kAreaW, kAreaH);
            cairo_fill(cr);
            cairo_set_source_rgba(cr, 1, 1, 1, 0.7);
            // This circle's centre moves with level, from 32.3 at 0.2 to 38.3 at 0.8. The
            // invalidated area has to cover both positions.
            cairo_arc(cr, kAreaX + 10 + 10 * level, kAreaY + 10, 5.3, 0, 6.283185307179586);
            cairo_fill(cr);
        };
        ASSERT_TRUE(openAndDraw(kW, kH, scale));
        int width = 0, height = 0;
        clientSize(child(), width, height);
        ASSERT_EQ(width, static_cast<int>(std::ceil(kW * scale)));

        // The new level applies both to the window's repaint and to the reference render below.
        level = 0.8;
        listener_.draws.clear();
        window_.invalidate(kAreaX, kAreaY, kAreaW, kAreaH);
        ASSERT_TRUE(pumpUntil([&] { return !listener_.draws.empty(); }));
        pump();
        for (const Draw& d : listener_.draws) {
            // Only the area was drawn again, rounded out to whole device pixels.
            EXPECT_GE(d.x, kAreaX - 2);
            EXPECT_GE(d.y, kAreaY - 2);
            EXPECT_LE(d.x + d.w, kAreaX + kAreaW + 2);
            EXPECT_LE(d.y + d.h, kAreaY + kAreaH + 2);
        }
        // The reference is drawn at the new level in one pass. Any seam or double blend at the
        // area's border would make a pixel differ.
        const std::vector<uint32_t> expected = fullRender(width, height, scale);
        ASSERT_EQ(expected.size(), static_cast<std::size_t>(width) * height);
        const auto firstDifference = [&](const std::vector<uint32_t>& shown) {
            if (shown.size() != expected.size())
                return std::string("the window's pixels could not be read");
            // For a mismatch, the pixel's column is i % width and its row is i / width.
            for (std::size_t i = 0; i < shown.size(); ++i)
                if (shown[i] != expected[i]) {
                    char text[96];
                    std::snprintf(text, sizeof text, "pixel %d,%d shows %06x, a full render %06x",
                                  static_cast<int>(i % width), static_cast<int>(i / width), shown[i], expected[i]);
                    return std::string(text);
                }
            return std::string();
        };
        EXPECT_EQ(firstDifference(windowPixels(child(), width, height)), "");

        listener_.draws.clear();
        // This forces a synchronous WM_PAINT for the whole client area, as when the window is
        // uncovered.
        RedrawWindow(child(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        pump();
        // No new draw means the paint was served from the stored pixels.
        EXPECT_TRUE(listener_.draws.empty());
        EXPECT_EQ(firstDifference(windowPixels(child(), width, height)), "");
        window_.close();
    }
}

TEST_F(Win32WindowTest, ButtonsWheelAndMotionBecomePlatformMouseEvents)
{
    // At scale 2 every pixel coordinate is halved. (24, 14) is reported as (12, 7), and (31, 9) as
    // (15.5, 4.5).
    ASSERT_TRUE(openAndDraw(100, 60, 2));  // message coordinates are pixels, the listener's logical
    POINT origin {0, 0};
    ClientToScreen(child(), &origin);  // wheel messages carry screen coordinates
    const auto screenAt = [&](int x, int y) { return MAKELPARAM(origin.x + x, origin.y + y); };
    // Packs the key flags into the low word and the signed wheel delta into the high word, as
    // wheel messages carry them.
    const auto wheel = [](int delta, WORD keys) { return MAKEWPARAM(keys, static_cast<WORD>(static_cast<short>(delta))); };

    struct Case {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        std::vector<int> held;  // the key state besides what the message carries
        PlatformMouse expected;
    };
    using K = PlatformMouse::Kind;
    // Builds an expected event. The defaults are one click, no wheel delta and no held buttons.
    auto mouse = [](K kind, double x, double y, int button, uint32_t mods, int clicks = 1, double dx = 0,
                    double dy = 0, uint32_t held = 0) {
        PlatformMouse m;
        m.kind = kind, m.x = x, m.y = y, m.button = button, m.modifiers = mods, m.clickCount = clicks;
        m.deltaX = dx, m.deltaY = dy, m.buttonsHeld = held;
        return m;
    };
    constexpr uint32_t kShift = PlatformModifiers::kShift, kControl = PlatformModifiers::kControl;
    // Traced from the table: buttons are numbered 1 for left, 2 for middle and 3 for right. Held
    // buttons form a mask, with left as 1 and right as 4. A wheel delta is divided by WHEEL_DELTA,
    // so WHEEL_DELTA / 4 gives 0.25. The horizontal wheel's sign is flipped. Double-click messages
    // give a click count of 2. Alt and Super are read from the key state, and Shift and Control
    // from the message.
    const std::vector<Case> cases {
        {WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT | MK_CONTROL, MAKELPARAM(24, 14), {}, mouse(K::Down, 12, 7, 1, kShift | kControl)},
        {WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(24, 14), {}, mouse(K::Down, 12, 7, 1, 0, 2)},
        {WM_MOUSEMOVE, MK_LBUTTON | MK_RBUTTON, MAKELPARAM(31, 9), {}, mouse(K::Move, 15.5, 4.5, 0, 0, 1, 0, 0, 1 | 4)},
        {WM_LBUTTONUP, MK_RBUTTON, MAKELPARAM(30, 10), {}, mouse(K::Up, 15, 5, 1, 0)},
        {WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(2, 4), {VK_MENU, VK_LWIN},
         mouse(K::Down, 1, 2, 3, PlatformModifiers::kAlt | PlatformModifiers::kSuper)},
        {WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(2, 4), {}, mouse(K::Down, 1, 2, 2, 0)},
        {WM_RBUTTONDBLCLK, MK_RBUTTON, MAKELPARAM(2, 4), {}, mouse(K::Down, 1, 2, 3, 0, 2)},
        {WM_MOUSEWHEEL, wheel(WHEEL_DELTA, 0), screenAt(10, 10), {}, mouse(K::Wheel, 5, 5, 0, 0, 1, 0, 1)},
        {WM_MOUSEWHEEL, wheel(-2 * WHEEL_DELTA, 0), screenAt(10, 10), {}, mouse(K::Wheel, 5, 5, 0, 0, 1, 0, -2)},
        {WM_MOUSEWHEEL, wheel(WHEEL_DELTA / 4, MK_SHIFT), screenAt(10, 10), {},
         mouse(K::Wheel, 5, 5, 0, kShift, 1, 0, 0.25)},  // a smooth wheel's part of a notch
        {WM_MOUSEHWHEEL, wheel(WHEEL_DELTA, 0), screenAt(10, 10), {}, mouse(K::Wheel, 5, 5, 0, 0, 1, -1, 0)},
        {WM_MOUSEHWHEEL, wheel(-WHEEL_DELTA, 0), screenAt(10, 10), {}, mouse(K::Wheel, 5, 5, 0, 0, 1, 1, 0)},
        {WM_MOUSELEAVE, 0, 0, {}, mouse(K::Exit, 0, 0, 0, 0)},
    };
    // The first motion enters; the table starts inside.
    send(WM_MOUSEMOVE, 0, MAKELPARAM(0, 0));
    // The first motion produces an Enter followed by a Move.
    ASSERT_EQ(listener_.mice.size(), 2u);
    EXPECT_EQ(listener_.mice[0].kind, K::Enter);
    listener_.mice.clear();
    std::vector<PlatformMouse> expected;
    for (const Case& c : cases) {
        // The key state is set before each message, for the modifiers the message does not carry.
        holdKeys(c.held);
        send(c.message, c.wParam, c.lParam);
        expected.push_back(c.expected);
    }
    holdKeys({});
    // After leaving, the next motion enters first.
    send(WM_MOUSEMOVE, 0, MAKELPARAM(8, 6));
    // (8, 6) in pixels is (4, 3) in logical units at scale 2.
    expected.push_back(mouse(K::Enter, 4, 3, 0, 0));
    expected.push_back(mouse(K::Move, 4, 3, 0, 0));

    ASSERT_EQ(listener_.mice.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const PlatformMouse& got = listener_.mice[i];
        const PlatformMouse& want = expected[i];
        EXPECT_EQ(got.kind, want.kind);
        // A leave message carries no position, so the Exit event's coordinates are not compared.
        if (want.kind != K::Exit) {
            EXPECT_DOUBLE_EQ(got.x, want.x);
            EXPECT_DOUBLE_EQ(got.y, want.y);
        }
        EXPECT_EQ(got.button, want.button);
        EXPECT_EQ(got.modifiers, want.modifiers);
        EXPECT_EQ(got.clickCount, want.clickCount);
        EXPECT_DOUBLE_EQ(got.deltaX, want.deltaX);
        EXPECT_DOUBLE_EQ(got.deltaY, want.deltaY);
        EXPECT_EQ(got.buttonsHeld, want.buttonsHeld);
    }
}

TEST_F(Win32WindowTest, APressTakesTheFocusAndHoldsThePointerUntilTheLastButtonIsUp)
{
    ASSERT_TRUE(openAndDraw(100, 60, 1));
    // The host holds the focus first, so the press is seen to move it to the child.
    SetFocus(parent_);
    ASSERT_EQ(GetFocus(), parent_);
    send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(GetFocus(), child());
    EXPECT_EQ(GetCapture(), child());
    send(WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, MAKELPARAM(5, 5));
    send(WM_LBUTTONUP, MK_RBUTTON, MAKELPARAM(5, 5));
    // The pointer stays captured while any button is down, and is released only when the last one
    // goes up.
    EXPECT_EQ(GetCapture(), child());  // the right button is still down
    send(WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(GetCapture(), nullptr);
    // A dialog host leaves Tab, Return and the arrows to us.
    EXPECT_TRUE(send(WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS);
}

TEST_F(Win32WindowTest, KeysBecomeVirtualKeysAndCharacters)
{
    ASSERT_TRUE(openAndDraw(100, 60, 1));
    // Bit 24 of a key message's lParam is the extended-key flag, which the listener receives as
    // extendedKey.
    constexpr LPARAM kExtended = LPARAM(1) << 24;
    struct Case {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        std::vector<int> held;
        bool reported;
        bool down;
        uint32_t virtualKey;
        bool extended;
        char32_t character;
        uint32_t modifiers;
    };
    // Traced from the table: a character key's WM_KEYDOWN is not reported, and its WM_CHAR is.
    // Control codes 1 to 26 with Control held map back to letters, upper case with Shift. A high
    // surrogate is held until its low half arrives. Return, Backspace, Escape and Tab are reported
    // from WM_KEYDOWN, so their WM_CHAR is dropped. WM_KEYUP is reported with down false. A
    // modifier pressed alone is not reported.
    const std::vector<Case> cases {
        {WM_KEYDOWN, 'A', 0, {}, false, {}, {}, {}, {}, {}},  // the character follows as WM_CHAR
        {WM_CHAR, 'a', 0, {}, true, true, 0, false, U'a', 0},
        {WM_CHAR, 'A', 0, {VK_SHIFT}, true, true, 0, false, U'A', PlatformModifiers::kShift},
        {WM_CHAR, 1, 0, {VK_CONTROL}, true, true, 0, false, U'a', PlatformModifiers::kControl},  // Ctrl+A
        {WM_CHAR, 26, 0, {VK_CONTROL, VK_SHIFT}, true, true, 0, false, U'Z',
         PlatformModifiers::kControl | PlatformModifiers::kShift},
        {WM_CHAR, ' ', 0, {}, true, true, 0, false, U' ', 0},
        {WM_CHAR, 0x00e9, 0, {}, true, true, 0, false, U'\u00e9', 0},
        {WM_CHAR, 0xd83c, 0, {}, false, {}, {}, {}, {}, {}},  // a surrogate pair: one character
        {WM_CHAR, 0xdfb5, 0, {}, true, true, 0, false, U'\U0001F3B5', 0},
        {WM_CHAR, 0xdfb5, 0, {}, false, {}, {}, {}, {}, {}},  // a lone low half types nothing
        {WM_KEYDOWN, VK_RETURN, 0, {}, true, true, VK_RETURN, false, 0, 0},
        {WM_CHAR, '\r', 0, {}, false, {}, {}, {}, {}, {}},    // Return's character: already reported
        {WM_KEYDOWN, VK_RETURN, kExtended, {}, true, true, VK_RETURN, true, 0, 0},  // the keypad's
        {WM_KEYDOWN, VK_BACK, 0, {}, true, true, VK_BACK, false, 0, 0},
        {WM_CHAR, 8, 0, {}, false, {}, {}, {}, {}, {}},
        {WM_KEYDOWN, VK_ESCAPE, 0, {}, true, true, VK_ESCAPE, false, 0, 0},
        {WM_CHAR, 27, 0, {}, false, {}, {}, {}, {}, {}},
        {WM_KEYDOWN, VK_TAB, 0, {VK_SHIFT}, true, true, VK_TAB, false, 0, PlatformModifiers::kShift},
        {WM_CHAR, '\t', 0, {VK_SHIFT}, false, {}, {}, {}, {}, {}},
        {WM_KEYDOWN, VK_DELETE, kExtended, {}, true, true, VK_DELETE, true, 0, 0},
        {WM_KEYDOWN, VK_LEFT, kExtended, {VK_MENU}, true, true, VK_LEFT, true, 0, PlatformModifiers::kAlt},
        {WM_KEYUP, VK_LEFT, kExtended, {}, true, false, VK_LEFT, true, 0, 0},
        {WM_KEYDOWN, VK_HOME, kExtended, {}, true, true, VK_HOME, true, 0, 0},
        {WM_KEYDOWN, VK_F5, 0, {}, true, true, VK_F5, false, 0, 0},
        {WM_KEYDOWN, VK_SHIFT, 0, {VK_SHIFT}, false, {}, {}, {}, {}, {}},  // a modifier alone
    };
    std::size_t reported = 0;
    for (const Case& c : cases) {
        // The trace shows the case's index in the table.
        SCOPED_TRACE(static_cast<int>(&c - cases.data()));
        holdKeys(c.held);
        send(c.message, c.wParam, c.lParam);
        if (!c.reported) {
            // An unreported message leaves the count of recorded keys unchanged.
            EXPECT_EQ(listener_.keys.size(), reported);
            continue;
        }
        ASSERT_EQ(listener_.keys.size(), reported + 1);
        const PlatformKey& k = listener_.keys[reported++];
        EXPECT_EQ(k.down, c.down);
        EXPECT_EQ(k.virtualKey, c.virtualKey);
        EXPECT_EQ(k.extendedKey, c.extended);
        EXPECT_EQ(static_cast<uint32_t>(k.character), static_cast<uint32_t>(c.character));
        EXPECT_EQ(k.modifiers, c.modifiers);
    }
    holdKeys({});
}

TEST_F(Win32WindowTest, OpenFailsWithoutLeavingAnythingBehind)
{
    // A window is created and destroyed at once to get a handle that names no window.
    HWND gone = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(gone, nullptr);
    DestroyWindow(gone);  // a handle that no longer names a window
    struct Case {
        const char* name;
        HWND parent;
        double w, h, scale;
        bool withListener;
    };
    // A width of 20000 at scale 2 asks for 40000 device pixels. Each failing case must leave no
    // handle, no child window and no registered class.
    const std::vector<Case> cases {
        {"no parent", nullptr, 100, 60, 1, true},
        {"no such window", gone, 100, 60, 1, true},
        {"no width", parent_, 0, 60, 1, true},
        {"height not a number", parent_, 100, NAN, 1, true},
        {"no scale", parent_, 100, 60, 0, true},
        {"too many pixels", parent_, 20000, 60, 2, true},
        {"no listener", parent_, 100, 60, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingListener listener;
        Win32Window window;
        EXPECT_FALSE(window.open(c.parent, c.w, c.h, c.scale, c.withListener ? &listener : nullptr));
        EXPECT_FALSE(window.isOpen());
        EXPECT_EQ(window.windowHandle(), nullptr);
        EXPECT_EQ(childCount(), 0);
        EXPECT_FALSE(classRegistered());
    }
}

TEST_F(Win32WindowTest, CloseFromInsideACallbackAndThrowingListenersAreSafe)
{
    ASSERT_TRUE(openAndDraw(100, 60, 1));
    listener_.throwOnIdle = true;
    // Idle ticks go on even though onIdle throws.
    EXPECT_TRUE(pumpUntil([&] { return listener_.idles >= 2; }));
    listener_.throwOnIdle = false;
    listener_.throwOnMouse = true;
    // The exception thrown from onMouse does not leave SendMessageW.
    EXPECT_NO_THROW(send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5)));
    listener_.throwOnMouse = false;
    // Releases the button still held from the press above.
    send(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));

    listener_.mice.clear();
    const HWND w = child();
    // The window closes itself while it is delivering the press.
    listener_.onMouseHook = [&] { window_.close(); };
    send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    // Only the press that closed the window is recorded.
    EXPECT_EQ(listener_.mice.size(), 1u);
    EXPECT_FALSE(window_.isOpen());
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(childCount(), 0);
    EXPECT_FALSE(classRegistered());

    // And the window opens again afterwards.
    listener_ = RecordingListener {};
    ASSERT_TRUE(openAndDraw(100, 60, 1));
    EXPECT_EQ(childCount(), 1);
}

TEST_F(Win32WindowTest, SurvivesTheHostDestroyingTheParentFirst)
{
    ASSERT_TRUE(openAndDraw(100, 60, 1));
    const HWND w = child();
    // Destroying the parent also destroys its child windows, before the editor window is closed.
    DestroyWindow(parent_);
    parent_ = nullptr;
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(window_.isOpen());
    // Invalidate and close are still called on a window whose handle is already gone.
    window_.invalidate(0, 0, 100, 60);
    pump();
    window_.close();
    EXPECT_FALSE(window_.isOpen());
    EXPECT_FALSE(classRegistered());

    // The class comes back for the next window.
    SetUp();
    listener_ = RecordingListener {};
    ASSERT_TRUE(openAndDraw(100, 60, 1));
}

} // namespace
