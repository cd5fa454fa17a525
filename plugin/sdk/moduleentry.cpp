#include "moduleentry.h"

#include "MainThreadTimer.h"

#include <dlfcn.h>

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
    return gHandle;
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
    const std::filesystem::path file(modulePath);
    return (file.parent_path().parent_path() / "Resources").string();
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

bool ModuleEntry(void* sharedLibraryHandle)
{
    return Steinberg::Module::enter(sharedLibraryHandle);
}

bool ModuleExit()
{
    return Steinberg::Module::leave();
}
