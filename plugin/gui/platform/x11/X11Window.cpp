#include "X11Window.h"

#include "MainThreadTimer.h"

#include "pluginterfaces/base/smartpointer.h"

#include <cairo-xcb.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// Error policy: requests whose failure decides whether the window exists (creating, mapping,
// destroying it) are checked with a round trip. Requests sent while running (focus, painting)
// are not waited for; their errors come back as events and are dropped by the dispatcher, which
// is the right outcome for a window the host has already torn down.

namespace VSTGUI::X11 {

using namespace Steinberg;

namespace {

// Key symbols, from the X11 protocol's keysym table.
constexpr uint32_t kKeyBackSpace = 0xff08;
constexpr uint32_t kKeyTab = 0xff09;
constexpr uint32_t kKeyReturn = 0xff0d;
constexpr uint32_t kKeyEscape = 0xff1b;
constexpr uint32_t kKeyDelete = 0xffff;
constexpr uint32_t kKeyLeftTab = 0xfe20;  // what Shift+Tab gives
constexpr uint32_t kKeyPadSpace = 0xff80;
constexpr uint32_t kKeyPadEnter = 0xff8d;
constexpr uint32_t kKeyPadMultiply = 0xffaa;  // * + , - . / follow in order
constexpr uint32_t kKeyPadDivide = 0xffaf;
constexpr uint32_t kKeyPad0 = 0xffb0;
constexpr uint32_t kKeyPad9 = 0xffb9;
constexpr uint32_t kKeyPadEqual = 0xffbd;
constexpr uint32_t kUnicodeKeysym = 0x01000000;

constexpr uint32_t kDoubleClickMs = 250;
constexpr double kDoubleClickDistance = 4.0;  // logical pixels, either axis

char32_t characterFor(uint32_t keysym)
{
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff))
        return static_cast<char32_t>(keysym);  // Latin-1 keysyms are their code points
    if ((keysym & 0xff000000u) == kUnicodeKeysym) {
        const uint32_t cp = keysym & 0x00ffffffu;
        if (cp >= 0xa0 && cp <= 0x10ffff && !(cp >= 0xd800 && cp <= 0xdfff))
            return static_cast<char32_t>(cp);
        return 0;
    }
    switch (keysym) {
    case kKeyReturn:
    case kKeyPadEnter: return U'\r';
    case kKeyBackSpace: return 8;
    case kKeyTab:
    case kKeyLeftTab: return U'\t';
    case kKeyEscape: return 27;
    case kKeyDelete: return 127;
    case kKeyPadSpace: return U' ';
    case kKeyPadEqual: return U'=';
    default: break;
    }
    if (keysym >= kKeyPadMultiply && keysym <= kKeyPadDivide)
        return U"*+,-./"[keysym - kKeyPadMultiply];
    if (keysym >= kKeyPad0 && keysym <= kKeyPad9)
        return static_cast<char32_t>(U'0' + (keysym - kKeyPad0));
    return 0;
}

uint32_t modifiersFrom(uint16_t state)
{
    uint32_t m = 0;
    if (state & XCB_MOD_MASK_SHIFT)
        m |= PlatformModifiers::kShift;
    if (state & XCB_MOD_MASK_CONTROL)
        m |= PlatformModifiers::kControl;
    if (state & XCB_MOD_MASK_1)
        m |= PlatformModifiers::kAlt;
    if (state & XCB_MOD_MASK_4)
        m |= PlatformModifiers::kSuper;
    return m;
}

uint32_t buttonsFrom(uint16_t state)
{
    uint32_t b = 0;
    if (state & XCB_BUTTON_MASK_1)
        b |= 1;
    if (state & XCB_BUTTON_MASK_2)
        b |= 2;
    if (state & XCB_BUTTON_MASK_3)
        b |= 4;
    return b;
}

// True when the server takes our image's words as they are: a true-colour visual with 8-bit
// channels at cairo's places, 32 bits per pixel in Z format and the byte order of this machine.
bool takesCairoPixels(const xcb_setup_t* setup, const xcb_visualtype_t* visual, uint8_t depth)
{
    if (!visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR || visual->red_mask != 0xff0000u
        || visual->green_mask != 0xff00u || visual->blue_mask != 0xffu || (depth != 24 && depth != 32))
        return false;
    const uint32_t probe = 1;
    uint8_t firstByte = 0;
    std::memcpy(&firstByte, &probe, 1);
    const uint8_t nativeOrder = firstByte == 1 ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST;
    if (setup->image_byte_order != nativeOrder)
        return false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == depth)
            return it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32;
    return false;
}

} // namespace

// The object the host's run loop holds for the connection's descriptor. Counted on its own since
// the host may release it after we are gone; detached, it does nothing.
class X11Window::RunLoopHandler final : public Linux::IEventHandler {
public:
    explicit RunLoopHandler(X11Window* owner) : owner_(owner) {}

    void detach() { owner_ = nullptr; }

    void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override
    {
        // A callback may close the window, which drops the run loop's references to us.
        IPtr<RunLoopHandler> keepAlive(this);
        if (owner_)
            owner_->processEvents();
    }

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (!obj)
            return kInvalidArgument;
        if (FUnknownPrivate::iidEqual(iid, Linux::IEventHandler_iid)
            || FUnknownPrivate::iidEqual(iid, FUnknown_iid)) {
            addRef();
            *obj = static_cast<Linux::IEventHandler*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++refs_; }
    uint32 PLUGIN_API release() override
    {
        const uint32 left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

private:
    ~RunLoopHandler() = default;

    std::atomic<uint32> refs_ {1};
    X11Window* owner_;
};

struct X11Window::Impl : Platform::WindowState<PlatformKey> {
    xcb_connection_t* conn = nullptr;
    xcb_window_t window = 0;
    xcb_visualtype_t* visual = nullptr;
    xcb_key_symbols_t* keySymbols = nullptr;
    // The dirty rectangles of the backing store are copied to the window with a plain image
    // upload when the server takes our pixel format, else through cairo's xcb surface.
    xcb_gcontext_t gc = 0;
    uint8_t depth = 0;
    cairo_surface_t* surface = nullptr;  // only without the plain upload
    std::vector<uint32_t> uploadRows;
    // When the server offers shared memory (MIT-SHM, a local server), each upload is a small
    // request and the server copies the pixels straight from a segment we share with it. The
    // segment is a ring twice the window's size: each dirty rectangle is copied into the next
    // free stretch of it and put from there, so pixels the server may not have read yet are
    // never overwritten within a lap. Only before a lap starts again do we wait for the server
    // (one round trip). Asking after every upload instead would wake the host's run loop with
    // the reply once per paint.
    xcb_shm_seg_t shmSeg = 0;
    unsigned char* shmData = nullptr;
    std::size_t shmBytes = 0;
    std::size_t shmHead = 0;  // where the next rectangle goes
    bool shmLapSent = false;  // uploads went out since the last wait

    IPtr<Linux::IRunLoop> runLoop;
    IPtr<RunLoopHandler> handler;
    bool fdRegistered = false;
    // The idle tick. It shares one registration with the module's other timers on this run
    // loop, and ticks after them: a meter block they deliver is painted in the same wake-up.
    std::unique_ptr<MainThreadTimer> tick;
    uint32_t tickInterval = 16;
    bool tickSleeping = false;  // stopped while there was nothing to do

    bool windowGone = false;    // destroyed behind our back (the host removed the parent)
    bool broken = false;        // the X connection failed

    bool havePress = false;
    int pressButton = 0;
    uint32_t pressTime = 0;
    double pressX = 0, pressY = 0;

    ~Impl() { release(); }

    void unregister()
    {
        Linux::IRunLoop* loop = runLoop.get();
        if (loop && handler) {
            if (fdRegistered)
                loop->unregisterEventHandler(static_cast<Linux::IEventHandler*>(handler.get()));
        }
        if (tick)
            tick->stop();
        fdRegistered = false;
        if (handler)
            handler->detach();
        handler = nullptr;
        runLoop = nullptr;
    }

    void release()
    {
        unregister();
        backing.release();
        if (surface) {
            // Finish the cairo device before the connection goes: cairo keeps per-connection
            // state, and a later connection at the same address must not meet it.
            cairo_device_t* device = cairo_device_reference(cairo_surface_get_device(surface));
            cairo_surface_finish(surface);
            cairo_surface_destroy(surface);
            surface = nullptr;
            if (device) {
                cairo_device_finish(device);
                cairo_device_destroy(device);
            }
        }
        if (keySymbols) {
            xcb_key_symbols_free(keySymbols);
            keySymbols = nullptr;
        }
        if (conn) {
            if (window && !windowGone && !broken) {
                // Waited for, so the window is gone from the parent when close() returns.
                if (xcb_generic_error_t* e = xcb_request_check(conn, xcb_destroy_window_checked(conn, window)))
                    std::free(e);
            }
            xcb_disconnect(conn);
            conn = nullptr;
        }
        window = 0;
        if (shmData) {
            // The server is done with it: the window's destruction above was waited for, or the
            // connection is gone.
            shmdt(shmData);
            shmData = nullptr;
        }
        shmSeg = 0;
        shmBytes = shmHead = 0;
        shmLapSent = false;
    }

    bool attachSharedMemory()
    {
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn, &xcb_shm_id);
        if (!ext || !ext->present)
            return false;
        const std::size_t bytes = 2 * static_cast<std::size_t>(pixelWidth) * static_cast<std::size_t>(pixelHeight) * 4;
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0)
            return false;
        void* memory = shmat(id, nullptr, 0);
        if (memory == reinterpret_cast<void*>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            return false;
        }
        const xcb_shm_seg_t seg = xcb_generate_id(conn);
        xcb_generic_error_t* error = xcb_request_check(conn, xcb_shm_attach_checked(conn, seg, id, 0));
        shmctl(id, IPC_RMID, nullptr);  // freed once both sides have detached
        if (error) {
            std::free(error);  // a server on another machine cannot reach it
            shmdt(memory);
            return false;
        }
        shmSeg = seg;
        shmData = static_cast<unsigned char*>(memory);
        shmBytes = bytes;
        shmHead = 0;
        return true;
    }

    // Copies one rectangle of the backing store into the ring, rows packed, and has the server
    // put it from there.
    void uploadShared(const PixelRect& r)
    {
        const int w = r.x1 - r.x0, h = r.y1 - r.y0;
        const int stride = cairo_image_surface_get_stride(backing.surface());
        const unsigned char* data = cairo_image_surface_get_data(backing.surface());
        if (w <= 0 || h <= 0 || !data)
            return;
        const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
        // Rounded up to a cache line, so rectangles do not share one.
        const std::size_t bytes = (rowBytes * static_cast<std::size_t>(h) + 63) & ~std::size_t {63};
        if (bytes > shmBytes)
            return;  // larger than the window: cannot happen for a clipped rectangle
        if (shmHead + bytes > shmBytes) {
            if (shmLapSent) {
                // The server must have read the last lap before its pixels change: any reply
                // comes after it has done every earlier request.
                std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
                shmLapSent = false;
            }
            shmHead = 0;
        }
        unsigned char* to = shmData + shmHead;
        for (int y = 0; y < h; ++y)
            std::memcpy(to + static_cast<std::size_t>(y) * rowBytes,
                        data + static_cast<std::ptrdiff_t>(r.y0 + y) * stride + static_cast<std::ptrdiff_t>(r.x0) * 4,
                        rowBytes);
        xcb_shm_put_image(conn, window, gc, static_cast<uint16_t>(w), static_cast<uint16_t>(h), 0, 0,
                          static_cast<uint16_t>(w), static_cast<uint16_t>(h), static_cast<int16_t>(r.x0),
                          static_cast<int16_t>(r.y0), depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, shmSeg,
                          static_cast<uint32_t>(shmHead));
        shmHead += bytes;
        shmLapSent = true;
    }

    int clickCountFor(int button, uint32_t time, double x, double y)
    {
        const bool second = havePress && button == pressButton
                            && static_cast<uint32_t>(time - pressTime) <= kDoubleClickMs
                            && std::fabs(x - pressX) <= kDoubleClickDistance
                            && std::fabs(y - pressY) <= kDoubleClickDistance;
        if (second) {
            // A third press starts a new pair rather than counting on.
            havePress = false;
            return 2;
        }
        havePress = true;
        pressButton = button;
        pressTime = time;
        pressX = x;
        pressY = y;
        return 1;
    }

    // Typed keys must reach us straight from the server: a host that embeds us in a toolkit
    // socket otherwise sees them first and keeps those bound to its own shortcuts (Return, Space,
    // digits), passing on only the rest. CurrentTime, not the press's time: the window manager
    // and the host's toolkit answer the same click by focusing the host's window with a later
    // time, and the server ignores a focus request older than the last focus change.
    void takeKeyboardFocus()
    {
        xcb_set_input_focus(conn, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    }

    void onButton(const xcb_button_press_event_t& e, bool press)
    {
        if (e.event != window)
            return;
        PlatformMouse m;
        m.x = e.event_x / scale;
        m.y = e.event_y / scale;
        m.modifiers = modifiersFrom(e.state);
        if (press)
            takeKeyboardFocus();
        if (e.detail >= 1 && e.detail <= 3) {
            m.kind = press ? PlatformMouse::Kind::Down : PlatformMouse::Kind::Up;
            m.button = e.detail;
            m.clickCount = press ? clickCountFor(e.detail, e.time, m.x, m.y) : 1;
            sendMouse(m);
            return;
        }
        if (!press || e.detail < 4 || e.detail > 7)
            return;  // the wheel's release says nothing; back/forward buttons are not used
        m.kind = PlatformMouse::Kind::Wheel;
        switch (e.detail) {
        case 4: m.deltaY = 1; break;
        case 5: m.deltaY = -1; break;
        case 6: m.deltaX = 1; break;
        default: m.deltaX = -1; break;
        }
        sendMouse(m);
    }

    void onKeyEvent(const xcb_key_press_event_t& e, bool down)
    {
        if (!keySymbols)
            return;
        const bool shift = (e.state & XCB_MOD_MASK_SHIFT) != 0;
        xcb_keysym_t sym = xcb_key_symbols_get_keysym(keySymbols, e.detail, shift ? 1 : 0);
        if (sym == 0 && shift)
            sym = xcb_key_symbols_get_keysym(keySymbols, e.detail, 0);
        if (sym == 0)
            return;
        // Caps Lock capitalises letters only, and Shift undoes it.
        if ((e.state & XCB_MOD_MASK_LOCK) && !shift
            && ((sym >= 'a' && sym <= 'z') || (sym >= 0xe0 && sym <= 0xfe && sym != 0xf7)))
            sym -= 0x20;
        PlatformKey k;
        k.down = down;
        k.keysym = sym;
        k.character = characterFor(sym);
        k.modifiers = modifiersFrom(e.state);
        sendKey(k);
    }

    void dispatch(const xcb_generic_event_t* ev)
    {
        switch (ev->response_type & 0x7f) {  // the top bit marks events sent by another client
        case 0:
            break;  // an error from a request not waited for: see the note at the top
        case XCB_EXPOSE: {
            const auto* e = reinterpret_cast<const xcb_expose_event_t*>(ev);
            if (e->window == window)
                addDirtyPixels({e->x, e->y, e->x + e->width, e->y + e->height});
            break;
        }
        case XCB_BUTTON_PRESS:
            onButton(*reinterpret_cast<const xcb_button_press_event_t*>(ev), true);
            break;
        case XCB_BUTTON_RELEASE:
            onButton(*reinterpret_cast<const xcb_button_release_event_t*>(ev), false);
            break;
        case XCB_MOTION_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_motion_notify_event_t*>(ev);
            if (e->event != window)
                break;
            PlatformMouse m;
            m.kind = PlatformMouse::Kind::Move;
            m.x = e->event_x / scale;
            m.y = e->event_y / scale;
            m.modifiers = modifiersFrom(e->state);
            m.buttonsHeld = buttonsFrom(e->state);
            sendMouse(m);
            break;
        }
        case XCB_ENTER_NOTIFY:
        case XCB_LEAVE_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_enter_notify_event_t*>(ev);
            if (e->event != window)
                break;
            PlatformMouse m;
            m.kind = (ev->response_type & 0x7f) == XCB_ENTER_NOTIFY ? PlatformMouse::Kind::Enter
                                                                     : PlatformMouse::Kind::Exit;
            m.x = e->event_x / scale;
            m.y = e->event_y / scale;
            m.modifiers = modifiersFrom(e->state);
            sendMouse(m);
            break;
        }
        case XCB_KEY_PRESS:
            onKeyEvent(*reinterpret_cast<const xcb_key_press_event_t*>(ev), true);
            break;
        case XCB_KEY_RELEASE:
            onKeyEvent(*reinterpret_cast<const xcb_key_release_event_t*>(ev), false);
            break;
        case XCB_MAPPING_NOTIFY:
            if (keySymbols)
                xcb_refresh_keyboard_mapping(
                    keySymbols, const_cast<xcb_mapping_notify_event_t*>(
                                    reinterpret_cast<const xcb_mapping_notify_event_t*>(ev)));
            break;
        case XCB_DESTROY_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(ev);
            if (e->window == window)
                windowGone = true;
            break;
        }
        default:
            break;
        }
    }

    // Paints the dirty rectangles into the backing store, each drawn whole before it is copied,
    // so no half-drawn frame shows, and copies only them to the window.
    void paint()
    {
        if (dirty.isEmpty() || !open || windowGone || broken || !listener || !backing.surface())
            return;
        const std::vector<PixelRect> rects = repaintDirty();
        if (!open || windowGone || broken)
            return;
        if (shmSeg) {
            for (const PixelRect& r : rects)
                uploadShared(r);
        } else if (gc) {
            for (const PixelRect& r : rects)
                putImage(r);
        } else if (surface) {
            cairo_t* cr = cairo_create(surface);
            for (const PixelRect& r : rects)
                cairo_rectangle(cr, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
            cairo_clip(cr);
            cairo_set_source_surface(cr, backing.surface(), 0, 0);
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_paint(cr);
            cairo_destroy(cr);
            cairo_surface_flush(surface);
        }
    }

    // Sends one rectangle of the backing store as Z-format image requests, as many rows at a
    // time as the server's request size allows.
    void putImage(const PixelRect& r)
    {
        const int w = r.x1 - r.x0;
        const int stride = cairo_image_surface_get_stride(backing.surface());
        const unsigned char* data = cairo_image_surface_get_data(backing.surface());
        if (w <= 0 || !data)
            return;
        constexpr uint32_t kHeaderBytes = 24;  // a PutImage request's fixed part
        const uint64_t maxBytes = static_cast<uint64_t>(xcb_get_maximum_request_length(conn)) * 4;
        const uint64_t rowBytes = static_cast<uint64_t>(w) * 4;
        const int rowsPerRequest =
            static_cast<int>(std::max<uint64_t>(1, (maxBytes > kHeaderBytes ? maxBytes - kHeaderBytes : 0) / rowBytes));
        for (int y = r.y0; y < r.y1; y += rowsPerRequest) {
            const int rows = std::min(rowsPerRequest, r.y1 - y);
            const uint8_t* bytes = nullptr;
            if (stride == static_cast<int>(rowBytes)) {
                bytes = data + static_cast<std::ptrdiff_t>(y) * stride;  // whole rows lie together already
            } else {
                uploadRows.resize(static_cast<std::size_t>(w) * rows);
                for (int i = 0; i < rows; ++i)
                    std::memcpy(&uploadRows[static_cast<std::size_t>(i) * w],
                                data + static_cast<std::ptrdiff_t>(y + i) * stride + static_cast<std::ptrdiff_t>(r.x0) * 4,
                                rowBytes);
                bytes = reinterpret_cast<const uint8_t*>(uploadRows.data());
            }
            xcb_put_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, static_cast<uint16_t>(w),
                          static_cast<uint16_t>(rows), static_cast<int16_t>(r.x0), static_cast<int16_t>(y), 0, depth,
                          static_cast<uint32_t>(rowBytes * rows), bytes);
        }
    }

    // Handles the events next hands out (xcb_poll_for_event or xcb_poll_for_queued_event) until
    // it has none or the window closes.
    void dispatchAll(xcb_generic_event_t* (*next)(xcb_connection_t*))
    {
        while (open && conn) {
            xcb_generic_event_t* ev = next(conn);
            if (!ev)
                break;
            dispatch(ev);
            std::free(ev);
        }
    }

    void drain()
    {
        dispatchAll(xcb_poll_for_event);
        if (open && conn && !broken && xcb_connection_has_error(conn)) {
            // A dead connection reads as readable for ever; stop the run loop from spinning on it.
            broken = true;
            if (fdRegistered && runLoop && handler)
                runLoop->unregisterEventHandler(static_cast<Linux::IEventHandler*>(handler.get()));
            fdRegistered = false;
        }
        paint();
        // Waiting for a reply while painting can pull events into xcb's queue, where the
        // descriptor no longer shows them.
        dispatchAll(xcb_poll_for_queued_event);
        paint();
        if (conn && !broken)
            xcb_flush(conn);  // requests made while dispatching, such as taking the focus
    }
};

X11Window::X11Window() = default;

X11Window::~X11Window()
{
    close();
}

bool X11Window::isOpen() const
{
    return impl_ && impl_->open;
}

uint32_t X11Window::windowId() const
{
    return isOpen() ? impl_->window : 0;
}

bool X11Window::open(uint32_t parentWindow, double w, double h, double scaleFactor,
                     Linux::IRunLoop* runLoop, IWindowListener* listener, uint32_t idleIntervalMs)
{
    close();
    if (impl_)
        return false;  // closed from inside its own callback: the old connection is still in use
    if (parentWindow == 0 || !runLoop)
        return false;
    std::unique_ptr<Impl> d(new (std::nothrow) Impl);
    if (!d || !d->setUp(listener, w, h, scaleFactor))
        return false;

    d->conn = xcb_connect(nullptr, nullptr);  // never null; failures are flagged on it
    if (xcb_connection_has_error(d->conn))
        return false;

    xcb_generic_error_t* error = nullptr;
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(d->conn, xcb_get_geometry(d->conn, parentWindow), &error);
    std::free(error);
    if (!geometry)
        return false;
    const xcb_window_t root = geometry->root;
    std::free(geometry);

    // The child has the screen's default visual and colormap of its own, so it works under a
    // parent of any depth.
    xcb_screen_t* screen = nullptr;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(d->conn)); it.rem; xcb_screen_next(&it))
        if (it.data->root == root)
            screen = it.data;
    if (!screen)
        return false;
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem && !d->visual;
         xcb_depth_next(&depths))
        for (auto v = xcb_depth_visuals_iterator(depths.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == screen->root_visual) {
                d->visual = v.data;
                break;
            }
    if (!d->visual)
        return false;

    d->keySymbols = xcb_key_symbols_alloc(d->conn);
    if (!d->keySymbols)
        return false;

    const xcb_window_t window = xcb_generate_id(d->conn);
    if (window == static_cast<xcb_window_t>(-1))
        return false;
    const uint32_t mask = XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP;
    const uint32_t values[] = {
        XCB_BACK_PIXMAP_NONE,  // no server-side clearing before our paint: no flicker
        0,
        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE
            | XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW
            | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_STRUCTURE_NOTIFY,
        screen->default_colormap,
    };
    error = xcb_request_check(
        d->conn, xcb_create_window_checked(d->conn, screen->root_depth, window, parentWindow, 0, 0,
                                           static_cast<uint16_t>(d->pixelWidth),
                                           static_cast<uint16_t>(d->pixelHeight), 0,
                                           XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, mask, values));
    if (error) {
        std::free(error);  // e.g. the parent is a pixmap
        return false;
    }
    d->window = window;
    error = xcb_request_check(d->conn, xcb_map_window_checked(d->conn, window));
    if (error) {
        std::free(error);
        return false;
    }

    d->depth = screen->root_depth;
    if (takesCairoPixels(xcb_get_setup(d->conn), d->visual, d->depth)) {
        const xcb_gcontext_t gc = xcb_generate_id(d->conn);
        error = xcb_request_check(d->conn, xcb_create_gc_checked(d->conn, gc, window, 0, nullptr));
        if (error)
            std::free(error);
        else
            d->gc = gc;
    }
    if (d->gc)
        d->attachSharedMemory();
    if (!d->backing.resize(d->pixelWidth, d->pixelHeight))
        return false;
    if (!d->gc) {
        d->surface = cairo_xcb_surface_create(d->conn, window, d->visual, d->pixelWidth, d->pixelHeight);
        if (cairo_surface_status(d->surface) != CAIRO_STATUS_SUCCESS)
            return false;
    }

    RunLoopHandler* handler = new (std::nothrow) RunLoopHandler(this);
    if (!handler)
        return false;
    d->handler = owned(handler);
    d->runLoop = runLoop;
    if (runLoop->registerEventHandler(static_cast<Linux::IEventHandler*>(handler),
                                      xcb_get_file_descriptor(d->conn))
        != kResultOk)
        return false;
    d->fdRegistered = true;
    d->tick.reset(new (std::nothrow) MainThreadTimer([this] { onTimerTick(); }));
    if (!d->tick)
        return false;
    d->tick->setTicksLast(true);
    d->tickInterval = idleIntervalMs ? idleIntervalMs : 16;
    if (!d->tick->start(runLoop, d->tickInterval))
        return false;

    d->open = true;
    impl_ = std::move(d);
    return true;
}

void X11Window::close()
{
    if (!impl_)
        return;
    impl_->unregister();
    // While a callback's stack still uses the connection, it is released when the callback returns.
    if (impl_->stop())
        releaseResources();
}

void X11Window::releaseResources()
{
    impl_.reset();
}

void X11Window::leaveCallback()
{
    if (impl_->leave())
        releaseResources();
}

void X11Window::invalidate(double x, double y, double w, double h)
{
    if (isOpen() && !impl_->invalidate(x, y, w, h).isEmpty())
        wake();
}

void X11Window::wake()
{
    if (!isOpen() || !impl_->tickSleeping || !impl_->tick)
        return;
    Impl& d = *impl_;
    // Refused (a run loop closing down, say): the next invalidation or event tries again.
    if (d.tick->start(d.runLoop.get(), d.tickInterval))
        d.tickSleeping = false;
}

bool X11Window::idleTicking() const
{
    return isOpen() && impl_->tick && impl_->tick->running();
}

void X11Window::processEvents()
{
    if (!isOpen())
        return;
    ++impl_->busy;
    try {
        impl_->drain();
        // An event may have started something the tick must carry on (hovering towards a tooltip).
        if (impl_->open && impl_->listener && impl_->listener->wantsIdle())
            wake();
    } catch (...) {
    }
    leaveCallback();
}

void X11Window::onTimerTick()
{
    if (!isOpen())
        return;
    Impl& d = *impl_;
    ++d.busy;
    try {
        if (d.listener)
            d.listener->onIdle();
        // Also drain here: replies waited for elsewhere can pull events into xcb's queue without
        // the descriptor ever turning readable for them.
        d.drain();
        // Nothing to paint and nothing going on: sleep until an invalidation, an event or a
        // started timer wakes the tick. Events a wait pulled in are drained on the way, so none
        // is stranded in xcb's queue.
        if (d.open && d.dirty.isEmpty() && d.listener && !d.listener->wantsIdle() && d.tick) {
            d.tick->stop();
            d.tickSleeping = true;
        }
    } catch (...) {
    }
    leaveCallback();
}

} // namespace VSTGUI::X11
