// The Windows side of the wizard's seam: elevation, relaunch, the bundle folder, the browser and
// the console. Free of wxWidgets on purpose.
#include "Platform.h"

#include "SystemText.h"  // windows.h, which shellapi.h needs first

#include <shellapi.h>

#include <utility>

#include "InstallTexts.h"

namespace installer {
namespace {

// Keeps the root it was made with; bundleFolder is the only method that reads it.
class WindowsPlatform final : public Platform {
public:
    explicit WindowsPlatform(std::filesystem::path root) : m_root(std::move(root)) {}

    bool isElevated() override
    {
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
            return false;
        TOKEN_ELEVATION elevation{};
        DWORD size = 0;
        // A failed query counts as not elevated, whatever the token holds; the handle is closed
        // before the result is read so it is never leaked.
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
        // SEE_MASK_NOASYNC makes ShellExecuteExW finish the launch before it returns, so the
        // caller can exit straight afterwards.
        info.fMask = SEE_MASK_NOASYNC;
        info.lpVerb = L"runas";
        info.lpFile = file.c_str();
        info.nShow = SW_SHOWNORMAL;
        if (::ShellExecuteExW(&info))
            return {};
        const DWORD code = ::GetLastError();
        // ERROR_CANCELLED is what comes back when the user declines the elevation prompt, which is
        // told apart from a real failure.
        if (code == ERROR_CANCELLED)
            return "the request for them was refused or cancelled";
        return "Windows could not ask for them: " + reason(code);
    }

    std::filesystem::path bundleFolder() override
    {
        std::wstring name;
        // An empty or "/" root means the live system and the fixed Windows folder; any other root
        // nests the same layout below it, e.g. root C:\stage gives C:\stage\Program Files\Common
        // Files\VST3\<bundle name>.
        if (m_root.empty() || m_root == std::filesystem::path("/")) {
            // The result of widen is ignored here, so a name that is not valid UTF-8 leaves an
            // empty name.
            widen(kWindowsBundleFolder, name);
            return std::filesystem::path(name);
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
        // ShellExecuteW returns a value above 32 on success and 32 or less as an error code.
        return result > 32;
    }

private:
    std::filesystem::path m_root;
};

} // namespace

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
    // No standard output handle means nothing was redirected, so the parent's console is borrowed
    // instead.
    if (out == nullptr || out == INVALID_HANDLE_VALUE) {
        if (!::AttachConsole(ATTACH_PARENT_PROCESS))
            return false;
        attached = true;
        // CONOUT$ opens the screen buffer of the console just attached.
        out = ::CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                            nullptr);
        if (out == INVALID_HANDLE_VALUE) {
            ::FreeConsole();
            return false;
        }
    }
    DWORD written = 0;
    // A partial write counts as a failure just like a failed call.
    const bool ok = ::WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0 &&
                    written == text.size();
    // Only what this call attached is closed and detached; a redirected handle from the start
    // stays open.
    if (attached) {
        ::CloseHandle(out);
        ::FreeConsole();
    }
    return ok;
}

bool displayAvailable()
{
    // On Windows a display is always taken to be present.
    return true;
}

} // namespace installer
