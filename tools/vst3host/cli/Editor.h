#pragma once
// --editor: the plug-in's editor in a window of ours for a while, the host's
// own main-thread work going on meanwhile (not in the Windows build).
#include "CommandLine.h"
#include "PluginHost.h"

#include <string>

namespace hv::host::cli {

bool showEditor(PluginHost& host, const Arguments& a, std::string& error);

} // namespace hv::host::cli
