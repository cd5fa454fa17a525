#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace installer {

struct InstallResult {
    bool ok = false;
    std::string error;    // what failed, for the user; empty when ok
    std::string warning;  // ok, but something could not be cleaned up: what and where; else empty
};

// The stages an installation reports as it reaches them, for a window that shows progress.
enum class InstallStep {
    WaitingForLock,  // another installation holds the lock (reported once, only when it does)
    Unpacking,       // the staging folder exists; the unpacker runs next
    SwappingIn,      // the new bundle is complete beside the old one
    Swapped,         // the new bundle is in place; the previous one is removed next
};

struct InstallOptions {
    std::filesystem::path lockFile;  // empty: the platform's default
    std::chrono::milliseconds lockPatience{std::chrono::seconds(30)};
    std::function<void(InstallStep)> onStep;  // may be empty
};

// Puts the plug-in bundle in place: unpacks the bundle archive (ustar bytes) into a staging folder
// beside `bundleFolder`, adds the uninstaller and, only when all of that succeeded, swaps the staging
// folder in for the previous bundle. So a failed installation leaves the previous bundle as it was.
// The archive travels through a private temporary folder (owner-only, unique name) that is removed
// afterwards. Installed folders get mode 0755 and files 0644 whatever the archive says. Returns when
// the unpacking has finished; installations are taken one at a time, through a lock only the
// installing user can open, waited for at most `lockPatience`. What earlier, interrupted
// installations left behind is removed first. Throws nothing.
InstallResult InstallBundle(const std::filesystem::path& bundleFolder, const std::vector<unsigned char>& archive,
                            const InstallOptions& options = {});

} // namespace installer
