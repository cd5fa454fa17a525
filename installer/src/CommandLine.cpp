/*
 * Gives the parser a fixed table of the silent and help switches, then reads the silent switch
 * from the parsed line and builds the usage text from that table; describeCommandLine must come
 * first.
 */
#include "CommandLine.h"

#include <wx/cmdline.h>

namespace installer {
namespace {

// The wxCMD_LINE_NONE entry ends the table; the parser reads entries up to it.
const wxCmdLineEntryDesc g_cmdLineDesc[] = {
    {wxCMD_LINE_SWITCH, "s", "silent", "disables the GUI", wxCMD_LINE_VAL_NONE, wxCMD_LINE_PARAM_OPTIONAL},
    {wxCMD_LINE_SWITCH, "h", "help", "shows this help", wxCMD_LINE_VAL_NONE, wxCMD_LINE_OPTION_HELP},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
};

} // namespace

void describeCommandLine(wxCmdLineParser& parser)
{
    parser.SetDesc(g_cmdLineDesc);
    parser.SetSwitchChars("-");
}

bool silentRequested(const wxCmdLineParser& parser)
{
    return parser.Found("s");
}

std::string usageText(wxCmdLineParser& parser)
{
    return parser.GetUsageString().utf8_string();
}

} // namespace installer
