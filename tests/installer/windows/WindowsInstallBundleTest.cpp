// The Windows installation end to end, run under wine (tools/windows/check_installer.sh puts the
// tar stand-in into the prefix's system folder, since wine has no tar): unpacking through the
// batch files, the uninstall entry read back from the registry, uninstall.bat, and the failures
// that must leave an earlier bundle as it was. It writes the machine's uninstall entry, so on
// Windows it must run elevated (wine runs every program so).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "InstallBundle.h"
#include "InstallError.h"
#include "InstallTexts.h"
#include "Platform.h"
#include "TarProgram.h"

namespace {

namespace fs = std::filesystem;
using installer::InstallBundle;
using installer::InstallResult;
using Bytes = std::vector<unsigned char>;

const wchar_t* const kUninstallSubkey =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Brass Light Hollowvane DEMO 1.2";

// A ustar archive of folders (name ends with '/') and files, as the build packs the bundle.
class ArchiveWriter {
public:
    ArchiveWriter& folder(const std::string& name) { return member(name, '5', {}); }
    ArchiveWriter& file(const std::string& name, const std::string& data) { return member(name, '0', data); }
    Bytes take()
    {
        m_bytes.resize(m_bytes.size() + 1024, 0);
        return std::move(m_bytes);
    }

private:
    ArchiveWriter& member(const std::string& name, char type, const std::string& data)
    {
        unsigned char header[512] = {};
        auto put = [&](std::size_t offset, const std::string& text) {
            std::copy(text.begin(), text.end(), header + offset);
        };
        auto octal = [](unsigned long long value, int digits) {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%0*llo", digits, value);
            return std::string(buffer);
        };
        put(0, name);
        put(100, octal(type == '5' ? 0777 : 0666, 6) + " ");
        put(108, octal(0, 6) + " ");
        put(116, octal(0, 6) + " ");
        put(124, octal(data.size(), 11) + " ");
        put(136, octal(1700000000, 11) + " ");
        put(148, "        ");
        header[156] = static_cast<unsigned char>(type);
        put(257, std::string("ustar") + '\0' + "00");
        unsigned sum = 0;
        for (unsigned char c : header)
            sum += c;
        put(148, octal(sum, 6));
        header[154] = 0;
        header[155] = ' ';
        m_bytes.insert(m_bytes.end(), header, header + 512);
        m_bytes.insert(m_bytes.end(), data.begin(), data.end());
        m_bytes.resize((m_bytes.size() + 511) / 512 * 512, 0);
        return *this;
    }

    Bytes m_bytes;
};

Bytes bundleArchive(const std::string& moduleBytes)
{
    return ArchiveWriter()
        .folder("./")
        .folder("./Contents/")
        .folder("./Contents/Resources/")
        .folder("./Contents/x86_64-win/")
        .file("./Contents/x86_64-win/Hollowvane_1_1_DEMO.vst3", moduleBytes)
        .file("./Contents/Resources/editor.uidesc", "{\"description\": 1}")
        .folder("./Contents/Resources/Snapshots/")
        .file("./Contents/Resources/Snapshots/A_snapshot.png", "png1")
        .file("./Contents/Resources/Snapshots/A_snapshot_2.0x.png", "png2")
        .take();
}

std::string utf8(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::wstring wide(const std::string& utf8Text)
{
    return fs::path(std::u8string(utf8Text.begin(), utf8Text.end())).wstring();
}

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file and folder under the root, relative, with a file's content.
std::map<std::string, std::string> tree(const fs::path& root)
{
    std::map<std::string, std::string> entries;
    if (!fs::exists(root))
        return entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        const std::u8string generic = entry.path().lexically_relative(root).generic_u8string();
        const std::string name(generic.begin(), generic.end());
        entries[name] = entry.is_directory() ? std::string("<folder>") : readText(entry.path());
    }
    return entries;
}

// The value as the registry holds it, or "<missing>".
std::wstring registryValue(const wchar_t* name)
{
    wchar_t buffer[2048];
    DWORD size = sizeof buffer;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, kUninstallSubkey, name, RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr,
                       buffer, &size) != ERROR_SUCCESS)
        return L"<missing>";
    std::size_t count = size / sizeof(wchar_t);
    while (count > 0 && buffer[count - 1] == L'\0')
        --count;
    return std::wstring(buffer, count);
}

bool keyExists()
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallSubkey, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(key);
    return true;
}

// Runs a batch file as Windows runs an uninstall command, from the system folder; its exit status.
DWORD runBatch(const fs::path& batch)
{
    wchar_t system[MAX_PATH + 1];
    const UINT length = ::GetSystemDirectoryW(system, MAX_PATH + 1);
    const std::wstring interpreter = std::wstring(system, length) + L"\\cmd.exe";
    std::wstring commandLine = L"cmd.exe /d /c \"\"" + batch.wstring() + L"\"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(interpreter.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                          system, &startup, &process))
        return 999;
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 999;
    ::GetExitCodeProcess(process.hProcess, &status);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return status;
}

class WindowsInstallBundleTest : public testing::Test {
protected:
    void SetUp() override
    {
        ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kUninstallSubkey, KEY_WOW64_64KEY, 0);
        wchar_t temporary[MAX_PATH + 1];
        const DWORD length = ::GetTempPathW(MAX_PATH + 1, temporary);
        m_base = fs::path(std::wstring(temporary, length)) /
                 (L"hv-install-test-" + std::to_wstring(::GetCurrentProcessId()));
        fs::remove_all(m_base);
        fs::create_directories(m_base);
        m_root = m_base / L"root";
    }

    void TearDown() override
    {
        ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kUninstallSubkey, KEY_WOW64_64KEY, 0);
        std::error_code ignored;
        fs::remove_all(m_base, ignored);
    }

    fs::path bundleFolder(const fs::path& root) { return installer::makePlatform(root)->bundleFolder(); }
    fs::path bundleFolder() { return bundleFolder(m_root); }

    // What the folder beside the bundle holds besides the bundle: staging or previous folders
    // that an installation failed to clean up.
    std::vector<std::string> strays()
    {
        std::vector<std::string> names;
        const fs::path parent = bundleFolder().parent_path();
        if (fs::exists(parent))
            for (const fs::directory_entry& entry : fs::directory_iterator(parent))
                if (entry.path().filename() != bundleFolder().filename())
                    names.push_back(utf8(entry.path().filename()));
        return names;
    }

    std::map<std::string, std::string> expectedBundle(const std::string& module)
    {
        return {
            {"Contents", "<folder>"},
            {"Contents/Resources", "<folder>"},
            {"Contents/Resources/Snapshots", "<folder>"},
            {"Contents/Resources/Snapshots/A_snapshot.png", "png1"},
            {"Contents/Resources/Snapshots/A_snapshot_2.0x.png", "png2"},
            {"Contents/Resources/editor.uidesc", "{\"description\": 1}"},
            {"Contents/x86_64-win", "<folder>"},
            {"Contents/x86_64-win/Hollowvane_1_1_DEMO.vst3", module},
            {"uninstall.bat", installer::uninstallBatchText(utf8(bundleFolder()))},
        };
    }

    fs::path m_base;
    fs::path m_root;
};

TEST_F(WindowsInstallBundleTest, BundleFolderIsTheFixedFolderOrTheSameFoldersUnderARoot)
{
    EXPECT_EQ(installer::makePlatform()->bundleFolder().wstring(),
              L"C:\\Program Files\\Common Files\\VST3\\Hollowvane_1_1_DEMO.vst3");
    EXPECT_EQ(bundleFolder(), m_root / L"Program Files" / L"Common Files" / L"VST3" / L"Hollowvane_1_1_DEMO.vst3");
}

TEST_F(WindowsInstallBundleTest, FirstInstallationUnpacksTheBundleAndRegistersTheUninstallEntry)
{
    const InstallResult result = InstallBundle(bundleFolder(), bundleArchive("module-1"));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.warning, "");
    EXPECT_EQ(tree(bundleFolder()), expectedBundle("module-1"));
    EXPECT_TRUE(strays().empty());

    const std::wstring folder = bundleFolder().wstring();
    EXPECT_EQ(registryValue(L"DisplayName"), L"Brass Light Hollowvane DEMO 1.2");
    EXPECT_EQ(registryValue(L"InstallLocation"), folder);
    EXPECT_EQ(registryValue(L"UninstallString"), L"\"" + folder + L"\\uninstall.bat\"");
    EXPECT_EQ(registryValue(L"Publisher"), L"Brass Light");
    EXPECT_EQ(registryValue(L"DisplayVersion"), L"");
}

TEST_F(WindowsInstallBundleTest, InstallationOverAnEarlierOneReplacesEverything)
{
    ASSERT_TRUE(InstallBundle(bundleFolder(), bundleArchive("module-1")).ok);
    std::ofstream(bundleFolder() / L"added by the user.txt") << "mine";
    const InstallResult result = InstallBundle(bundleFolder(), bundleArchive("module-2"));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(tree(bundleFolder()), expectedBundle("module-2"));
    EXPECT_TRUE(strays().empty());
}

// The texts escape what the command interpreter would read as its own: the registry must hold the
// path as it is, and the bundle must land in it.
TEST_F(WindowsInstallBundleTest, PathsWithCommandCharactersAreTakenLiterally)
{
    m_root = m_base / wide("a&b %PATH% (x86) ^c");
    const InstallResult result = InstallBundle(bundleFolder(), bundleArchive("module-1"));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(tree(bundleFolder()), expectedBundle("module-1"));
    EXPECT_EQ(registryValue(L"InstallLocation"), bundleFolder().wstring());
    EXPECT_EQ(registryValue(L"UninstallString"), L"\"" + bundleFolder().wstring() + L"\\uninstall.bat\"");
}

// "tar" and "REG" are the system's: a program of that name early on the user's search path is
// never started by the elevated batch files.
TEST_F(WindowsInstallBundleTest, ATarOnTheUsersSearchPathIsNotRun)
{
    const fs::path planted = m_base / L"planted";
    fs::create_directories(planted);
    const fs::path marker = m_base / L"planted-ran.txt";
    std::ofstream(planted / L"tar.bat") << "echo ran> \"" << utf8(marker) << "\"\r\n";
    std::ofstream(planted / L"reg.bat") << "echo ran> \"" << utf8(marker) << "\"\r\n";
    wchar_t previous[32767];
    const DWORD length = ::GetEnvironmentVariableW(L"PATH", previous, 32767);
    ::SetEnvironmentVariableW(L"PATH", (planted.wstring() + L";" + std::wstring(previous, length)).c_str());
    const InstallResult result = InstallBundle(bundleFolder(), bundleArchive("module-1"));
    ::SetEnvironmentVariableW(L"PATH", std::wstring(previous, length).c_str());
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(tree(bundleFolder()), expectedBundle("module-1"));
}

// tar is the system folder's and no other (the installer runs elevated: a tar.exe on the user's
// search path could be anybody's); with none, the installation says that tar is missing and which
// Windows ship it (the command interpreter said only "exit status 9009").
TEST_F(WindowsInstallBundleTest, TarIsTheSystemFoldersOnly)
{
    const fs::path system = m_base / L"system32";
    fs::create_directories(system);
    std::ofstream(system / L"tar.exe") << "tar";
    EXPECT_EQ(installer::findTar(system), system / L"tar.exe");
    fs::remove(system / L"tar.exe");
    fs::create_directories(system / L"tar.exe"); // a folder of that name is no program
    try {
        installer::findTar(system);
        ADD_FAILURE() << "a tar was found";
    } catch (const installer::StepFailed& e) {
        EXPECT_EQ(std::string(e.what()), "tar.exe, which unpacks the bundle, is missing from \"" + utf8(system) +
                                             "\" (Windows 10 version 1803 and later ship it)");
    }
}

// The failures before the swap: the earlier bundle stays as it was, nothing is left beside it, and
// the message names the cause.
struct FailureCase {
    const char* name;
    Bytes archive;
    const char* messagePart;
    friend void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }
};

class FailedWindowsInstallation : public WindowsInstallBundleTest,
                                  public testing::WithParamInterface<FailureCase> {};

TEST_P(FailedWindowsInstallation, LeavesThePreviousBundleIntact)
{
    ASSERT_TRUE(InstallBundle(bundleFolder(), bundleArchive("module-1")).ok);
    const auto before = tree(bundleFolder());
    const InstallResult result = InstallBundle(bundleFolder(), GetParam().archive);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find(GetParam().messagePart), std::string::npos) << result.error;
    EXPECT_EQ(tree(bundleFolder()), before);
    EXPECT_TRUE(strays().empty());
    EXPECT_EQ(registryValue(L"InstallLocation"), bundleFolder().wstring());
}

INSTANTIATE_TEST_SUITE_P(
    Windows, FailedWindowsInstallation,
    testing::Values(FailureCase{"DamagedArchive", Bytes(700, 1), "damaged"},
                    FailureCase{"MemberOutsideTheFolder",
                                ArchiveWriter().folder("./").file("../escaped.txt", "x").take(), "tar could not"},
                    FailureCase{"LinkMember",
                                [] {
                                    Bytes bytes = ArchiveWriter().folder("./").file("./link", "").take();
                                    // Turn the file into a symbolic link and mend the checksum.
                                    unsigned char* header = bytes.data() + 512;
                                    header[156] = '2';
                                    std::fill(header + 148, header + 156, ' ');
                                    unsigned sum = 0;
                                    for (int i = 0; i < 512; ++i)
                                        sum += header[i];
                                    std::snprintf(reinterpret_cast<char*>(header + 148), 8, "%06o", sum);
                                    header[155] = ' ';
                                    return bytes;
                                }(),
                                "tar could not"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

bool underWine()
{
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A host that holds the module open: Windows refuses to move a folder with an open file in it, so
// the installation fails before anything changed and says why. wine moves it (as Linux would); then
// the new bundle is in place and the held previous one, which cannot be removed, is named in the
// warning.
TEST_F(WindowsInstallBundleTest, ABundleInUseIsKeptOnWindowsAndNamedUnderWine)
{
    ASSERT_TRUE(InstallBundle(bundleFolder(), bundleArchive("module-1")).ok);
    const auto before = tree(bundleFolder());
    const fs::path module = bundleFolder() / L"Contents" / L"x86_64-win" / L"Hollowvane_1_1_DEMO.vst3";
    HANDLE held = ::CreateFileW(module.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const InstallResult result = InstallBundle(bundleFolder(), bundleArchive("module-2"));
    const std::vector<std::string> left = strays();
    ::CloseHandle(held);
    if (underWine()) {
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(tree(bundleFolder()), expectedBundle("module-2"));
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].rfind(".Hollowvane_1_1_DEMO.vst3.previous-", 0), 0u) << left[0];
        EXPECT_NE(result.warning.find(left[0]), std::string::npos) << result.warning;
    } else {
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.error.find("still running"), std::string::npos) << result.error;
        EXPECT_EQ(tree(bundleFolder()), before);
        EXPECT_TRUE(left.empty());
    }
}

// uninstall.bat as Windows runs it: the entry is gone and nothing of the bundle is left. wine's
// command interpreter keeps a running batch file open until it ends, so there the folder itself
// may stay, empty; Windows reads batch files line by line and removes it too.
TEST_F(WindowsInstallBundleTest, TheUninstallerRemovesTheEntryAndTheBundle)
{
    ASSERT_TRUE(InstallBundle(bundleFolder(), bundleArchive("module-1")).ok);
    ASSERT_TRUE(keyExists());
    std::ofstream(m_base / L"sibling.txt") << "keep";
    fs::create_directories(bundleFolder().parent_path() / L"Other.vst3");

    EXPECT_EQ(runBatch(bundleFolder() / L"uninstall.bat"), 0u);
    EXPECT_FALSE(keyExists());
    EXPECT_TRUE(tree(bundleFolder()).empty());
    EXPECT_TRUE(fs::exists(m_base / L"sibling.txt"));
    EXPECT_TRUE(fs::exists(bundleFolder().parent_path() / L"Other.vst3"));
}

} // namespace
