// The Windows side of the installer: elevation, relaunch, the bundle folder, the browser, and the
// installation through batch files run by the command interpreter. Free of wxWidgets on purpose.
#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <sddl.h>
#include <shellapi.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "InstallBundle.h"
#include "RemoveOnExit.h"
#include "InstallTexts.h"
#include "Platform.h"

namespace installer {
namespace {

namespace fs = std::filesystem;

// Numbers the batch files of one run of the installer.
int g_batchCounter = 0;

struct StepFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string utf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                              nullptr);
    return out;
}

bool widen(std::string_view text, std::wstring& out)
{
    out.clear();
    if (text.empty())
        return true;
    const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0);
    if (size <= 0)
        return false;
    out.resize(static_cast<std::size_t>(size));
    return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), out.data(),
                                 size) == size;
}

std::wstring widened(std::string_view text)
{
    std::wstring out;
    if (!widen(text, out))
        throw StepFailed("a text is not valid UTF-8");
    return out;
}

std::string reason(DWORD code)
{
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : std::wstring();
    if (buffer != nullptr)
        ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    return text.empty() ? "system error " + std::to_string(code) : utf8(text);
}

std::string quoted(const fs::path& path)
{
    return "\"" + utf8(path.wstring()) + "\"";
}

[[noreturn]] void fail(const std::string& what, DWORD code)
{
    throw StepFailed(what + ": " + reason(code));
}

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
// search path holding only the system's folders. So "tar" and "REG" are the system's programs
// whatever the user's PATH holds (the private working folder, searched first, holds only our
// files). Sorted by name, as the system keeps an environment; ends with an empty string.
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
fs::path swapIn(const fs::path& staging, const fs::path& bundle, const fs::path& parent)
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

InstallResult install(const fs::path& bundleFolder, const std::vector<unsigned char>& archive,
                      const InstallOptions& options)
{
    fs::path bundle = bundleFolder.lexically_normal();
    if (!bundle.has_filename())
        bundle = bundle.parent_path();
    if (!bundle.is_absolute() || bundle == bundle.root_path())
        throw StepFailed("the bundle folder " + quoted(bundleFolder) + " is not an absolute folder path");
    if (archive.empty() || archive.size() % 512 != 0)
        throw StepFailed("the bundle archive in the installer is damaged");
    const fs::path parent = bundle.parent_path();
    const std::string bundleText = utf8(bundle.wstring());

    std::error_code error;
    fs::create_directories(parent, error);
    if (error)
        throw StepFailed("could not create the folder " + quoted(parent) + ": " + error.message());

    auto report = [&options](InstallStep step) {
        if (options.onStep)
            options.onStep(step);
    };

    // One installation at a time, across processes too; a held lock is waited for a bounded time.
    Handle lock(::CreateMutexW(nullptr, FALSE, L"Global\\BrassLightHollowvaneInstallation"));
    if (!lock.valid())
        fail("could not take the installation lock", ::GetLastError());
    DWORD waited = ::WaitForSingleObject(lock.get(), 0);
    if (waited == WAIT_TIMEOUT) {
        report(InstallStep::WaitingForLock);
        waited = ::WaitForSingleObject(lock.get(), static_cast<DWORD>(options.lockPatience.count()));
        if (waited == WAIT_TIMEOUT)
            throw StepFailed("another installation is still running; try again when it has finished");
    }
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED)
        fail("could not take the installation lock", ::GetLastError());
    struct Unlock {
        HANDLE mutex;
        ~Unlock() { ::ReleaseMutex(mutex); }
    } unlock{lock.get()};

    const fs::path temporary = makeUniqueFolder(temporaryFolder(), L"hollowvane-install-", true);
    RemoveOnExit removeTemporary(temporary);
    const fs::path archiveFile = temporary / std::string(kArchiveFileName);
    WriteBinaryFile(archiveFile, archive.data(), archive.size());

    const fs::path staging = makeUniqueFolder(parent, L"." + bundle.filename().wstring() + L".staging-", false);
    RemoveOnExit removeStaging(staging);
    report(InstallStep::Unpacking);
    const DWORD unpacked =
        RunElevatedBatch(temporary, extractionCommandText(utf8(archiveFile.wstring()), utf8(staging.wstring())));
    if (unpacked != 0)
        throw StepFailed("tar could not unpack the bundle (exit status " + std::to_string(unpacked) + ")");

    const std::string uninstaller = inConsoleCodePage(uninstallBatchText(bundleText));
    WriteBinaryFile(staging / std::string(kWindowsUninstallerName), uninstaller.data(), uninstaller.size());

    // Registered before the swap: the entry names the final paths, and a failure here still leaves
    // the previous bundle in place.
    const bool hadPrevious = pathExists(bundle);
    RunElevatedBatch(temporary, registrationText(bundleText));
    checkRegistration(bundle.wstring());

    report(InstallStep::SwappingIn);
    fs::path previous;
    try {
        previous = swapIn(staging, bundle, parent);
    } catch (...) {
        if (!hadPrevious)
            removeRegistration();
        throw;
    }
    removeStaging.release();
    report(InstallStep::Swapped);

    // The new bundle is in place: what cannot be cleaned up now is a warning, not a failure.
    std::string leftovers;
    if (!previous.empty()) {
        fs::remove_all(previous, error);
        if (error)
            leftovers = "the previous bundle could not be removed from " + quoted(previous) + ": " + error.message();
    }
    removeTemporary.release();
    fs::remove_all(temporary, error);
    if (error && leftovers.empty())
        leftovers = "the temporary folder " + quoted(temporary) + " could not be removed: " + error.message();
    return {true, {}, leftovers};
}

class WindowsPlatform final : public Platform {
public:
    explicit WindowsPlatform(fs::path root) : m_root(std::move(root)) {}

    bool isElevated() override
    {
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
            return false;
        TOKEN_ELEVATION elevation{};
        DWORD size = 0;
        const bool queried = ::GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) != 0;
        ::CloseHandle(token);
        return queried && elevation.TokenIsElevated != 0;
    }

    std::string relaunchElevated(const std::string& self) override
    {
        std::wstring file;
        if (!widen(self, file) || file.empty())
            return "the installer's own path could not be read";
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = SEE_MASK_NOASYNC;
        info.lpVerb = L"runas";
        info.lpFile = file.c_str();
        info.nShow = SW_SHOWNORMAL;
        if (::ShellExecuteExW(&info))
            return {};
        const DWORD code = ::GetLastError();
        if (code == ERROR_CANCELLED)
            return "the request for them was refused or cancelled";
        return "Windows could not ask for them: " + reason(code);
    }

    fs::path bundleFolder() override
    {
        std::wstring name;
        if (m_root.empty() || m_root == fs::path("/")) {
            widen(kWindowsBundleFolder, name);
            return fs::path(name);
        }
        widen(kBundleFolderName, name);
        return m_root / L"Program Files" / L"Common Files" / L"VST3" / name;
    }

    bool openUrl(const std::string& url) override
    {
        std::wstring address;
        if (!widen(url, address) || address.empty())
            return false;
        const auto result = reinterpret_cast<INT_PTR>(
            ::ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        return result > 32;
    }

private:
    fs::path m_root;
};

} // namespace

InstallResult InstallBundle(const std::filesystem::path& bundleFolder, const std::vector<unsigned char>& archive,
                            const InstallOptions& options)
{
    try {
        return install(bundleFolder, archive, options);
    } catch (const std::exception& e) {
        return {false, e.what(), {}};
    } catch (...) {
        return {false, "an unknown error occurred", {}};
    }
}

std::unique_ptr<Platform> makePlatform(const std::filesystem::path& root)
{
    return std::make_unique<WindowsPlatform>(root);
}

bool writeToConsole(const std::string& text)
{
    // Output redirected to a file or a pipe comes with the start; else the console of the program
    // that started this one, if that was one.
    HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    bool attached = false;
    if (out == nullptr || out == INVALID_HANDLE_VALUE) {
        if (!::AttachConsole(ATTACH_PARENT_PROCESS))
            return false;
        attached = true;
        out = ::CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                            nullptr);
        if (out == INVALID_HANDLE_VALUE) {
            ::FreeConsole();
            return false;
        }
    }
    DWORD written = 0;
    const bool ok = ::WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0 &&
                    written == text.size();
    if (attached) {
        ::CloseHandle(out);
        ::FreeConsole();
    }
    return ok;
}

} // namespace installer

#endif
