#pragma once
// The class factory a module hands out from GetPluginFactory: factory
// information, class records in registration order, and instances made by
// each record's create function. Main thread only, as hosts call it.
#include "pluginterfaces/base/ipluginbase.h"

#include <atomic>
#include <vector>

namespace Steinberg {

class CPluginFactory : public IPluginFactory3
{
public:
    using CreateFunction = FUnknown* (*)(void* context);

    // Starts with one reference, which belongs to the creator.
    explicit CPluginFactory(const PFactoryInfo& info);
    virtual ~CPluginFactory();
    CPluginFactory(const CPluginFactory&) = delete;
    CPluginFactory& operator=(const CPluginFactory&) = delete;

    // Adds a class record; context is handed to createFunc on every call.
    // Character fields are copied zero-terminated (cut to their width) and
    // converted between UTF-8 and UTF-16 for the other record versions.
    // False for a null record or create function, a class ID that is already
    // registered, or no memory.
    bool registerClass(const PClassInfo* info, CreateFunction createFunc, void* context = nullptr);
    bool registerClass(const PClassInfo2* info, CreateFunction createFunc, void* context = nullptr);
    bool registerClass(const PClassInfoW* info, CreateFunction createFunc, void* context = nullptr);
    bool isClassRegistered(const FUID& cid) const;
    void removeAllClasses();

    //---IPluginFactory---
    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) SMTG_OVERRIDE;
    int32 PLUGIN_API countClasses() SMTG_OVERRIDE;
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) SMTG_OVERRIDE;
    // Unknown class ID, a null object from the create function or an interface
    // the new object lacks: kNoInterface. Null arguments: kInvalidArgument.
    tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) SMTG_OVERRIDE;
    //---IPluginFactory2---
    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) SMTG_OVERRIDE;
    //---IPluginFactory3---
    tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) SMTG_OVERRIDE;
    // Keeps the context module-wide (setModuleHostContext), so that objects
    // of this module reach the host's run loop; null clears it.
    tresult PLUGIN_API setHostContext(FUnknown* context) SMTG_OVERRIDE;

    //---FUnknown---
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) SMTG_OVERRIDE;
    uint32 PLUGIN_API addRef() SMTG_OVERRIDE;
    uint32 PLUGIN_API release() SMTG_OVERRIDE;

private:
    struct ClassEntry
    {
        PClassInfo2 info8;
        PClassInfoW info16;
        CreateFunction create = nullptr;
        void* context = nullptr;
    };

    bool add(ClassEntry&& entry);
    // Builds an entry with fillInfo, then adds it; false when that fails or throws.
    template <class Fill>
    bool addFilled(const Fill& fillInfo, CreateFunction createFunc, void* context);
    const ClassEntry* entryAt(int32 index) const;

    PFactoryInfo factoryInfo_;
    std::vector<ClassEntry> classes_;
    std::atomic<uint32> refCount_{1};
};

// The module's live factory, kept by GetPluginFactory. A factory clears it
// when its last reference goes, so the next GetPluginFactory builds anew.
extern IPluginFactory* gPluginFactory;

} // namespace Steinberg
