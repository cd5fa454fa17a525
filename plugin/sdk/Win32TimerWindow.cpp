#include "Win32TimerWindow.h"

#if SMTG_OS_WINDOWS
#include "moduleentry.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace Steinberg::Win32Timer {
namespace {

constexpr wchar_t kClassName[] = L"HollowvaneMainThreadTimer";

struct Entry
{
    std::uint64_t id;
    Target* target;
};

std::vector<Entry>& entries()
{
    static std::vector<Entry> list;
    return list;
}

HWND gWindow = nullptr;
DWORD gThread = 0;
std::uint64_t gLastId = 0;

HINSTANCE instance()
{
    return static_cast<HINSTANCE>(Module::handle());
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_TIMER)
        return DefWindowProcW(window, message, wParam, lParam);
    // Looked up on every tick: a stopped timer's last message may still be queued.
    const auto& list = entries();
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const Entry& e) { return e.id == static_cast<std::uint64_t>(wParam); });
    if (it != list.end())
        it->target->onWin32Timer();
    return 0;
}

bool openWindow()
{
    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance();
    windowClass.lpszClassName = kClassName;
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    gWindow = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance(), nullptr);
    if (!gWindow) {
        UnregisterClassW(kClassName, instance());
        return false;
    }
    gThread = GetCurrentThreadId();
    return true;
}

void closeWindow()
{
    // Only the owning thread may destroy the window; another one leaves it for the next start.
    if (!gWindow || GetCurrentThreadId() != gThread)
        return;
    DestroyWindow(gWindow);
    UnregisterClassW(kClassName, instance());
    gWindow = nullptr;
    gThread = 0;
}

// A host that unloads the module while one of its timers still runs (it never terminated a
// component) would leave the system a window whose procedure is gone: the next tick would jump
// into unmapped code. When the module's statics go, the timers and the window go with them.
struct UnloadGuard
{
    // Built here, the list is destroyed only after the guard has used it.
    UnloadGuard() { entries(); }
    ~UnloadGuard()
    {
        if (!gWindow)
            return;
        for (const Entry& entry : entries())
            KillTimer(gWindow, static_cast<UINT_PTR>(entry.id));
        entries().clear();
        closeWindow();
    }
} gUnloadGuard;

} // namespace

std::uint64_t start(Target* target, std::uint32_t intervalMs) noexcept
{
    if (!target || intervalMs == 0)
        return 0;
    try {
        auto& list = entries();
        if (gWindow && GetCurrentThreadId() != gThread)
            return 0;
        list.reserve(list.size() + 1);
        if (!gWindow && !openWindow())
            return 0;
        const std::uint64_t id = ++gLastId;
        if (!SetTimer(gWindow, static_cast<UINT_PTR>(id), intervalMs, nullptr)) {
            if (list.empty())
                closeWindow();
            return 0;
        }
        list.push_back({id, target});
        return id;
    } catch (...) {
        return 0;
    }
}

void stop(std::uint64_t id) noexcept
{
    auto& list = entries();
    const auto it = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.id == id; });
    if (it == list.end())
        return;
    list.erase(it);
    if (gWindow)
        KillTimer(gWindow, static_cast<UINT_PTR>(id));
    if (list.empty())
        closeWindow();
}

std::size_t count() noexcept
{
    return entries().size();
}

std::vector<std::uint64_t> ids()
{
    std::vector<std::uint64_t> out;
    for (const Entry& entry : entries())
        out.push_back(entry.id);
    return out;
}

void* window() noexcept
{
    return gWindow;
}

} // namespace Steinberg::Win32Timer
#endif
