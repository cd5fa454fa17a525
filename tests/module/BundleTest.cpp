// Loads the built plug-in bundle the way a Linux host does: dlopen, the
// module's entry points and its class factory, nothing linked in.
#include <gtest/gtest.h>

#include "host/CountingRunLoop.h"
#include "host/TestHost.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <dlfcn.h>

#include <string>

using namespace Steinberg;
using FUnknownPrivate::iidEqual;
using hv::testing::CountingRunLoop;
using hv::testing::TestHost;

namespace {

// Both class IDs built from four 32-bit words each; the factory must report exactly the 16 bytes
// these constructors produce.
const FUID kProcessorClass(0x3C7E91A4, 0x58D2B06F, 0xE41F7A93, 0x0B6C25D8);
const FUID kControllerClass(0x6A1D4E72, 0xC93B08F5, 0x27E6D1AC, 0x94F0583B);

// Turn the factory's fixed-size character arrays into comparable strings, reading up to the first
// zero; the char16 overload reinterprets the SDK's 16-bit type as char16_t.
std::string text(const char8* s) { return s; }
std::u16string text(const char16* s) { return reinterpret_cast<const char16_t*>(s); }

// A 16-byte TUID prints as 32 hex characters, plus the terminator, hence the 33-byte buffer.
std::string idText(const TUID cid)
{
    char8 out[33] = {};
    FUID::fromTUID(cid).toString(out);
    return out;
}

// The module as a host sees it: a handle and the five exports.
class Bundle
{
public:
    // RTLD_NOW resolves every symbol at load, so an unresolved reference fails here rather than at
    // first call; RTLD_LOCAL keeps the module's symbols out of the global namespace.
    Bundle() : handle_(dlopen(HV_BUNDLE_MODULE, RTLD_NOW | RTLD_LOCAL))
    {
        // After a failed dlopen all five pointers stay null, so complete() is false and SetUp
        // reports dlerror().
        if (!handle_)
            return;
        initDll = reinterpret_cast<bool (*)()>(dlsym(handle_, "InitDll"));
        exitDll = reinterpret_cast<bool (*)()>(dlsym(handle_, "ExitDll"));
        moduleEntry = reinterpret_cast<bool (*)(void*)>(dlsym(handle_, "ModuleEntry"));
        moduleExit = reinterpret_cast<bool (*)()>(dlsym(handle_, "ModuleExit"));
        getPluginFactory = reinterpret_cast<GetFactoryProc>(dlsym(handle_, "GetPluginFactory"));
    }
    ~Bundle()
    {
        if (handle_)
            dlclose(handle_);
    }
    // Not copyable: two copies would each dlclose the same handle.
    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;

    void* handle() const { return handle_; }
    // True only when all five exports resolved; both the InitDll/ExitDll and the
    // ModuleEntry/ModuleExit pairs are required.
    bool complete() const { return initDll && exitDll && moduleEntry && moduleExit && getPluginFactory; }

    bool (*initDll)() = nullptr;
    bool (*exitDll)() = nullptr;
    bool (*moduleEntry)(void*) = nullptr;
    bool (*moduleExit)() = nullptr;
    GetFactoryProc getPluginFactory = nullptr;

private:
    void* handle_;
};

class BundleTest : public ::testing::Test
{
protected:
    // Each test starts with one ModuleEntry already made; entered records it so TearDown balances
    // it with one ModuleExit unless the test has already brought the count back itself.
    void SetUp() override
    {
        ASSERT_NE(bundle.handle(), nullptr) << dlerror();
        ASSERT_TRUE(bundle.complete());
        ASSERT_TRUE(bundle.moduleEntry(bundle.handle()));
        entered = true;
        host.setRunLoop(&runLoop);
    }
    void TearDown() override
    {
        if (entered) {
            EXPECT_TRUE(bundle.moduleExit());
        }
        // After every test the host must be back to a count of 1; any reference the module took
        // through setHostContext or initialize has to be released by then.
        EXPECT_EQ(host.references(), 1);
    }

    // Asks an object for interface T and adopts the reference queryInterface added; a null object
    // or any result other than kResultOk gives a null IPtr.
    template <typename T>
    IPtr<T> query(FUnknown* object)
    {
        T* answer = nullptr;
        if (!object || object->queryInterface(T::iid, reinterpret_cast<void**>(&answer)) != kResultOk)
            return nullptr;
        return owned(answer);
    }

    CountingRunLoop runLoop;
    TestHost host;
    Bundle bundle;
    bool entered = false;
};

// Only the C entry points may be looked up by name; dlsym must return null for these mangled C++
// symbols, the SDK's global factory pointer and the two classes' createInstance functions.
TEST_F(BundleTest, ExportsTheEntryPointsOnly)
{
    // The processor's and the factory's own symbols stay inside the module.
    for (const char* hidden : {"_ZN9Steinberg14gPluginFactoryE", "_ZN9Steinberg3Vst12EffProcessor14createInstanceEPv",
                               "_ZN13MyCompanyName13EffController14createInstanceEPv"})
        EXPECT_EQ(dlsym(bundle.handle(), hidden), nullptr) << hidden;
}

TEST_F(BundleTest, AnswersTheFactoryInfo)
{
    // owned() adopts the reference GetPluginFactory returns, so the factory is released when the
    // IPtr leaves scope.
    IPtr<IPluginFactory> factory = owned(bundle.getPluginFactory());
    ASSERT_TRUE(factory);
    PFactoryInfo info;
    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_EQ(text(info.vendor), "Brasslight");
    // rfind(prefix, 0) == 0 checks that the string starts with the prefix; the email field is held
    // to a web address prefix as well.
    EXPECT_EQ(text(info.url).rfind("https://www.brasslight.com", 0), 0u) << info.url;
    EXPECT_EQ(text(info.email).rfind("https://www.brasslight.com/", 0), 0u) << info.email;
    // Exactly kUnicode: the factory declares its strings Unicode and sets no other flag.
    EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);
}

// One row per factory index: the factory must list the processor at 0 and the controller at 1.
struct ExpectedClass
{
    const char* id;
    const char* category;
    const char* name;
    const char16_t* nameW;
    // Expected classFlags: kDistributable for the processor, none for the controller.
    uint32 flags;
    const char* subCategories;
};

const ExpectedClass kClasses[] = {
    {"3C7E91A458D2B06FE41F7A930B6C25D8", "Audio Module Class", "Hollowvane 1.2 DEMO", u"Hollowvane 1.2 DEMO",
     Vst::kDistributable, "Fx|Modulation"},
    {"6A1D4E72C93B08F527E6D1AC94F0583B", "Component Controller Class", "Hollowvane 1.2 DEMOController",
     u"Hollowvane 1.2 DEMOController", 0, ""},
};

TEST_F(BundleTest, ListsBothClassesThroughAllThreeFactoryInterfaces)
{
    IPtr<IPluginFactory> factory = owned(bundle.getPluginFactory());
    ASSERT_TRUE(factory);
    IPtr<IPluginFactory2> factory2 = query<IPluginFactory2>(factory);
    IPtr<IPluginFactory3> factory3 = query<IPluginFactory3>(factory);
    ASSERT_TRUE(factory2);
    ASSERT_TRUE(factory3);
    ASSERT_EQ(factory->countClasses(), 2);

    // Each index is read through all three factory versions, which must agree on id, category and
    // name; PClassInfo carries no flags, subcategories or versions.
    for (int32 index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        const ExpectedClass& want = kClasses[index];

        PClassInfo info;
        ASSERT_EQ(factory->getClassInfo(index, &info), kResultOk);
        EXPECT_EQ(idText(info.cid), want.id);
        EXPECT_EQ(info.cardinality, PClassInfo::kManyInstances);
        EXPECT_EQ(text(info.category), want.category);
        EXPECT_EQ(text(info.name), want.name);

        PClassInfo2 info2;
        ASSERT_EQ(factory2->getClassInfo2(index, &info2), kResultOk);
        EXPECT_EQ(idText(info2.cid), want.id);
        EXPECT_EQ(info2.cardinality, PClassInfo::kManyInstances);
        EXPECT_EQ(text(info2.category), want.category);
        EXPECT_EQ(text(info2.name), want.name);
        EXPECT_EQ(info2.classFlags, want.flags);
        EXPECT_EQ(text(info2.subCategories), want.subCategories);
        EXPECT_EQ(text(info2.vendor), "");
        EXPECT_EQ(text(info2.version), "1.2");
        EXPECT_EQ(text(info2.sdkVersion), "VST 3.8.0");

        PClassInfoW infoW;
        ASSERT_EQ(factory3->getClassInfoUnicode(index, &infoW), kResultOk);
        EXPECT_EQ(idText(infoW.cid), want.id);
        EXPECT_EQ(text(infoW.category), want.category);
        EXPECT_EQ(text(infoW.name), want.nameW);
        EXPECT_EQ(infoW.classFlags, want.flags);
        EXPECT_EQ(text(infoW.subCategories), want.subCategories);
        EXPECT_EQ(text(infoW.vendor), u"");
        EXPECT_EQ(text(infoW.version), u"1.2");
        EXPECT_EQ(text(infoW.sdkVersion), u"VST 3.8.0");
    }
    // Indices past the last class and negative ones must both be refused with kInvalidArgument.
    PClassInfo2 outside;
    EXPECT_EQ(factory2->getClassInfo2(2, &outside), kInvalidArgument);
    EXPECT_EQ(factory2->getClassInfo2(-1, &outside), kInvalidArgument);
}

TEST_F(BundleTest, TheClassIdsAreBuiltFromTheirFourWords)
{
    IPtr<IPluginFactory> factory = owned(bundle.getPluginFactory());
    ASSERT_TRUE(factory);
    PClassInfo info;
    ASSERT_EQ(factory->getClassInfo(0, &info), kResultOk);
    EXPECT_TRUE(iidEqual(info.cid, kProcessorClass.toTUID()));
    ASSERT_EQ(factory->getClassInfo(1, &info), kResultOk);
    EXPECT_TRUE(iidEqual(info.cid, kControllerClass.toTUID()));
}

TEST_F(BundleTest, CreatesBothClassesByIdWithTheHostContext)
{
    IPtr<IPluginFactory> factory = owned(bundle.getPluginFactory());
    ASSERT_TRUE(factory);
    IPtr<IPluginFactory3> factory3 = query<IPluginFactory3>(factory);
    ASSERT_TRUE(factory3);
    // From here the module holds a reference to the host, which must be gone by TearDown's count
    // check.
    EXPECT_EQ(factory3->setHostContext(&host), kResultOk);

    Vst::IComponent* componentRaw = nullptr;
    ASSERT_EQ(factory->createInstance(kProcessorClass, Vst::IComponent::iid, reinterpret_cast<void**>(&componentRaw)),
              kResultOk);
    IPtr<Vst::IComponent> component = owned(componentRaw);
    ASSERT_EQ(component->initialize(&host), kResultOk);
    // The controller is created through the ID the component reports, as a host does; the next
    // check ties that ID to kControllerClass.
    TUID controllerId = {};
    ASSERT_EQ(component->getControllerClassId(controllerId), kResultOk);
    EXPECT_TRUE(iidEqual(controllerId, kControllerClass.toTUID()));
    EXPECT_TRUE(query<Vst::IAudioProcessor>(component));

    Vst::IEditController* controllerRaw = nullptr;
    ASSERT_EQ(factory->createInstance(controllerId, Vst::IEditController::iid,
                                      reinterpret_cast<void**>(&controllerRaw)),
              kResultOk);
    IPtr<Vst::IEditController> controller = owned(controllerRaw);
    ASSERT_EQ(controller->initialize(&host), kResultOk);
    // The controller must expose exactly 561 parameters; adding or removing one changes this
    // count.
    EXPECT_EQ(controller->getParameterCount(), 561);

    // terminate pairs with each initialize above, the controller before the component.
    EXPECT_EQ(controller->terminate(), kResultOk);
    EXPECT_EQ(component->terminate(), kResultOk);
}

TEST_F(BundleTest, RefusesAnUnknownClassOrAMissingInterface)
{
    IPtr<IPluginFactory> factory = owned(bundle.getPluginFactory());
    ASSERT_TRUE(factory);
    const FUID unknown(0x3C7E91A4, 0x58D2B06F, 0xE41F7A93, 0x0B6C25D9);
    // obj is preset to a non-null dummy so the test can see createInstance clear it when it
    // refuses.
    void* obj = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory->createInstance(unknown, FUnknown::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);

    obj = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory->createInstance(kProcessorClass, Vst::IEditController::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    obj = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory->createInstance(kControllerClass, Vst::IComponent::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    // A null class ID is an argument error, distinct from the kNoInterface given for an unknown
    // one.
    EXPECT_EQ(factory->createInstance(nullptr, FUnknown::iid, &obj), kInvalidArgument);
}

TEST_F(BundleTest, SharesTheLiveFactoryAndBuildsItAgainAfterTheLastRelease)
{
    // While the factory lives, each GetPluginFactory call returns the same object and adds a
    // reference.
    IPluginFactory* first = bundle.getPluginFactory();
    ASSERT_NE(first, nullptr);
    IPluginFactory* again = bundle.getPluginFactory();
    EXPECT_EQ(again, first);
    // The creator's reference and the second call's.
    EXPECT_EQ(first->addRef(), 3u);
    EXPECT_EQ(first->release(), 2u);
    EXPECT_EQ(again->release(), 1u);
    // The third release takes the count to zero and ends the shared factory.
    EXPECT_EQ(first->release(), 0u);

    // With no factory alive, the next call must build a new one whose count starts at 1, so the
    // addRef below returns 2.
    IPluginFactory* rebuilt = bundle.getPluginFactory();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->addRef(), 2u);
    EXPECT_EQ(rebuilt->release(), 1u);
    ASSERT_EQ(rebuilt->countClasses(), 2);
    PClassInfo info;
    ASSERT_EQ(rebuilt->getClassInfo(0, &info), kResultOk);
    EXPECT_EQ(text(info.name), "Hollowvane 1.2 DEMO");
    ASSERT_EQ(rebuilt->getClassInfo(1, &info), kResultOk);
    EXPECT_EQ(text(info.name), "Hollowvane 1.2 DEMOController");
    EXPECT_EQ(rebuilt->release(), 0u);
}

// InitDll and ModuleEntry share one counter: SetUp's entry plus the two below make three, so three
// exits through either name succeed and a fourth fails.
TEST_F(BundleTest, CountsEntriesAndExitsAcrossBothConventions)
{
    // SetUp's ModuleEntry is the first entry.
    EXPECT_TRUE(bundle.initDll());
    EXPECT_TRUE(bundle.moduleEntry(bundle.handle()));
    EXPECT_TRUE(bundle.exitDll());
    EXPECT_TRUE(bundle.moduleExit());
    // The third exit brings the count to zero; entered is cleared so TearDown does not call
    // ModuleExit again.
    EXPECT_TRUE(bundle.exitDll());
    entered = false;
    // With the count at zero, another exit fails through either name.
    EXPECT_FALSE(bundle.exitDll());
    EXPECT_FALSE(bundle.moduleExit());

    // A factory still works after the module was initialised afresh.
    EXPECT_TRUE(bundle.initDll());
    IPtr<IPluginFactory> factory = owned(bundle.getPluginFactory());
    ASSERT_TRUE(factory);
    EXPECT_EQ(factory->countClasses(), 2);
    // The factory reference is dropped before the exit that brings the count back to zero.
    factory = nullptr;
    EXPECT_TRUE(bundle.exitDll());
    // One InitDll is balanced by one ExitDll; a second exit fails again.
    EXPECT_FALSE(bundle.exitDll());
}

TEST_F(BundleTest, TheLastExitLetsGoOfTheHostContext)
{
    IPtr<IPluginFactory> factory = owned(bundle.getPluginFactory());
    IPtr<IPluginFactory3> factory3 = query<IPluginFactory3>(factory);
    ASSERT_TRUE(factory3);
    ASSERT_EQ(factory3->setHostContext(&host), kResultOk);
    // The factory's host context adds one reference on top of the host's own.
    EXPECT_EQ(host.references(), 2);
    factory3 = nullptr;
    factory = nullptr;
    // Releasing every factory reference does not release the host; the module keeps the context
    // until the last exit, after which the count is back to 1.
    EXPECT_EQ(host.references(), 2);
    EXPECT_TRUE(bundle.moduleExit());
    entered = false;
    EXPECT_EQ(host.references(), 1);
}

} // namespace
