/*
 * Checks the exact texts the installer writes: the Windows uninstall batch, the tar extraction
 * command, the registry registration line and the numbered batch-file names, and the Linux sh
 * uninstall script. The Windows cases compare whole outputs with strings built from fixed
 * constants. The escaping cases check that each place a path enters a command keeps it literal:
 * '%' is doubled everywhere, and cmd operators get a caret only where the path stands outside
 * quotes. The Linux cases also write the script into a temporary tree, run it with /bin/sh for
 * awkward bundle names and for folders the user may not change, and compare the tree before and
 * after.
 */
#include "InstallTexts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so the shell runs with this test process's own environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace installer;

// The paths are embedded verbatim in the expected texts, so the mixed '\' and '/' in kTar shows
// that the functions keep separators as given.
const std::string kBundle = R"(C:\Program Files\Common Files\VST3\Hollowvane_1_1_DEMO.vst3)";
const std::string kTar = R"(C:\Users\ann\AppData\Local\Temp/temp_brasslight_Hollowvane_1_1_DEMO.tar)";
const std::string kTarProgram = R"(C:\Windows\system32\tar.exe)";
// The expectations are built from this key, so it must match the key the text functions write.
const std::string kKey =
    R"(HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Brass Light Hollowvane DEMO 1.2)";

// The two commands are separated by "\n" alone, and the text ends without a newline.
TEST(WindowsTexts, UninstallBatchIsTwoLinesJoinedByOneLineFeed)
{
    // REG DELETE comes first, so the key is removed while the folder holding the batch file still
    // exists.
    const std::string expected = "REG DELETE \"" + kKey + "\" /f\n@RD /S /Q \"" + kBundle + "\"";
    EXPECT_EQ(uninstallBatchText(kBundle), expected);
}

TEST(WindowsTexts, ExtractionCommandUnpacksTheArchiveIntoTheFolder)
{
    EXPECT_EQ(extractionCommandText(kTarProgram, kTar, kBundle),
              "\"" + kTarProgram + "\" -xf \"" + kTar + "\" -C \"" + kBundle + "\"");
}

TEST(WindowsTexts, RegistrationIsFiveCommandsOnOneLineWithOneSpaceAfterTheFirstV)
{
    const std::string add = "REG ADD \"" + kKey + "\" /t REG_SZ /v";
    // The whitespace is part of the contract: the text opens with a space, and each later command
    // has two spaces before its value name. UninstallString stores the path to uninstall.bat
    // wrapped in escaped quotes (\"), and DisplayVersion is an empty quoted value.
    const std::string expected =
        " " + add + " DisplayName /d \"Brass Light Hollowvane DEMO 1.2\" /f" +       //
        " & " + add + "  InstallLocation /d \"" + kBundle + "\" /f" +                //
        " & " + add + "  UninstallString /d \"\\\"" + kBundle + "\\uninstall.bat\\\"\" /f" +  //
        " & " + add + "  Publisher /d \"Brass Light\" /f" +                            //
        " & " + add + "  DisplayVersion /d \"\" /f";
    EXPECT_EQ(registrationText(kBundle), expected);
}

TEST(WindowsTexts, BatchFilesAreNumberedWithoutPadding)
{
    // The number is written in decimal with no leading zeros, so 12 gives
    // "temp_brasslight_12.bat".
    EXPECT_EQ(batchFileName(0), "temp_brasslight_0.bat");
    EXPECT_EQ(batchFileName(1), "temp_brasslight_1.bat");
    EXPECT_EQ(batchFileName(12), "temp_brasslight_12.bat");
}

// A path must reach the command as the path: '%' is doubled everywhere (batch files expand it even
// inside quotes), and cmd's operators are escaped where cmd reads the path outside quotes.
struct EscapeCase {
    const char* name;
    std::string path;
    // For example, "%USERNAME%" becomes "%%USERNAME%%" in this form, while '&' stays as it is.
    std::string quotedForm;    // as it stands inside "..." (extraction, uninstall.bat, InstallLocation)
    std::string unquotedForm;  // as it stands in UninstallString, which cmd reads outside quotes
    // Makes gtest print the case name instead of the bytes of the whole struct.
    friend void PrintTo(const EscapeCase& c, std::ostream* out) { *out << c.name; }
};

class PathEscaping : public testing::TestWithParam<EscapeCase> {};

// Each of the three extraction arguments is checked in turn, with the other two held at plain
// paths, so an escaping fault in one position cannot be covered by another.
TEST_P(PathEscaping, EveryTextCarriesThePathUnchangeable)
{
    const EscapeCase& c = GetParam();
    EXPECT_EQ(extractionCommandText(c.path, "D:\\a.tar", "D:\\b"),
              "\"" + c.quotedForm + "\" -xf \"D:\\a.tar\" -C \"D:\\b\"");
    EXPECT_EQ(extractionCommandText("T:\\tar.exe", c.path, "D:\\b"),
              "\"T:\\tar.exe\" -xf \"" + c.quotedForm + "\" -C \"D:\\b\"");
    EXPECT_EQ(extractionCommandText("T:\\tar.exe", "D:\\a.tar", c.path),
              "\"T:\\tar.exe\" -xf \"D:\\a.tar\" -C \"" + c.quotedForm + "\"");
    EXPECT_EQ(uninstallBatchText(c.path), "REG DELETE \"" + kKey + "\" /f\n@RD /S /Q \"" + c.quotedForm + "\"");

    const std::string registration = registrationText(c.path);
    // Registration is matched with find, and the trailing " & " confirms that the value is
    // followed directly by the next command.
    EXPECT_NE(registration.find("  InstallLocation /d \"" + c.quotedForm + "\" /f & "), std::string::npos)
        << registration;
    // This is the one place the unquoted form is expected: "a&b" must arrive as "a^&b" here, but
    // unchanged inside the quoted InstallLocation.
    EXPECT_NE(registration.find("  UninstallString /d \"\\\"" + c.unquotedForm + "\\uninstall.bat\\\"\" /f & "),
              std::string::npos)
        << registration;
}

// In the Parentheses case, "(x86)" stays as it is inside quotes and becomes "^(x86^)" in
// UninstallString. Non-ASCII bytes pass through both forms unchanged.
INSTANTIATE_TEST_SUITE_P(
    WindowsTexts, PathEscaping,
    testing::Values(
        EscapeCase{"Plain", R"(C:\Users\ann\Temp)", R"(C:\Users\ann\Temp)", R"(C:\Users\ann\Temp)"},
        EscapeCase{"Percent", R"(C:\Users\%USERNAME%\Temp)", R"(C:\Users\%%USERNAME%%\Temp)",
                   R"(C:\Users\%%USERNAME%%\Temp)"},
        EscapeCase{"Ampersand", R"(C:\Users\a&b\Temp)", R"(C:\Users\a&b\Temp)", R"(C:\Users\a^&b\Temp)"},
        EscapeCase{"Operators", R"(C:\x|y<z>w^v)", R"(C:\x|y<z>w^v)", R"(C:\x^|y^<z^>w^^v)"},
        EscapeCase{"Parentheses", R"(C:\Program Files (x86)\VST3)", R"(C:\Program Files (x86)\VST3)",
                   R"(C:\Program Files ^(x86^)\VST3)"},
        EscapeCase{"NonAscii", "C:\\Users\\J\xC3\xBCrgen", "C:\\Users\\J\xC3\xBCrgen", "C:\\Users\\J\xC3\xBCrgen"}),
    [](const testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.name); });

TEST(WindowsTexts, PathsThatCannotBeWrittenSafelyAreRefused)
{
    // The inputs are an embedded double quote that would end the quoted field, CR LF, a lone LF,
    // and an embedded NUL. The two-argument constructor with length 6 keeps the NUL, which
    // construction from a plain literal would stop at.
    for (const std::string& bad : {std::string("C:\\a\"&calc&\""), std::string("C:\\a\r\nb"), std::string("C:\\a\nb"),
                                  std::string("C:\\a\0b", 6)}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(uninstallBatchText(bad), std::invalid_argument);
        // Each of the three extraction positions must refuse on its own.
        EXPECT_THROW(extractionCommandText(bad, kTar, kBundle), std::invalid_argument);
        EXPECT_THROW(extractionCommandText(kTarProgram, bad, kBundle), std::invalid_argument);
        EXPECT_THROW(extractionCommandText(kTarProgram, kTar, bad), std::invalid_argument);
        EXPECT_THROW(registrationText(bad), std::invalid_argument);
    }
}

TEST(LinuxUninstaller, ScriptRemovesTheFolderGiven)
{
    // The path is single-quoted in the script. The script stops with status 1 before removing
    // anything when the holding folder is not writable, or when find prints a bundle folder that
    // is not writable or not searchable. Because 2>&1 makes find's own errors count as output,
    // they also cause a refusal. Afterwards, for a leftover such as ".X.staging-1234-aB3dE9",
    // ${leftover%-*} drops "-aB3dE9" and ${pid##*-} leaves "1234". Non-numeric names are skipped,
    // and a folder is removed only when kill -0 fails for that pid.
    EXPECT_EQ(uninstallScriptText("/usr/lib/vst3/Hollowvane_1_1_DEMO.vst3"),
              "#!/bin/sh\n"
              "# Removes the Hollowvane DEMO 1.2 plug-in bundle, and what interrupted installations left\n"
              "# beside it and in the temporary folder. Run it as root.\n"
              "bundle='/usr/lib/vst3/Hollowvane_1_1_DEMO.vst3'\n"
              "if [ -e \"$bundle\" ] && { [ ! -w '/usr/lib/vst3' ] ||\n"
              "    [ -n \"$(find \"$bundle\" -type d \\( ! -writable -o ! -executable \\) -print -quit 2>&1)\" ]; }; "
              "then\n"
              "    printf '%s\\n' \"Hollowvane DEMO 1.2 was not uninstalled: removing $bundle needs administrator "
              "rights. Run $bundle/uninstall.sh as root, for example with sudo.\" >&2\n"
              "    exit 1\n"
              "fi\n"
              "rm -rf -- \"$bundle\" || exit 1\n"
              "for leftover in '/usr/lib/vst3/.Hollowvane_1_1_DEMO.vst3.staging-'* "
              "'/usr/lib/vst3/.Hollowvane_1_1_DEMO.vst3.previous-'* \"${TMPDIR:-/tmp}\"/hollowvane-install-*; do\n"
              "    [ -d \"$leftover\" ] || continue\n"
              "    pid=${leftover%-*}\n"
              "    pid=${pid##*-}\n"
              "    case $pid in ''|*[!0-9]*) continue ;; esac\n"
              "    kill -0 \"$pid\" 2>/dev/null || rm -rf -- \"$leftover\"\n"
              "done\n");
}

// Returns the shell's exit status, or -1 when the spawn fails or the shell ends by a signal.
int runShell(const fs::path& script)
{
    // The strings are owned by `arguments` so that the char pointers in argv stay valid until the
    // spawn.
    std::vector<std::string> arguments = {"/bin/sh", script.string()};
    std::vector<char*> argv = {arguments[0].data(), arguments[1].data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The script is run by sh: whatever the folder's name, it removes that folder, the work folders
// that a dead installation left beside it, and nothing else.
TEST(LinuxUninstaller, ScriptRemovesExactlyTheBundleWhateverItsName)
{
    // A child that exits at once and is then reaped leaves a pid that no live process holds, so a
    // leftover named with it must be treated as dead and removed.
    const pid_t dead = fork();
    if (dead == 0)
        _exit(0);
    waitpid(dead, nullptr, 0);
    // The pid in the folder name keeps concurrent test processes apart, and remove_all clears
    // whatever an earlier run left.
    const fs::path base = fs::path(testing::TempDir()) / ("uninstall-script-" + std::to_string(getpid()));
    fs::remove_all(base);
    // The names hold quotes, command substitution, backticks, a glob, a newline, a backslash and a
    // leading dash that rm would read as options without "--".
    for (const std::string& name : {std::string("plain.vst3"), std::string("it's a \"test\" $(touch pwned) `id` *.vst3"),
                                   std::string("line\nbreak; rm -rf ..\\ & x.vst3"), std::string("-rf.vst3")}) {
        SCOPED_TRACE(name);
        const fs::path root = base / "root";
        fs::create_directories(root / name / "Contents");
        std::ofstream(root / name / "Contents" / "module.so") << "module";
        fs::create_directories(root / "sibling");
        std::ofstream(root / "sibling" / "keep.txt") << "keep";
        // Named to match the script's ".<name>.staging-"* glob, with the dead pid as the
        // second-to-last dash-separated part.
        const fs::path leftover = root / ("." + name + ".staging-" + std::to_string(dead) + "-aB3dE9");
        fs::create_directories(leftover / "Contents");
        const fs::path script = base / "uninstall.sh";
        // The script is written outside root, so removing the bundle does not remove the script
        // while sh is reading it.
        std::ofstream(script) << uninstallScriptText((root / name).string());

        EXPECT_EQ(runShell(script), 0);
        EXPECT_FALSE(fs::exists(root / name));
        EXPECT_FALSE(fs::exists(leftover));
        EXPECT_TRUE(fs::exists(root / "sibling" / "keep.txt"));
        // The relative path checks the working directory, where an unquoted $(touch pwned) in the
        // name would have created a file.
        EXPECT_FALSE(fs::exists("pwned"));
        EXPECT_FALSE(fs::exists(root / "pwned"));
        // Clearing root for each name makes every iteration start from an empty tree.
        fs::remove_all(root);
    }
    fs::remove_all(base);
}

// Every file and folder under the root, with a file's content.
std::map<std::string, std::string> tree(const fs::path& root)
{
    std::map<std::string, std::string> entries;
    // Keys are paths relative to root, folders map to "<folder>" and files to their bytes, so
    // comparing two results detects any added, removed or changed entry.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        std::ifstream in(entry.path(), std::ios::binary);
        entries[entry.path().lexically_relative(root).string()] =
            entry.is_directory() ? std::string("<folder>")
                                 : std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return entries;
}

// The user and group that the script is run as when the test drops root rights.
struct Account {
    uid_t uid;
    gid_t gid;
};

// Runs the script with sh as `user` (none: as this process), its standard error into `errors`;
// the exit status, or -1.
int runShellAs(const fs::path& script, std::optional<Account> user, const fs::path& errors)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // Created or truncated by the child, so the parent can read only this run's standard error
        // afterwards.
        const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Status 126 marks a failure to set up the child, and 127 (below) a failed exec; both
        // differ from the script's own 0 and 1.
        if (fd < 0 || dup2(fd, 2) < 0)
            _exit(126);
        // Supplementary groups and the group are dropped before setuid, since after setuid the
        // process may no longer change its groups.
        if (user && (setgroups(0, nullptr) != 0 || setgid(user->gid) != 0 || setuid(user->uid) != 0))
            _exit(126);
        execl("/bin/sh", "sh", script.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void chownTree(const fs::path& root, const Account& owner)
{
    // lchown changes links themselves rather than their targets. root comes first because the
    // iterator yields only the entries below it. ASSERT returns from this helper, not from the
    // calling test.
    ASSERT_EQ(lchown(root.c_str(), owner.uid, owner.gid), 0) << root;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
        ASSERT_EQ(lchown(entry.path().c_str(), owner.uid, owner.gid), 0) << entry.path();
}

// Removing needs the right to change every folder of the bundle and the one that holds it. A user
// without it (anyone but root in /usr/lib/vst3) is told that root must run the script, which ends
// with a failure before it removes anything, so the bundle stays whole. Run as root, the test runs
// the script as nobody; a folder is kept from the user by leaving it root's, else by taking away
// its write permission.
struct RightsCase {
    const char* name;
    const char* lockedFolder;  // relative to the folder that holds the bundle; nullptr: none
    friend void PrintTo(const RightsCase& c, std::ostream* out) { *out << c.name; }
};

class UninstallerRights : public testing::TestWithParam<RightsCase> {};

TEST_P(UninstallerRights, NothingIsRemovedWithoutTheRightToRemoveAll)
{
    const RightsCase& c = GetParam();
    const fs::path base = fs::path(testing::TempDir()) / ("uninstall-rights-" + std::to_string(getpid()));
    fs::remove_all(base);
    const fs::path root = base / "vst3";
    const fs::path bundle = root / "Hollowvane_1_1_DEMO.vst3";
    fs::create_directories(bundle / "Contents" / "x86_64-linux");
    fs::create_directories(bundle / "Contents" / "Resources" / "Snapshots");
    std::ofstream(bundle / "Contents" / "x86_64-linux" / "Hollowvane_1_1_DEMO.so") << "module";
    std::ofstream(bundle / "Contents" / "Resources" / "editor.uidesc") << "{}";
    std::ofstream(bundle / "Contents" / "Resources" / "Snapshots" / "A_snapshot.png") << "png";
    const fs::path script = bundle / "uninstall.sh";
    std::ofstream(script) << uninstallScriptText(bundle.string());
    // 0755 on base lets the unprivileged user reach the tree below it once the tree is chowned
    // away from the test's user.
    fs::permissions(base, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);

    std::optional<Account> user;
    // As root, the whole tree goes to nobody and the locked folder goes back to root. Otherwise,
    // the test's own user loses write permission on that folder.
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        // 65534 is used when the password database has no "nobody" entry.
        user = nobody != nullptr ? Account{nobody->pw_uid, nobody->pw_gid} : Account{65534, 65534};
        chownTree(root, *user);
        if (c.lockedFolder != nullptr) {
            // With lockedFolder ".", this is root itself, the folder that holds the bundle.
            ASSERT_EQ(chown((root / c.lockedFolder).c_str(), 0, 0), 0);
        }
    } else if (c.lockedFolder != nullptr) {
        fs::permissions(root / c.lockedFolder, fs::perms::owner_write, fs::perm_options::remove);
    }
    // Snapshot taken before the run, so a refusal can be shown to leave every file and folder
    // exactly as it was.
    const auto before = tree(root);
    const fs::path errors = base / "errors.txt";

    // With no user, which is the non-root case, the script runs with this process's rights.
    const int status = runShellAs(script, user, errors);
    std::ifstream in(errors);
    const std::string message((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (c.lockedFolder == nullptr) {
        EXPECT_EQ(status, 0) << message;
        EXPECT_FALSE(fs::exists(bundle));
        EXPECT_EQ(message, "");
    } else {
        EXPECT_EQ(status, 1);
        // The script prints "$bundle/uninstall.sh", which equals script.string() because the
        // script was written inside the bundle.
        EXPECT_EQ(message, "Hollowvane DEMO 1.2 was not uninstalled: removing " + bundle.string() +
                               " needs administrator rights. Run " + script.string() +
                               " as root, for example with sudo.\n");
        // The bundle, its contents and uninstall.sh itself are all still present, because refusing
        // happens before rm runs.
        EXPECT_EQ(tree(root), before) << "the bundle is whole";
    }

    // Write permission is restored so that remove_all can delete the tree in the non-root case.
    if (c.lockedFolder != nullptr)
        fs::permissions(root / c.lockedFolder, fs::perms::owner_write, fs::perm_options::add);
    fs::remove_all(base);
}

INSTANTIATE_TEST_SUITE_P(
    LinuxUninstaller, UninstallerRights,
    testing::Values(RightsCase{"EveryFolderMayBeChanged", nullptr}, RightsCase{"TheFolderThatHoldsIt", "."},
                    RightsCase{"AFolderInside", "Hollowvane_1_1_DEMO.vst3/Contents/Resources"},
                    RightsCase{"TheBundleFolder", "Hollowvane_1_1_DEMO.vst3"}),
    [](const testing::TestParamInfo<RightsCase>& info) { return std::string(info.param.name); });

} // namespace
