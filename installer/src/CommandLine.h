#pragma once
// The installer's command line, the same for the window and for the start without a display.
#include <string>

class wxCmdLineParser;

namespace installer {

// "-s"/"--silent", and "-h"/"--help", which asks for the usage text and nothing else (the parser
// then reports help rather than success). The framework's verbose switch is left out, and "/s" is a
// positional argument, which is rejected.
void describeCommandLine(wxCmdLineParser& parser);
bool silentRequested(const wxCmdLineParser& parser);
// The usage text, built from the description above.
std::string usageText(wxCmdLineParser& parser);

} // namespace installer
