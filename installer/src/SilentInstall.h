#pragma once
// The installation without a window: what the silent start and the start without a display share.
#include <filesystem>
#include <functional>
#include <string>

#include "InstallBundle.h"

namespace installer {

using InstallFunction = std::function<InstallResult(const std::filesystem::path& bundleFolder)>;

// Runs the installation step; a missing step or anything it throws becomes a failed result, so a
// failure never passes for success and never ends the program.
InstallResult runInstallStep(const InstallFunction& install, const std::filesystem::path& bundleFolder);

// Says how a silent installation ended, on the standard output (success) or the standard error
// (failure, or success with a warning), and returns the process's exit status.
int reportSilentInstallation(const InstallResult& result, const std::filesystem::path& bundleFolder);

// The text for an installation's failure or warning: the result's UTF-8, or its bytes as they are.
std::string resultText(const std::string& text, const char* whenEmpty);

} // namespace installer
