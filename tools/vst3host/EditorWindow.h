#pragma once
// The plug-in's editor in a window of our own, as a Linux host shows it: a
// top-level X11 window whose ID the view embeds into, a plug frame that
// resizes it and hands out a run loop, and that run loop, which waits on the
// registered descriptors and timers in real time (unlike the context's
// RunLoop, which follows the audio clock).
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

class HostRunLoop final : public Steinberg::Linux::IRunLoop {
public:
    HostRunLoop() = default;
    ~HostRunLoop();
    HostRunLoop(const HostRunLoop&) = delete;
    HostRunLoop& operator=(const HostRunLoop&) = delete;

    // Waits up to timeoutMs (0: no wait, negative: until something is ready)
    // or until the nearest timer is due, whichever comes first; then calls
    // onFDIsSet for each readable descriptor and onTimer for each due timer,
    // earliest deadline first. A timer fires at most once per call.
    void runOnce(int timeoutMs);
    // Runs rounds for that long; false when stop() ended it early.
    bool runFor(double seconds);
    // Ends the current runFor after the callback that called it returns.
    void stop() { stopped_ = true; }

    // Ardour's run loop object answers no query for its own interface: a
    // plug-in reaches it only through the frame. Off: behave like that.
    void answerOwnQuery(bool on) { answersOwnQuery_ = on; }

    std::size_t handlerCount() const { return watches_.size(); }
    std::size_t timerCount() const { return timers_.size(); }
    // Drops every registration, releasing the handlers.
    void clear();

    // A handler may watch several descriptors, each once; a timer handler is
    // registered once. Registering holds a reference until unregistered.
    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    using Clock = std::chrono::steady_clock;
    struct Watch {
        std::uint64_t serial;
        Steinberg::IPtr<Steinberg::Linux::IEventHandler> handler;
        int fd;
        bool invalid; // poll reported a closed descriptor: no longer polled
    };
    struct Timer {
        std::uint64_t serial;
        Steinberg::IPtr<Steinberg::Linux::ITimerHandler> handler;
        Clock::duration interval;
        Clock::time_point due;
    };

    std::vector<Watch> watches_;
    std::vector<Timer> timers_;
    std::uint64_t nextSerial_ = 1;
    bool stopped_ = false;
    bool answersOwnQuery_ = true;
    std::atomic<Steinberg::uint32> refs_ {1};
};

// The frame a view is given: resizeView goes to the window through resize
// (which returns false to refuse), then the view's onSize follows; a query
// for Linux::IRunLoop is answered with the loop.
class PlugFrame final : public Steinberg::IPlugFrame {
public:
    using Resize = std::function<bool(Steinberg::IPlugView* view, const Steinberg::ViewRect& rect)>;
    PlugFrame(Steinberg::IPtr<HostRunLoop> loop, Resize resize);

    // Forgets the window: later resize requests are refused.
    void detach() { resize_ = nullptr; }
    HostRunLoop& runLoop() { return *loop_; }

    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    Steinberg::IPtr<HostRunLoop> loop_;
    Resize resize_;
    std::atomic<Steinberg::uint32> refs_ {1};
};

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
    explicit EditorWindow(Steinberg::IPtr<HostRunLoop> loop = nullptr);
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
    HostRunLoop& runLoop() { return *loop_; }
    Steinberg::IPlugFrame* frame() { return frame_.get(); }

private:
    struct Connection;
    class EventHandler;

    bool resizeWindow(Steinberg::IPlugView* view, const Steinberg::ViewRect& rect);
    void dispatchEvents();
    void destroyWindow();

    Steinberg::IPtr<HostRunLoop> loop_;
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
