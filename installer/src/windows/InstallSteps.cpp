// The Windows side of the installation: private folders, batch files run by the command
// interpreter (tar and REG), the uninstall entry in the registry, and the swap. Free of wxWidgets
// on purpose.
#include "InstallSteps.h"

#include "SystemText.h"  // windows.h, which sddl.h needs first

#include <sddl.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "InstallError.h"
#include "InstallTexts.h"
#include "TarProgram.h"

namespace installer {
namespace {

namespace fs = std::filesystem;

// Numbers the batch files of one run of the installer.
int g_batchCounter = 0;

class Handle {
public:
    explicit Handle(HANDLE handle = nullptr) : m_handle(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    HANDLE get() const { return m_handle; }
    bool valid() const { return m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE; }
    bool reset()
    {
        bool ok = true;
        if (valid())
            ok = ::CloseHandle(m_handle) != 0;
        m_handle = nullptr;
        return ok;
    }

private:
    HANDLE m_handle;
};

std::wstring randomSuffix()
{
    static std::random_device source;
    static const wchar_t digits[] = L"0123456789abcdef";
    std::wstring suffix;
    for (int i = 0; i < 4; ++i) {
        std::uint32_t value = source();
        for (int j = 0; j < 4; ++j, value >>= 4)
            suffix += digits[value & 15];
    }
    return suffix;
}

// A new folder with a unique name; creation fails for a name that exists, so nobody else's folder is
// ever taken for ours. With `ownerOnly` only SYSTEM and the Administrators may enter it, which keeps
// out the user's own unelevated processes.
fs::path makeUniqueFolder(const fs::path& in, const std::wstring& prefix, bool ownerOnly)
{
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (ownerOnly) {
        if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)",
                                                                   SDDL_REVISION_1, &descriptor, nullptr))
            fail("could not describe a private folder", ::GetLastError());
        attributes.lpSecurityDescriptor = descriptor;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path folder = in / (prefix + randomSuffix());
        if (::CreateDirectoryW(folder.c_str(), ownerOnly ? &attributes : nullptr)) {
            if (descriptor != nullptr)
                ::LocalFree(descriptor);
            return folder;
        }
        const DWORD code = ::GetLastError();
        if (code != ERROR_ALREADY_EXISTS) {
            if (descriptor != nullptr)
                ::LocalFree(descriptor);
            fail("could not create a folder in " + quoted(in), code);
        }
    }
    if (descriptor != nullptr)
        ::LocalFree(descriptor);
    throw StepFailed("could not find a free folder name in " + quoted(in));
}

// The user's temporary folder, without its trailing separator; it must exist and be a folder.
fs::path temporaryFolder()
{
    wchar_t buffer[MAX_PATH + 2];
    const DWORD length = ::GetTempPathW(MAX_PATH + 2, buffer);
    if (length == 0 || length > MAX_PATH + 1)
        fail("could not find the temporary folder", length == 0 ? ::GetLastError() : ERROR_BUFFER_OVERFLOW);
    std::wstring path(buffer, length);
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        fail("could not find the temporary folder " + utf8(path), ERROR_PATH_NOT_FOUND);
    return fs::path(path);
}

// Writes a new file: creation fails for a name that exists, so nothing is overwritten or followed.
void WriteBinaryFile(const fs::path& path, const void* data, std::size_t size)
{
    Handle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        fail("could not create " + quoted(path), ::GetLastError());
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!::WriteFile(file.get(), bytes, chunk, &written, nullptr) || written == 0)
            fail("could not write " + quoted(path), ::GetLastError());
        bytes += written;
        size -= written;
    }
    if (!file.reset())
        fail("could not write " + quoted(path), ::GetLastError());
}

// The command interpreter reads batch files in the console's code page.
std::string inConsoleCodePage(const std::string& text)
{
    const std::wstring wide = widened(text);
    if (wide.empty())
        return {};
    BOOL lossy = FALSE;
    const int size = ::WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, &lossy);
    if (size <= 0 || lossy)
        throw StepFailed("a path cannot be written in the console's code page: " + text);
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), out.data(), size,
                          nullptr, nullptr);
    return out;
}

std::wstring systemFolder()
{
    wchar_t system[MAX_PATH + 1];
    const UINT length = ::GetSystemDirectoryW(system, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH)
        fail("could not find the system folder", ::GetLastError());
    return std::wstring(system, length);
}

// The environment of the batch files: the few variables the system's programs need, with the
// search path holding only the system's folders. So "REG" is the system's program whatever the
// user's PATH holds (the private working folder, searched first, holds only our files); tar is
// named by its full path. Sorted by name, as the system keeps an environment; ends with an empty string.
std::wstring batchEnvironment(const fs::path& folder)
{
    const std::wstring system = systemFolder();
    const std::wstring windows = fs::path(system).parent_path().wstring();
    const std::wstring drive = windows.substr(0, 2);
    const std::pair<const wchar_t*, std::wstring> variables[] = {
        {L"ComSpec", system + L"\\cmd.exe"},
        {L"PATH", system + L";" + windows + L";" + system + L"\\Wbem"},
        {L"PATHEXT", L".COM;.EXE;.BAT;.CMD"},
        {L"SystemDrive", drive},
        {L"SystemRoot", windows},
        {L"TEMP", folder.wstring()},
        {L"TMP", folder.wstring()},
        {L"windir", windows},
    };
    std::wstring block;
    for (const auto& [name, value] : variables) {
        block += name;
        block += L'=';
        block += value;
        block += L'\0';
    }
    block += L'\0';
    return block;
}

// Writes the command into the next batch file in the private folder, runs it hidden and waits for it;
// returns its exit status. The installer runs elevated already, so the command interpreter started
// directly inherits that token; starting it ourselves gives the handle to wait on, and with the
// private folder as its working folder the batch is named without any user path on the command line.
DWORD RunElevatedBatch(const fs::path& folder, const std::string& command)
{
    const std::string name = batchFileName(g_batchCounter);
    const std::string text = inConsoleCodePage(command);
    WriteBinaryFile(folder / name, text.data(), text.size());

    const std::wstring interpreter = systemFolder() + L"\\cmd.exe";
    std::wstring commandLine = L"cmd.exe /d /v:off /c .\\" + widened(name);
    std::wstring environment = batchEnvironment(folder);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(interpreter.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                          CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, environment.data(), folder.c_str(), &startup,
                          &process))
        fail("could not start " + name, ::GetLastError());
    g_batchCounter += 1;
    Handle thread(process.hThread);
    Handle child(process.hProcess);
    if (::WaitForSingleObject(child.get(), INFINITE) != WAIT_OBJECT_0)
        fail("could not wait for " + name, ::GetLastError());
    DWORD status = 0;
    if (!::GetExitCodeProcess(child.get(), &status))
        fail("could not read the result of " + name, ::GetLastError());
    return status;
}

constexpr std::wstring_view kUninstallSubkey =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Brass Light Hollowvane DEMO 1.2";

// REG's own exit status tells only about the last command of the line, so every value is read back.
void checkRegistration(const std::wstring& bundle)
{
    const std::pair<const wchar_t*, std::wstring> expected[] = {
        {L"DisplayName", widened(kDisplayName)},
        {L"InstallLocation", bundle},
        {L"UninstallString", L"\"" + bundle + L"\\" + widened(kWindowsUninstallerName) + L"\""},
        {L"Publisher", widened(kPublisher)},
        {L"DisplayVersion", L""},
    };
    const std::wstring subkey(kUninstallSubkey);
    for (const auto& [name, value] : expected) {
        wchar_t buffer[1024];
        DWORD size = sizeof buffer;
        const LSTATUS status = ::RegGetValueW(HKEY_LOCAL_MACHINE, subkey.c_str(), name,
                                              RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, buffer, &size);
        if (status != ERROR_SUCCESS)
            fail("the uninstall entry was not registered (" + utf8(name) + ")", static_cast<DWORD>(status));
        const std::size_t count = size / sizeof(wchar_t);
        const std::wstring stored(buffer, count > 0 && buffer[count - 1] == L'\0' ? count - 1 : count);
        if (stored != value)
            throw StepFailed("the uninstall entry holds a wrong " + utf8(name));
    }
}

void removeRegistration()
{
    const std::wstring subkey(kUninstallSubkey);
    ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), KEY_WOW64_64KEY, 0);
}

bool pathExists(const fs::path& path)
{
    if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    const DWORD code = ::GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
        return false;
    fail("could not read " + quoted(path), code);
}

// Puts the staging folder in the bundle folder's place; returns where the previous bundle went, or
// an empty path when there was none. On failure the previous bundle is where it was. A bundle whose
// module a running host holds open cannot be moved, and the move fails before anything changed.
fs::path swapInto(const fs::path& staging, const fs::path& bundle, const fs::path& parent)
{
    if (!pathExists(bundle)) {
        if (!::MoveFileExW(staging.c_str(), bundle.c_str(), 0))
            fail("could not move the new bundle to " + quoted(bundle), ::GetLastError());
        return {};
    }
    const std::wstring prefix = L"." + bundle.filename().wstring() + L".previous-";
    fs::path previous;
    for (int attempt = 0;; ++attempt) {
        previous = parent / (prefix + randomSuffix());
        if (::MoveFileExW(bundle.c_str(), previous.c_str(), 0))
            break;
        const DWORD code = ::GetLastError();
        if (code != ERROR_ALREADY_EXISTS || attempt == 100)
            fail("could not move the previous bundle out of " + quoted(bundle) +
                     " (is a program that uses the plug-in still running?)",
                 code);
    }
    if (!::MoveFileExW(staging.c_str(), bundle.c_str(), 0)) {
        const DWORD code = ::GetLastError();
        ::MoveFileExW(previous.c_str(), bundle.c_str(), 0);
        fail("could not move the new bundle to " + quoted(bundle), code);
    }
    return previous;
}

class WindowsInstallSteps final : public InstallSteps {
public:
    ~WindowsInstallSteps() override
    {
        if (m_locked)
            ::ReleaseMutex(m_lock->get());
    }

    void stopIfInterrupted() override {}

    void makeParentFolder(const fs::path& parent) override
    {
        std::error_code error;
        fs::create_directories(parent, error);
        if (error)
            throw StepFailed("could not create the folder " + quoted(parent) + ": " + error.message());
    }

    // A held lock is waited for a bounded time; there is no lock file.
    void lock(const fs::path&, std::chrono::milliseconds patience, const std::function<void()>& waiting) override
    {
        m_lock.emplace(::CreateMutexW(nullptr, FALSE, L"Global\\BrassLightHollowvaneInstallation"));
        if (!m_lock->valid())
            fail("could not take the installation lock", ::GetLastError());
        DWORD waited = ::WaitForSingleObject(m_lock->get(), 0);
        if (waited == WAIT_TIMEOUT) {
            waiting();
            waited = ::WaitForSingleObject(m_lock->get(), static_cast<DWORD>(patience.count()));
            if (waited == WAIT_TIMEOUT)
                throw StepFailed("another installation is still running; try again when it has finished");
        }
        if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED)
            fail("could not take the installation lock", ::GetLastError());
        m_locked = true;
    }

    // Each installation's folders are removed by the installation itself.
    void recoverEarlierInstallations(const fs::path&) override {}

    fs::path makeTemporaryFolder() override
    {
        m_temporary = makeUniqueFolder(temporaryFolder(), L"hollowvane-install-", true);
        return m_temporary;
    }

    void writeArchive(const fs::path& file, const std::vector<unsigned char>& archive) override
    {
        WriteBinaryFile(file, archive.data(), archive.size());
    }

    fs::path makeStagingFolder(const fs::path& bundle) override
    {
        return makeUniqueFolder(bundle.parent_path(), L"." + bundle.filename().wstring() + L".staging-", false);
    }

    // tar is looked for first: a missing one is named as such.
    void unpack(const fs::path& archiveFile, const fs::path& staging) override
    {
        const fs::path tar = findTar(systemFolder());
        const DWORD unpacked = RunElevatedBatch(
            m_temporary,
            extractionCommandText(utf8(tar.wstring()), utf8(archiveFile.wstring()), utf8(staging.wstring())));
        if (unpacked != 0)
            throw StepFailed("tar could not unpack the bundle (exit status " + std::to_string(unpacked) + ")");
    }

    // Registered before the swap: the entry names the final paths, and a failure here still leaves
    // the previous bundle in place.
    void addUninstaller(const fs::path& bundle, const fs::path& staging) override
    {
        const std::string bundleText = utf8(bundle.wstring());
        const std::string uninstaller = inConsoleCodePage(uninstallBatchText(bundleText));
        WriteBinaryFile(staging / std::string(kWindowsUninstallerName), uninstaller.data(), uninstaller.size());

        m_hadPrevious = pathExists(bundle);
        RunElevatedBatch(m_temporary, registrationText(bundleText));
        checkRegistration(bundle.wstring());
    }

    // A failed swap takes back the entry of a first installation.
    fs::path swapIn(const fs::path& staging, const fs::path& bundle) override
    {
        try {
            return swapInto(staging, bundle, bundle.parent_path());
        } catch (...) {
            if (!m_hadPrevious)
                removeRegistration();
            throw;
        }
    }

private:
    std::optional<Handle> m_lock;
    bool m_locked = false;
    fs::path m_temporary;
    bool m_hadPrevious = false;
};

} // namespace

std::unique_ptr<InstallSteps> makeInstallSteps()
{
    return std::make_unique<WindowsInstallSteps>();
}

} // namespace installer
