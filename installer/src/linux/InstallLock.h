#pragma once
// One installation at a time on this machine, across processes.
#include <chrono>
#include <filesystem>
#include <functional>

namespace installer {

// Root: "/run/hollowvane-installer.lock", in a folder only root may write, so no other user can
// create, open or hold it. Anyone else (tests): a lock file of the user's own in the temporary folder.
std::filesystem::path defaultLockFile();

// Holds the exclusive lock on the lock file (created 0600, never through a link, refused when it
// belongs to someone else) until destroyed. When another installation holds it, `waiting` is called
// once and the lock is asked for again until `patience` has passed; then StepFailed says so.
// `stillWanted` is asked between attempts and throws to give up early.
class InstallLock {
public:
    InstallLock(const std::filesystem::path& lockFile, std::chrono::milliseconds patience,
                const std::function<void()>& waiting, const std::function<void()>& stillWanted);
    ~InstallLock();
    InstallLock(const InstallLock&) = delete;
    InstallLock& operator=(const InstallLock&) = delete;

private:
    int m_fd = -1;
};

} // namespace installer
