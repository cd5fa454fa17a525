// Who opens the finish page's link on Linux, and with what: the decision behind the platform's seam,
// with the user database and the files it looks at given by the test; and the start itself, with
// programs that are not a browser.
#include "BrowserLaunch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using installer::Account;
using installer::BrowserLaunch;
using installer::LaunchContext;

const std::string kUrl = "https://versalune.example";
const std::string kXdgOpen = "/usr/bin/xdg-open";

Account ann()
{
    return Account{1000, 1000, {1000, 24, 29, 44}, "ann", "/home/ann"};
}

// The installer's environment as pkexec leaves it (with the display handed over by its relaunch),
// and what sudo or a root shell would add.
const std::vector<std::string> kRootEnvironment = {
    "HOME=/root", "USER=root", "LOGNAME=root", "SHELL=/bin/bash", "PATH=/usr/sbin:/usr/bin:/sbin:/bin",
    "DISPLAY=:0", "XAUTHORITY=/home/ann/.Xauthority", "XDG_RUNTIME_DIR=/run/user/1000", "LANG=de_DE.UTF-8",
    "LD_PRELOAD=/root/hook.so", "SUDO_COMMAND=/usr/bin/hollowvane_installer", "MAIL=/var/mail/root",
};

LaunchContext context(uid_t effectiveUid, std::vector<std::string> extra)
{
    LaunchContext c;
    c.effectiveUid = effectiveUid;
    c.environment = kRootEnvironment;
    c.environment.insert(c.environment.end(), extra.begin(), extra.end());
    c.account = [](uid_t uid) -> std::optional<Account> {
        if (uid == 1000)
            return ann();
        return std::nullopt;
    };
    c.isExecutable = [](const std::string& path) { return path == kXdgOpen; };
    c.exists = [](const std::string& path) { return path == "/run/user/1000/bus"; };
    return c;
}

std::set<std::string> asSet(const std::vector<std::string>& entries)
{
    return {entries.begin(), entries.end()};
}

// As root, the browser runs as the user pkexec or sudo names, with a fresh environment of that
// user's, the session's display and language; nothing else of root's.
const std::set<std::string> kAnnsEnvironment = {
    "HOME=/home/ann", "USER=ann", "LOGNAME=ann", "PATH=/usr/local/bin:/usr/bin:/bin", "DISPLAY=:0",
    "XAUTHORITY=/home/ann/.Xauthority", "XDG_RUNTIME_DIR=/run/user/1000", "LANG=de_DE.UTF-8",
    "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus",
};

struct DecisionCase {
    const char* name;
    uid_t effectiveUid;
    std::vector<std::string> extraEnvironment;
    bool opens;                   // false: the address is shown
    std::optional<uid_t> runsAs;  // the account taken, if any
    friend void PrintTo(const DecisionCase& c, std::ostream* out) { *out << c.name; }
};

class BrowserDecision : public testing::TestWithParam<DecisionCase> {};

TEST_P(BrowserDecision, RunsAsTheInvokingUserOrShowsTheAddress)
{
    const DecisionCase& c = GetParam();
    const LaunchContext ctx = context(c.effectiveUid, c.extraEnvironment);
    const BrowserLaunch launch = installer::planBrowserLaunch(kUrl, ctx);
    ASSERT_EQ(!launch.showAddress(), c.opens);
    if (!c.opens) {
        EXPECT_FALSE(launch.runAs);
        return;
    }
    EXPECT_EQ(launch.arguments, (std::vector<std::string>{kXdgOpen, kUrl}));
    ASSERT_EQ(launch.runAs.has_value(), c.runsAs.has_value());
    if (c.runsAs) {
        EXPECT_EQ(launch.runAs->uid, *c.runsAs);
        EXPECT_EQ(launch.runAs->gid, ann().gid);
        EXPECT_EQ(launch.runAs->groups, ann().groups);
        EXPECT_EQ(launch.runAs->home, "/home/ann");
        EXPECT_EQ(asSet(launch.environment), kAnnsEnvironment);
        EXPECT_EQ(launch.environment.size(), kAnnsEnvironment.size()) << "each variable once";
    } else {
        EXPECT_EQ(launch.environment, ctx.environment) << "not root: the installer's own user and environment";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Linux, BrowserDecision,
    testing::Values(
        DecisionCase{"ThroughPkexec", 0, {"PKEXEC_UID=1000"}, true, 1000},
        DecisionCase{"ThroughSudo", 0, {"SUDO_UID=1000", "SUDO_GID=1000", "SUDO_USER=ann"}, true, 1000},
        DecisionCase{"PkexecBeforeSudo", 0, {"SUDO_UID=4242", "PKEXEC_UID=1000"}, true, 1000},
        DecisionCase{"AnUnreadableUidIsPassedOver", 0, {"PKEXEC_UID=1000x", "SUDO_UID=1000"}, true, 1000},
        DecisionCase{"NotElevated", 1000, {}, true, std::nullopt},
        DecisionCase{"NotElevatedWhateverTheVariablesSay", 1000, {"PKEXEC_UID=4242"}, true, std::nullopt},
        DecisionCase{"RootWithoutAnInvokingUser", 0, {}, false, std::nullopt},
        DecisionCase{"SudoFromRoot", 0, {"SUDO_UID=0"}, false, std::nullopt},
        DecisionCase{"PkexecFromRoot", 0, {"PKEXEC_UID=0"}, false, std::nullopt},
        DecisionCase{"NoSuchAccount", 0, {"PKEXEC_UID=4242"}, false, std::nullopt},
        DecisionCase{"EmptyUid", 0, {"PKEXEC_UID="}, false, std::nullopt},
        DecisionCase{"NegativeUid", 0, {"SUDO_UID=-1"}, false, std::nullopt},
        DecisionCase{"UidBeyondRange", 0, {"SUDO_UID=99999999999999999999"}, false, std::nullopt},
        DecisionCase{"NoUidAtAll", 0, {"SUDO_UID=4294967295"}, false, std::nullopt}),
    [](const testing::TestParamInfo<DecisionCase>& info) { return std::string(info.param.name); });

// A session bus named in the environment is the session's; without one, the user's own socket is
// named where it exists.
TEST(BrowserLaunch, SessionBusIsTheNamedOneOrTheUsersSocket)
{
    LaunchContext ctx = context(0, {"PKEXEC_UID=1000", "DBUS_SESSION_BUS_ADDRESS=unix:path=/tmp/bus-ann"});
    std::set<std::string> environment = asSet(installer::planBrowserLaunch(kUrl, ctx).environment);
    EXPECT_TRUE(environment.count("DBUS_SESSION_BUS_ADDRESS=unix:path=/tmp/bus-ann"));
    EXPECT_FALSE(environment.count("DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus"));

    ctx = context(0, {"PKEXEC_UID=1000"});
    ctx.exists = [](const std::string&) { return false; };
    environment = asSet(installer::planBrowserLaunch(kUrl, ctx).environment);
    EXPECT_EQ(std::count_if(environment.begin(), environment.end(),
                            [](const std::string& e) { return e.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0; }),
              0);
}

TEST(BrowserLaunch, WithoutXdgOpenTheAddressIsShown)
{
    for (uid_t uid : {uid_t{0}, uid_t{1000}}) {
        LaunchContext ctx = context(uid, {"PKEXEC_UID=1000"});
        ctx.isExecutable = [](const std::string&) { return false; };
        EXPECT_TRUE(installer::planBrowserLaunch(kUrl, ctx).showAddress()) << "uid " << uid;
    }
}

// The start is asked for only when there is one to make, and its failure shows the address.
TEST(BrowserLaunch, TheAddressIsShownWhenNoStartIsPlannedOrTheStartFails)
{
    struct Case {
        const char* name;
        std::vector<std::string> extraEnvironment;
        bool starts;
        int expectedStarts;
        bool opened;
    };
    const Case cases[] = {
        {"started", {"PKEXEC_UID=1000"}, true, 1, true},
        {"start failed", {"PKEXEC_UID=1000"}, false, 1, false},
        {"no user to run as", {}, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int starts = 0;
        const bool opened = installer::openInBrowser(kUrl, context(0, c.extraEnvironment), [&](const BrowserLaunch& l) {
            ++starts;
            EXPECT_TRUE(l.runAs);
            return c.starts;
        });
        EXPECT_EQ(starts, c.expectedStarts);
        EXPECT_EQ(opened, c.opened);
    }
}

// The start itself, with a program that writes down who it runs as and in what environment.
class DetachedStart : public testing::Test {
protected:
    void SetUp() override
    {
        m_folder = fs::path(testing::TempDir()) / ("browser-start-" + std::to_string(getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        // Whoever the program runs as may write its report here.
        fs::permissions(m_folder, fs::perms::all | fs::perms::sticky_bit);
        m_report = m_folder / "report.txt";
    }
    void TearDown() override { fs::remove_all(m_folder); }

    BrowserLaunch reporter()
    {
        BrowserLaunch launch;
        launch.arguments = {"/bin/sh", "-c",
                            "{ id -u; id -g; id -G; pwd; echo \"$HOME\"; ls /proc/self/fd | wc -l; } > \"$1.part\" && "
                            "mv \"$1.part\" \"$1\"",
                            "sh", m_report.string()};
        launch.environment = {"HOME=/nonexistent-home", "PATH=/usr/bin:/bin"};
        return launch;
    }

    // The report's lines, once the detached program has written them.
    std::vector<std::string> report()
    {
        for (int i = 0; i < 250 && !fs::exists(m_report); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(m_report);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    fs::path m_folder;
    fs::path m_report;
};

TEST_F(DetachedStart, RunsTheProgramAsThisUserWithTheEnvironmentGiven)
{
    ASSERT_TRUE(installer::startDetached(reporter()));
    const std::vector<std::string> lines = report();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], std::to_string(geteuid()));
    EXPECT_EQ(lines[4], "/nonexistent-home");
    // Standard input, output and error, and the listing's own; none of the test's other files.
    EXPECT_EQ(lines[5], "4");
}

// Root hands the program to the account: its user, group and groups, in its home folder.
TEST_F(DetachedStart, AsRootTheProgramRunsAsTheAccount)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to change the user";
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    BrowserLaunch launch = reporter();
    launch.runAs = Account{nobody->pw_uid, nobody->pw_gid, {nobody->pw_gid, 4242}, "nobody", m_folder.string()};
    ASSERT_TRUE(installer::startDetached(launch));
    const std::vector<std::string> lines = report();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], std::to_string(nobody->pw_uid));
    EXPECT_EQ(lines[1], std::to_string(nobody->pw_gid));
    EXPECT_EQ(lines[2], std::to_string(nobody->pw_gid) + " 4242");
    EXPECT_EQ(lines[3], m_folder.string());
}

TEST_F(DetachedStart, AProgramThatCannotRunIsAFailure)
{
    BrowserLaunch launch = reporter();
    launch.arguments = {(m_folder / "no-such-browser").string(), "https://versalune.example"};
    EXPECT_FALSE(installer::startDetached(launch));
    EXPECT_FALSE(installer::startDetached(BrowserLaunch{})) << "nothing to start";
}

// A user the process may not become: the program never runs.
TEST_F(DetachedStart, AnAccountThatCannotBeTakenIsAFailure)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root may take any account";
    BrowserLaunch launch = reporter();
    launch.runAs = Account{0, 0, {0}, "root", "/root"};
    EXPECT_FALSE(installer::startDetached(launch));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(m_report));
}

} // namespace
