#pragma once
// A VST 3 module loaded as a Linux host loads it (a Windows host, in the
// Windows build): the shared library inside the bundle, its ModuleEntry
// (InitDll), its class factory (given our host context when
// it offers IPluginFactory3) and the factory's class list.
#include "HostContext.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/smartpointer.h"

#include <memory>
#include <string>
#include <vector>

namespace hv::host {

inline constexpr const char* kAudioModuleClass = "Audio Module Class";
inline constexpr const char* kComponentControllerClass = "Component Controller Class";

struct FactoryRecord {
    std::string vendor;
    std::string url;
    std::string email;
    Steinberg::int32 flags = 0;
};

struct ClassRecord {
    Steinberg::int32 index = 0;
    Steinberg::TUID cid {};
    std::string cidText; // FUID::toString: 32 hexadecimal digits
    Steinberg::int32 cardinality = 0;
    std::string category;
    std::string name;
    // From IPluginFactory2 or IPluginFactory3; empty (0) when the factory has neither.
    Steinberg::uint32 classFlags = 0;
    std::string subCategories;
    std::string vendor;
    std::string version;
    std::string sdkVersion;
};

class Module {
public:
    // path: a .vst3 bundle folder (its Contents/x86_64-linux/<name>.so is
    // loaded, Contents/x86_64-win/<name>.vst3 on Windows) or the library itself. Null with a reason on failure.
    // mode: what the host context offers (HostMode).
    static std::unique_ptr<Module> load(const std::string& path, std::string& error,
                                        HostMode mode = HostMode::Standard);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    const std::string& libraryPath() const { return libraryPath_; }
    Steinberg::IPluginFactory* factory() const { return factory_.get(); }
    // Whether the factory took our context through IPluginFactory3::setHostContext.
    bool factoryHasHostContext() const { return hostContextGiven_; }
    HostApplication& hostApplication() { return *host_; }
    RunLoop& runLoop() { return host_->runLoop(); }

    const FactoryRecord& factoryInfo() const { return factoryInfo_; }
    const std::vector<ClassRecord>& classes() const { return classes_; }
    const ClassRecord* findClass(const Steinberg::TUID cid) const;
    const ClassRecord* firstOfCategory(const std::string& category) const;

private:
    Module() = default;
    void readClasses();

    std::string libraryPath_;
    void* handle_ = nullptr;
    bool entered_ = false;
    bool hostContextGiven_ = false;
    Steinberg::IPtr<HostApplication> host_;
    Steinberg::IPtr<Steinberg::IPluginFactory> factory_;
    FactoryRecord factoryInfo_;
    std::vector<ClassRecord> classes_;
};

// The shared library a bundle path stands for, or the path unchanged when it
// names a file.
std::string moduleLibraryPath(const std::string& bundleOrLibrary);

} // namespace hv::host
