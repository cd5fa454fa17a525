#pragma once
// The installer where no window system is reachable (over SSH, in a script): the framework's
// console application, so the GUI toolkit is never started. With the silent switch it installs and
// reports on the standard streams; without it, or without root rights, it says what to do instead.
#include <memory>

#include <wx/app.h>

#include "SilentInstall.h"

namespace installer {
struct Platform;
}

class HeadlessApp : public wxAppConsole {
public:
    HeadlessApp();
    HeadlessApp(std::unique_ptr<installer::Platform> platform, installer::InstallFunction install);
    ~HeadlessApp() override;

    bool OnInit() override;
    int OnRun() override;
    void OnInitCmdLine(wxCmdLineParser& parser) override;
    bool OnCmdLineParsed(wxCmdLineParser& parser) override;
    bool OnCmdLineHelp(wxCmdLineParser& parser) override;

private:
    std::unique_ptr<installer::Platform> m_platform;
    installer::InstallFunction m_install;
    bool m_silent = false;
    bool m_helpShown = false;
};
