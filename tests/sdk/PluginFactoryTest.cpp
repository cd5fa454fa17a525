/*
 * Tests CPluginFactory through its public calls. The fixture registers two classes, one from a
 * PClassInfo2 record and one from a PClassInfoW record, each with the counting create function
 * createDummy and its own context pointer. Tests read the factory and class records back through
 * all three record versions, check which registrations and indices are refused, and create
 * instances by class and interface ID. The global census counts Dummy objects made and still
 * alive, so TearDown can require that every instance was released. Other tests cover the
 * module-wide gPluginFactory pointer and host context.
 */
#include <gtest/gtest.h>

#include "MainThreadTimer.h"
#include "host/TestHost.h"
#include "pluginfactory.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

using namespace Steinberg;
using FUnknownPrivate::iidEqual;
using hv::testing::TestHost;

namespace {

const FUID kClassA(0x11111111, 0x22222222, 0x33333333, 0x44444444);
const FUID kClassB(0xA1B2C3D4, 0x00000001, 0x80000000, 0xFFFFFFFF);
// Differs from kClassA only in its last word, so a lookup must compare the whole ID and not a
// prefix.
const FUID kUnknownClass(0x11111111, 0x22222222, 0x33333333, 0x44444445);

// Global, so the free create functions can report to the tests; SetUp resets it before each test.
struct Census
{
    // Dummy objects constructed and not yet destroyed; TearDown expects zero.
    int alive = 0;
    int created = 0;
    // Context pointer that the factory passed to the most recent createDummy call, which shows
    // that each class is created with its own registered context.
    void* lastContext = nullptr;
};
Census census;

// A component that answers FUnknown and IPluginBase only.
class Dummy : public IPluginBase
{
public:
    Dummy()
    {
        ++census.alive;
        ++census.created;
    }
    virtual ~Dummy() { --census.alive; }

    tresult PLUGIN_API initialize(FUnknown*) override { return kResultOk; }
    tresult PLUGIN_API terminate() override { return kResultOk; }
    // Answers only FUnknown and IPluginBase; any other ID clears obj and returns kNoInterface,
    // which lets a test see the factory throw away an object that lacks the requested interface.
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (iidEqual(iid, FUnknown::iid) || iidEqual(iid, IPluginBase::iid)) {
            addRef();
            *obj = static_cast<IPluginBase*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++refs; }
    // Deletes itself when the count reaches zero, which decrements census.alive.
    uint32 PLUGIN_API release() override
    {
        if (--refs == 0) {
            delete this;
            return 0;
        }
        return refs;
    }

private:
    // Starts at one: the new object comes out of createDummy with one reference already held.
    uint32 refs = 1;
};

FUnknown* createDummy(void* context)
{
    census.lastContext = context;
    return static_cast<IPluginBase*>(new Dummy());
}
// Three failing create functions, one for each outcome that createInstance must turn into a result
// code instead of a crash or an exception.
FUnknown* createNothing(void*) { return nullptr; }
FUnknown* createOutOfMemory(void*) { throw std::bad_alloc(); }
FUnknown* createFailing(void*) { throw std::runtime_error("broken"); }

int contextA = 0;
int contextB = 0;

std::string text(const char8* s) { return s; }
// Reads the fixed-size record arrays up to their terminating zero, so a field written without one
// would show up as a wrong comparison.
std::u16string text(const char16* s) { return reinterpret_cast<const char16_t*>(s); }

class PluginFactoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        census = {};
        const PFactoryInfo info("Vendor", "https://vendor.example", "mailto:info@vendor.example", PFactoryInfo::kUnicode);
        factory = new CPluginFactory(info);

        const PClassInfo2 a(kClassA.toTUID(), PClassInfo::kManyInstances, "Audio Module Class", "Alpha", 1,
                            "Fx|Delay", "", "1.0", "VST 3.7.2");
        ASSERT_TRUE(factory->registerClass(&a, createDummy, &contextA));

        // Cardinality 1, flags 0 and null subcategories; kExpected shows that null is read back as
        // an empty string.
        PClassInfoW b(kClassB.toTUID(), 1, "Component Controller Class", STR16("Beta \u00D6\U0001F3B5"), 0, nullptr,
                      STR16("Other Vendor"), STR16("2.0"), STR16("VST 3.8.0"));
        ASSERT_TRUE(factory->registerClass(&b, createDummy, &contextB));
    }

    // Releasing the factory must also free every class instance; clearing the module host context
    // keeps one test's host from leaking into the next.
    void TearDown() override
    {
        if (factory)
            factory->release();
        EXPECT_EQ(census.alive, 0);
        setModuleHostContext(nullptr);
    }

    CPluginFactory* factory = nullptr;
};

TEST_F(PluginFactoryTest, AnswersItsFactoryInfo)
{
    PFactoryInfo info;
    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_EQ(text(info.vendor), "Vendor");
    EXPECT_EQ(text(info.url), "https://vendor.example");
    EXPECT_EQ(text(info.email), "mailto:info@vendor.example");
    EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);
    // A null record pointer is refused instead of written through.
    EXPECT_EQ(factory->getFactoryInfo(nullptr), kInvalidArgument);
}

// One row per registered class, with the values each record version should report for it.
struct ExpectedClass
{
    const FUID* cid;
    int32 cardinality;
    const char* category;
    const char* name;
    // The same name as name, in UTF-16, as PClassInfoW reports it.
    const char16_t* nameW;
    uint32 flags;
    const char* subCategories;
    const char16_t* vendorW;
    const char16_t* versionW;
    const char16_t* sdkVersionW;
};

// For class B, name holds the UTF-8 bytes of the same characters as nameW: the 8-bit records must
// convert a Unicode registration to UTF-8, and class A's 8-bit strings must come back widened in
// the Unicode record.
const ExpectedClass kExpected[] = {
    {&kClassA, PClassInfo::kManyInstances, "Audio Module Class", "Alpha", u"Alpha", 1, "Fx|Delay", u"", u"1.0",
     u"VST 3.7.2"},
    {&kClassB, 1, "Component Controller Class", "Beta \xC3\x96\xF0\x9F\x8E\xB5", u"Beta \u00D6\U0001F3B5", 0, "",
     u"Other Vendor", u"2.0", u"VST 3.8.0"},
};

// For each class, compares the fields every record version shares and those it adds; the order of
// kExpected requires that index follows the order of registration.
TEST_F(PluginFactoryTest, ListsItsClassesInRegistrationOrderThroughAllThreeVersions)
{
    ASSERT_EQ(factory->countClasses(), 2);
    for (int32 index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        const ExpectedClass& want = kExpected[index];

        PClassInfo info1;
        ASSERT_EQ(factory->getClassInfo(index, &info1), kResultOk);
        EXPECT_TRUE(iidEqual(info1.cid, want.cid->toTUID()));
        EXPECT_EQ(info1.cardinality, want.cardinality);
        EXPECT_EQ(text(info1.category), want.category);
        EXPECT_EQ(text(info1.name), want.name);

        PClassInfo2 info2;
        ASSERT_EQ(factory->getClassInfo2(index, &info2), kResultOk);
        EXPECT_TRUE(iidEqual(info2.cid, want.cid->toTUID()));
        EXPECT_EQ(info2.cardinality, want.cardinality);
        EXPECT_EQ(text(info2.category), want.category);
        EXPECT_EQ(text(info2.name), want.name);
        EXPECT_EQ(info2.classFlags, want.flags);
        EXPECT_EQ(text(info2.subCategories), want.subCategories);

        PClassInfoW infoW;
        ASSERT_EQ(factory->getClassInfoUnicode(index, &infoW), kResultOk);
        EXPECT_TRUE(iidEqual(infoW.cid, want.cid->toTUID()));
        EXPECT_EQ(infoW.cardinality, want.cardinality);
        EXPECT_EQ(text(infoW.category), want.category);
        EXPECT_EQ(text(infoW.name), want.nameW);
        EXPECT_EQ(infoW.classFlags, want.flags);
        EXPECT_EQ(text(infoW.subCategories), want.subCategories);
        EXPECT_EQ(text(infoW.vendor), want.vendorW);
        EXPECT_EQ(text(infoW.version), want.versionW);
        EXPECT_EQ(text(infoW.sdkVersion), want.sdkVersionW);
    }
    // Version and sdkVersion of the 8-bit record are checked only for class A, the class
    // registered from 8-bit text.
    PClassInfo2 alpha;
    factory->getClassInfo2(0, &alpha);
    EXPECT_EQ(text(alpha.version), "1.0");
    EXPECT_EQ(text(alpha.sdkVersion), "VST 3.7.2");
}

TEST_F(PluginFactoryTest, RefusesAnIndexOutOfRangeOrNoRecord)
{
    PClassInfo info1;
    PClassInfo2 info2;
    PClassInfoW infoW;
    // 2 equals countClasses, the first index past the end; INT_MIN and INT_MAX probe for sign and
    // overflow errors in the range check.
    for (const int32 index : {-1, 2, 3, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(factory->getClassInfo(index, &info1), kInvalidArgument);
        EXPECT_EQ(factory->getClassInfo2(index, &info2), kInvalidArgument);
        EXPECT_EQ(factory->getClassInfoUnicode(index, &infoW), kInvalidArgument);
    }
    EXPECT_EQ(factory->getClassInfo(0, nullptr), kInvalidArgument);
    EXPECT_EQ(factory->getClassInfo2(0, nullptr), kInvalidArgument);
    EXPECT_EQ(factory->getClassInfoUnicode(0, nullptr), kInvalidArgument);
}

// Each refused registration must leave the factory unchanged, which the count of 2 and the
// unknown-class lookup at the end confirm.
TEST_F(PluginFactoryTest, RefusesRecordsItCannotServe)
{
    const PClassInfo sameAsA(kClassA.toTUID(), 1, "Other", "Copy");
    const PClassInfo2 sameAsB(kClassB.toTUID(), 1, "Other", "Copy", 0, nullptr, nullptr, nullptr, nullptr);
    const PClassInfo fresh(kUnknownClass.toTUID(), 1, "Other", "Fresh");

    // A class ID that is already registered is refused whichever record version carries it.
    EXPECT_FALSE(factory->registerClass(&sameAsA, createDummy));
    EXPECT_FALSE(factory->registerClass(&sameAsB, createDummy));
    // A record is refused when it has no create function, even with an unused class ID.
    EXPECT_FALSE(factory->registerClass(&fresh, nullptr));
    EXPECT_FALSE(factory->registerClass(static_cast<const PClassInfo*>(nullptr), createDummy));
    EXPECT_FALSE(factory->registerClass(static_cast<const PClassInfo2*>(nullptr), createDummy));
    EXPECT_FALSE(factory->registerClass(static_cast<const PClassInfoW*>(nullptr), createDummy));
    EXPECT_EQ(factory->countClasses(), 2);
    EXPECT_FALSE(factory->isClassRegistered(kUnknownClass));
}

// A PClassInfo carries only cid, cardinality, category and name; read back as the later versions,
// the other fields must come out zero or empty.
TEST_F(PluginFactoryTest, FirstVersionRecordLeavesTheLaterFieldsEmpty)
{
    const PClassInfo plain(kUnknownClass.toTUID(), 3, "Service", "Plain");
    ASSERT_TRUE(factory->registerClass(&plain, createDummy));
    ASSERT_EQ(factory->countClasses(), 3);

    PClassInfo2 info2;
    ASSERT_EQ(factory->getClassInfo2(2, &info2), kResultOk);
    EXPECT_EQ(info2.cardinality, 3);
    EXPECT_EQ(text(info2.category), "Service");
    EXPECT_EQ(text(info2.name), "Plain");
    EXPECT_EQ(info2.classFlags, 0u);
    EXPECT_EQ(text(info2.subCategories), "");
    EXPECT_EQ(text(info2.vendor), "");
    EXPECT_EQ(text(info2.version), "");
    EXPECT_EQ(text(info2.sdkVersion), "");
    PClassInfoW infoW;
    ASSERT_EQ(factory->getClassInfoUnicode(2, &infoW), kResultOk);
    EXPECT_EQ(text(infoW.name), u"Plain");
}

TEST_F(PluginFactoryTest, CutsFieldsToTheirWidthWithoutSplittingACharacter)
{
    // A record field filled to its last byte carries no terminating zero.
    PClassInfo2 full(kUnknownClass.toTUID(), 1, "Service", nullptr, 0, nullptr, nullptr, nullptr, nullptr);
    // Fills all 64 bytes of name: 62 'a' bytes followed by the two-byte character.
    std::memset(full.name, 'a', sizeof(full.name));
    std::memcpy(full.name + 62, "\xC3\xA9", 2); // an e with acute accent in the last two bytes
    std::memset(full.category, 'c', sizeof(full.category));
    ASSERT_TRUE(factory->registerClass(&full, createDummy));

    PClassInfo2 info2;
    ASSERT_EQ(factory->getClassInfo2(2, &info2), kResultOk);
    // Only 63 bytes fit before the 8-bit record's terminator, which would split the two-byte
    // character at byte 63, so the whole character is dropped and 62 bytes remain.
    EXPECT_EQ(text(info2.name), std::string(62, 'a'));
    // A full 32-byte category keeps 31 characters plus its terminator.
    EXPECT_EQ(text(info2.category), std::string(31, 'c'));
    EXPECT_EQ(info2.name[63], 0);

    PClassInfoW infoW;
    ASSERT_EQ(factory->getClassInfoUnicode(2, &infoW), kResultOk);
    // In UTF-16 the accented character takes one unit, so 62 plus 1 fits in 63 units and it
    // survives.
    EXPECT_EQ(text(infoW.name), std::u16string(62, u'a') + u"\u00E9");
    EXPECT_EQ(infoW.name[63], 0);
}

// Malformed bytes in an 8-bit name each become U+FFFD in the Unicode record while the valid
// letters around them are kept.
TEST_F(PluginFactoryTest, ReplacesMalformedUtf8)
{
    const PClassInfo2 broken(kUnknownClass.toTUID(), 1, "Service", "x\xFFy\xC3z\xE0\x80\x80", 0, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_TRUE(factory->registerClass(&broken, createDummy));
    PClassInfoW infoW;
    ASSERT_EQ(factory->getClassInfoUnicode(2, &infoW), kResultOk);
    // 0xFF is never valid, and 0xC3 begins a sequence that z breaks off; each byte of the E0 80 80
    // sequence gets its own replacement, as the expected string shows.
    EXPECT_EQ(text(infoW.name), u"x\uFFFDy\uFFFDz\uFFFD\uFFFD\uFFFD");
}

struct CreateCase
{
    const char* name;
    const FUID* cid;
    const FUID* iid;
    tresult result;
    // Number of Dummy objects the call should construct; an object made and then thrown away for
    // lacking the interface still counts.
    int created;
    void* context;
};

// The "interface the object lacks" case expects one object made with class A's context, then
// destroyed by the factory, with census.alive back at zero.
const CreateCase kCreateCases[] = {
    {"class A as IPluginBase", &kClassA, &IPluginBase::iid, kResultOk, 1, &contextA},
    {"class B as FUnknown", &kClassB, &FUnknown::iid, kResultOk, 1, &contextB},
    {"interface the object lacks", &kClassA, &IPluginFactory::iid, kNoInterface, 1, &contextA},
    {"unknown class", &kUnknownClass, &IPluginBase::iid, kNoInterface, 0, nullptr},
    {"no class ID", nullptr, &IPluginBase::iid, kInvalidArgument, 0, nullptr},
    {"no interface ID", &kClassA, nullptr, kInvalidArgument, 0, nullptr},
};

class PluginFactoryCreate : public PluginFactoryTest, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(PluginFactoryCreate, CreatesByClassAndInterface)
{
    const CreateCase& c = GetParam();
    // A nonzero start value proves that a failed call actively writes nullptr into obj.
    void* obj = reinterpret_cast<void*>(0x1);
    const tresult result = factory->createInstance(c.cid ? c.cid->toTUID() : nullptr,
                                                   c.iid ? c.iid->toTUID() : nullptr, &obj);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(census.created, c.created);
    EXPECT_EQ(census.lastContext, c.context);
    if (c.result != kResultOk) {
        EXPECT_EQ(obj, nullptr);
        EXPECT_EQ(census.alive, 0);
        return;
    }
    ASSERT_NE(obj, nullptr);
    // The caller holds the only reference.
    EXPECT_EQ(static_cast<FUnknown*>(obj)->release(), 0u);
    EXPECT_EQ(census.alive, 0);
}

// The name function replaces each non-alphanumeric character with an underscore, because gtest
// accepts only such names for parameters.
INSTANTIATE_TEST_SUITE_P(Cases, PluginFactoryCreate, ::testing::ValuesIn(kCreateCases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST_F(PluginFactoryTest, RefusesCreationWithoutAPlaceForTheObject)
{
    EXPECT_EQ(factory->createInstance(kClassA.toTUID(), IPluginBase::iid, nullptr), kInvalidArgument);
    EXPECT_EQ(census.created, 0);
}

TEST_F(PluginFactoryTest, ReportsAFailedCreateFunctionWithoutThrowing)
{
    struct FailureCase
    {
        CPluginFactory::CreateFunction create;
        tresult result;
    };
    const FailureCase cases[] = {
        {createNothing, kNoInterface}, {createOutOfMemory, kOutOfMemory}, {createFailing, kInternalError}};
    // Gives each failing class a distinct ID, since registering an ID already in use is refused.
    uint32 word = 1;
    for (const FailureCase& c : cases) {
        const FUID cid(0xC0FFEE00, word++, 0, 0);
        const PClassInfo info(cid.toTUID(), 1, "Service", "Failing");
        ASSERT_TRUE(factory->registerClass(&info, c.create));
        void* obj = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(factory->createInstance(cid.toTUID(), FUnknown::iid, &obj), c.result);
        EXPECT_EQ(obj, nullptr);
    }
}

TEST_F(PluginFactoryTest, AnswersTheFactoryInterfacesOnly)
{
    // Every factory interface version resolves to the same IPluginFactory3 pointer, and each
    // successful query adds one reference, which the release back to 1 gives back.
    for (const FUID* iid : {&FUnknown::iid, &IPluginFactory::iid, &IPluginFactory2::iid, &IPluginFactory3::iid}) {
        void* obj = nullptr;
        ASSERT_EQ(factory->queryInterface(iid->toTUID(), &obj), kResultOk);
        EXPECT_EQ(obj, static_cast<IPluginFactory3*>(factory));
        EXPECT_EQ(factory->release(), 1u);
    }
    void* obj = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory->queryInterface(IPluginBase::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    // A null out-pointer is refused with kInvalidArgument and not written through.
    EXPECT_EQ(factory->queryInterface(IPluginBase::iid, nullptr), kInvalidArgument);
}

TEST_F(PluginFactoryTest, ForgetsAllClassesOnRequest)
{
    factory->removeAllClasses();
    EXPECT_EQ(factory->countClasses(), 0);
    EXPECT_FALSE(factory->isClassRegistered(kClassA));
    void* obj = nullptr;
    EXPECT_EQ(factory->createInstance(kClassA.toTUID(), IPluginBase::iid, &obj), kNoInterface);
    EXPECT_EQ(census.created, 0);
}

// Releasing the last reference clears gPluginFactory when it points at this factory; factory is
// set to nullptr so TearDown does not release it a second time.
TEST_F(PluginFactoryTest, ClearsTheModulePointerWhenTheLastReferenceGoes)
{
    gPluginFactory = factory;
    EXPECT_EQ(factory->addRef(), 2u);
    EXPECT_EQ(factory->release(), 1u);
    EXPECT_EQ(gPluginFactory, factory);
    EXPECT_EQ(factory->release(), 0u);
    factory = nullptr;
    EXPECT_EQ(gPluginFactory, nullptr);
}

TEST_F(PluginFactoryTest, LeavesTheModulePointerOfAnotherFactory)
{
    auto* other = new CPluginFactory(PFactoryInfo("Other", "", "", 0));
    gPluginFactory = factory;
    // Destroying a different factory must leave gPluginFactory pointing at the fixture's factory,
    // and resetting it afterwards keeps later tests from seeing it.
    EXPECT_EQ(other->release(), 0u);
    EXPECT_EQ(gPluginFactory, factory);
    gPluginFactory = nullptr;
}

TEST_F(PluginFactoryTest, KeepsTheHostContextForTheWholeModule)
{
    TestHost host;
    ASSERT_EQ(factory->setHostContext(&host), kResultOk);
    EXPECT_EQ(moduleHostContext(), &host);
    // The module context holds its own reference to the host, in addition to the test's one.
    EXPECT_EQ(host.references(), 2);

    // Outlives the factory: objects of the module may still need the run loop.
    factory->release();
    factory = nullptr;
    EXPECT_EQ(moduleHostContext(), &host);

    setModuleHostContext(nullptr);
    // Clearing the module context gives back the reference it held.
    EXPECT_EQ(host.references(), 1);
}

TEST_F(PluginFactoryTest, ClearsTheHostContextWithNull)
{
    TestHost host;
    factory->setHostContext(&host);
    EXPECT_EQ(factory->setHostContext(nullptr), kResultOk);
    EXPECT_EQ(moduleHostContext(), nullptr);
    // Passing null clears the module context and releases its host reference right away, without
    // waiting for the factory to go.
    EXPECT_EQ(host.references(), 1);
}

} // namespace
