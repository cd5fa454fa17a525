/*
 * Lets one installation run at a time through an exclusive flock on a lock file. The path is
 * chosen by the effective user. The constructor opens and vets the file, then retries the lock
 * until it is held or patience runs out, and the destructor's close releases it.
 */
#include "InstallLock.h"

#include <cerrno>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SystemError.h"

namespace installer {

namespace fs = std::filesystem;

fs::path defaultLockFile()
{
    // Root's lock lives under /run; other users get one named by their effective uid, for example
    // hollowvane-installer-1000.lock for uid 1000 in the temporary folder.
    if (::geteuid() == 0)
        return "/run/hollowvane-installer.lock";
    std::error_code error;
    fs::path folder = fs::temp_directory_path(error);
    if (error)
        throw StepFailed("could not find the temporary folder for the installation lock: " + error.message());
    return folder / ("hollowvane-installer-" + std::to_string(::geteuid()) + ".lock");
}

InstallLock::InstallLock(const fs::path& lockFile, std::chrono::milliseconds patience,
                         const std::function<void()>& waiting, const std::function<void()>& stillWanted)
{
    m_fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd < 0)
        fail("could not open the installation lock " + quoted(lockFile), errno);
    struct stat info {};
    // Each failure path closes the descriptor itself, because the destructor never runs when a
    // constructor throws.
    if (::fstat(m_fd, &info) != 0) {
        const int code = errno;
        ::close(m_fd);
        fail("could not read the installation lock " + quoted(lockFile), code);
    }
    // A file that someone else owns or may open would let them hold every installation up.
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        ::close(m_fd);
        throw StepFailed("the installation lock " + quoted(lockFile) +
                         " is not a private file of this user; remove it and try again");
    }

    const auto deadline = std::chrono::steady_clock::now() + patience;
    bool announced = false;
    for (;;) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
            return;
        const int code = errno;
        // EINTR counts like a busy lock and is retried; any other error ends the attempt.
        if (code != EWOULDBLOCK && code != EINTR) {
            ::close(m_fd);
            fail("could not take the installation lock " + quoted(lockFile), code);
        }
        try {
            if (!announced && waiting)
                waiting();
            announced = true;
            if (stillWanted)
                stillWanted();
        } catch (...) {
            ::close(m_fd);
            throw;
        }
        // The deadline is checked after the callbacks, so a patience of zero still makes one
        // attempt and calls both callbacks once.
        if (std::chrono::steady_clock::now() >= deadline) {
            ::close(m_fd);
            throw StepFailed("another installation is still running (it holds " + quoted(lockFile) +
                             "); try again when it has finished");
        }
        // Attempts are 50 ms apart, so a patience of 200 ms gives about five attempts.
        const timespec pause{0, 50'000'000};
        ::nanosleep(&pause, nullptr);
    }
}

InstallLock::~InstallLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace installer
