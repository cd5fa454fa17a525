/*
 * Runs the console application without a display. Command-line callbacks record whether help was
 * shown and whether silent was asked. OnRun then either exits, explains what is missing, or runs
 * the installation through the injected platform and install function.
 */
#include "HeadlessApp.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include <wx/cmdline.h>

#include "BundleArchive.h"
#include "CommandLine.h"
#include "Platform.h"

HeadlessApp::HeadlessApp()
    : HeadlessApp(installer::makePlatform(), [](const std::filesystem::path& bundleFolder) {
          return installer::InstallBundle(bundleFolder, installer::bundleArchive());
      })
{
}

HeadlessApp::HeadlessApp(std::unique_ptr<installer::Platform> platform, installer::InstallFunction install)
    : m_platform(std::move(platform)), m_install(std::move(install))
{
}

HeadlessApp::~HeadlessApp() = default;

void HeadlessApp::OnInitCmdLine(wxCmdLineParser& parser)
{
    installer::describeCommandLine(parser);
}

bool HeadlessApp::OnCmdLineParsed(wxCmdLineParser& parser)
{
    m_silent = installer::silentRequested(parser);
    return true;
}

bool HeadlessApp::OnCmdLineHelp(wxCmdLineParser& parser)
{
    installer::writeToConsole(installer::usageText(parser));
    m_helpShown = true;
    return true;
}

// A false result from the parse, on a bad command line, ends the program before OnRun.
bool HeadlessApp::OnInit()
{
    // Parses the command line; on an error the parser's message and the usage text are out already.
    return wxAppConsole::OnInit();
}

int HeadlessApp::OnRun()
{
    // Help has been written by OnCmdLineHelp, so nothing is installed.
    if (m_helpShown)
        return EXIT_SUCCESS;
    if (!m_silent) {
        std::fputs("The Hollowvane DEMO 1.2 installation wizard needs a display, and none is set (DISPLAY). "
                   "To install without one, run the installer as root with --silent.\n",
                   stderr);
        return EXIT_FAILURE;
    }
    // Without a display no password prompt can be shown, so the rights must come with the start.
    if (!m_platform->isElevated()) {
        std::fprintf(stderr,
                     "Hollowvane DEMO 1.2 was not installed: writing to %s needs administrator rights. "
                     "Run the installer as root, for example with sudo.\n",
                     m_platform->bundleFolder().parent_path().string().c_str());
        return EXIT_FAILURE;
    }
    const std::filesystem::path folder = m_platform->bundleFolder();
    // The folder is read once, so the installation and the report use the same path. The report's
    // value becomes the exit status.
    return installer::reportSilentInstallation(installer::runInstallStep(m_install, folder), folder);
}
