#include "Platform.h"
#include "CStringArray.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BrowserLaunch.h"
#include "Environment.h"
#include "InstallTexts.h"

extern char** environ;

namespace installer {
namespace {

constexpr const char* kPkexec = "/usr/bin/pkexec";
constexpr const char* kEnv = "/usr/bin/env";

// What a program started as root on the user's display needs from the user's session.
constexpr std::string_view kDisplayVariables[] = {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"};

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
        return openInBrowser(url, currentLaunchContext(), startDetached);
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
        if (std::optional<std::string> value = environmentValue(environment, name))
            assignments.push_back(std::string(name) + "=" + *value);
    }
    if (!environmentValue(environment, "XAUTHORITY")) {
        // Without XAUTHORITY the X client looks in $HOME, which for root is not the user's.
        if (std::optional<std::string> home = environmentValue(environment, "HOME")) {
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
