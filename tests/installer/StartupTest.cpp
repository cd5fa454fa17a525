// The installer's start-up as the program runs it: each case runs the application through the
// framework's entry in a child process of its own, with the command line of the case and the
// elevation answer injected. Needs a display: run under `xvfb-run -a`.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/toplevel.h>

#include "BundleArchive.h"
#include "HeadlessApp.h"
#include "InstallBundle.h"
#include "MyApp.h"
#include "MyFrame.h"
#include "Platform.h"

namespace fs = std::filesystem;

namespace {

// Succeeds and Fails return a fixed result without touching the disk; Real runs the real bundle
// installation into the test's temporary root.
enum class Install { Succeeds, Fails, Real };

// What the child saw, in memory shared with the parent.
struct Outcome {
    bool finished;           // the framework's entry returned
    int exitStatus;          // what it returned
    // Incremented by RecordingPlatform; like every field, it starts at zero because the parent
    // value-initialises the shared Outcome.
    int elevationQueries;
    int relaunches;
    // Fixed-size arrays instead of std::string, because only plain bytes in the shared mapping
    // survive the child's exit. strncpy leaves the last byte zero, so longer texts are cut.
    char relaunchPath[4096];
    int installs;
    bool shownWhileInstalling;
    bool initSucceeded;
    bool windowCreated;      // a top-level window existed when start-up ended
    bool windowShown;        // ... and was shown
    // runChild sets this to -1, and it stays -1 when no MyFrame is among the top-level windows.
    int wizardState;
    int messageBoxes;
    // Copied the same way as relaunchPath; the cases only search it for a substring.
    char messageBoxText[1024];
};

// The parent's copy of what one child run produced.
struct StartRun {
    Outcome outcome;
    std::string messages;  // what the program wrote to its standard error
    std::string output;    // ... and to its standard output
};

// True if any top-level window, not only the wizard frame, is visible.
bool anyWindowShown()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (w->IsShown())
            return true;
    return false;
}

// Answers the elevation check and the relaunch from the case setup and counts both calls in the
// shared Outcome. bundleFolder is delegated to the real platform made for the temporary root, so
// Real installs land there. openUrl does nothing and reports false.
struct RecordingPlatform : installer::Platform {
    RecordingPlatform(bool elevated, std::string relaunchProblem, Outcome& out,
                      std::unique_ptr<installer::Platform> real)
        : m_elevated(elevated), m_relaunchProblem(std::move(relaunchProblem)), m_out(out), m_real(std::move(real))
    {
    }
    bool isElevated() override
    {
        ++m_out.elevationQueries;
        return m_elevated;
    }
    std::string relaunchElevated(const std::string& self) override
    {
        ++m_out.relaunches;
        std::strncpy(m_out.relaunchPath, self.c_str(), sizeof m_out.relaunchPath - 1);
        // Returned as given: the cases with a non-empty text expect it on the standard error and
        // in a message box.
        return m_relaunchProblem;
    }
    fs::path bundleFolder() override { return m_real->bundleFolder(); }
    bool openUrl(const std::string&) override { return false; }

    bool m_elevated;
    std::string m_relaunchProblem;
    Outcome& m_out;
    std::unique_ptr<installer::Platform> m_real;  // at the test's temporary root
};

// Records what start-up left behind, then closes a shown window as the user would.
class ObservedApp : public MyApp {
public:
    ObservedApp(std::unique_ptr<installer::Platform> platform, MyFrame::InstallFunction install, Outcome& out)
        : MyApp(std::move(platform), std::move(install)), m_out(out)
    {
    }
    bool OnInit() override
    {
        // Recorded after the real start-up has finished, so window state reflects what
        // MyApp::OnInit left.
        m_out.initSucceeded = MyApp::OnInit();
        m_out.windowCreated = !wxTopLevelWindows.empty();
        m_out.windowShown = anyWindowShown();
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* frame = dynamic_cast<MyFrame*>(w))
                m_out.wizardState = frame->GetState();
        // CallAfter runs the closing once the event loop processes events, so wxEntry can return.
        // Without it, the loop would wait for a user and the alarm would kill the child.
        if (m_out.windowShown)
            CallAfter([] {
                for (wxWindow* w : wxTopLevelWindows)
                    w->Close();
            });
        return m_out.initSucceeded;
    }

protected:
    // A real message box would wait for a click that never comes.
    void ShowMessageBox(const wxString& text) override
    {
        // Counts the box and keeps its UTF-8 text in shared memory; a later box overwrites the
        // text.
        ++m_out.messageBoxes;
        std::strncpy(m_out.messageBoxText, text.utf8_str().data(), sizeof m_out.messageBoxText - 1);
    }

private:
    Outcome& m_out;
};

// How the child starts: the window application on the test's display, or the one for a machine
// without a display, with DISPLAY and WAYLAND_DISPLAY removed.
enum class Start { Window, Headless };

// Defaults: elevated, installation reported as succeeding, and the window application on the
// display.
struct ChildSetup {
    bool elevated = true;
    Install install = Install::Succeeds;
    std::string relaunchProblem;
    Start start = Start::Window;
};

[[noreturn]] void runChild(const std::vector<std::string>& args, const ChildSetup& setup, const fs::path& root,
                           Outcome& out)
{
    alarm(120);  // a start-up that never ends fails the case instead of hanging the run
    // Marks "no wizard frame seen" until ObservedApp finds one; headless runs leave it at -1.
    out.wizardState = -1;
    auto platform =
        std::make_unique<RecordingPlatform>(setup.elevated, setup.relaunchProblem, out, installer::makePlatform(root));
    const Install install = setup.install;
    // `out` is captured by reference because it lives in the shared mapping, and `install` is
    // captured by value. shownWhileInstalling stays true once any call saw a shown window.
    MyFrame::InstallFunction installFunction = [&out, install](const fs::path& folder) {
        ++out.installs;
        out.shownWhileInstalling = out.shownWhileInstalling || anyWindowShown();
        switch (install) {
        case Install::Succeeds: return installer::InstallResult{true, {}, {}};
        case Install::Fails: return installer::InstallResult{false, "No space left on device", {}};
        case Install::Real: break;
        }
        // Only Install::Real reaches this point; the other values return from the switch.
        return installer::InstallBundle(folder, installer::bundleArchive());
    };
    // The display variables are removed before wxEntry, so the toolkit cannot reach a display.
    // HeadlessApp gets no Outcome, so window and message-box fields stay false and zero.
    if (setup.start == Start::Headless) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        // Installed before wxEntry so that wxEntry uses this instance instead of creating its own.
        wxApp::SetInstance(new HeadlessApp(std::move(platform), std::move(installFunction)));
    } else {
        wxApp::SetInstance(new ObservedApp(std::move(platform), std::move(installFunction), out));
    }

    // storage owns the strings, starting with a program name as argv[0], and argv holds pointers
    // into them, ended by the nullptr that wxEntry expects.
    std::vector<std::string> storage = {"hollowvane_installer"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(storage.size());
    // Returns 0 after a normal run, or the application's exit code; a failed OnInit gives
    // kFrameworkError.
    out.exitStatus = wxEntry(argc, argv.data());
    out.finished = true;
    // _exit skips stdio flushing, so without these calls buffered output would be missing from the
    // files the parent reads.
    std::fflush(stdout);
    std::fflush(stderr);
    // The toolkit's caches are no concern of these cases: leave without the leak check.
    _exit(0);
}

class TempRoot {
public:
    TempRoot()
    {
        // mkdtemp replaces the trailing XXXXXX in place and creates a folder only this process
        // knows; on failure it throws with errno.
        std::string pattern = (fs::temp_directory_path() / "startup-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        m_path = pattern;
    }
    ~TempRoot()
    {
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    // Not copyable, so exactly one object removes the folder.
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, so without a display every case fails at
        // once instead of hanging in the toolkit.
        if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
            GTEST_FAIL() << "the installer needs a display: run this test under xvfb-run -a";
    }

    StartRun run(const std::vector<std::string>& args, bool elevated, Install install = Install::Succeeds)
    {
        ChildSetup setup;
        setup.elevated = elevated;
        setup.install = install;
        return run(args, setup);
    }

    StartRun run(const std::vector<std::string>& args, const ChildSetup& setup)
    {
        StartRun result{};
        // An anonymous shared mapping is kept across fork, so the parent sees the child's writes
        // after the child exits.
        void* shared = mmap(nullptr, sizeof(Outcome), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared == MAP_FAILED) {
            ADD_FAILURE() << "mmap failed";
            return result;
        }
        // Placement new with {} zeroes every counter, flag and text before the fork.
        auto* out = new (shared) Outcome{};
        const fs::path errors = m_root.path() / "stderr.txt";
        const fs::path output = m_root.path() / "stdout.txt";
        // O_CLOEXEC keeps these descriptors out of any program the child starts; the dup2 copies
        // on descriptors 1 and 2 do not carry the flag.
        const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int outFd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(fd, STDERR_FILENO);
            dup2(outFd, STDOUT_FILENO);
            // Never returns: runChild ends with _exit.
            runChild(args, setup, m_root.path(), *out);
        }
        close(fd);
        close(outFd);
        int status = 0;
        // runChild always ends with _exit(0), so any other status means the child died by a
        // signal, such as the 120-second alarm, or left by another path.
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the child crashed or hung, status " << status;
        // Copied before munmap, since the mapping is gone afterwards.
        result.outcome = *out;
        munmap(shared, sizeof(Outcome));
        std::ifstream in(errors);
        result.messages.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::ifstream outIn(output);
        result.output.assign(std::istreambuf_iterator<char>(outIn), std::istreambuf_iterator<char>());
        // false means the framework's entry never returned to runChild.
        EXPECT_TRUE(result.outcome.finished) << result.messages;
        return result;
    }

    // Where the platform made for the temporary root puts the bundle; nothing at this path means
    // nothing was installed.
    fs::path bundleFolder() const { return m_root.path() / "usr" / "lib" / "vst3" / "Hollowvane_1_1_DEMO.vst3"; }

    TempRoot m_root;
};

// wxEntry returns this when OnInit fails; the process exit status it would give appears as 255 in
// ProgramWithoutDisplay.
constexpr int kFrameworkError = -1;  // the framework's exit status when start-up ends early

std::string joined(const std::vector<std::string>& args)
{
    std::string s;
    for (const std::string& a : args)
        s += (s.empty() ? "" : " ") + a;
    // An empty line is shown as "(none)" so traces and case names are never blank.
    return s.empty() ? "(none)" : s;
}

// The command line, started elevated.
struct CommandLineCase {
    const char* name;
    std::vector<std::string> args;
    // accepted: start-up goes on past the parser. silent: it installs once without showing a
    // window. The other cases show the wizard.
    bool accepted;
    bool silent;
    std::string error;  // the parser's message for a rejected line
};

void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << joined(c.args); }

class CommandLineTest : public StartupTest, public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(CommandLineTest, SwitchIsTakenOrTheLineIsRejectedWithUsage)
{
    const CommandLineCase& c = GetParam();
    SCOPED_TRACE("command line: " + joined(c.args));
    const StartRun r = run(c.args, true);
    const Outcome& o = r.outcome;
    if (!c.accepted) {
        EXPECT_EQ(o.exitStatus, kFrameworkError);
        EXPECT_FALSE(o.initSucceeded);
        // A rejected line must end before the platform is asked anything.
        EXPECT_EQ(o.elevationQueries, 0) << "rejected before the elevation check";
        EXPECT_EQ(o.relaunches, 0);
        EXPECT_EQ(o.installs, 0);
        EXPECT_FALSE(o.windowCreated);
        EXPECT_NE(r.messages.find(c.error), std::string::npos) << r.messages;
        EXPECT_NE(r.messages.find("Usage: "), std::string::npos) << r.messages;
        EXPECT_NE(r.messages.find("-s, --silent"), std::string::npos) << r.messages;
        EXPECT_NE(r.messages.find("disables the GUI"), std::string::npos) << r.messages;
        EXPECT_NE(r.messages.find("-h, --help"), std::string::npos) << r.messages;
        // The usage lists -s and -h but no --verbose option.
        EXPECT_EQ(r.messages.find("--verbose"), std::string::npos) << r.messages;
        EXPECT_EQ(r.output, "") << "the usage of a rejected line is an error";
        return;
    }
    EXPECT_EQ(o.exitStatus, 0) << r.messages;
    EXPECT_TRUE(o.initSucceeded);
    EXPECT_EQ(o.relaunches, 0);
    EXPECT_EQ(r.messages.find("Usage: "), std::string::npos) << r.messages;
    if (c.silent) {
        EXPECT_EQ(o.installs, 1);
        EXPECT_FALSE(o.shownWhileInstalling);
        EXPECT_FALSE(o.windowShown);
    } else {
        EXPECT_EQ(o.installs, 0);
        EXPECT_TRUE(o.windowShown);
        EXPECT_EQ(o.wizardState, MyFrame::STATE_WELCOME);
    }
}

// "/s" is a positional because only dashes start options. In "-x --help", the unknown option is
// reported instead of the help. A repeated switch is accepted.
const CommandLineCase kCommandLines[] = {
    {"ShortSwitch", {"-s"}, true, true, {}},
    {"LongSwitch", {"--silent"}, true, true, {}},
    {"Nothing", {}, true, false, {}},
    {"SwitchTwice", {"--silent", "-s"}, true, true, {}},
    {"SlashIsAPositional", {"/s"}, false, false, "Unexpected parameter '/s'"},
    {"UnknownOption", {"-x"}, false, false, "Unknown option 'x'"},
    {"HelpAfterABadOption", {"-x", "--help"}, false, false, "Unknown option 'x'"},
    {"Positional", {"foo"}, false, false, "Unexpected parameter 'foo'"},
    {"SwitchThenPositional", {"-s", "foo"}, false, false, "Unexpected parameter 'foo'"},
};

INSTANTIATE_TEST_SUITE_P(Lines, CommandLineTest, ::testing::ValuesIn(kCommandLines),
                         [](const ::testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

// "-h" and "--help" print the usage on the standard output and end start-up with success: no
// error, no elevation check, no window, nothing installed, whatever else the line holds.
struct HelpCase {
    const char* name;
    std::vector<std::string> args;
    bool elevated;
};

void PrintTo(const HelpCase& c, std::ostream* os) { *os << joined(c.args); }

class HelpTest : public StartupTest, public ::testing::WithParamInterface<HelpCase> {};

TEST_P(HelpTest, PrintsTheUsageAndEndsWithSuccess)
{
    const HelpCase& c = GetParam();
    // Install::Real makes any unwanted installation visible as a bundle folder on disk.
    const StartRun r = run(c.args, c.elevated, Install::Real);
    const Outcome& o = r.outcome;
    EXPECT_EQ(o.exitStatus, 0) << r.messages;
    EXPECT_TRUE(o.initSucceeded);
    EXPECT_EQ(o.elevationQueries, 0);
    EXPECT_EQ(o.relaunches, 0);
    EXPECT_EQ(o.installs, 0);
    EXPECT_FALSE(o.windowCreated);
    EXPECT_EQ(o.messageBoxes, 0);
    EXPECT_EQ(r.messages, "") << "help is no error";
    // rfind with position 0 checks that the output starts with "Usage: ".
    EXPECT_EQ(r.output.rfind("Usage: ", 0), 0u) << r.output;
    EXPECT_NE(r.output.find("-s, --silent"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("disables the GUI"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("-h, --help"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(bundleFolder())) << "nothing installed";
}

// Help wins whatever its position relative to -s, and also without elevation.
const HelpCase kHelps[] = {
    {"Short", {"-h"}, true},
    {"Long", {"--help"}, true},
    {"NotElevated", {"--help"}, false},
    {"WithSilent", {"-s", "--help"}, true},
    {"BeforeSilent", {"-h", "--silent"}, true},
};

INSTANTIATE_TEST_SUITE_P(Help, HelpTest, ::testing::ValuesIn(kHelps),
                         [](const ::testing::TestParamInfo<HelpCase>& info) { return std::string(info.param.name); });

// The elevation answer decides between the relaunch and the installation.
struct StartCase {
    const char* name;
    std::vector<std::string> args;
    bool elevated;
    Install install;
    int exitStatus;
    int relaunches;
    int installs;
    bool windowShown;
    std::string message;  // on the standard error
    std::string relaunchProblem = {};
    bool messageBox = false;  // the message is shown in a box too
};

void PrintTo(const StartCase& c, std::ostream* os)
{
    *os << (c.elevated ? "elevated, " : "not elevated, ") << joined(c.args);
}

class ElevationTest : public StartupTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(ElevationTest, Start)
{
    const StartCase& c = GetParam();
    ChildSetup setup;
    setup.elevated = c.elevated;
    setup.install = c.install;
    setup.relaunchProblem = c.relaunchProblem;
    const StartRun r = run(c.args, setup);
    const Outcome& o = r.outcome;
    EXPECT_EQ(o.exitStatus, c.exitStatus) << r.messages;
    // Every start case asks about elevation exactly once.
    EXPECT_EQ(o.elevationQueries, 1);
    EXPECT_EQ(o.relaunches, c.relaunches);
    EXPECT_EQ(o.installs, c.installs);
    EXPECT_EQ(o.windowShown, c.windowShown);
    EXPECT_FALSE(o.shownWhileInstalling);
    if (c.relaunches > 0) {
        // Its own executable; the seam takes no arguments, so the new instance gets none.
        std::error_code ec;
        // The child is a fork of this test process, so its own executable is the same
        // /proc/self/exe that the parent reads.
        EXPECT_EQ(fs::path(o.relaunchPath), fs::read_symlink("/proc/self/exe", ec));
        EXPECT_FALSE(o.windowCreated) << "this instance ends without a window";
    }
    if (!c.message.empty()) {
        EXPECT_NE(r.messages.find(c.message), std::string::npos) << r.messages;
    } else {
        EXPECT_EQ(r.messages, "");
    }
    // Only the cases with a relaunch problem expect a box, and its text must contain the same
    // message as the standard error.
    EXPECT_EQ(o.messageBoxes, c.messageBox ? 1 : 0);
    if (c.messageBox) {
        EXPECT_NE(std::string(o.messageBoxText).find(c.message), std::string::npos) << o.messageBoxText;
    }
    if (c.installs == 0) {
        EXPECT_FALSE(fs::exists(bundleFolder())) << "nothing installed";
    }
}

// Not elevated: the program relaunches and ends with kFrameworkError without installing. Elevated
// and silent: one installation, and a failure gives EXIT_FAILURE with the reason. The last two
// cases inject a relaunch problem that must be reported.
const StartCase kStarts[] = {
    {"NotElevatedRelaunches", {}, false, Install::Succeeds, kFrameworkError, 1, 0, false, {}},
    {"NotElevatedSilentRelaunchesAndInstallsNothing", {"--silent"}, false, Install::Real, kFrameworkError, 1, 0, false, {}},
    {"NotElevatedShortSilent", {"-s"}, false, Install::Real, kFrameworkError, 1, 0, false, {}},
    {"ElevatedShowsTheWizard", {}, true, Install::Real, 0, 0, 0, true, {}},
    {"ElevatedSilentInstallsOnce", {"-s"}, true, Install::Succeeds, 0, 0, 1, false, {}},
    {"ElevatedSilentFailureExitsNonZero", {"--silent"}, true, Install::Fails, EXIT_FAILURE, 0, 1, false,
     "Hollowvane DEMO 1.2 was not installed: No space left on device"},
    {"RelaunchRefusedSaysWhy", {}, false, Install::Real, kFrameworkError, 1, 0, false,
     "needs administrator rights, and the request for them was refused or cancelled.",
     "the request for them was refused or cancelled", true},
    {"SilentWithoutPkexecSaysWhy", {"-s"}, false, Install::Real, kFrameworkError, 1, 0, false,
     "Hollowvane DEMO 1.2 was not installed: writing to ", "pkexec, which asks for them, is not installed", true},
};

INSTANTIATE_TEST_SUITE_P(Starts, ElevationTest, ::testing::ValuesIn(kStarts),
                         [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

// The silent start installs the bundle this repository builds, into a temporary root.
TEST_F(StartupTest, SilentStartInstallsTheBuiltBundle)
{
    // Real installation into the temporary root; the files checked below come from the archive and
    // from the generated uninstall script.
    const StartRun r = run({"--silent"}, true, Install::Real);
    EXPECT_EQ(r.outcome.exitStatus, 0) << r.messages;
    EXPECT_EQ(r.outcome.installs, 1);
    EXPECT_FALSE(r.outcome.windowShown);
    EXPECT_TRUE(fs::is_regular_file(bundleFolder() / "Contents" / "x86_64-linux" / "Hollowvane_1_1_DEMO.so"));
    EXPECT_TRUE(fs::is_regular_file(bundleFolder() / "uninstall.sh"));
}

// Where no display is reachable the silent start installs without the GUI toolkit, which could
// not start there, and reports on the standard streams.
struct HeadlessCase {
    const char* name;
    std::vector<std::string> args;
    bool elevated;
    Install install;
    int exitStatus;
    int installs;
    std::string message;  // on the standard error
    std::string output;   // on the standard output
};

void PrintTo(const HeadlessCase& c, std::ostream* os)
{
    *os << (c.elevated ? "elevated, " : "not elevated, ") << joined(c.args);
}

class HeadlessTest : public StartupTest, public ::testing::WithParamInterface<HeadlessCase> {};

TEST_P(HeadlessTest, Start)
{
    const HeadlessCase& c = GetParam();
    ChildSetup setup;
    setup.elevated = c.elevated;
    setup.install = c.install;
    setup.start = Start::Headless;
    const StartRun r = run(c.args, setup);
    EXPECT_EQ(r.outcome.exitStatus, c.exitStatus) << r.messages;
    EXPECT_EQ(r.outcome.installs, c.installs);
    // Relaunching is never attempted without a display, even for the non-elevated case.
    EXPECT_EQ(r.outcome.relaunches, 0) << "no prompt for rights without a display";
    // find("") returns 0, so cases with an empty message or output check nothing on that stream.
    EXPECT_NE(r.messages.find(c.message), std::string::npos) << r.messages;
    EXPECT_NE(r.output.find(c.output), std::string::npos) << r.output;
    // Only a successful Real install leaves a bundle; failures, refusals and help leave none.
    if (c.install == Install::Real && c.exitStatus == 0) {
        EXPECT_TRUE(fs::is_regular_file(bundleFolder() / "Contents" / "x86_64-linux" / "Hollowvane_1_1_DEMO.so"));
        EXPECT_TRUE(fs::is_regular_file(bundleFolder() / "uninstall.sh"));
    } else {
        EXPECT_FALSE(fs::exists(bundleFolder()));
    }
}

// The non-elevated silent start fails without installing and tells the user to run the installer
// as root, and the wizard cannot start without a display.
const HeadlessCase kHeadless[] = {
    {"SilentInstalls", {"--silent"}, true, Install::Real, 0, 1, "", "Hollowvane DEMO 1.2 has been installed in "},
    {"SilentFailureExitsNonZero", {"-s"}, true, Install::Fails, EXIT_FAILURE, 1,
     "Hollowvane DEMO 1.2 was not installed: No space left on device", ""},
    {"SilentWithoutRootSaysSo", {"-s"}, false, Install::Real, EXIT_FAILURE, 0,
     "needs administrator rights. Run the installer as root, for example with sudo.", ""},
    {"WizardNeedsADisplay", {}, true, Install::Real, EXIT_FAILURE, 0, "installation wizard needs a display", ""},
    {"BadLineIsRejectedWithUsage", {"-x"}, true, Install::Real, kFrameworkError, 0, "Unknown option 'x'", ""},
    {"HelpPrintsTheUsage", {"--silent", "-h"}, true, Install::Succeeds, 0, 0, "", "-s, --silent"},
};

INSTANTIATE_TEST_SUITE_P(NoDisplay, HeadlessTest, ::testing::ValuesIn(kHeadless),
                         [](const ::testing::TestParamInfo<HeadlessCase>& info) { return std::string(info.param.name); });

// The program itself decides before the GUI toolkit starts: run without a display, it answers on
// its standard error instead of failing in the toolkit. Run as a user without root rights (when the
// tests run as root), so that nothing is installed into the machine's own VST 3 folder.
struct ProgramCase {
    const char* name;
    std::vector<std::string> args;
    int exitStatus;
    std::string message;
};

void PrintTo(const ProgramCase& c, std::ostream* os) { *os << joined(c.args); }

class ProgramWithoutDisplay : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramWithoutDisplay, AnswersOnTheStandardError)
{
    const ProgramCase& c = GetParam();
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    // Runs the installer executable itself, not an in-process application, so its own check before
    // the toolkit starts is what is tested.
    const pid_t child = fork();
    if (child == 0) {
        dup2(channel[1], STDERR_FILENO);
        dup2(channel[1], STDOUT_FILENO);
        // As root, the child drops to uid and gid 65534, group first, so a real installation
        // cannot write into the machine's VST 3 folder. 99 and 98 mark a failed drop and a failed
        // exec.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(99);
        std::vector<std::string> storage = {HV_INSTALLER_PROGRAM};
        storage.insert(storage.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& s : storage)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        // The environment holds only PATH, so neither DISPLAY nor WAYLAND_DISPLAY reaches the
        // program.
        char path[] = "PATH=/usr/bin:/bin";
        char* envp[] = {path, nullptr};
        execve(argv[0], argv.data(), envp);
        _exit(98);
    }
    // The parent closes its write end so that read returns 0 once the child's copies are closed.
    close(channel[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), c.exitStatus) << text;
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
    // No text from the toolkit must appear, which shows it was not started.
    EXPECT_EQ(text.find("GTK"), std::string::npos) << text;
}

// UnknownOption expects 255: the framework's -1 keeps only its low 8 bits as a process exit
// status.
const ProgramCase kPrograms[] = {
    {"SilentWithoutRoot", {"--silent"}, EXIT_FAILURE, "Run the installer as root, for example with sudo."},
    {"Wizard", {}, EXIT_FAILURE, "needs a display"},
    {"UnknownOption", {"-x"}, 255, "Unknown option 'x'"},
    {"Help", {"--help"}, 0, "Usage: "},
};

INSTANTIATE_TEST_SUITE_P(Program, ProgramWithoutDisplay, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.name); });

} // namespace
