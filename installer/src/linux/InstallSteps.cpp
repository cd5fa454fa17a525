#include "InstallSteps.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "InstallError.h"
#include "InstallLock.h"
#include "InstallTexts.h"
#include "InterruptGuard.h"
#include "Leftovers.h"
#include "SystemError.h"

extern char** environ;

namespace installer {
namespace {

namespace fs = std::filesystem;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { reset(); }
    int get() const { return m_fd; }
    // Closes now; the close's own result, as errno, or 0.
    int reset()
    {
        int code = 0;
        if (m_fd >= 0 && ::close(m_fd) != 0)
            code = errno;
        m_fd = -1;
        return code;
    }

private:
    int m_fd;
};

// Creates the folder and any missing parent; new folders get 0755 whatever the umask.
void makeFolders(const fs::path& folder)
{
    fs::path prefix;
    for (const fs::path& part : folder) {
        prefix /= part;
        if (::mkdir(prefix.c_str(), 0755) == 0) {
            if (::chmod(prefix.c_str(), 0755) != 0)
                fail("could not set the mode of the folder " + quoted(prefix), errno);
            continue;
        }
        const int code = errno;
        struct stat info {};
        if (code != EEXIST)
            fail("could not create the folder " + quoted(prefix), code);
        if (::stat(prefix.c_str(), &info) != 0) {
            const int statCode = errno;
            std::error_code ignored;
            const fs::path target = fs::read_symlink(prefix, ignored);
            if (!target.empty() && (statCode == ENOENT || statCode == ENOTDIR))
                throw StepFailed("could not create the folder " + quoted(prefix) + ": it is a link to " +
                                 quoted(target) + ", which does not exist; remove the link or create its target");
            fail("could not read the folder " + quoted(prefix), statCode);
        }
        if (!S_ISDIR(info.st_mode))
            throw StepFailed("could not create the folder " + quoted(prefix) + ": a file of that name is in the way");
    }
}

fs::path temporaryFolder()
{
    std::error_code error;
    fs::path folder = fs::temp_directory_path(error);
    if (error) {
        const char* setting = std::getenv("TMPDIR");
        throw StepFailed("could not find the temporary folder" +
                         (setting != nullptr ? " " + quoted(setting) : std::string()) + ": " + error.message());
    }
    return folder;
}

// Writes a file that must not exist yet: no link is followed and nothing is overwritten.
void writeNewFile(const fs::path& path, const unsigned char* data, std::size_t size, mode_t mode)
{
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (file.get() < 0)
        fail("could not create " + quoted(path), errno);
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(file.get(), data + written, size - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("could not write " + quoted(path), errno);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fchmod(file.get(), mode) != 0)
        fail("could not set the mode of " + quoted(path), errno);
    if (const int code = file.reset())
        fail("could not write " + quoted(path), code);
}

const char* tarProgram()
{
    for (const char* candidate : {"/usr/bin/tar", "/bin/tar"}) {
        if (::access(candidate, X_OK) == 0)
            return candidate;
    }
    throw StepFailed("the program tar was not found in /usr/bin or /bin");
}

// tar's lines as one line for the message.
std::string oneLine(const std::string& text)
{
    std::string line;
    for (char c : text) {
        if (c != '\n')
            line += c;
        else if (!line.empty() && line.back() != ' ')
            line += "; ";
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == ';'))
        line.pop_back();
    return line;
}

// Runs tar with an argument vector (no shell reads the paths) and waits for it to finish.
void unpackInto(const fs::path& archiveFile, const fs::path& into)
{
    // The archive's owners and modes are not taken over, and the staging folder keeps its own mode
    // while tar works in it; the modes of the bundle are set afterwards.
    std::vector<std::string> arguments = {
        tarProgram(),       "--extract",       "--file=" + archiveFile.string(), "--directory=" + into.string(),
        "--no-same-owner", "--no-same-permissions", "--no-overwrite-dir",
    };
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0)
        fail("could not start tar", errno);
    FileDescriptor readEnd(output[0]);
    FileDescriptor writeEnd(output[1]);

    posix_spawn_file_actions_t actions;
    if (const int code = ::posix_spawn_file_actions_init(&actions))
        fail("could not start tar", code);
    int code = ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (code == 0)
        code = ::posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 1);
    if (code == 0)
        code = ::posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 2);
    pid_t pid = 0;
    if (code == 0)
        code = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (code != 0)
        fail("could not start tar", code);
    InterruptGuard::setChild(pid);
    writeEnd.reset();

    // tar's messages, kept for the error report.
    std::string messages;
    char buffer[1024];
    for (;;) {
        const ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
        if (n > 0) {
            if (messages.size() < 2000)
                messages.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            fail("could not wait for tar", errno);
    }
    InterruptGuard::setChild(0);
    InterruptGuard::throwIfInterrupted();
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return;
    std::string what = WIFEXITED(status) ? "tar could not unpack the bundle (exit status " +
                                               std::to_string(WEXITSTATUS(status)) + ")"
                                         : "tar was ended by signal " + std::to_string(WTERMSIG(status));
    messages = oneLine(messages);
    if (!messages.empty())
        what += ": " + messages;
    throw StepFailed(what);
}

// Folders 0755 and files 0644, whatever the archive holds; anything else is refused. The tree is in
// a folder that only we can enter, so checking and then changing each entry by name is safe.
void setBundleModes(const fs::path& root)
{
    std::error_code error;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, error);
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0)
            fail("could not read " + quoted(path), errno);
        mode_t mode = 0;
        if (S_ISDIR(info.st_mode))
            mode = 0755;
        else if (S_ISREG(info.st_mode))
            mode = 0644;
        else
            throw StepFailed("the bundle archive holds " + quoted(path.lexically_relative(root)) +
                             ", which is neither a folder nor a file");
        if (::chmod(path.c_str(), mode) != 0)
            fail("could not set the mode of " + quoted(path), errno);
    }
    if (error)
        throw StepFailed("could not read the unpacked bundle in " + quoted(root) + ": " + error.message());
}

bool renameUnsupported(int code)
{
    return code == EINVAL || code == ENOSYS || code == ENOTSUP;
}

// Puts the staging folder in the bundle folder's place. Returns where the previous bundle now is, or
// an empty path when there was none. On failure the previous bundle is where it was.
fs::path swapInto(const fs::path& staging, const fs::path& bundle, const fs::path& parent)
{
    struct stat info {};
    if (::lstat(bundle.c_str(), &info) != 0) {
        if (errno != ENOENT)
            fail("could not read " + quoted(bundle), errno);
        if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, bundle.c_str(), RENAME_NOREPLACE) == 0)
            return {};
        if (!renameUnsupported(errno))
            fail("could not move the new bundle to " + quoted(bundle), errno);
        if (::rename(staging.c_str(), bundle.c_str()) != 0)
            fail("could not move the new bundle to " + quoted(bundle), errno);
        return {};
    }

    // One atomic exchange where the file system has it: there is never a moment without a bundle.
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, bundle.c_str(), RENAME_EXCHANGE) == 0)
        return staging;
    if (!renameUnsupported(errno))
        fail("could not replace the bundle in " + quoted(bundle), errno);

    // Between the two moves there is no bundle; should the process die there, the next installation
    // finds the previous bundle in this folder by its name and moves it back.
    const fs::path holder = makeWorkFolder(parent, previousPrefix(bundle));
    const fs::path previous = holder / "previous";
    if (::rename(bundle.c_str(), previous.c_str()) != 0) {
        const int code = errno;
        ::rmdir(holder.c_str());
        fail("could not move the previous bundle out of " + quoted(bundle), code);
    }
    if (::rename(staging.c_str(), bundle.c_str()) != 0) {
        const int code = errno;
        if (::rename(previous.c_str(), bundle.c_str()) == 0)
            ::rmdir(holder.c_str());
        fail("could not move the new bundle to " + quoted(bundle), code);
    }
    return holder;
}

class LinuxInstallSteps final : public InstallSteps {
public:
    // The signal handling and the lock are the process's: its own installations take turns.
    LinuxInstallSteps() : m_turn(oneAtATime()) {}

    void stopIfInterrupted() override { InterruptGuard::throwIfInterrupted(); }

    void makeParentFolder(const fs::path& parent) override { makeFolders(parent); }

    void lock(const fs::path& lockFile, std::chrono::milliseconds patience,
              const std::function<void()>& waiting) override
    {
        m_temporaryRoot = temporaryFolder();
        m_lock.emplace(lockFile.empty() ? defaultLockFile() : lockFile, patience, waiting,
                       &InterruptGuard::throwIfInterrupted);
    }

    void recoverEarlierInstallations(const fs::path& bundle) override
    {
        installer::recoverEarlierInstallations(bundle, m_temporaryRoot);
    }

    fs::path makeTemporaryFolder() override { return makeWorkFolder(m_temporaryRoot, kTemporaryPrefix); }

    void writeArchive(const fs::path& file, const std::vector<unsigned char>& archive) override
    {
        writeNewFile(file, archive.data(), archive.size(), 0600);
    }

    fs::path makeStagingFolder(const fs::path& bundle) override
    {
        return makeWorkFolder(bundle.parent_path(), stagingPrefix(bundle));
    }

    void unpack(const fs::path& archiveFile, const fs::path& staging) override
    {
        unpackInto(archiveFile, staging);
        setBundleModes(staging);
    }

    void addUninstaller(const fs::path& bundle, const fs::path& staging) override
    {
        const std::string script = uninstallScriptText(bundle.string());
        writeNewFile(staging / std::string(kLinuxUninstallerName),
                     reinterpret_cast<const unsigned char*>(script.data()), script.size(), 0755);
        if (::chmod(staging.c_str(), 0755) != 0)
            fail("could not set the mode of " + quoted(staging), errno);
    }

    fs::path swapIn(const fs::path& staging, const fs::path& bundle) override
    {
        return swapInto(staging, bundle, bundle.parent_path());
    }

private:
    static std::mutex& oneAtATime()
    {
        static std::mutex mutex;
        return mutex;
    }

    // Destroyed in reverse: the lock, then the signal handling, then the process's turn.
    const std::lock_guard<std::mutex> m_turn;
    const InterruptGuard m_guard;
    std::optional<InstallLock> m_lock;
    fs::path m_temporaryRoot;
};

} // namespace

std::string quoted(const std::filesystem::path& path)
{
    std::string text(1, '"');
    text += path.string();
    text += '"';
    return text;
}

std::unique_ptr<InstallSteps> makeInstallSteps()
{
    return std::make_unique<LinuxInstallSteps>();
}

} // namespace installer
