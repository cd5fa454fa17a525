/*
 * Decides how a browser is started for an address, and starts it. planBrowserLaunch reads a
 * LaunchContext, either this process's from currentLaunchContext or a test's. It returns an empty
 * launch when the address must be shown instead. As root, it picks the invoking user and builds a
 * fresh environment for that account. startDetached double-forks, takes that account and execs,
 * learning of any failure through a close-on-exec pipe; openInBrowser joins the two.
 */
#include "BrowserLaunch.h"
#include "CStringArray.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Environment.h"

namespace installer {
namespace {

constexpr const char* kXdgOpen = "/usr/bin/xdg-open";
// A fixed search path for the browser's process, since the root environment's PATH is not carried
// over.
constexpr const char* kUserPath = "PATH=/usr/local/bin:/usr/bin:/bin";

// What the browser takes over from the installer's environment when it runs as the user: the
// session's display and bus, and the language.
constexpr std::string_view kSessionVariables[] = {
    "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS",
    "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE", "LANG", "LANGUAGE", "LC_ALL",
};

// The user who started the elevated installer: pkexec names it in PKEXEC_UID, sudo in SUDO_UID.
std::optional<uid_t> invokingUser(const std::vector<std::string>& environment)
{
    // PKEXEC_UID is tried first; a value that is not all digits, such as "-1" or " 1000", is
    // skipped rather than parsed.
    for (std::string_view name : {"PKEXEC_UID", "SUDO_UID"}) {
        const std::optional<std::string> value = environmentValue(environment, name);
        if (!value || value->empty() || value->find_first_not_of("0123456789") != std::string::npos)
            continue;
        // errno is cleared so that an overflow (ERANGE) can be told apart; the check below also
        // refuses values that do not fit uid_t, such as 4294967296 where uid_t is 32 bits.
        errno = 0;
        const unsigned long uid = std::strtoul(value->c_str(), nullptr, 10);
        // 0 is root's own, and (uid_t)-1 no one's.
        if (errno == 0 && uid != 0 && uid == static_cast<uid_t>(uid) && static_cast<uid_t>(uid) != static_cast<uid_t>(-1))
            return static_cast<uid_t>(uid);
    }
    return std::nullopt;
}

std::vector<std::string> userEnvironment(const Account& user, const LaunchContext& context)
{
    std::vector<std::string> environment = {
        "HOME=" + user.home,
        "USER=" + user.name,
        "LOGNAME=" + user.name,
        kUserPath,
    };
    for (std::string_view name : kSessionVariables) {
        if (std::optional<std::string> value = environmentValue(context.environment, name))
            environment.push_back(std::string(name) + "=" + *value);
    }
    // For uid 1000 this is "unix:path=/run/user/1000/bus", added only when the environment names
    // no bus and that socket exists.
    const std::string bus = "/run/user/" + std::to_string(user.uid) + "/bus";
    if (!environmentValue(context.environment, "DBUS_SESSION_BUS_ADDRESS") && context.exists(bus))
        environment.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + bus);
    return environment;
}

std::optional<Account> lookUpAccount(uid_t uid)
{
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no suggestion, hence the 16384-byte fallback; ERANGE doubles
    // the buffer until the entry fits.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    int code = 0;
    while ((code = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (code != 0 || found == nullptr)
        return std::nullopt;

    Account account;
    account.uid = entry.pw_uid;
    account.gid = entry.pw_gid;
    account.name = entry.pw_name;
    account.home = entry.pw_dir;
    int count = 32;
    account.groups.resize(static_cast<std::size_t>(count));
    // getgrouplist returns -1 when the array is too small and stores the needed count; the array
    // grows to that count plus 32, count becomes the new capacity, and the final resize trims to
    // the groups found.
    while (::getgrouplist(entry.pw_name, entry.pw_gid, account.groups.data(), &count) < 0) {
        account.groups.resize(static_cast<std::size_t>(count) + 32);
        count = static_cast<int>(account.groups.size());
    }
    account.groups.resize(static_cast<std::size_t>(count));
    return account;
}

// In the browser's process: only async-signal-safe calls, since the installer has threads.
[[noreturn]] void reportAndExit(int report)
{
    const int code = errno;
    (void)!::write(report, &code, sizeof code);
    ::_exit(127);
}

} // namespace

BrowserLaunch planBrowserLaunch(const std::string& url, const LaunchContext& context)
{
    BrowserLaunch launch;
    if (!context.isExecutable(kXdgOpen))
        return launch;
    if (context.effectiveUid == 0) {
        const std::optional<uid_t> uid = invokingUser(context.environment);
        if (!uid)
            return launch;
        std::optional<Account> user = context.account(*uid);
        // The account returned must be the uid asked for; a mismatch is treated like an unknown
        // user.
        if (!user || user->uid != *uid)
            return launch;
        launch.environment = userEnvironment(*user, context);
        launch.runAs = std::move(user);
    } else {
        launch.environment = context.environment;
    }
    launch.arguments = {kXdgOpen, url};
    return launch;
}

bool startDetached(const BrowserLaunch& launch)
{
    if (launch.showAddress())
        return false;
    // Everything the child needs is made before fork.
    std::vector<std::string> arguments = launch.arguments;
    std::vector<std::string> environment = launch.environment;
    const std::vector<char*> argv = pointersTo(arguments);
    const std::vector<char*> envp = pointersTo(environment);
    const Account* user = launch.runAs ? &*launch.runAs : nullptr;

    // The browser's process reports a failed change of user or exec through this pipe; a successful
    // exec closes it empty.
    int report[2];
    // With O_CLOEXEC, a successful execve closes the browser's write end, so the parent reads
    // end-of-file; a failure writes errno instead.
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        // An intermediate process ends at once, so the browser is nobody's child to wait for.
        ::close(report[0]);
        // The intermediate's exit status tells the parent whether this second fork worked: 1 on
        // failure, 0 otherwise.
        const pid_t browser = ::fork();
        if (browser != 0)
            ::_exit(browser < 0 ? 1 : 0);
        ::setsid();
        // The installer's files (its X connection among them) stay with the installer.
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        if (user != nullptr) {
            // Groups, then group, then user: once the user id is dropped, setgroups and setgid
            // would be refused.
            if (::setgroups(user->groups.size(), user->groups.data()) != 0 || ::setgid(user->gid) != 0 ||
                ::setuid(user->uid) != 0)
                reportAndExit(report[1]);
            // No way back to root.
            if (::setuid(0) == 0) {
                errno = EPERM;
                reportAndExit(report[1]);
            }
            if (::chdir(user->home.c_str()) != 0 && ::chdir("/") != 0)
                reportAndExit(report[1]);
        }
        ::execve(argv[0], argv.data(), envp.data());
        reportAndExit(report[1]);
    }
    ::close(report[1]);
    int status = 0;
    // Reaps only the intermediate process, which exits at once; the browser itself is never waited
    // for.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int code = 0;
    ssize_t got;
    do {
        // The read returns once every write end is closed: the parent's above, the intermediate's
        // on exit, and the browser's on exec or exit.
        got = ::read(report[0], &code, sizeof code);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    // True only for an empty pipe and an intermediate that exited with 0; reading sizeof code
    // bytes means the change of user or the exec failed.
    return got == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool openInBrowser(const std::string& url, const LaunchContext& context,
                   const std::function<bool(const BrowserLaunch&)>& start)
{
    const BrowserLaunch launch = planBrowserLaunch(url, context);
    return !launch.showAddress() && start(launch);
}

LaunchContext currentLaunchContext()
{
    LaunchContext context;
    context.effectiveUid = ::geteuid();
    context.environment = currentEnvironment();
    context.account = lookUpAccount;
    // access checks against the real user and group ids, not the effective ones.
    context.isExecutable = [](const std::string& path) { return ::access(path.c_str(), X_OK) == 0; };
    context.exists = [](const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0;
    };
    return context;
}

} // namespace installer
