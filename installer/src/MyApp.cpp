#include "MyApp.h"

#include <cstdlib>
#include <string>
#include <utility>

#include <wx/cmdline.h>
#include <wx/msgout.h>
#include <wx/stdpaths.h>

#include "BundleArchive.h"
#include "InstallBundle.h"
#include "Platform.h"

namespace {

// One switch; the framework's own help and verbose switches are left out on purpose, so "-h" and
// "--help" are errors like any other unknown option.
const wxCmdLineEntryDesc g_cmdLineDesc[] = {
    {wxCMD_LINE_SWITCH, "s", "silent", "disables the GUI", wxCMD_LINE_VAL_NONE, wxCMD_LINE_PARAM_OPTIONAL},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
};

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
    parser.SetDesc(g_cmdLineDesc);
    parser.SetSwitchChars("-");  // so "/s" is a positional argument, which is rejected
}

bool MyApp::OnCmdLineParsed(wxCmdLineParser& parser)
{
    m_silent = parser.Found("s");
    return true;
}

bool MyApp::OnInit()
{
    // Parses the command line; on an error the parser's message and the usage text are out already.
    if (!wxApp::OnInit())
        return false;

    if (!m_platform->isElevated()) {
        // The new instance starts with an empty command line, so it shows the wizard even when
        // this one was asked to be silent. Its fate is not ours to report.
        m_platform->relaunchElevated(executablePath());
        return false;
    }

    auto* frame = new MyFrame(*m_platform, m_install);
    frame->Show(!m_silent);
    if (m_silent) {
        const installer::InstallResult result = frame->InstallSilently();
        if (!result.ok) {
            m_silentFailed = true;
            if (wxMessageOutput* out = wxMessageOutput::Get())
                out->Output("Hollowvane DEMO 1.2 was not installed: " + InstallErrorText(result));
        }
    }
    // The window is destroyed when it closes; the main loop ends with the last window.
    return true;
}

int MyApp::OnRun()
{
    const int status = wxApp::OnRun();
    return m_silentFailed ? EXIT_FAILURE : status;
}

int MyApp::OnExit()
{
    wxApp::OnExit();
    return 0;
}
