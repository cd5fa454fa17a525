#pragma once
// The installer's command line, the same for the window and for the start without a display.
class wxCmdLineParser;

namespace installer {

// One switch, "-s"/"--silent"; the framework's own help and verbose switches are left out on
// purpose, so "-h" and "--help" are errors like any other unknown option, and "/s" is a positional
// argument, which is rejected.
void describeCommandLine(wxCmdLineParser& parser);
bool silentRequested(const wxCmdLineParser& parser);

} // namespace installer
