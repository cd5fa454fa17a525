/*
 * Creates work folders named with a prefix, this process's ID, a dash and a random tail, and later
 * finds and clears those whose process is gone. isLeftover parses the names back; leftoversIn
 * keeps only matching directories owned by this effective user; recoverEarlierInstallations first
 * restores a missing bundle from a previous-holder folder, then removes every leftover it found.
 */
#include "Leftovers.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SystemError.h"

namespace installer {

namespace fs = std::filesystem;

fs::path makeWorkFolder(const fs::path& in, const std::string& prefix)
{
    std::string pattern = (in / (prefix + std::to_string(::getpid()) + "-XXXXXX")).string();
    // mkdtemp replaces the trailing six X characters in place and creates the folder, so pattern
    // then holds the returned path.
    if (::mkdtemp(pattern.data()) == nullptr)
        fail("could not create a private folder in " + quoted(in), errno);
    return pattern;
}

bool isLeftover(const std::string& name, const std::string& prefix)
{
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::size_t dash = name.find('-', prefix.size());
    // At most nine digits keeps the parsed ID within pid_t; with prefix "x-", "x-12-ab" gives 12,
    // while "x--ab" is rejected.
    if (dash == std::string::npos || dash == prefix.size() || dash - prefix.size() > 9)
        return false;
    pid_t pid = 0;
    for (std::size_t i = prefix.size(); i < dash; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return false;
        pid = pid * 10 + (name[i] - '0');
    }
    if (pid <= 0)
        return false;
    if (pid == ::getpid())
        return true;
    // Signal 0 only probes: ESRCH means no such process, while EPERM means one exists under
    // another user, so its folder is kept.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

std::string stagingPrefix(const fs::path& bundle)
{
    return std::string(".").append(bundle.filename().string()).append(".staging-");
}

std::string previousPrefix(const fs::path& bundle)
{
    return std::string(".").append(bundle.filename().string()).append(".previous-");
}

namespace {

std::vector<fs::path> leftoversIn(const fs::path& folder, const std::string& prefix)
{
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        struct stat info {};
        // lstat does not follow a symbolic link, so a link with a matching name is never listed
        // for removal.
        if (isLeftover(name, prefix) && ::lstat(it->path().c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
            info.st_uid == ::geteuid())
            found.push_back(it->path());
    }
    return found;
}

} // namespace

void recoverEarlierInstallations(const fs::path& bundle, const fs::path& temporaryFolder)
{
    const fs::path parent = bundle.parent_path();
    const std::vector<fs::path> previous = leftoversIn(parent, previousPrefix(bundle));
    struct stat info {};
    // The first holder whose "previous" folder renames into place restores the bundle.
    if (::lstat(bundle.c_str(), &info) != 0 && errno == ENOENT) {
        for (const fs::path& holder : previous) {
            if (::rename((holder / "previous").c_str(), bundle.c_str()) == 0)
                break;
        }
    }
    std::error_code ignored;
    for (const fs::path& holder : previous)
        fs::remove_all(holder, ignored);
    for (const fs::path& staging : leftoversIn(parent, stagingPrefix(bundle)))
        fs::remove_all(staging, ignored);
    for (const fs::path& temporary : leftoversIn(temporaryFolder, kTemporaryPrefix))
        fs::remove_all(temporary, ignored);
}

} // namespace installer
