#pragma once

#include <memory>

#include <wx/app.h>

#include "MyFrame.h"

class wxCmdLineParser;

namespace installer {
struct Platform;
}

// The installer application: reads the command line, makes sure it runs elevated (relaunching
// itself through the platform's elevation prompt otherwise, and saying why when that fails), then
// shows the wizard or, with the silent switch, installs without showing anything. Where no display
// is reachable the program runs HeadlessApp instead.
class MyApp : public wxApp {
public:
    // The real platform at "/" and the real installation of the bundle that the program carries.
    MyApp();
    // Any platform and installation step, for tests.
    MyApp(std::unique_ptr<installer::Platform> platform, MyFrame::InstallFunction install);
    ~MyApp() override;

    bool OnInit() override;
    int OnRun() override;
    int OnExit() override;
    void OnInitCmdLine(wxCmdLineParser& parser) override;
    bool OnCmdLineParsed(wxCmdLineParser& parser) override;
    bool OnCmdLineHelp(wxCmdLineParser& parser) override;

protected:
    // Shows a start-up failure to the user in a message box; the text is on the standard error already.
    virtual void ShowMessageBox(const wxString& text);

private:
    std::unique_ptr<installer::Platform> m_platform;
    MyFrame::InstallFunction m_install;
    bool m_silent = false;
    bool m_silentFailed = false;
    bool m_helpShown = false;
};
