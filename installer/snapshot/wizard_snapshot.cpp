// Renders each page of the installer's wizard into a PNG file as the X display shows it (run it
// under `xvfb-run -a`): the welcome page, with its warning, once agreed, the ready page, after a
// failed installation, and the finish page, before and after its link found no browser. The
// installation is a stand-in; nothing is installed.
//   wizard_snapshot [output folder]   (default: out)
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/panel.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "MyFrame.h"
#include "Platform.h"

namespace {

namespace fs = std::filesystem;

// No browser opens here: the finish page then shows the address.
struct StandInPlatform : installer::Platform {
    bool isElevated() override { return true; }
    std::string relaunchElevated(const std::string&) override { return {}; }
    fs::path bundleFolder() override { return "/usr/lib/vst3/Hollowvane_1_1_DEMO.vst3"; }
    bool openUrl(const std::string&) override { return false; }
};

wxPanel* pagePanel(wxFrame& frame)
{
    for (wxWindow* child : frame.GetChildren())
        if (auto* panel = dynamic_cast<wxPanel*>(child))
            return panel;
    return nullptr;
}

template <class Control> Control* find(wxFrame& frame, const wxString& label)
{
    if (wxPanel* panel = pagePanel(frame))
        for (wxWindow* child : panel->GetChildren())
            if (auto* control = dynamic_cast<Control*>(child); control != nullptr && (label.empty() || child->GetLabel() == label))
                return control;
    return nullptr;
}

bool click(wxFrame& frame, const wxString& label)
{
    wxButton* button = find<wxButton>(frame, label);
    if (button == nullptr) {
        std::fprintf(stderr, "wizard_snapshot: no \"%s\" button on the page\n", label.utf8_str().data());
        return false;
    }
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
    return true;
}

// The area of the screen as the X server holds it, read through a connection of our own.
wxImage screenArea(const wxRect& area)
{
    wxImage image;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return image;
    XImage* pixels = XGetImage(display, DefaultRootWindow(display), area.x, area.y, static_cast<unsigned>(area.width),
                               static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
    if (pixels != nullptr) {
        image.Create(area.width, area.height);
        for (int y = 0; y < area.height; ++y) {
            for (int x = 0; x < area.width; ++x) {
                const unsigned long pixel = XGetPixel(pixels, x, y);
                image.SetRGB(x, y, (pixel & pixels->red_mask) >> 16, (pixel & pixels->green_mask) >> 8,
                             pixel & pixels->blue_mask);
            }
        }
        XDestroyImage(pixels);
    }
    XCloseDisplay(display);
    return image;
}

// Lets the display draw the page, then copies the window's client area from the screen.
bool save(wxFrame& frame, const fs::path& file)
{
    for (int i = 0; i < 25; ++i) {
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    frame.Update();
    const wxImage image = screenArea(pagePanel(frame)->GetScreenRect());
    if (!image.IsOk() || !image.SaveFile(file.string(), wxBITMAP_TYPE_PNG)) {
        std::fprintf(stderr, "wizard_snapshot: could not write %s\n", file.c_str());
        return false;
    }
    std::printf("%s\n", file.c_str());
    return true;
}

// Drives the wizard through its pages as a user clicks, saving each.
bool renderPages(const fs::path& folder)
{
    // Yielding needs an active event loop; the pages are drawn by it.
    wxEventLoop loop;
    wxEventLoopActivator activate(&loop);
    StandInPlatform platform;
    bool fails = false;
    auto* frame = new MyFrame(platform, [&fails](const fs::path&) {
        if (fails)
            return installer::InstallResult{
                false,
                "tar could not unpack the bundle (exit status 2): tar: ./Contents/x86_64-linux/Hollowvane_1_1_DEMO.so: "
                "Cannot write: No space left on device; tar: Exiting with failure status due to previous errors",
                {}};
        return installer::InstallResult{true, {}, {}};
    });
    frame->Show();
    bool ok = save(*frame, folder / "installer-welcome.png");
    ok = ok && click(*frame, "Next") && save(*frame, folder / "installer-welcome-warning.png");
    if (ok) {
        // Ticked as a click ticks it: the value, then the event that answers the warning.
        wxCheckBox* box = find<wxCheckBox>(*frame, {});
        box->SetValue(true);
        wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
        event.SetEventObject(box);
        event.SetInt(1);
        box->GetEventHandler()->ProcessEvent(event);
        ok = save(*frame, folder / "installer-welcome-agreed.png") && click(*frame, "Next") &&
             save(*frame, folder / "installer-ready.png");
    }
    fails = true;
    ok = ok && click(*frame, "Install") && save(*frame, folder / "installer-ready-failed.png");
    fails = false;
    ok = ok && click(*frame, "Install") && save(*frame, folder / "installer-finish.png");
    ok = ok && click(*frame, "Open Versalune in web browser") && save(*frame, folder / "installer-finish-address.png");
    frame->Destroy();
    wxTheApp->ProcessIdle();
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    const fs::path folder = argc > 1 ? argv[1] : "out";
    int wxArgc = 1;
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(wxArgc, argv)) {
        std::fprintf(stderr, "wizard_snapshot: the GUI toolkit could not start (no display?)\n");
        return 1;
    }
    wxInitAllImageHandlers();
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    const bool ok = renderPages(folder);
    wxEntryCleanup();
    return ok ? 0 : 1;
}
