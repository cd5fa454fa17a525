#include "Win32Window.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace VSTGUI::Win32 {

namespace {

constexpr wchar_t kClassName[] = L"HollowvaneEditorWindow";
constexpr UINT_PTR kIdleTimerId = 1;
bool keyHeld(int virtualKey)
{
    return (GetKeyState(virtualKey) & 0x8000) != 0;
}

uint32_t currentModifiers()
{
    uint32_t m = 0;
    if (keyHeld(VK_SHIFT))
        m |= PlatformModifiers::kShift;
    if (keyHeld(VK_CONTROL))
        m |= PlatformModifiers::kControl;
    if (keyHeld(VK_MENU))
        m |= PlatformModifiers::kAlt;
    if (keyHeld(VK_LWIN) || keyHeld(VK_RWIN))
        m |= PlatformModifiers::kSuper;
    return m;
}

// Mouse messages carry Shift and Control themselves; Alt and the Windows key are read as they
// stand now.
uint32_t mouseModifiers(WPARAM wParam)
{
    uint32_t m = currentModifiers() & ~(PlatformModifiers::kShift | PlatformModifiers::kControl);
    const WORD keys = GET_KEYSTATE_WPARAM(wParam);
    if (keys & MK_SHIFT)
        m |= PlatformModifiers::kShift;
    if (keys & MK_CONTROL)
        m |= PlatformModifiers::kControl;
    return m;
}

uint32_t buttonsFrom(WPARAM wParam)
{
    const WORD keys = GET_KEYSTATE_WPARAM(wParam);
    uint32_t b = 0;
    if (keys & MK_LBUTTON)
        b |= 1;
    if (keys & MK_MBUTTON)
        b |= 2;
    if (keys & MK_RBUTTON)
        b |= 4;
    return b;
}

// Keys that type nothing arrive as WM_KEYDOWN with their virtual key; everything that types
// arrives as WM_CHAR. Return, Tab, Backspace and Escape come both ways: the key counts, and
// the character that follows it is dropped.
bool isCommandKey(WPARAM vk)
{
    switch (vk) {
    case VK_BACK: case VK_TAB: case VK_RETURN: case VK_ESCAPE: case VK_DELETE: case VK_INSERT:
    case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN: case VK_HOME: case VK_END:
    case VK_PRIOR: case VK_NEXT:
        return true;
    default:
        return vk >= VK_F1 && vk <= VK_F24;
    }
}

bool isCommandCharacter(WPARAM c)
{
    return c == 8 || c == 9 || c == 10 || c == 13 || c == 27 || c == 127;
}

HINSTANCE thisModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisModule), &module);
    return module;
}

} // namespace

struct Win32Window::Impl : Platform::WindowState<PlatformKey> {
    Win32Window* owner = nullptr;
    HWND window = nullptr;
    // The backing store's pixels live in a DIB section selected into a memory DC: cairo draws
    // into them, and a paint copies the rectangles Windows asks for from there with BitBlt.
    HBITMAP dib = nullptr;
    HDC dibDc = nullptr;
    HGDIOBJ dibDcBitmap = nullptr;  // what the memory DC held before, put back before deleting it
    bool timerRunning = false;
    bool holdsClass = false;
    bool tracking = false;      // the pointer is inside and its leaving is watched
    char16_t highSurrogate = 0; // first half of a character outside the basic plane

    // A DLL's window classes outlive it unless it unregisters them: the class is registered
    // while any of our windows exists.
    static inline int classUsers = 0;

    ~Impl() { release(); }

    static bool acquireClass()
    {
        if (classUsers > 0) {
            ++classUsers;
            return true;
        }
        WNDCLASSEXW wc {};
        wc.cbSize = sizeof(wc);
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &Impl::windowProc;
        wc.hInstance = thisModule();
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.lpszClassName = kClassName;
        if (!RegisterClassExW(&wc)) {
            // Left behind by an earlier load of this module that ended without closing its
            // windows: replace it, so the procedure is ours.
            if (GetLastError() != ERROR_CLASS_ALREADY_EXISTS || !UnregisterClassW(kClassName, wc.hInstance)
                || !RegisterClassExW(&wc))
                return false;
        }
        classUsers = 1;
        return true;
    }

    static void releaseClass()
    {
        if (classUsers > 0 && --classUsers == 0)
            UnregisterClassW(kClassName, thisModule());
    }

    void release()
    {
        if (window) {
            // Messages sent while it goes find no owner and take the default path.
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            if (timerRunning)
                KillTimer(window, kIdleTimerId);
            if (GetCapture() == window)
                ReleaseCapture();
            DestroyWindow(window);
            window = nullptr;
        }
        timerRunning = false;
        releaseBackingStore();
        if (holdsClass)
            releaseClass();
        holdsClass = false;
    }

    bool createBackingStore()
    {
        BITMAPINFO info {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = pixelWidth;
        info.bmiHeader.biHeight = -pixelHeight;  // top row first, as cairo keeps its rows
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;  // blue, green, red, unused: cairo's ARGB32 words
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!dib || !bits)
            return false;
        std::memset(bits, 0, static_cast<std::size_t>(pixelWidth) * static_cast<std::size_t>(pixelHeight) * 4);
        dibDc = CreateCompatibleDC(nullptr);
        if (!dibDc)
            return false;
        dibDcBitmap = SelectObject(dibDc, dib);
        return dibDcBitmap && backing.adopt(static_cast<unsigned char*>(bits), pixelWidth, pixelHeight);
    }

    void releaseBackingStore()
    {
        backing.release();
        if (dibDc) {
            if (dibDcBitmap)
                SelectObject(dibDc, dibDcBitmap);
            DeleteDC(dibDc);
        }
        if (dib)
            DeleteObject(dib);
        dib = nullptr;
        dibDc = nullptr;
        dibDcBitmap = nullptr;
    }

    void invalidateWindow(const PixelRect& p) const
    {
        if (p.isEmpty())
            return;
        const RECT r {p.x0, p.y0, p.x1, p.y1};
        InvalidateRect(window, &r, FALSE);
    }

    // The rectangles Windows wants shown (what we invalidated and what it uncovered itself),
    // read before BeginPaint empties the update region; ps.rcPaint, their bounds, if the
    // region cannot be read.
    std::vector<RECT> updateRectangles() const
    {
        std::vector<RECT> rects;
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        if (region && GetUpdateRgn(window, region, FALSE) > NULLREGION) {
            const DWORD bytes = GetRegionData(region, 0, nullptr);
            std::vector<unsigned char> data(bytes);
            auto* rgn = reinterpret_cast<RGNDATA*>(data.data());
            if (bytes >= sizeof(RGNDATAHEADER) && GetRegionData(region, bytes, rgn) == bytes) {
                const auto* first = reinterpret_cast<const RECT*>(rgn->Buffer);
                rects.assign(first, first + rgn->rdh.nCount);
            }
        }
        if (region)
            DeleteObject(region);
        return rects;
    }

    PlatformMouse mouseAt(PlatformMouse::Kind kind, LPARAM lParam, WPARAM wParam) const
    {
        PlatformMouse m;
        m.kind = kind;
        m.x = GET_X_LPARAM(lParam) / scale;
        m.y = GET_Y_LPARAM(lParam) / scale;
        m.modifiers = mouseModifiers(wParam);
        return m;
    }

    void onButton(int button, bool press, int clickCount, WPARAM wParam, LPARAM lParam)
    {
        PlatformMouse m = mouseAt(press ? PlatformMouse::Kind::Down : PlatformMouse::Kind::Up, lParam, wParam);
        m.button = button;
        m.clickCount = clickCount;
        if (press) {
            // Keys reach the window that has the focus; a click on the editor makes that us.
            // The capture keeps a drag ours when the pointer leaves the window.
            if (GetFocus() != window)
                SetFocus(window);
            SetCapture(window);
        } else if (buttonsFrom(wParam) == 0 && GetCapture() == window) {
            ReleaseCapture();
        }
        sendMouse(m);
    }

    void onMove(WPARAM wParam, LPARAM lParam)
    {
        if (!tracking) {
            TRACKMOUSEEVENT t {};
            t.cbSize = sizeof(t);
            t.dwFlags = TME_LEAVE;
            t.hwndTrack = window;
            tracking = TrackMouseEvent(&t) != FALSE;
            sendMouse(mouseAt(PlatformMouse::Kind::Enter, lParam, wParam));
            if (!open)
                return;
        }
        PlatformMouse m = mouseAt(PlatformMouse::Kind::Move, lParam, wParam);
        m.buttonsHeld = buttonsFrom(wParam);
        sendMouse(m);
    }

    // Wheel messages carry the pointer in screen coordinates.
    void onWheel(bool horizontal, WPARAM wParam, LPARAM lParam)
    {
        POINT p {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ScreenToClient(window, &p);
        PlatformMouse m = mouseAt(PlatformMouse::Kind::Wheel, MAKELPARAM(p.x, p.y), wParam);
        const double notches = GET_WHEEL_DELTA_WPARAM(wParam) / static_cast<double>(WHEEL_DELTA);
        if (horizontal)
            m.deltaX = -notches;  // Windows counts a turn to the right as positive
        else
            m.deltaY = notches;   // away from the user, as up
        sendMouse(m);
    }

    bool onKeyMessage(WPARAM vk, LPARAM lParam, bool down)
    {
        if (!isCommandKey(vk))
            return false;
        PlatformKey k;
        k.down = down;
        k.virtualKey = static_cast<uint32_t>(vk);
        k.extendedKey = (HIWORD(lParam) & KF_EXTENDED) != 0;
        k.modifiers = currentModifiers();
        return sendKey(k);
    }

    void onChar(WPARAM c)
    {
        if (c >= 0xd800 && c <= 0xdbff) {
            highSurrogate = static_cast<char16_t>(c);
            return;
        }
        char32_t character = static_cast<char32_t>(c);
        if (c >= 0xdc00 && c <= 0xdfff) {
            if (!highSurrogate)
                return;
            character = 0x10000 + ((static_cast<char32_t>(highSurrogate) - 0xd800) << 10) + (c - 0xdc00);
        }
        highSurrogate = 0;
        if (isCommandCharacter(c))
            return;
        PlatformKey k;
        k.modifiers = currentModifiers();
        if (character >= 1 && character <= 26 && (k.modifiers & PlatformModifiers::kControl))
            // Control with a letter types a control code; shortcuts want the letter.
            character = ((k.modifiers & PlatformModifiers::kShift) ? U'A' : U'a') + character - 1;
        else if (character < 0x20)
            return;
        k.character = character;
        sendKey(k);
    }

    // Paints the dirty rectangles into the backing store, each drawn whole before anything is
    // copied, so no half-drawn frame shows, then copies what Windows asks for to the window.
    void paint()
    {
        // A merged dirty rectangle may span pixels between the areas invalidated: they are
        // repainted, so they are copied too.
        for (const PixelRect& r : dirty.getRects())
            invalidateWindow(r);
        std::vector<RECT> shown = updateRectangles();
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        if (!dc)
            return;
        if (open && listener && dibDc) {
            GdiFlush();  // copies out of the DIB still queued are done before its pixels change
            repaintDirty();
            if (shown.empty())
                shown.push_back(ps.rcPaint);
            if (open)
                for (const RECT& r : shown)
                    BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, dibDc, r.left, r.top, SRCCOPY);
        }
        EndPaint(window, &ps);
    }

    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam)
    {
        const HWND hwnd = window;
        switch (message) {
        case WM_ERASEBKGND:
            return 1;  // the paint covers everything: no flicker from clearing first
        case WM_PAINT:
            paint();
            return 0;
        case WM_TIMER:
            if (wParam != kIdleTimerId)
                break;
            if (open && listener) {
                try {
                    listener->onIdle();
                } catch (...) {
                }
            }
            // What the tick changed shows with it, even while input keeps the queue busy.
            if (open)
                UpdateWindow(window);
            return 0;
        case WM_LBUTTONDOWN: onButton(1, true, 1, wParam, lParam); return 0;
        case WM_MBUTTONDOWN: onButton(2, true, 1, wParam, lParam); return 0;
        case WM_RBUTTONDOWN: onButton(3, true, 1, wParam, lParam); return 0;
        case WM_LBUTTONDBLCLK: onButton(1, true, 2, wParam, lParam); return 0;
        case WM_MBUTTONDBLCLK: onButton(2, true, 2, wParam, lParam); return 0;
        case WM_RBUTTONDBLCLK: onButton(3, true, 2, wParam, lParam); return 0;
        case WM_LBUTTONUP: onButton(1, false, 1, wParam, lParam); return 0;
        case WM_MBUTTONUP: onButton(2, false, 1, wParam, lParam); return 0;
        case WM_RBUTTONUP: onButton(3, false, 1, wParam, lParam); return 0;
        case WM_MOUSEMOVE:
            onMove(wParam, lParam);
            return 0;
        case WM_MOUSELEAVE: {
            tracking = false;
            PlatformMouse m;
            m.kind = PlatformMouse::Kind::Exit;
            m.modifiers = currentModifiers();
            sendMouse(m);
            return 0;
        }
        case WM_MOUSEWHEEL:
            onWheel(false, wParam, lParam);
            return 0;
        case WM_MOUSEHWHEEL:
            onWheel(true, wParam, lParam);
            return 0;
        case WM_GETDLGCODE:
            return DLGC_WANTALLKEYS | DLGC_WANTCHARS;  // a dialog host must not take Tab or Return
        case WM_KEYDOWN:
        case WM_KEYUP:
            if (onKeyMessage(wParam, lParam, message == WM_KEYDOWN))
                return 0;
            break;
        case WM_CHAR:
            onChar(wParam);
            return 0;
        case WM_NCDESTROY:
            // The host destroyed its window, and ours with it, before closing the editor.
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            window = nullptr;
            timerRunning = false;
            open = false;
            listener = nullptr;
            break;
        default:
            break;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* owner = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (!owner || !owner->impl_ || owner->impl_->window != hwnd)
            return DefWindowProcW(hwnd, message, wParam, lParam);
        Impl& d = *owner->impl_;
        ++d.busy;
        LRESULT result = 0;
        try {
            result = d.handle(message, wParam, lParam);
        } catch (...) {
        }
        owner->leaveCallback();
        return result;
    }
};

Win32Window::Win32Window() = default;

Win32Window::~Win32Window()
{
    close();
}

bool Win32Window::isOpen() const
{
    return impl_ && impl_->open;
}

void* Win32Window::windowHandle() const
{
    return isOpen() ? impl_->window : nullptr;
}

bool Win32Window::open(void* parentWindow, double w, double h, double scaleFactor, IWindowListener* listener,
                       uint32_t idleIntervalMs)
{
    close();
    if (impl_)
        return false;  // closed from inside its own callback: the old window is still in use
    const HWND parent = static_cast<HWND>(parentWindow);
    if (!parent || !IsWindow(parent))
        return false;
    std::unique_ptr<Impl> d(new (std::nothrow) Impl);
    if (!d || !d->setUp(listener, w, h, scaleFactor) || !d->createBackingStore())
        return false;
    d->owner = this;
    if (!Impl::acquireClass())
        return false;
    d->holdsClass = true;

    // The procedure finds us through the window's user data from WM_NCCREATE on, so impl_
    // must hold the new state before the window exists.
    impl_ = std::move(d);
    Impl& s = *impl_;
    const auto fail = [this] {
        impl_.reset();
        return false;
    };
    // Creating sends messages; none of them may reach a listener before open() succeeds.
    s.open = false;
    HWND window = CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                                  0, 0, s.pixelWidth, s.pixelHeight, parent, nullptr, thisModule(), this);
    if (!window)
        return fail();
    s.window = window;
    if (!SetTimer(window, kIdleTimerId, idleIntervalMs ? idleIntervalMs : 16, nullptr))
        return fail();
    s.timerRunning = true;
    s.open = true;
    s.invalidateWindow(s.addDirtyPixels({0, 0, s.pixelWidth, s.pixelHeight}));
    return true;
}

void Win32Window::close()
{
    // While our window procedure is on the stack, the window goes when it returns.
    if (impl_ && impl_->stop())
        releaseResources();
}

void Win32Window::releaseResources()
{
    impl_.reset();
}

void Win32Window::leaveCallback()
{
    if (impl_->leave())
        releaseResources();
}

void Win32Window::invalidate(double x, double y, double w, double h)
{
    if (isOpen())
        impl_->invalidateWindow(impl_->invalidate(x, y, w, h));
}

} // namespace VSTGUI::Win32
