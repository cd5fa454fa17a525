#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace installer {

struct InstallResult {
    bool ok = false;
    std::string error;  // what failed, for the user; empty when ok
};

// Puts the plug-in bundle in place: unpacks the bundle archive (ustar bytes) into a staging folder
// beside `bundleFolder`, adds the uninstaller and, only when all of that succeeded, swaps the staging
// folder in for the previous bundle. So a failed installation leaves the previous bundle as it was.
// The archive travels through a private temporary folder (owner-only, unique name) that is removed
// afterwards. Installed folders get mode 0755 and files 0644 whatever the archive says. Returns when
// the unpacking has finished; installations are taken one at a time. Throws nothing.
InstallResult InstallBundle(const std::filesystem::path& bundleFolder, const std::vector<unsigned char>& archive);

} // namespace installer
