#include "InstallTexts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace installer;

const std::string kBundle = R"(C:\Program Files\Common Files\VST3\Hollowvane_1_1_DEMO.vst3)";
const std::string kTar = R"(C:\Users\ann\AppData\Local\Temp/temp_brasslight_Hollowvane_1_1_DEMO.tar)";
const std::string kKey =
    R"(HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Brass Light Hollowvane DEMO 1.2)";

TEST(WindowsTexts, UninstallBatchIsTwoLinesJoinedByOneLineFeed)
{
    const std::string expected = "REG DELETE \"" + kKey + "\" /f\n@RD /S /Q \"" + kBundle + "\"";
    EXPECT_EQ(uninstallBatchText(kBundle), expected);
}

TEST(WindowsTexts, ExtractionCommandUnpacksTheArchiveIntoTheFolder)
{
    EXPECT_EQ(extractionCommandText(kTar, kBundle), "tar -xf \"" + kTar + "\" -C \"" + kBundle + "\"");
}

TEST(WindowsTexts, RegistrationIsFiveCommandsOnOneLineWithOneSpaceAfterTheFirstV)
{
    const std::string add = "REG ADD \"" + kKey + "\" /t REG_SZ /v";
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
    EXPECT_EQ(batchFileName(0), "temp_brasslight_0.bat");
    EXPECT_EQ(batchFileName(1), "temp_brasslight_1.bat");
    EXPECT_EQ(batchFileName(12), "temp_brasslight_12.bat");
}

// A path must reach the command as the path: '%' is doubled everywhere (batch files expand it even
// inside quotes), and cmd's operators are escaped where cmd reads the path outside quotes.
struct EscapeCase {
    const char* name;
    std::string path;
    std::string quotedForm;    // as it stands inside "..." (extraction, uninstall.bat, InstallLocation)
    std::string unquotedForm;  // as it stands in UninstallString, which cmd reads outside quotes
    friend void PrintTo(const EscapeCase& c, std::ostream* out) { *out << c.name; }
};

class PathEscaping : public testing::TestWithParam<EscapeCase> {};

TEST_P(PathEscaping, EveryTextCarriesThePathUnchangeable)
{
    const EscapeCase& c = GetParam();
    EXPECT_EQ(extractionCommandText(c.path, "D:\\b"), "tar -xf \"" + c.quotedForm + "\" -C \"D:\\b\"");
    EXPECT_EQ(extractionCommandText("D:\\a.tar", c.path), "tar -xf \"D:\\a.tar\" -C \"" + c.quotedForm + "\"");
    EXPECT_EQ(uninstallBatchText(c.path), "REG DELETE \"" + kKey + "\" /f\n@RD /S /Q \"" + c.quotedForm + "\"");

    const std::string registration = registrationText(c.path);
    EXPECT_NE(registration.find("  InstallLocation /d \"" + c.quotedForm + "\" /f & "), std::string::npos)
        << registration;
    EXPECT_NE(registration.find("  UninstallString /d \"\\\"" + c.unquotedForm + "\\uninstall.bat\\\"\" /f & "),
              std::string::npos)
        << registration;
}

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
    for (const std::string& bad : {std::string("C:\\a\"&calc&\""), std::string("C:\\a\r\nb"), std::string("C:\\a\nb"),
                                  std::string("C:\\a\0b", 6)}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(uninstallBatchText(bad), std::invalid_argument);
        EXPECT_THROW(extractionCommandText(bad, kBundle), std::invalid_argument);
        EXPECT_THROW(extractionCommandText(kTar, bad), std::invalid_argument);
        EXPECT_THROW(registrationText(bad), std::invalid_argument);
    }
}

TEST(LinuxUninstaller, ScriptRemovesTheFolderGiven)
{
    EXPECT_EQ(uninstallScriptText("/usr/lib/vst3/Hollowvane_1_1_DEMO.vst3"),
              "#!/bin/sh\n"
              "# Removes the Hollowvane DEMO 1.2 plug-in bundle, and what interrupted installations left\n"
              "# beside it and in the temporary folder. Run it as root.\n"
              "rm -rf -- '/usr/lib/vst3/Hollowvane_1_1_DEMO.vst3'\n"
              "for leftover in '/usr/lib/vst3/.Hollowvane_1_1_DEMO.vst3.staging-'* "
              "'/usr/lib/vst3/.Hollowvane_1_1_DEMO.vst3.previous-'* \"${TMPDIR:-/tmp}\"/hollowvane-install-*; do\n"
              "    [ -d \"$leftover\" ] || continue\n"
              "    pid=${leftover%-*}\n"
              "    pid=${pid##*-}\n"
              "    case $pid in ''|*[!0-9]*) continue ;; esac\n"
              "    kill -0 \"$pid\" 2>/dev/null || rm -rf -- \"$leftover\"\n"
              "done\n");
}

int runShell(const fs::path& script)
{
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
    const pid_t dead = fork();
    if (dead == 0)
        _exit(0);
    waitpid(dead, nullptr, 0);
    const fs::path base = fs::path(testing::TempDir()) / ("uninstall-script-" + std::to_string(getpid()));
    fs::remove_all(base);
    for (const std::string& name : {std::string("plain.vst3"), std::string("it's a \"test\" $(touch pwned) `id` *.vst3"),
                                   std::string("line\nbreak; rm -rf ..\\ & x.vst3"), std::string("-rf.vst3")}) {
        SCOPED_TRACE(name);
        const fs::path root = base / "root";
        fs::create_directories(root / name / "Contents");
        std::ofstream(root / name / "Contents" / "module.so") << "module";
        fs::create_directories(root / "sibling");
        std::ofstream(root / "sibling" / "keep.txt") << "keep";
        const fs::path leftover = root / ("." + name + ".staging-" + std::to_string(dead) + "-aB3dE9");
        fs::create_directories(leftover / "Contents");
        const fs::path script = base / "uninstall.sh";
        std::ofstream(script) << uninstallScriptText((root / name).string());

        EXPECT_EQ(runShell(script), 0);
        EXPECT_FALSE(fs::exists(root / name));
        EXPECT_FALSE(fs::exists(leftover));
        EXPECT_TRUE(fs::exists(root / "sibling" / "keep.txt"));
        EXPECT_FALSE(fs::exists("pwned"));
        EXPECT_FALSE(fs::exists(root / "pwned"));
        fs::remove_all(root);
    }
    fs::remove_all(base);
}

} // namespace
