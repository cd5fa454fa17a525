#include "MyApp.h"

#include <cstdlib>
#include <string>
#include <utility>

#include <wx/msgdlg.h>
#include <wx/msgout.h>
#include <wx/stdpaths.h>

#include "BundleArchive.h"
#include "CommandLine.h"
#include "InstallBundle.h"
#include "Platform.h"
#include "SilentInstall.h"

namespace {

// The path handed to the elevated relaunch: the file system's own bytes on Linux, UTF-8 on
// Windows so that no character is lost on the way to the wide-character shell call.
std::string executablePath()
{
    const wxString path = wxStandardPaths::Get().GetExecutablePath();
#ifdef __WXMSW__
    return path.utf8_string();
#else
    const wxCharBuffer bytes = path.fn_str();
    return bytes.data() != nullptr ? std::string(bytes.data()) : std::string();
#endif
}

} // namespace

// The wizard window's event table lives here, beside the application that creates the window.
wxBEGIN_EVENT_TABLE(MyFrame, wxFrame)
    EVT_BUTTON(MyFrame::ID_BTN_BACK, MyFrame::OnBtnBack)
    EVT_BUTTON(MyFrame::ID_BTN_NEXT, MyFrame::OnBtnNext)
    EVT_CHECKBOX(MyFrame::ID_CHK_AGREE, MyFrame::OnChkAgree)
    EVT_SHOW(MyFrame::OnShow)
    EVT_MOVE(MyFrame::OnMove)
    EVT_SIZE(MyFrame::OnSize)
    EVT_DPI_CHANGED(MyFrame::OnDpiChanged)
    EVT_BUTTON(MyFrame::ID_BTN_VL_URL, MyFrame::OnBtnVlUrl)
wxEND_EVENT_TABLE()

MyApp::MyApp()
    : MyApp(installer::makePlatform(), [](const std::filesystem::path& bundleFolder) {
          return installer::InstallBundle(bundleFolder, installer::bundleArchive());
      })
{
}

MyApp::MyApp(std::unique_ptr<installer::Platform> platform, MyFrame::InstallFunction install)
    : m_platform(std::move(platform)), m_install(std::move(install))
{
}

MyApp::~MyApp() = default;

void MyApp::OnInitCmdLine(wxCmdLineParser& parser)
{
    installer::describeCommandLine(parser);
}

bool MyApp::OnCmdLineParsed(wxCmdLineParser& parser)
{
    m_silent = installer::silentRequested(parser);
    return true;
}

// The usage goes to the console; a box shows it only to a program started without one (from the
// Windows desktop). Start-up then ends with success, before the elevation check.
bool MyApp::OnCmdLineHelp(wxCmdLineParser& parser)
{
    const std::string usage = installer::usageText(parser);
    if (!installer::writeToConsole(usage))
        wxMessageBox(wxString::FromUTF8(usage), g_title, wxOK | wxICON_INFORMATION);
    m_helpShown = true;
    return true;
}

void MyApp::ShowMessageBox(const wxString& text)
{
    wxMessageBox(text, g_title, wxOK | wxICON_ERROR);
}

bool MyApp::OnInit()
{
    // Parses the command line; on an error the parser's message and the usage text are out already.
    if (!wxApp::OnInit())
        return false;
    if (m_helpShown)
        return true;

    if (!m_platform->isElevated()) {
        // The new instance starts with an empty command line, so it shows the wizard even when
        // this one was asked to be silent. Its fate is not ours to report; a relaunch that did not
        // happen is.
        const std::string problem = m_platform->relaunchElevated(executablePath());
        if (!problem.empty()) {
            const wxString text = "Hollowvane DEMO 1.2 was not installed: writing to " +
                                  wxString(m_platform->bundleFolder().parent_path().string()) +
                                  " needs administrator rights, and " + wxString::FromUTF8(problem) + ".";
            wxMessageOutputStderr().Output(text);
            ShowMessageBox(text);
        }
        return false;
    }

    auto* frame = new MyFrame(*m_platform, m_install);
    frame->Show(!m_silent);
    if (m_silent) {
        const installer::InstallResult result = frame->InstallSilently();
        m_silentFailed = installer::reportSilentInstallation(result, m_platform->bundleFolder()) != EXIT_SUCCESS;
    }
    // The window is destroyed when it closes; the main loop ends with the last window.
    return true;
}

int MyApp::OnRun()
{
    if (m_helpShown)
        return EXIT_SUCCESS;
    const int status = wxApp::OnRun();
    return m_silentFailed ? EXIT_FAILURE : status;
}

int MyApp::OnExit()
{
    wxApp::OnExit();
    return 0;
}
