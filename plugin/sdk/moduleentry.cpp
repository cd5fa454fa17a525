#include "moduleentry.h"

#include "MainThreadTimer.h"

#if SMTG_OS_WINDOWS
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace Steinberg::Module {
namespace {

struct Step
{
    Hook initializer;
    Hook terminator;
    int priority = 0;
    bool started = false;
};

// Function-local, so static registrations from other files of the module may
// arrive before this file's globals are built.
std::vector<Step>& steps()
{
    static std::vector<Step> list;
    return list;
}

int gInitCount = 0;
void* gHandle = nullptr;
bool gInsideStep = false;

bool run(const Hook& hook) noexcept
{
    if (!hook)
        return true;
    try {
        return hook();
    } catch (...) {
        return false;
    }
}

bool shutDown() noexcept
{
    bool ok = true;
    auto& list = steps();
    for (auto step = list.rbegin(); step != list.rend(); ++step) {
        if (!step->started)
            continue;
        step->started = false;
        ok = run(step->terminator) && ok;
    }
    return ok;
}

bool startUp() noexcept
{
    for (Step& step : steps()) {
        if (!run(step.initializer))
            return false;
        step.started = true;
    }
    return true;
}

bool enter(void* libraryHandle) noexcept
{
    if (gInitCount > 0) {
        if (!gHandle)
            gHandle = libraryHandle;
        ++gInitCount;
        return true;
    }
    (void)path();
    gInitCount = 1;
    gHandle = libraryHandle;
    gInsideStep = true;
    const bool ok = startUp();
    if (!ok)
        shutDown();
    gInsideStep = false;
    // A failed start leaves nothing behind: the host may try again, and an
    // exit without a successful entry stays unmatched.
    if (!ok) {
        gInitCount = 0;
        gHandle = nullptr;
    }
    return ok;
}

bool leave() noexcept
{
    if (gInitCount <= 0)
        return false;
    if (--gInitCount > 0)
        return true;
    gInsideStep = true;
    const bool ok = shutDown();
    gInsideStep = false;
    setModuleHostContext(nullptr);
    gHandle = nullptr;
    return ok;
}

#if SMTG_OS_WINDOWS
// The module that holds this code: the DLL when the code is linked into one.
HMODULE thisModule() noexcept
{
    static const char anchor = 0;
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&anchor), &module))
        return nullptr;
    return module;
}

// UTF-8, so that a path outside the ANSI code page survives.
std::string findModulePath() noexcept
{
    try {
        const HMODULE module = thisModule();
        if (!module)
            return {};
        // The name is cut to the buffer when it does not fit: grow until it does.
        std::wstring buffer(MAX_PATH, L'\0');
        for (;;) {
            const DWORD length = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
            if (length == 0)
                return {};
            if (length < buffer.size()) {
                buffer.resize(length);
                break;
            }
            if (buffer.size() >= 32768)
                return {};
            buffer.resize(buffer.size() * 2);
        }
        const std::u8string text = std::filesystem::path(buffer).lexically_normal().u8string();
        return std::string(text.begin(), text.end());
    } catch (...) {
        return {};
    }
}
#else
std::string findModulePath() noexcept
{
    try {
        static const char anchor = 0;
        Dl_info info{};
        if (dladdr(&anchor, &info) == 0 || !info.dli_fname || info.dli_fname[0] == 0)
            return {};
        std::filesystem::path file(info.dli_fname);
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(file, error);
        if (!error)
            file = absolute;
        return file.lexically_normal().string();
    } catch (...) {
        return {};
    }
}
#endif

// Taken while the module loads: a relative name the host used to open it
// still means the working folder of that moment.
[[maybe_unused]] const bool gPathRecorded = (path(), true);

} // namespace

bool addHooks(Hook initializer, Hook terminator, int priority)
{
    if (gInsideStep)
        return false;
    try {
        auto& list = steps();
        // Room first, so that nothing can fail after a start-up step has run.
        list.reserve(list.size() + 1);
        Step step{std::move(initializer), std::move(terminator), priority, false};
        if (gInitCount > 0) {
            gInsideStep = true;
            step.started = run(step.initializer);
            gInsideStep = false;
            if (!step.started)
                return false;
        }
        const auto position = std::upper_bound(list.begin(), list.end(), priority,
                                               [](int p, const Step& s) { return p < s.priority; });
        list.insert(position, std::move(step));
        return true;
    } catch (...) {
        return false;
    }
}

HookRegistration::HookRegistration(Hook initializer, Hook terminator, int priority)
{
    addHooks(std::move(initializer), std::move(terminator), priority);
}

int initCount()
{
    return gInitCount;
}

void* handle()
{
#if SMTG_OS_WINDOWS
    return thisModule();
#else
    return gHandle;
#endif
}

const std::string& path()
{
    static const std::string file = findModulePath();
    return file;
}

std::string resourcesPath()
{
    return resourcesPathFor(path());
}

std::string resourcesPathFor(const std::string& modulePath)
{
    if (modulePath.empty())
        return {};
    // UTF-8 in and out on every platform (a narrow path means the ANSI code page on Windows).
    const std::filesystem::path file(std::u8string(modulePath.begin(), modulePath.end()));
    const std::u8string folder = (file.parent_path().parent_path() / "Resources").u8string();
    return std::string(folder.begin(), folder.end());
}

} // namespace Steinberg::Module

bool InitDll()
{
    return Steinberg::Module::enter(nullptr);
}

bool ExitDll()
{
    return Steinberg::Module::leave();
}

#if !SMTG_OS_WINDOWS
bool ModuleEntry(void* sharedLibraryHandle)
{
    return Steinberg::Module::enter(sharedLibraryHandle);
}

bool ModuleExit()
{
    return Steinberg::Module::leave();
}
#endif
