/*
 * Opens a top-level X11 window through XCB, embeds a VST3 plug-in editor view in it, and serves it
 * through a run loop. open connects, retrying while the server resets, creates the window at the
 * view's size, registers the connection's descriptor with the run loop through an EventHandler,
 * then gives the view a PlugFrame and attaches it; close undoes these steps in reverse.
 * dispatchEvents turns a window manager's close request into stopping the loop and passes user
 * resizes on to resizable views, while resizeWindow serves the view's own resize requests through
 * the frame's callback. capture reads the window's pixels back as 0xRRGGBB words, which screenshot
 * writes as a PNG through cairo.
 */
#include "EditorWindow.h"

#include "Unknown.h"

#include <cairo.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace hv::host {

using namespace Steinberg;

namespace {

// X11 window sizes are 16-bit.
constexpr int kLargestSide = 32767;

} // namespace

// ---- EditorWindow ----

struct EditorWindow::Connection {
    // The connection is owned by this struct and closed in its destructor, so each early return in
    // open that drops the struct also disconnects.
    xcb_connection_t* conn = nullptr;
    xcb_screen_t* screen = nullptr;
    xcb_window_t window = 0;
    xcb_atom_t wmProtocols = 0;
    xcb_atom_t wmDelete = 0;
    // This is true when the view cannot resize. It decides both the size hints and whether
    // configure events are passed on to the view.
    bool fixedSize = true;

    ~Connection()
    {
        if (conn)
            xcb_disconnect(conn);
    }

    // Interns the atom and waits for the reply; a failed request yields XCB_ATOM_NONE. XCB
    // allocates its replies with malloc, so they are released with free.
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, static_cast<uint16_t>(std::strlen(name)), name),
                                  nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t {XCB_ATOM_NONE};
        std::free(reply);
        return a;
    }

    void setText(xcb_atom_t property, xcb_atom_t type, const std::string& text)
    {
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, property, type, 8,
                            static_cast<uint32_t>(text.size()), text.data());
    }

    // WM_NORMAL_HINTS: a window of fixed size gets equal minimum and maximum.
    void setSizeHints(int w, int h)
    {
        // These are the ICCCM WM_SIZE_HINTS flags PMinSize (16) and PMaxSize (32). The structure
        // has 18 words, with the minimum size in words 5–6 and the maximum in words 7–8. A
        // resizable window gets all zeros, which clears any earlier limits.
        constexpr uint32_t kMinSize = 16, kMaxSize = 32;
        uint32_t hints[18] = {};
        if (fixedSize) {
            hints[0] = kMinSize | kMaxSize;
            hints[5] = hints[7] = static_cast<uint32_t>(w);
            hints[6] = hints[8] = static_cast<uint32_t>(h);
        }
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                            18, hints);
    }
};

// Serves the window's connection from the run loop.
class EditorWindow::EventHandler final : public Linux::IEventHandler {
public:
    // owner_ is a plain pointer; forget() clears it before the window goes away, so a later call
    // from the run loop does nothing.
    explicit EventHandler(EditorWindow* owner) : owner_(owner) {}
    void forget() { owner_ = nullptr; }

    void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override
    {
        if (owner_)
            owner_->dispatchEvents();
    }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        return answerQuery<Linux::IEventHandler>(this, Linux::IEventHandler_iid, iid, obj);
    }
    uint32 PLUGIN_API addRef() override { return ++refs_; }
    uint32 PLUGIN_API release() override { return releaseRef(this, refs_); }

private:
    EditorWindow* owner_;
    std::atomic<uint32> refs_ {1};
};

// Uses the loop it is given, or else makes one of its own that runs on wall-clock time.
EditorWindow::EditorWindow(IPtr<RunLoop> loop) : loop_(loop ? std::move(loop) : owned(new RunLoop(RunLoop::Clock::Wall)))
{
}

EditorWindow::~EditorWindow() { close(); }

bool EditorWindow::isOpen() const { return x_ != nullptr; }

std::uint32_t EditorWindow::windowId() const { return x_ ? x_->window : 0; }

bool EditorWindow::open(IPlugView* view, const std::string& pluginName, std::string& error)
{
    // Any editor already open is closed first, so a second call to open replaces the first editor.
    close();
    closeRequested_ = false;
    if (!view) {
        error = "the plug-in has no editor view";
        return false;
    }
    auto x = std::make_unique<Connection>();
    int screenNumber = 0;
    // With a null name, xcb_connect uses $DISPLAY and reports the screen number from it, for
    // example 1 for ":0.1".
    x->conn = xcb_connect(nullptr, &screenNumber);
    // A server that lost its last client resets and refuses connections for
    // a moment (a bare Xvfb does, between one window and the next).
    for (int attempt = 0; attempt < 40 && xcb_connection_has_error(x->conn) == XCB_CONN_ERROR; ++attempt) {
        xcb_disconnect(x->conn);
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        x->conn = xcb_connect(nullptr, &screenNumber);
    }
    if (xcb_connection_has_error(x->conn)) {
        const char* display = std::getenv("DISPLAY");
        error = display && *display ? "cannot open the X display \"" + std::string(display) + "\""
                                    : std::string("cannot open an X display ($DISPLAY is not set)");
        return false;
    }
    // Counts screenNumber down as it walks the roots, so ":0.1" selects the second root; if there
    // are fewer roots than that, screen stays null.
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(x->conn)); it.rem; xcb_screen_next(&it), --screenNumber)
        if (screenNumber == 0) {
            x->screen = it.data;
            break;
        }
    if (!x->screen) {
        error = "the X display has no such screen";
        return false;
    }

    if (view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue) {
        error = "the editor does not support X11 windows (X11EmbedWindowID)";
        return false;
    }
    ViewRect size;
    // X11 sizes are 16-bit, so an editor larger than 32767 pixels on either side is refused, as is
    // one of zero size.
    if (view->getSize(&size) != kResultOk || size.getWidth() <= 0 || size.getHeight() <= 0
        || size.getWidth() > kLargestSide || size.getHeight() > kLargestSide) {
        error = "the editor reports no usable size";
        return false;
    }

    width_ = size.getWidth();
    height_ = size.getHeight();
    title_ = "vst3host - " + pluginName;
    x->fixedSize = view->canResize() != kResultTrue;
    x->window = xcb_generate_id(x->conn);
    // The values must follow the order of the mask bits: the background pixel comes before the
    // event mask. Structure-notify events are what deliver the configure notifications used for
    // resizes.
    const uint32_t values[] = {x->screen->black_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    const xcb_void_cookie_t created = xcb_create_window_checked(
        x->conn, XCB_COPY_FROM_PARENT, x->window, x->screen->root, 0, 0, static_cast<uint16_t>(width_),
        static_cast<uint16_t>(height_), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, x->screen->root_visual,
        XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    // Waiting for the answer also makes sure the window exists on the server
    // before the view, on a connection of its own, creates its child in it.
    if (xcb_generic_error_t* failed = xcb_request_check(x->conn, created)) {
        std::free(failed);
        error = "cannot create the editor's window";
        return false;
    }
    x->wmProtocols = x->atom("WM_PROTOCOLS");
    x->wmDelete = x->atom("WM_DELETE_WINDOW");
    x->setText(XCB_ATOM_WM_NAME, XCB_ATOM_STRING, title_);
    x->setText(x->atom("_NET_WM_NAME"), x->atom("UTF8_STRING"), title_);
    // WM_CLASS holds two NUL-terminated strings, the instance name followed by the class name, so
    // its length of 18 includes both NULs.
    x->setText(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, std::string("vst3host\0vst3host\0", 18));
    // Registering WM_DELETE_WINDOW makes a window manager send a client message when the user
    // closes the window, rather than cutting the connection.
    xcb_change_property(x->conn, XCB_PROP_MODE_REPLACE, x->window, x->wmProtocols, XCB_ATOM_ATOM, 32, 1,
                        &x->wmDelete);
    x->setSizeHints(width_, height_);
    xcb_flush(x->conn);

    // x_ is set only once the window fully exists; every failure before this point leaves it null.
    x_ = std::move(x);
    events_ = owned(new EventHandler(this));
    if (loop_->registerEventHandler(events_, xcb_get_file_descriptor(x_->conn)) != kResultOk) {
        destroyWindow();
        error = "the run loop refused the window's connection";
        return false;
    }

    view_ = view;
    // The callback captures this, so close detaches the frame before the window and the object can
    // go away.
    frame_ = owned(new PlugFrame(loop_, [this](IPlugView* v, const ViewRect& r) { return resizeWindow(v, r); }));
    view_->setFrame(frame_);
    // X11 embedding expects the window id itself as the parent, carried in the pointer's value.
    const auto parent = reinterpret_cast<void*>(static_cast<std::uintptr_t>(x_->window));
    if (view_->attached(parent, kPlatformTypeX11EmbedWindowID) != kResultOk) {
        // attached_ is still false at this point, so close skips removed() but still clears the
        // view's frame and destroys the window.
        close();
        error = "the editor refused to attach to the window";
        return false;
    }
    attached_ = true;
    // The window is mapped only after the view has attached its child window to it.
    xcb_map_window(x_->conn, x_->window);
    xcb_flush(x_->conn);
    dispatchEvents();
    return true;
}

void EditorWindow::close()
{
    if (view_) {
        // Reverse order of open: the view leaves while its parent still exists.
        const IPtr<IPlugView> view = view_;
        // removed() is called only on a view whose attached() succeeded.
        if (attached_)
            view->removed();
        attached_ = false;
        view->setFrame(nullptr);
        view_ = nullptr;
    }
    if (frame_) {
        frame_->detach();
        frame_ = nullptr;
    }
    destroyWindow();
}

void EditorWindow::destroyWindow()
{
    // The handler is unregistered and forgotten before the connection closes, so the loop cannot
    // call into a window that is gone.
    if (events_) {
        loop_->unregisterEventHandler(events_);
        events_->forget();
        events_ = nullptr;
    }
    if (x_) {
        xcb_destroy_window(x_->conn, x_->window);
        xcb_flush(x_->conn);
        x_.reset();
    }
}

bool EditorWindow::resizeWindow(IPlugView* view, const ViewRect& rect)
{
    // Requests from any view other than the attached one, or after the window has closed, are
    // refused.
    if (!x_ || view != view_.get())
        return false;
    const int w = rect.getWidth(), h = rect.getHeight();
    // The same limits apply as for the first size in open, because X11 window sizes are 16-bit.
    if (w <= 0 || h <= 0 || w > kLargestSide || h > kLargestSide)
        return false;
    // Hints first, or a window manager holds the window at the old fixed size.
    x_->setSizeHints(w, h);
    const uint32_t values[] = {static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
    xcb_configure_window(x_->conn, x_->window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    xcb_flush(x_->conn);
    width_ = w;
    height_ = h;
    return true;
}

void EditorWindow::dispatchEvents()
{
    if (!x_)
        return;
    while (xcb_generic_event_t* event = xcb_poll_for_event(x_->conn)) {
        // The top bit marks events sent by another client; masking it lets a window manager's
        // client message match as well.
        const uint8_t type = event->response_type & 0x7F;
        if (type == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
            if (message->window == x_->window && message->type == x_->wmProtocols && message->format == 32
                && message->data.data32[0] == x_->wmDelete) {
                closeRequested_ = true;
                // Stopping the loop makes run return false, so the caller knows the user asked to
                // close.
                loop_->stop();
            }
        } else if (type == XCB_CONFIGURE_NOTIFY) {
            const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            const int w = configure->width, h = configure->height;
            // The user resized a resizable editor: it may adjust the size, then follows it.
            if (configure->window == x_->window && (w != width_ || h != height_) && view_ && attached_
                && !x_->fixedSize) {
                ViewRect rect(0, 0, w, h);
                // The view may change the rect. If it does, the window is set to the corrected
                // size, and the configure event that follows already matches width_ and height_,
                // so it is ignored.
                view_->checkSizeConstraint(&rect);
                if (rect.getWidth() > 0 && rect.getHeight() > 0) {
                    if (rect.getWidth() != w || rect.getHeight() != h) {
                        const uint32_t values[] = {static_cast<uint32_t>(rect.getWidth()),
                                                   static_cast<uint32_t>(rect.getHeight())};
                        xcb_configure_window(x_->conn, x_->window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                                             values);
                        xcb_flush(x_->conn);
                    }
                    width_ = rect.getWidth();
                    height_ = rect.getHeight();
                    view_->onSize(&rect);
                }
            }
        }
        std::free(event);
        // Stops reading as soon as x_ is gone, since the connection it would poll no longer
        // exists.
        if (!x_)
            return;
    }
    // Checked only after the queue has been drained, so the events that did arrive are still
    // handled.
    if (xcb_connection_has_error(x_->conn)) {
        // The display went away: nothing more will come, and the descriptor would only spin.
        closeRequested_ = true;
        loop_->stop();
        if (events_) {
            loop_->unregisterEventHandler(events_);
            events_->forget();
            events_ = nullptr;
        }
    }
}

bool EditorWindow::run(double seconds)
{
    if (!x_)
        return false;
    // Handles events that are already queued first, so a close that is already pending returns
    // false without running the loop.
    dispatchEvents();
    if (!closeRequested_)
        loop_->runFor(seconds);
    return !closeRequested_;
}

namespace {

// Shift and width of a colour mask, to scale the channel to 8 bits.
struct Channel {
    int shift = 0;
    int bits = 0;
    // Example: a mask of 0xF800 gives a shift of 11 and 5 bits. A value of 31 then scales to 31 ×
    // 255 / 31 = 255; a 10-bit channel drops its two low bits instead.
    explicit Channel(uint32_t mask) : shift(mask ? std::countr_zero(mask) : 0), bits(std::popcount(mask)) {}
    uint32_t to8(uint32_t pixel) const
    {
        if (bits == 0)
            return 0;
        const uint32_t value = (pixel >> shift) & ((1u << bits) - 1u);
        return bits >= 8 ? value >> (bits - 8) : value * 255u / ((1u << bits) - 1u);
    }
};

} // namespace

bool EditorWindow::capture(WindowImage& image, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!x_)
        return fail("the editor's window is not open");
    // On top, so no other window hides part of it (the server keeps no
    // contents of hidden parts), then the view serves its expose events.
    const uint32_t above[] = {XCB_STACK_MODE_ABOVE};
    xcb_configure_window(x_->conn, x_->window, XCB_CONFIG_WINDOW_STACK_MODE, above);
    xcb_flush(x_->conn);
    // Lets the loop run for 50 ms so the view can repaint before the pixels are read; this may
    // also handle a close request.
    run(0.05);
    if (!x_)
        return fail("the editor's window is not open");

    xcb_connection_t* c = x_->conn;
    xcb_generic_error_t* failed = nullptr;
    xcb_get_image_reply_t* reply =
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, x_->window, 0, 0, static_cast<uint16_t>(width_),
                                          static_cast<uint16_t>(height_), ~0u),
                            &failed);
    // Only a missing reply is treated as an error; the error object is released whether or not one
    // came back.
    std::free(failed);
    // The round trip may have queued events that the descriptor no longer announces.
    dispatchEvents();
    if (!reply)
        return fail("cannot read the window's pixels (is it on screen?)");
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> hold(reply, &std::free);

    const xcb_setup_t* setup = xcb_get_setup(c);
    int bitsPerPixel = 0, scanlinePad = 0;
    // Looks up the bits per pixel and the scanline padding that the server uses for the image's
    // depth.
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == reply->depth) {
            bitsPerPixel = it.data->bits_per_pixel;
            scanlinePad = it.data->scanline_pad;
        }
    const xcb_visualtype_t* visual = nullptr;
    // Finds the visual of the image, or of the root window when the reply names none, to get the
    // colour masks.
    for (auto d = xcb_screen_allowed_depths_iterator(x_->screen); d.rem && !visual; xcb_depth_next(&d))
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == (reply->visual ? reply->visual : x_->screen->root_visual)) {
                visual = v.data;
                break;
            }
    if ((reply->depth != 24 && reply->depth != 32) || (bitsPerPixel != 24 && bitsPerPixel != 32) || !visual
        || (visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR && visual->_class != XCB_VISUAL_CLASS_DIRECT_COLOR))
        return fail("the window's pixel format is not 24/32-bit true colour");

    const int bytesPerPixel = bitsPerPixel / 8;
    const std::size_t pad = static_cast<std::size_t>(std::max(scanlinePad, 8));
    // Rows are padded to the scanline pad. Example: a width of 101 at 24 bits with a pad of 32
    // gives 2424 bits, rounded up to 2432, which is 304 bytes per row.
    const std::size_t stride = (static_cast<std::size_t>(width_) * bitsPerPixel + pad - 1) / pad * pad / 8;
    const uint8_t* data = xcb_get_image_data(reply);
    if (static_cast<std::size_t>(xcb_get_image_data_length(reply)) < stride * static_cast<std::size_t>(height_))
        return fail("the window's image is shorter than its size");

    // The byte order of the server's pixel data decides how each pixel's bytes are put together
    // below.
    const bool lsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    const Channel red(visual->red_mask), green(visual->green_mask), blue(visual->blue_mask);
    image.width = width_;
    image.height = height_;
    image.pixels.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0);
    for (int y = 0; y < height_; ++y) {
        const uint8_t* row = data + static_cast<std::size_t>(y) * stride;
        for (int xPos = 0; xPos < width_; ++xPos) {
            const uint8_t* p = row + static_cast<std::size_t>(xPos) * bytesPerPixel;
            uint32_t pixel = 0;
            for (int b = 0; b < bytesPerPixel; ++b)
                pixel |= static_cast<uint32_t>(p[lsbFirst ? b : bytesPerPixel - 1 - b]) << (8 * b);
            // Each pixel is stored as 0x00RRGGBB, row by row, with no padding between rows.
            image.pixels[static_cast<std::size_t>(y) * width_ + xPos] =
                (red.to8(pixel) << 16) | (green.to8(pixel) << 8) | blue.to8(pixel);
        }
    }
    return true;
}

bool EditorWindow::screenshot(const std::string& pngPath, std::string* error)
{
    WindowImage image;
    if (!capture(image, error))
        return false;
    // CAIRO_FORMAT_RGB24 keeps each pixel as a 32-bit word with an unused top byte, the same
    // layout as image.pixels, so rows can be copied whole; the copy follows cairo's stride, which
    // can be wider than width × 4.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        if (error)
            *error = "cannot make an image of the window's size";
        return false;
    }
    // A flush is needed before writing to the surface's memory directly, and mark_dirty afterwards
    // so cairo sees the change.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < image.height; ++y)
        std::memcpy(data + static_cast<std::size_t>(y) * stride,
                    image.pixels.data() + static_cast<std::size_t>(y) * image.width,
                    static_cast<std::size_t>(image.width) * sizeof(std::uint32_t));
    cairo_surface_mark_dirty(surface);
    const cairo_status_t status = cairo_surface_write_to_png(surface, pngPath.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        if (error)
            *error = "cannot write " + pngPath + ": " + cairo_status_to_string(status);
        return false;
    }
    return true;
}

} // namespace hv::host
