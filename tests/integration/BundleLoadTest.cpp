// Loading the built bundle as a Linux host does, and what it lists.
#include "BundleFixture.h"
#include "ParameterTag.h"

#include <fstream>
#include <set>

namespace hv::testing {
namespace {

using Steinberg::Vst::ParameterInfo;

class BundleLoadTest : public BundleFixture {};

// The module must list exactly two classes, audio processor first and controller second. The
// factory must also accept the host context, as the first check shows.
TEST_F(BundleLoadTest, ModuleGivesTwoClassesAndTakesTheHostContext)
{
    // Every later step dereferences host, so a fixture that failed to open the bundle stops the
    // test here.
    ASSERT_NE(host, nullptr);
    const host::Module& module = host->module();
    EXPECT_TRUE(module.factoryHasHostContext());
    EXPECT_FALSE(module.factoryInfo().vendor.empty());

    struct Expected {
        const char* category;
        const char* subCategories;
        Steinberg::uint32 classFlags;
    };
    // The rows are in factory order, so row i is checked against class i and its index field.
    const Expected expected[] = {
        {host::kAudioModuleClass, "Fx|Modulation", Steinberg::Vst::kDistributable},
        {host::kComponentControllerClass, "", 0},
    };
    // ASSERT rather than EXPECT keeps the indexed loop below from reading past the listed classes.
    ASSERT_EQ(module.classes().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        // A failure is reported with the class index it happened at.
        SCOPED_TRACE(i);
        const host::ClassRecord& c = module.classes()[i];
        EXPECT_EQ(c.index, static_cast<Steinberg::int32>(i));
        EXPECT_EQ(c.category, expected[i].category);
        EXPECT_EQ(c.subCategories, expected[i].subCategories);
        EXPECT_EQ(c.classFlags, expected[i].classFlags);
        // The class ID's text form has a fixed length of 32 characters.
        EXPECT_EQ(c.cidText.size(), 32u);
        EXPECT_FALSE(c.name.empty());
    }
    // The controller the host made is the one the processor names, and the two are connected.
    EXPECT_EQ(host->controllerClass().cidText, module.classes()[1].cidText);
    // The controller's name is the processor's name with "Controller" appended: a processor "X"
    // requires a controller "XController".
    EXPECT_EQ(host->controllerClass().name, module.classes()[0].name + "Controller");
    EXPECT_TRUE(host->connected());
}

// Each listed parameter is checked once. A value outside the normalized 0..1 range, an empty title
// or text, or a listed ID that isParameter denies fails the test.
TEST_F(BundleLoadTest, ParameterListHas561UniqueParametersWithTexts)
{
    ASSERT_NE(host, nullptr);
    // A copy of the records, taken once, so the loop reads a fixed list.
    const auto records = host->parameters();
    ASSERT_EQ(records.size(), 561u);
    std::set<Steinberg::Vst::ParamID> ids;
    for (const auto& p : records) {
        SCOPED_TRACE(p.info.id);
        // set::insert returns false in second when the ID was already present, so each repeat of
        // an ID is reported.
        EXPECT_TRUE(ids.insert(p.info.id).second) << "duplicate ID";
        EXPECT_FALSE(p.title.empty());
        EXPECT_GE(p.value, 0.0);
        EXPECT_LE(p.value, 1.0);
        EXPECT_FALSE(p.text.empty());
        EXPECT_TRUE(host->isParameter(p.info.id));
    }
    // Processor-only settings have no controller parameter.
    for (Steinberg::Vst::ParamID id : {Reserved, Oversampling, LFOPhase, LFOShape})
        EXPECT_FALSE(host->isParameter(id)) << id;
}

// Numbers, titles in two spellings and the joined identifier spelling all resolve. A failed lookup
// must report false.
TEST_F(BundleLoadTest, ParametersAreFoundByNumberOrTitle)
{
    ASSERT_NE(host, nullptr);
    struct Case {
        const char* key;
        bool found;
        Steinberg::Vst::ParamID id;
    };
    const Case cases[] = {
        {"8", true, OutputGain},       {"output gain", true, OutputGain}, {"OutputGain", true, OutputGain},
        {"Depth", true, Depth},        {"6", true, Oversampling}, // the processor takes IDs the controller lacks
        {"no such thing", false, 0},   {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Seeded with a value no case expects, so a found key must overwrite it. On a miss the
        // value is not checked.
        Steinberg::Vst::ParamID id = 12345;
        EXPECT_EQ(host->findParameter(c.key, id), c.found);
        if (c.found) {
            EXPECT_EQ(id, c.id);
        }
    }
}

// Text to normalized value and back must give the same text exactly, for dB, enumerated, time and
// on/off parameters.
TEST_F(BundleLoadTest, ValueTextsTravelBothWays)
{
    ASSERT_NE(host, nullptr);
    struct Case {
        Steinberg::Vst::ParamID id;
        const char* text;
    };
    const Case cases[] = {{OutputGain, "0.0 dB"}, {Depth, "-24.0 dB"}, {Waveform, "Cosine"}, {LookaheadTime, "5.00 ms"},
                          {Bypass, "On"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const double v = valueOf(*host, c.id, c.text);
        EXPECT_EQ(host->valueText(c.id, v), c.text);
    }
    // A text that does not parse must return false and leave the out value as it was, here 0.25.
    double untouched = 0.25;
    EXPECT_FALSE(host->valueOfText(Depth, "loud", untouched));
    EXPECT_EQ(untouched, 0.25);
    // An ID the controller does not list gives empty text rather than failing.
    EXPECT_EQ(host->valueText(Oversampling, 0.5), "");
}

// Each way a load can fail returns no module and an error holding a phrase particular to that
// failure.
TEST(BundleLoadFailures, EachFailureNamesItsReason)
{
    TempFolder temp;
    const std::string notAModule = temp.file("text.so");
    // A file named like a shared library but holding text, so the dynamic loader rejects it.
    std::ofstream(notAModule) << "not a shared library";
    const std::string emptyBundle = temp.file("Empty.vst3");
    // An empty bundle folder. The error must name the module path expected inside it.
    std::filesystem::create_directories(emptyBundle);

    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {temp.file("missing.vst3"), "no module at"},
        {emptyBundle, "Empty.vst3/Contents/x86_64-linux/Empty.so"},
        {notAModule, "dlopen failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        // The error string is reused across cases only through find, so each case checks its own
        // message.
        EXPECT_EQ(host::Module::load(c.path, error), nullptr);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(BundleLoadFailures, LibraryPathOfABundleIsItsLinuxModule)
{
    TempFolder temp;
    const std::string bundle = temp.file("Some Name.vst3");
    std::filesystem::create_directories(bundle);
    EXPECT_EQ(host::moduleLibraryPath(bundle), bundle + "/Contents/x86_64-linux/Some Name.so");
    EXPECT_EQ(host::moduleLibraryPath("/a/b.so"), "/a/b.so");
}

// Two hosts opened on one loaded module must keep their audio and meters apart while sharing the
// module's run loop.
TEST(BundleTwoInstances, ShareOneModuleAndItsRunLoop)
{
    std::string error;
    std::unique_ptr<host::Module> loaded = host::Module::load(HV_TEST_BUNDLE, error);
    ASSERT_NE(loaded, nullptr) << error;
    // The unique_ptr from load becomes a shared_ptr so both hosts can hold the module.
    std::shared_ptr<host::Module> module(std::move(loaded));
    auto first = host::PluginHost::open(module, error);
    auto second = host::PluginHost::open(module, error);
    ASSERT_NE(first, nullptr) << error;
    ASSERT_NE(second, nullptr) << error;
    host::ProcessOptions o;
    o.sampleRate = kRate;
    o.blockSize = kBlock;
    ASSERT_TRUE(first->start(o, error)) << error;
    ASSERT_TRUE(second->start(o, error)) << error;

    // Each instance's meter blocks reach its own controller through the shared loop.
    for (int i = 0; i < 40; ++i) {
        // The first instance gets a constant 0.5 on every input channel and the second gets
        // silence. Their input meters can then tell them apart.
        for (auto* h : {first.get(), second.get()}) {
            for (Steinberg::int32 c = 0; c < h->inputChannels(0); ++c)
                std::fill_n(h->input(0, c), kBlock, h == first.get() ? 0.5f : 0.0f);
            h->processBlock(kBlock);
        }
        // Only the first host's main thread is run, for one block's duration in milliseconds. The
        // second's messages still arrive (checked below) because the loop belongs to the module.
        first->runMainThread(1000.0 * kBlock / kRate);
    }
    EXPECT_GT(first->controller()->getParamNormalized(InL), 0.5);
    EXPECT_EQ(second->controller()->getParamNormalized(InL), 0.0);
    EXPECT_GT(second->messagesToController().count("DataExchange"), 0u);

    // Closed instances leave nothing registered with the module's run loop.
    EXPECT_GT(module->runLoop().timerCount(), 0u);
    // Resetting both hosts must unregister every timer they added, leaving the count at zero.
    first.reset();
    second.reset();
    EXPECT_EQ(module->runLoop().timerCount(), 0u);
}

} // namespace
} // namespace hv::testing
