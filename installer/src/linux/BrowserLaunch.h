#pragma once
// How the finish page's link opens the web site on Linux. The installer runs as root (through
// pkexec or sudo), and a browser must not: it runs as the user who started the installer, with
// that user's groups, home and the session's display, and where that user is not known or the
// browser cannot be started, the page shows the address instead.
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace installer {

// An account as the user database holds it.
struct Account {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;  // every group the account is in, its own among them
    std::string name;
    std::string home;
};

// What the decision reads of the system; currentLaunchContext() is this process's.
struct LaunchContext {
    uid_t effectiveUid = 0;
    std::vector<std::string> environment;                   // NAME=VALUE, as environ holds it
    std::function<std::optional<Account>(uid_t)> account;   // the user database
    std::function<bool(const std::string&)> isExecutable;   // a program file we may run
    std::function<bool(const std::string&)> exists;         // a file, such as the session bus socket
};

// The browser's start: the program with the address, the whole environment it gets, and the account
// its process takes before running it (none: this process's own). No program: the address is to be
// shown instead.
struct BrowserLaunch {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::optional<Account> runAs;

    bool showAddress() const { return arguments.empty(); }
};

// The start for the address. As root, the user is the one named by PKEXEC_UID, else SUDO_UID (not
// root); the environment is then built afresh: HOME, USER, LOGNAME and PATH for that user, the
// display and session variables and the locale taken over, and the session bus of that user where
// none is named. Not root: this process's user and environment.
BrowserLaunch planBrowserLaunch(const std::string& url, const LaunchContext& context);

// Starts the program detached: in a session of its own, not waited for, in the account's home,
// with only the standard streams open. The account's groups, group and user are taken first, and
// the start fails when any of them cannot be. False when the program could not be run.
bool startDetached(const BrowserLaunch& launch);

// Plans the start and hands it to `start` (startDetached in the program). False when the address
// is to be shown instead: no user to run the browser as, or no start.
bool openInBrowser(const std::string& url, const LaunchContext& context,
                   const std::function<bool(const BrowserLaunch&)>& start);

LaunchContext currentLaunchContext();

} // namespace installer
