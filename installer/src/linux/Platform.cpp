#include "Platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "InstallTexts.h"

extern char** environ;

namespace installer {
namespace {

constexpr const char* kPkexec = "/usr/bin/pkexec";
constexpr const char* kEnv = "/usr/bin/env";
constexpr const char* kXdgOpen = "/usr/bin/xdg-open";

// What a program started as root on the user's display needs from the user's session.
constexpr std::string_view kDisplayVariables[] = {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"};

std::optional<std::string> lookUp(const std::vector<std::string>& environment, std::string_view name)
{
    for (const std::string& entry : environment) {
        if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=')
            return entry.substr(name.size() + 1);
    }
    return std::nullopt;
}

std::vector<std::string> currentEnvironment()
{
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

std::vector<char*> pointersTo(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The child's wait status, or -1 when it could not be had.
int waitFor(pid_t pid)
{
    int status = 0;
    for (;;) {
        if (::waitpid(pid, &status, 0) == pid)
            return status;
        if (errno != EINTR)
            return -1;
    }
}

// The user who started the elevated installer, when it runs as root through pkexec or sudo.
std::optional<uid_t> invokingUser()
{
    for (const char* name : {"PKEXEC_UID", "SUDO_UID"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0')
            continue;
        char* end = nullptr;
        errno = 0;
        const unsigned long uid = std::strtoul(value, &end, 10);
        if (errno == 0 && *end == '\0' && uid != 0 && uid == static_cast<uid_t>(uid))
            return static_cast<uid_t>(uid);
    }
    return std::nullopt;
}

// Everything the browser's process needs to run as the invoking user, prepared before fork: the
// child of a threaded process may only make async-signal-safe calls.
struct UserSwitch {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
    std::vector<std::string> environment;
};

std::optional<UserSwitch> prepareUserSwitch(uid_t uid)
{
    long bufferSize = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(bufferSize > 0 ? static_cast<std::size_t>(bufferSize) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::nullopt;

    UserSwitch change;
    change.uid = entry.pw_uid;
    change.gid = entry.pw_gid;
    int count = 32;
    change.groups.resize(static_cast<std::size_t>(count));
    while (::getgrouplist(entry.pw_name, entry.pw_gid, change.groups.data(), &count) < 0) {
        change.groups.resize(static_cast<std::size_t>(count) + 32);
        count = static_cast<int>(change.groups.size());
    }
    change.groups.resize(static_cast<std::size_t>(count));

    const std::string name = entry.pw_name;
    for (std::string& item : currentEnvironment()) {
        const std::string_view view(item);
        const bool replaced = view.starts_with("HOME=") || view.starts_with("USER=") ||
                              view.starts_with("LOGNAME=") || view.starts_with("PKEXEC_UID=") ||
                              view.starts_with("SUDO_");
        if (!replaced)
            change.environment.push_back(std::move(item));
    }
    change.environment.push_back("HOME=" + std::string(entry.pw_dir));
    change.environment.push_back("USER=" + name);
    change.environment.push_back("LOGNAME=" + name);
    const std::string runtime = "/run/user/" + std::to_string(change.uid);
    struct stat info {};
    if (!lookUp(change.environment, "DBUS_SESSION_BUS_ADDRESS") && ::stat((runtime + "/bus").c_str(), &info) == 0)
        change.environment.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime + "/bus");
    return change;
}

class LinuxPlatform final : public Platform {
public:
    explicit LinuxPlatform(std::filesystem::path root) : m_root(std::move(root)) {}

    bool isElevated() override { return ::geteuid() == 0; }

    std::string relaunchElevated(const std::string& self) override
    {
        if (::access(kPkexec, X_OK) != 0)
            return std::string("pkexec, which asks for them, is not installed (") + kPkexec +
                   "). Run the installer as root, for example with sudo";
        std::string program = self;
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(self, error);
        if (!error)
            program = absolute.string();
        std::vector<std::string> arguments = pkexecCommand(program, currentEnvironment());
        std::vector<char*> argv = pointersTo(arguments);
        pid_t pid = 0;
        if (const int code = ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ))
            return "pkexec could not be started: " + std::system_category().message(code);
        // pkexec refuses to serve a process whose parent has gone, so this instance stays until the
        // elevated one has ended.
        return pkexecProblem(waitFor(pid));
    }

    std::filesystem::path bundleFolder() override
    {
        return m_root / "usr" / "lib" / "vst3" / std::string(kBundleFolderName);
    }

    bool openUrl(const std::string& url) override
    {
        if (::access(kXdgOpen, X_OK) != 0)
            return false;

        // A browser started as root on a user's display is refused by the browsers themselves and
        // would run with rights it must not have: it runs as the user who started the installer.
        std::optional<UserSwitch> change;
        if (::geteuid() == 0) {
            if (std::optional<uid_t> uid = invokingUser()) {
                change = prepareUserSwitch(*uid);
                if (!change)
                    return false;
            }
        }
        std::vector<std::string> arguments = {kXdgOpen, url};
        std::vector<char*> argv = pointersTo(arguments);
        std::vector<std::string> environment = change ? change->environment : currentEnvironment();
        std::vector<char*> envp = pointersTo(environment);

        // The child reports a failed exec through this pipe; a successful one closes it empty.
        int report[2];
        if (::pipe2(report, O_CLOEXEC) != 0)
            return false;
        const pid_t child = ::fork();
        if (child < 0) {
            ::close(report[0]);
            ::close(report[1]);
            return false;
        }
        if (child == 0) {
            // The browser is detached: an intermediate child ends at once, so nobody waits for it.
            ::close(report[0]);
            const pid_t grandchild = ::fork();
            if (grandchild != 0)
                ::_exit(grandchild < 0 ? 1 : 0);
            ::setsid();
            if (change) {
                if (::setgroups(change->groups.size(), change->groups.data()) != 0 || ::setgid(change->gid) != 0 ||
                    ::setuid(change->uid) != 0) {
                    const int code = errno;
                    (void)!::write(report[1], &code, sizeof code);
                    ::_exit(127);
                }
            }
            ::execve(argv[0], argv.data(), envp.data());
            const int code = errno;
            (void)!::write(report[1], &code, sizeof code);
            ::_exit(127);
        }
        ::close(report[1]);
        const int status = waitFor(child);
        int code = 0;
        ssize_t got;
        do {
            got = ::read(report[0], &code, sizeof code);
        } while (got < 0 && errno == EINTR);
        ::close(report[0]);
        return got == 0 && status == 0;
    }

private:
    std::filesystem::path m_root;
};

} // namespace

std::string pkexecProblem(int status)
{
    if (status == -1)
        return "pkexec could not be waited for";
    if (WIFSIGNALED(status))
        return "pkexec was ended by signal " + std::to_string(WTERMSIG(status));
    if (!WIFEXITED(status))
        return {};
    // pkexec's own failures; any other status is the elevated installer's.
    switch (WEXITSTATUS(status)) {
    case 126:
        return "the request for them was refused or cancelled";
    case 127:
        return "pkexec could not ask for them (is no authentication agent running?)";
    default:
        return {};
    }
}

std::vector<std::string> pkexecCommand(const std::string& self, const std::vector<std::string>& environment)
{
    std::vector<std::string> assignments;
    for (std::string_view name : kDisplayVariables) {
        if (std::optional<std::string> value = lookUp(environment, name))
            assignments.push_back(std::string(name) + "=" + *value);
    }
    if (!lookUp(environment, "XAUTHORITY")) {
        // Without XAUTHORITY the X client looks in $HOME, which for root is not the user's.
        if (std::optional<std::string> home = lookUp(environment, "HOME")) {
            const std::string cookie = *home + "/.Xauthority";
            struct stat info {};
            if (::stat(cookie.c_str(), &info) == 0 && S_ISREG(info.st_mode))
                assignments.push_back("XAUTHORITY=" + cookie);
        }
    }

    std::vector<std::string> command = {kPkexec};
    // env reads every argument with '=' before the program as an assignment, so a program path with
    // '=' can only be started directly.
    if (!assignments.empty() && self.find('=') == std::string::npos) {
        command.push_back(kEnv);
        command.insert(command.end(), assignments.begin(), assignments.end());
    }
    command.push_back(self);
    return command;
}

std::unique_ptr<Platform> makePlatform(const std::filesystem::path& root)
{
    return std::make_unique<LinuxPlatform>(root);
}

bool writeToConsole(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    return true;
}

bool displayAvailable()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return true;
    }
    return false;
}

} // namespace installer
