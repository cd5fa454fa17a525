#pragma once
// The plug-in's editor in a window of our own, as a Linux host shows it: a
// top-level X11 window whose ID the view embeds into, a plug frame that
// resizes it and hands out a run loop, and that run loop, on the wall clock
// (unlike the context's, which follows the audio clock).
#include "PlugFrame.h"
#include "RunLoop.h"

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hv::host {

// Pixels read back from a window: 0x00RRGGBB, row by row.
struct WindowImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// One view in one top-level window on its own connection to $DISPLAY. Main
// thread only.
class EditorWindow {
public:
    // loop: the run loop to share; a new one when null.
    explicit EditorWindow(Steinberg::IPtr<RunLoop> loop = nullptr);
    ~EditorWindow();
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    // Opens a window "vst3host - <pluginName>" of the view's size, gives the
    // view the frame and attaches it as "X11EmbedWindowID", then shows the
    // window. False with a reason, and nothing left open, when there is no
    // display, the view is null, does not support the type, has no valid
    // size or refuses to attach. An open window is closed first.
    bool open(Steinberg::IPlugView* view, const std::string& pluginName, std::string& error);
    // view->removed(), view->setFrame(nullptr), then the window goes. Safe twice.
    void close();
    bool isOpen() const;

    // Runs the loop for that long or until the user closes the window;
    // false when the user closed it (or the display went away).
    bool run(double seconds);
    // The window manager asked to close the window (WM_DELETE_WINDOW).
    bool closeRequested() const { return closeRequested_; }

    // Runs the loop a little, so the view has drawn, and reads the window's
    // pixels. False with a reason when closed or the server's format is not
    // 24/32-bit true colour.
    bool capture(WindowImage& image, std::string* error = nullptr);
    // capture() written as a PNG file.
    bool screenshot(const std::string& pngPath, std::string* error = nullptr);

    std::uint32_t windowId() const;  // 0 when closed
    int width() const { return width_; }
    int height() const { return height_; }
    const std::string& title() const { return title_; }
    RunLoop& runLoop() { return *loop_; }
    Steinberg::IPlugFrame* frame() { return frame_.get(); }

private:
    struct Connection;
    class EventHandler;

    bool resizeWindow(Steinberg::IPlugView* view, const Steinberg::ViewRect& rect);
    void dispatchEvents();
    void destroyWindow();

    Steinberg::IPtr<RunLoop> loop_;
    Steinberg::IPtr<PlugFrame> frame_;
    Steinberg::IPtr<EventHandler> events_;
    Steinberg::IPtr<Steinberg::IPlugView> view_;
    std::unique_ptr<Connection> x_;
    bool attached_ = false;
    bool closeRequested_ = false;
    int width_ = 0;
    int height_ = 0;
    std::string title_;
};

} // namespace hv::host
