/*
 * Loads a VST 3 module's shared library, resolves its entry, exit and factory exports, enters the
 * module, and wraps its factory. It then gives the factory a HostApplication context when the
 * factory accepts one, and caches the factory info and each class's info as records. load builds
 * the Module step by step; any failure returns null, and destroying the partial Module undoes
 * whatever had already succeeded. The destructor keeps a fixed order: release the factory, call
 * the exit export if the entry call succeeded, clear the run loop, unload the library, and only
 * then release the host context. findClass and firstOfCategory search the cached records in list
 * order.
 */
#include "Module.h"

#include "HostInterfaces.h"

#if SMTG_OS_WINDOWS
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstring>
#include <filesystem>

namespace hv::host {

using namespace Steinberg;

namespace {

using ModuleEntryProc = bool (*)(void*);
using ModuleExitProc = bool (*)();
using InitDllProc = bool (*)();

#if SMTG_OS_WINDOWS
// Together with kLibrarySuffix this picks the library inside a bundle: "Gain.vst3" becomes
// Gain.vst3/Contents/x86_64-win/Gain.vst3.
constexpr const char* kArchFolder = "x86_64-win";
constexpr const char* kLibrarySuffix = ".vst3";

void* openLibrary(const std::string& path, std::string& error)
{
    // Going through std::u8string makes the narrow path read as UTF-8 rather than in the process
    // code page before it is widened for LoadLibraryW.
    const std::wstring wide = std::filesystem::path(std::u8string(path.begin(), path.end())).wstring();
    HMODULE module = ::LoadLibraryW(wide.c_str());
    if (!module)
        error = "LoadLibrary failed with error " + std::to_string(::GetLastError());
    return module;
}

void* symbol(void* library, const char* name)
{
    // The function pointer is returned as void* so both platforms share one signature; callers
    // cast it back to the export's real type.
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

void closeLibrary(void* library)
{
    ::FreeLibrary(static_cast<HMODULE>(library));
}
#else
constexpr const char* kArchFolder = "x86_64-linux";
constexpr const char* kLibrarySuffix = ".so";

void* openLibrary(const std::string& path, std::string& error)
{
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here rather than on a
    // later call; RTLD_LOCAL keeps the module's symbols out of other libraries' lookups.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror can return null, hence the fallback text.
        const char* reason = ::dlerror();
        error = std::string("dlopen failed: ") + (reason ? reason : "unknown reason");
    }
    return handle;
}

void* symbol(void* library, const char* name)
{
    return ::dlsym(library, name);
}

void closeLibrary(void* library)
{
    ::dlclose(library);
}
#endif

// The SDK's character fields need not end in a zero when they are full.
template <std::size_t N>
std::string field(const char8 (&text)[N])
{
    // strnlen stops at N when there is no terminator, so a field filled to its full length yields
    // exactly N characters.
    return std::string(text, strnlen(text, N));
}

template <std::size_t N>
std::string field(const char16 (&text)[N])
{
    // The UTF-16 overload bounds the conversion by the array length in the same way.
    return toUtf8(text, N);
}

} // namespace

// A path that is not a directory, including one that does not exist (the error code is swallowed),
// is returned unchanged.
std::string moduleLibraryPath(const std::string& bundleOrLibrary)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path path(bundleOrLibrary);
    if (!fs::is_directory(path, ec))
        return bundleOrLibrary;
    // weakly_canonical makes the path absolute and resolves "." or "..", so "Gain.vst3/." still
    // yields the stem "Gain".
    path = fs::weakly_canonical(path, ec);
    const std::string name = path.stem().string();
    return (path / "Contents" / kArchFolder / (name + kLibrarySuffix)).string();
}

std::unique_ptr<Module> Module::load(const std::string& path, std::string& error, HostMode mode)
{
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<Module> module(new Module());
    module->libraryPath_ = moduleLibraryPath(path);
    // Checking for the file first gives a path-specific error instead of the loader's message.
    if (!std::filesystem::exists(module->libraryPath_)) {
        error = "no module at " + module->libraryPath_;
        return nullptr;
    }
    module->handle_ = openLibrary(module->libraryPath_, error);
    if (!module->handle_)
        return nullptr;

    // The factory export is looked up here but checked after the entry points, so a module missing
    // both reports the entry points.
    auto getFactory = reinterpret_cast<GetFactoryProc>(symbol(module->handle_, "GetPluginFactory"));
#if SMTG_OS_WINDOWS
    // Windows hosts call InitDll and ExitDll; a module without them is refused here too.
    auto entry = reinterpret_cast<InitDllProc>(symbol(module->handle_, "InitDll"));
    auto exit = reinterpret_cast<ModuleExitProc>(symbol(module->handle_, "ExitDll"));
    if (!entry || !exit) {
        error = "the module does not export InitDll and ExitDll";
        return nullptr;
    }
#else
    // Linux hosts refuse a module without both entry points.
    auto entry = reinterpret_cast<ModuleEntryProc>(symbol(module->handle_, "ModuleEntry"));
    auto exit = reinterpret_cast<ModuleExitProc>(symbol(module->handle_, "ModuleExit"));
    if (!entry || !exit) {
        error = "the module does not export ModuleEntry and ModuleExit";
        return nullptr;
    }
#endif
    if (!getFactory) {
        error = "the module does not export GetPluginFactory";
        return nullptr;
    }
#if SMTG_OS_WINDOWS
    // InitDll takes no argument, while ModuleEntry on Linux is given the library handle.
    if (!entry()) {
        error = "InitDll failed";
        return nullptr;
    }
#else
    if (!entry(module->handle_)) {
        error = "ModuleEntry failed";
        return nullptr;
    }
#endif
    // This is set only after entry succeeded, so the destructor calls the exit export for an
    // entered module even when a later step fails.
    module->entered_ = true;

    // owned adopts the reference GetPluginFactory returns without adding another.
    module->factory_ = owned(getFactory());
    if (!module->factory_) {
        error = "GetPluginFactory returned no factory";
        return nullptr;
    }
    module->host_ = owned(new HostApplication(mode));
    // Only IPluginFactory3 offers setHostContext; the flag records whether the factory accepted
    // the context.
    if (FUnknownPtr<IPluginFactory3> factory3(module->factory_); factory3)
        module->hostContextGiven_ = factory3->setHostContext(module->host_) == kResultOk;

    // The struct is zero-initialized so fields stay empty when getFactoryInfo fails or leaves them
    // unset.
    PFactoryInfo info {};
    if (module->factory_->getFactoryInfo(&info) == kResultOk) {
        module->factoryInfo_.vendor = field(info.vendor);
        module->factoryInfo_.url = field(info.url);
        module->factoryInfo_.email = field(info.email);
        module->factoryInfo_.flags = info.flags;
    }
    module->readClasses();
    return module;
}

// A class whose basic info fails is skipped, so record.index keeps the factory's own index and can
// have gaps. category always comes from the basic info; name, flags and versions are overridden by
// the Unicode info, or by PClassInfo2 when the Unicode info is unavailable.
void Module::readClasses()
{
    FUnknownPtr<IPluginFactory2> factory2(factory_);
    FUnknownPtr<IPluginFactory3> factory3(factory_);
    const int32 count = factory_->countClasses();
    for (int32 i = 0; i < count; ++i) {
        ClassRecord record;
        record.index = i;
        PClassInfo basic {};
        if (factory_->getClassInfo(i, &basic) != kResultOk)
            continue;
        std::memcpy(record.cid, basic.cid, sizeof(TUID));
        record.cardinality = basic.cardinality;
        record.category = field(basic.category);
        record.name = field(basic.name);

        PClassInfoW wide {};
        PClassInfo2 second {};
        if (factory3 && factory3->getClassInfoUnicode(i, &wide) == kResultOk) {
            record.name = field(wide.name);
            record.classFlags = wide.classFlags;
            record.subCategories = field(wide.subCategories);
            record.vendor = field(wide.vendor);
            record.version = field(wide.version);
            record.sdkVersion = field(wide.sdkVersion);
        } else if (factory2 && factory2->getClassInfo2(i, &second) == kResultOk) {
            record.name = field(second.name);
            record.classFlags = second.classFlags;
            record.subCategories = field(second.subCategories);
            record.vendor = field(second.vendor);
            record.version = field(second.version);
            record.sdkVersion = field(second.sdkVersion);
        }
        // 32 hexadecimal digits plus the terminating zero.
        char8 text[33] {};
        FUID::fromTUID(record.cid).toString(text);
        record.cidText = text;
        classes_.push_back(std::move(record));
    }
}

// With duplicate class IDs, the first record wins.
const ClassRecord* Module::findClass(const TUID cid) const
{
    for (const ClassRecord& record : classes_)
        if (sameTuid(record.cid, cid))
            return &record;
    return nullptr;
}

// The comparison is exact and case-sensitive.
const ClassRecord* Module::firstOfCategory(const std::string& category) const
{
    for (const ClassRecord& record : classes_)
        if (record.category == category)
            return &record;
    return nullptr;
}

Module::~Module()
{
    // The factory object is released before the module's exit code runs.
    factory_ = nullptr;
    if (entered_) {
        // The exit export's address is not stored, so it is looked up again by name.
        auto exit = reinterpret_cast<ModuleExitProc>(symbol(handle_, SMTG_OS_WINDOWS ? "ExitDll" : "ModuleExit"));
        if (exit)
            exit();
    }
    // Handlers a module left registered are released before its code goes.
    if (host_)
        host_->runLoop().clear();
    // handle_ is null when load failed at openLibrary.
    if (handle_)
        closeLibrary(handle_);
    // Released last: the module may have kept the context until ModuleExit.
    host_ = nullptr;
}

} // namespace hv::host
