// Shows the plug-in's editor as a Windows host does and writes what its window shows as a PNG
// file: loads the module, makes the controller from its factory, opens the editor ("HWND") in a
// top-level window of its own, runs the thread's message loop, optionally clicks into the editor
// through the window system's own input queue, and reads the window's pixels back.
// It uses only the VST 3 interfaces, never the plug-in's code.
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"

#include <cairo.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace Steinberg;

namespace {

// Filled by parse. With the defaults, the message loop runs 2 seconds before any click and no
// content scale is set.
struct Arguments {
    std::string module;
    std::string out;
    double seconds = 2;
    double scale = 1;
    struct Click {
        int x, y;
    };
    // Multiplied by the scale in main before clicking: with --click 10,20 and --scale 1.5 the
    // press lands at client point 15,30.
    std::vector<Click> clicks;  // logical editor coordinates
    // 0 skips the meter feed and also the 3-second settle after it.
    int meterBlocks = 0;
    bool checkFullRepaint = false;
};

// Exits with status 2, apart from the status 1 that fail gives, so a caller can tell bad arguments
// from a failed run.
[[noreturn]] void usage(const char* problem)
{
    std::fprintf(stderr,
                 "show_editor: %s\n"
                 "usage: show_editor MODULE --out FILE.png [--seconds S] [--scale F] [--click X,Y]...\n"
                 "                   [--meter-blocks N] [--check-full-repaint]\n"
                 "  MODULE   the module inside a bundle (Contents/x86_64-win/NAME.vst3)\n"
                 "  --meter-blocks N       N blocks of meter and scope values 16 ms apart, as a playing\n"
                 "                         processor sends them, with a user's value change every tenth\n"
                 "  --check-full-repaint   after all that, the window redrawn whole (a new content scale\n"
                 "                         and back) must show what it showed: FILE-full.png\n",
                 problem);
    std::exit(2);
}

Arguments parse(int argc, char** argv)
{
    Arguments a;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the following argument and advances i past it, so the outer loop does not read a
        // value as a flag; when the flag comes last, usage exits.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc)
                usage((arg + " needs a value").c_str());
            return argv[++i];
        };
        if (arg == "--out") {
            a.out = next();
        } else if (arg == "--seconds") {
            // atof gives 0 for unreadable text, so "--seconds x" means no wait, and "--scale x"
            // becomes 0 and is refused below.
            a.seconds = std::atof(next().c_str());
        } else if (arg == "--scale") {
            a.scale = std::atof(next().c_str());
        } else if (arg == "--click") {
            Arguments::Click c {};
            if (std::sscanf(next().c_str(), "%d,%d", &c.x, &c.y) != 2)
                usage("--click needs X,Y");
            a.clicks.push_back(c);
        } else if (arg == "--meter-blocks") {
            // Unreadable or negative input gives 0 or less, and meterBlocks then runs no block.
            a.meterBlocks = std::atoi(next().c_str());
        } else if (arg == "--check-full-repaint") {
            a.checkFullRepaint = true;
        } else if (!arg.empty() && arg[0] != '-' && a.module.empty()) {
            a.module = arg;
        } else {
            usage(("unknown argument " + arg).c_str());
        }
    }
    if (a.module.empty() || a.out.empty())
        usage("a module and --out are needed");
    // Written as negated comparisons so NaN is refused too, since every comparison with NaN is
    // false.
    if (!(a.seconds >= 0) || !(a.scale > 0))
        usage("--seconds must be 0 or more and --scale more than 0");
    return a;
}

// Measures with a length of -1, so the count includes the terminating null; fills the buffer, then
// drops that null. An empty string measures 1 and ends at length 0, and a failed measure leaves 0.
std::wstring widen(const std::string& s)
{
    std::wstring w(MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, w.data(), static_cast<int>(w.size()));
    w.resize(w.size() ? w.size() - 1 : 0);
    return w;
}

// Counted objects that live on main()'s stack: reference counts are not needed.
class HostApplication final : public Vst::IHostApplication {
public:
    tresult PLUGIN_API getName(Vst::String128 name) override
    {
        // "show_editor" is 11 characters, so with its terminating zero 12 UTF-16 units (24 bytes)
        // are copied, well inside String128.
        const char16_t text[] = u"show_editor";
        std::memcpy(name, text, sizeof text);
        return kResultOk;
    }
    // Declines every request, so a plug-in asking the host for message or attribute objects gets
    // null.
    tresult PLUGIN_API createInstance(TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kNotImplemented;
    }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        // Only IHostApplication and FUnknown are answered, with this and no count.
        if (FUnknownPrivate::iidEqual(iid, Vst::IHostApplication::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // A constant count means no release ever deletes; main's stack frame owns the object.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// The frame a view is given: a resize request sizes the window's client area, then the view
// hears onSize.
class PlugFrame final : public IPlugFrame {
public:
    HWND window = nullptr;

    // Fails until main has set window. The window is resized first, so the view's onSize finds its
    // parent already at the new size.
    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* r) override
    {
        if (!view || !r || !window)
            return kInvalidArgument;
        resizeClientArea(window, r->getWidth(), r->getHeight());
        return view->onSize(r);
    }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual(iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    static void resizeClientArea(HWND w, int width, int height)
    {
        // AdjustWindowRectEx grows the client rectangle by the caption and borders of the window's
        // current styles (FALSE: no menu), giving the outer size SetWindowPos needs. SWP_NOMOVE
        // keeps the window where it is.
        RECT r {0, 0, width, height};
        AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongW(w, GWL_EXSTYLE)));
        SetWindowPos(w, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
    }
};

// Drains every queued message, then waits for new input until the deadline. Because the deadline
// is checked only after a drain, runFor(0) still dispatches what is queued once.
void runFor(double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        // The wait is at most 10 ms, so the deadline is rechecked often; input wakes it early.
        // runFor(0.016) thus drains, waits up to 10 ms, drains, waits the remaining 6 or so.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<long long>(left.count(), 10)),
                                  QS_ALLINPUT);
    }
}

// A click at a client point of the editor's window, through the system's input queue as a
// user's would arrive: the pointer moves there, the button goes down and up.
void click(HWND editor, int x, int y)
{
    POINT p {x, y};
    // SetCursorPos and SendInput work in screen coordinates.
    ClientToScreen(editor, &p);
    SetCursorPos(p.x, p.y);
    // Lets the move reach the editor as its own message before the press, so it sees the pointer
    // arrive.
    runFor(0.1);
    // Zeroed: dx and dy are 0 and no MOUSEEVENTF_MOVE is set, so both events act at the cursor
    // position just set.
    INPUT in[2] {};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    // Only queued here; the editor receives the press and release during the runFor that main
    // calls next.
    SendInput(2, in, sizeof(INPUT));
}

// The client area's pixels as they show (cairo's RGB24), or null.
cairo_surface_t* screenshot(HWND w)
{
    RECT r {};
    GetClientRect(w, &r);
    const int width = r.right, height = r.bottom;
    // A zero-sized client area, for example a minimized window, gives null.
    if (width <= 0 || height <= 0)
        return nullptr;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return nullptr;
    }
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows, as cairo keeps them
    info.bmiHeader.biPlanes = 1;
    // 32-bit BI_RGB pixels are stored as B, G, R and an unused byte, the same layout cairo's RGB24
    // has on little-endian Windows, so the rows copy without conversion.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC windowDc = GetDC(w);
    HDC memoryDc = CreateCompatibleDC(windowDc);
    HBITMAP bitmap = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (bitmap && bits) {
        HGDIOBJ old = SelectObject(memoryDc, bitmap);
        ok = BitBlt(memoryDc, 0, 0, width, height, windowDc, 0, 0, SRCCOPY) != FALSE;
        // GDI may batch the BitBlt; the flush finishes it before the DIB's memory is read.
        GdiFlush();
        SelectObject(memoryDc, old);
        // Flushed before writing into cairo's memory directly and marked dirty after, so cairo
        // neither overwrites the copy nor keeps stale cached data.
        cairo_surface_flush(image);
        unsigned char* dst = cairo_image_surface_get_data(image);
        const int stride = cairo_image_surface_get_stride(image);
        // A 32-bit DIB row is exactly width * 4 bytes, while cairo's stride may be larger, so the
        // copy goes row by row.
        for (int y = 0; y < height; ++y)
            std::memcpy(dst + y * stride, static_cast<const unsigned char*>(bits) + y * width * 4,
                        static_cast<size_t>(width) * 4);
        cairo_surface_mark_dirty(image);
    }
    if (bitmap)
        DeleteObject(bitmap);
    DeleteDC(memoryDc);
    ReleaseDC(w, windowDc);
    // False when BitBlt failed or the DIB could not be made; the unfilled image is not returned.
    if (!ok) {
        cairo_surface_destroy(image);
        return nullptr;
    }
    return image;
}

// The number of pixels (ignoring the unused byte) in which two screenshots differ; -1 when their
// sizes differ.
long long differingPixels(cairo_surface_t* a, cairo_surface_t* b)
{
    // -1 cannot be a count, so main can tell "sizes differ" from a real number of pixels.
    const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    if (w != cairo_image_surface_get_width(b) || h != cairo_image_surface_get_height(b))
        return -1;
    long long n = 0;
    for (int y = 0; y < h; ++y) {
        const auto* rowA = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(a) + y * cairo_image_surface_get_stride(a));
        const auto* rowB = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(b) + y * cairo_image_surface_get_stride(b));
        for (int x = 0; x < w; ++x)
            n += (rowA[x] & 0xffffff) != (rowB[x] & 0xffffff);
    }
    return n;
}

bool writePng(cairo_surface_t* image, const std::string& path)
{
    // A null image writes nothing and reports false.
    return image && cairo_surface_write_to_png(image, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// What a playing processor sends the editor in blocks, as the host sees it: the scope's columns
// (parameters 1000 and 2000 on), the four level meters, the time bar; and now and then a user's
// change of one of the parameters a user can change.
void meterBlocks(Vst::IEditController* controller, int blocks)
{
    // Kept: parameters that are neither read-only nor hidden and can be automated.
    std::vector<Vst::ParamID> editable;
    for (int32 i = 0; i < controller->getParameterCount(); ++i) {
        Vst::ParameterInfo info {};
        if (controller->getParameterInfo(i, info) == kResultOk
            && !(info.flags & (Vst::ParameterInfo::kIsReadOnly | Vst::ParameterInfo::kIsHidden))
            && (info.flags & Vst::ParameterInfo::kCanAutomate))
            editable.push_back(info.id);
    }
    for (int block = 1; block <= blocks; ++block) {
        // Each block fills 258 columns. The top value stays in 0.1 to 0.9: at i = 0 and block 1 it
        // is 0.5 + 0.4·sin(0.05), about 0.52, and the second set gets 0.6 times that, about 0.31.
        for (int i = 0; i < 258; ++i) {
            const double top = 0.5 + 0.4 * std::sin(0.05 * (i + block));
            controller->setParamNormalized(1000 + i, top);
            controller->setParamNormalized(2000 + i, top * 0.6);
        }
        // Each of parameters 49 to 52 gets a value between 0.2 and 0.8 that changes with the
        // block.
        for (Vst::ParamID meter = 49; meter <= 52; ++meter)
            controller->setParamNormalized(meter, 0.5 + 0.3 * std::sin(0.1 * block + meter));
        // Climbs from 0 to 1 over 258 blocks and wraps: block 1 gives 1/257, block 257 gives 1.0
        // and block 258 gives 0.
        controller->setParamNormalized(46, (block % 258) / 257.0);
        if (block % 10 == 0 && !editable.empty()) {
            // Block 10 picks editable[1 % size] and sets fmod(3.7, 1) = 0.7. Block 20 picks
            // editable[2 % size] and sets 0.4.
            const Vst::ParamID id = editable[static_cast<std::size_t>(block / 10) % editable.size()];
            controller->setParamNormalized(id, std::fmod(0.37 * block, 1.0));
        }
        // 16 ms of message loop between blocks lets the editor repaint as the blocks arrive, as it
        // would during playback.
        runFor(0.016);
    }
}

// Returns 1, so main can return fail(...) as its exit status.
int fail(const char* what)
{
    std::fprintf(stderr, "show_editor: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    const Arguments a = parse(argc, argv);

    HMODULE module = LoadLibraryW(widen(a.module).c_str());
    if (!module)
        return fail("the module does not load");
    using InitDll = bool (*)();
    using GetFactory = IPluginFactory* (*)();
    // The cast goes through void* to turn the FARPROC into a typed function pointer.
    auto initDll = reinterpret_cast<InitDll>(reinterpret_cast<void*>(GetProcAddress(module, "InitDll")));
    auto exitDll = reinterpret_cast<InitDll>(reinterpret_cast<void*>(GetProcAddress(module, "ExitDll")));
    auto getFactory = reinterpret_cast<GetFactory>(reinterpret_cast<void*>(GetProcAddress(module, "GetPluginFactory")));
    if (!initDll || !exitDll || !getFactory)
        return fail("the module lacks InitDll, ExitDll or GetPluginFactory");
    // InitDll has to succeed before the factory is fetched or used.
    if (!initDll())
        return fail("InitDll failed");
    IPluginFactory* factory = getFactory();
    if (!factory)
        return fail("no factory");

    HostApplication host;
    Vst::IEditController* controller = nullptr;
    // The first class whose category is the controller class is taken; the loop stops as soon as
    // one is made.
    for (int32 i = 0; i < factory->countClasses() && !controller; ++i) {
        PClassInfo info {};
        if (factory->getClassInfo(i, &info) == kResultOk && std::strcmp(info.category, kVstComponentControllerClass) == 0)
            factory->createInstance(info.cid, Vst::IEditController::iid, reinterpret_cast<void**>(&controller));
    }
    if (!controller)
        return fail("the factory made no controller");
    // The controller gets the host before it is asked for a view.
    if (controller->initialize(&host) != kResultOk)
        return fail("the controller did not initialize");

    IPlugView* view = controller->createView(Vst::ViewType::kEditor);
    if (!view)
        return fail("the controller made no editor");
    if (view->isPlatformTypeSupported(kPlatformTypeHWND) != kResultTrue)
        return fail("the editor does not support HWND");
    // Set before getSize, so the size read below is the one the view reports at this scale.
    if (a.scale != 1) {
        IPlugViewContentScaleSupport* scaling = nullptr;
        if (view->queryInterface(IPlugViewContentScaleSupport::iid, reinterpret_cast<void**>(&scaling)) == kResultOk
            && scaling) {
            scaling->setContentScaleFactor(static_cast<IPlugViewContentScaleSupport::ScaleFactor>(a.scale));
            // Balances the reference that queryInterface added.
            scaling->release();
        }
    }
    ViewRect size {};
    if (view->getSize(&size) != kResultOk || size.getWidth() <= 0 || size.getHeight() <= 0)
        return fail("the editor has no size");

    WNDCLASSEXW wc {};
    wc.cbSize = sizeof(wc);
    // The host window only draws its background; the editor's child window draws the rest.
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = L"ShowEditorHost";
    RegisterClassExW(&wc);
    // No sizing border, so the window keeps the size the editor asks for. 100 x 100 is replaced by
    // the editor's size just below.
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"show_editor - Hollowvane", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                                  0, 0, 100, 100, nullptr, nullptr, wc.hInstance, nullptr);
    if (!window)
        return fail("no window");
    PlugFrame frame;
    frame.window = window;
    // Sized before attaching, so the editor opens inside a parent of its own size.
    PlugFrame::resizeClientArea(window, size.getWidth(), size.getHeight());
    // The frame is set before attached, so resize requests made while attaching reach the window.
    view->setFrame(&frame);
    if (view->attached(window, kPlatformTypeHWND) != kResultOk)
        return fail("the editor refused to attach");
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    std::printf("editor    %d x %d\n", size.getWidth(), size.getHeight());

    const double scale = a.scale;
    // The first child of the host window, taken as the editor's, is the window that click
    // coordinates refer to.
    HWND editor = GetWindow(window, GW_CHILD);
    if (!editor)
        return fail("the editor made no child window");
    runFor(a.seconds);
    for (const Arguments::Click& c : a.clicks) {
        // Truncated after scaling: x = 7 at scale 1.5 clicks at 10.
        click(editor, static_cast<int>(c.x * scale), static_cast<int>(c.y * scale));
        runFor(0.5);
    }
    meterBlocks(controller, a.meterBlocks);
    // Long enough for the meters to fall to their last values and stay.
    runFor(a.meterBlocks > 0 ? 3 : 0);
    // Taken from the host window, whose client area has the editor's size.
    cairo_surface_t* shown = screenshot(window);
    const bool wrote = writePng(shown, a.out);
    if (wrote)
        std::printf("wrote     %s\n", a.out.c_str());
    long long differing = 0;
    if (wrote && a.checkFullRepaint) {
        // A new content scale opens a new window, drawn whole; back at the old scale, it must
        // show what the window showed after all its partial repaints.
        IPlugViewContentScaleSupport* scaling = nullptr;
        if (view->queryInterface(IPlugViewContentScaleSupport::iid, reinterpret_cast<void**>(&scaling)) != kResultOk
            || !scaling)
            return fail("the editor cannot change its content scale");
        // A scale of 1 goes to 2 and then back to 1.
        scaling->setContentScaleFactor(static_cast<IPlugViewContentScaleSupport::ScaleFactor>(scale * 2));
        runFor(0.5);
        scaling->setContentScaleFactor(static_cast<IPlugViewContentScaleSupport::ScaleFactor>(scale));
        scaling->release();
        runFor(1);
        cairo_surface_t* full = screenshot(window);
        // Cuts the last four characters, meant to be ".png": "out.png" becomes "out-full.png". A
        // name of four characters or fewer is kept whole, so "a.pn" becomes "a.pn-full.png".
        const std::string fullPath = a.out.substr(0, a.out.size() - (a.out.size() > 4 ? 4 : 0)) + "-full.png";
        writePng(full, fullPath);
        // -1 when the second screenshot failed, so the run ends in failure.
        differing = full ? differingPixels(shown, full) : -1;
        std::printf("full      %s: %lld pixels differ\n", fullPath.c_str(), differing);
        if (full)
            cairo_surface_destroy(full);
    }
    if (shown)
        cairo_surface_destroy(shown);

    // removed() comes before the child-window check, so the check tests whether the editor took
    // its window away.
    view->removed();
    view->setFrame(nullptr);
    // Checked before the view is released, while removed() alone has had the chance to destroy the
    // child.
    const bool childGone = GetWindow(window, GW_CHILD) == nullptr;
    view->release();
    // terminate before release, and ExitDll before FreeLibrary, so no plug-in code runs after its
    // module is unloaded.
    controller->terminate();
    controller->release();
    factory->release();
    DestroyWindow(window);
    exitDll();
    FreeLibrary(module);
    if (!childGone)
        return fail("the editor's window outlived removed()");
    if (!wrote)
        return fail("no screenshot");
    // differing stays 0 when no full-repaint check was asked for, so such a run succeeds once it
    // has written its screenshot.
    return differing == 0 ? 0 : fail("the window drawn whole differs from what its partial repaints left");
}
