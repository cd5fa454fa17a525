/*
 * Drives the module's entry and exit functions (InitDll and ExitDll, plus ModuleEntry and
 * ModuleExit outside Windows) against start and shut-down hooks registered at static
 * initialisation. Each hook appends its name to a journal, then fails or throws when its name is
 * in the failing or throwing set, so the tests read the order of steps and what was undone from
 * the journal. One entry count is shared by every entry function: the first entry runs the start
 * steps and the exit that brings the count back to 0 runs the shut-down steps. The fixture
 * requires a count of 0 first and exits until refused afterwards, so every test starts
 * uninitialised.
 */
#include <gtest/gtest.h>

#include "MainThreadTimer.h"
#include "host/TestHost.h"
#include "moduleentry.h"

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#if SMTG_OS_WINDOWS
#include <windows.h>
#endif

using namespace Steinberg;
using hv::testing::TestHost;

namespace {

using Journal = std::vector<std::string>;

// Global because the hooks are registered at namespace scope and outlive every test.
Journal journal;
std::set<std::string> failing;
std::set<std::string> throwing;

// The name is recorded before the throw or the failure, so a failing step still shows in the
// journal; into is captured by reference and must outlive the hook.
Module::Hook step(std::string entry, Journal& into = journal)
{
    return [entry, &into] {
        into.push_back(entry);
        if (throwing.count(entry))
            throw std::runtime_error(entry);
        return failing.count(entry) == 0;
    };
}

// Registered out of order on purpose: priority decides first, then the order
// of registration ("middle" before "middle2").
const Module::HookRegistration late(step("+late"), step("-late"), 10);
const Module::HookRegistration early(step("+early"), step("-early"), -5);
const Module::HookRegistration middle(step("+middle"), step("-middle"));
// Its shut-down hook is empty, so "-middle2" never appears.
const Module::HookRegistration middle2(step("+middle2"), {});

// Start order by priority, lowest first: early (-5), then the two with the default priority in
// registration order, then late (10).
const Journal kStartUp{"+early", "+middle", "+middle2", "+late"};
// Shut-down runs in reverse start order, without middle2.
const Journal kShutDown{"-late", "-middle", "-early"};

Journal operator+(Journal a, const Journal& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ModuleEntryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        journal.clear();
        failing.clear();
        throwing.clear();
        ASSERT_EQ(Module::initCount(), 0);
    }
    void TearDown() override
    {
        failing.clear();
        throwing.clear();
        // Exits until ExitDll refuses, dropping whatever entries a test left.
        while (ExitDll()) {
        }
        setModuleHostContext(nullptr);
    }
};

enum class Call { InitDll, ModuleEntry, ExitDll, ModuleExit };

// What a Linux host hands ModuleEntry; Windows has no such call.
[[maybe_unused]] int token = 0;

// Windows has only InitDll and ExitDll.
bool perform(Call call)
{
    // On Windows ModuleEntry and ModuleExit fall to default and perform returns false.
    switch (call) {
    case Call::InitDll: return InitDll();
    case Call::ExitDll: return ExitDll();
#if !SMTG_OS_WINDOWS
    case Call::ModuleEntry: return ModuleEntry(&token);
    case Call::ModuleExit: return ModuleExit();
#else
    default: break;
#endif
    }
    return false;
}

// The entry and exit this platform's hosts call.
bool hostEntry()
{
    // SMTG_OS_WINDOWS is used as a 0 or 1 value, picking the call at compile time.
    return perform(SMTG_OS_WINDOWS ? Call::InitDll : Call::ModuleEntry);
}
bool hostExit()
{
    return perform(SMTG_OS_WINDOWS ? Call::ExitDll : Call::ModuleExit);
}

// Module::handle(): the host's handle while a ModuleEntry holds it, else none; on Windows
// always the module's instance handle (here the program's own).
void* expectedHandle(bool heldFromModuleEntry)
{
#if SMTG_OS_WINDOWS
    (void)heldFromModuleEntry;
    // GetModuleHandleW(nullptr) is the handle of the running program, which holds this module.
    return GetModuleHandleW(nullptr);
#else
    return heldFromModuleEntry ? &token : nullptr;
#endif
}

struct CountingCase
{
    const char* name;
    Call enter1, enter2, exit1, exit2;
};

// The mixed cases show that InitDll and ModuleEntry count into one shared total.
const CountingCase kCountingCases[] = {
    {"WindowsEntryPoints", Call::InitDll, Call::InitDll, Call::ExitDll, Call::ExitDll},
#if !SMTG_OS_WINDOWS
    {"LinuxEntryPoints", Call::ModuleEntry, Call::ModuleEntry, Call::ModuleExit, Call::ModuleExit},
    {"LinuxFirstThenWindows", Call::ModuleEntry, Call::InitDll, Call::ModuleExit, Call::ExitDll},
    {"WindowsFirstThenLinux", Call::InitDll, Call::ModuleEntry, Call::ExitDll, Call::ModuleExit},
#endif
};

class ModuleEntryCounting : public ModuleEntryTest, public ::testing::WithParamInterface<CountingCase> {};

TEST_P(ModuleEntryCounting, StartsOnTheFirstEntryAndShutsDownOnTheMatchingExit)
{
    const CountingCase& c = GetParam();
    // The handle comes only from a ModuleEntry call, so it is expected whenever either entry used
    // one.
    const bool hasHandle = c.enter1 == Call::ModuleEntry || c.enter2 == Call::ModuleEntry;

    EXPECT_TRUE(perform(c.enter1));
    EXPECT_EQ(journal, kStartUp);
    EXPECT_TRUE(perform(c.enter2));
    EXPECT_EQ(journal, kStartUp);
    EXPECT_EQ(Module::initCount(), 2);
    EXPECT_EQ(Module::handle(), expectedHandle(hasHandle));

    EXPECT_TRUE(perform(c.exit1));
    EXPECT_EQ(journal, kStartUp);
    // The handle survives the first exit even when that exit was ModuleExit; it goes only once the
    // count reaches 0.
    EXPECT_EQ(Module::handle(), expectedHandle(hasHandle));
    EXPECT_TRUE(perform(c.exit2));
    EXPECT_EQ(journal, kStartUp + kShutDown);
    EXPECT_EQ(Module::initCount(), 0);
    EXPECT_EQ(Module::handle(), expectedHandle(false));

    // Once the count is 0, extra exits are refused and run no step.
    EXPECT_FALSE(ExitDll());
    EXPECT_FALSE(hostExit());
    EXPECT_EQ(journal, kStartUp + kShutDown);
}

INSTANTIATE_TEST_SUITE_P(Calls, ModuleEntryCounting, ::testing::ValuesIn(kCountingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModuleEntryTest, ExitWithoutEntryIsRefusedAndDoesNothing)
{
    EXPECT_FALSE(ExitDll());
    EXPECT_FALSE(hostExit());
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(Module::initCount(), 0);
    // The refused exits leave nothing owed: one entry is undone by one exit.
    EXPECT_TRUE(InitDll());
    EXPECT_TRUE(ExitDll());
    EXPECT_EQ(journal, kStartUp + kShutDown);
}

struct StartFailureCase
{
    const char* name;
    const char* failingStep;
    bool throws;
    Journal expected;
};

// A failed step is not undone itself: with "+early" failing nothing is undone, with "+middle"
// failing only early shuts down, and when "+late" throws, middle and early are undone in reverse
// (middle2 has no shut-down hook).
const StartFailureCase kStartFailureCases[] = {
    {"FirstStepFails", "+early", false, {"+early"}},
    {"MiddleStepFails", "+middle", false, {"+early", "+middle", "-early"}},
    {"LastStepThrows", "+late", true, {"+early", "+middle", "+middle2", "+late", "-middle", "-early"}},
};

class ModuleEntryStartFailure : public ModuleEntryTest, public ::testing::WithParamInterface<StartFailureCase> {};

TEST_P(ModuleEntryStartFailure, UndoesTheStartedStepsAndStaysUninitialised)
{
    const StartFailureCase& c = GetParam();
    (c.throws ? throwing : failing).insert(c.failingStep);

    EXPECT_FALSE(hostEntry());
    EXPECT_EQ(journal, c.expected);
    EXPECT_EQ(Module::initCount(), 0);
    EXPECT_EQ(Module::handle(), expectedHandle(false));
    // A failed entry leaves nothing to exit, so the exit is refused and the journal is unchanged.
    EXPECT_FALSE(hostExit());
    EXPECT_EQ(journal, c.expected);

    // The host may try again once the cause is gone.
    failing.clear();
    throwing.clear();
    journal.clear();
    // After a failed start, a later entry runs every start step again.
    EXPECT_TRUE(InitDll());
    EXPECT_EQ(journal, kStartUp);
}

INSTANTIATE_TEST_SUITE_P(Steps, ModuleEntryStartFailure, ::testing::ValuesIn(kStartFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModuleEntryTest, AFailedShutDownStepStillShutsDownTheRest)
{
    failing.insert("-middle");
    ASSERT_TRUE(InitDll());
    // ExitDll reports the failure of "-middle", yet "-early" still runs and the count reaches 0.
    EXPECT_FALSE(ExitDll());
    EXPECT_EQ(journal, kStartUp + kShutDown);
    EXPECT_EQ(Module::initCount(), 0);
    EXPECT_FALSE(ExitDll());
}

// Steps stay registered for the rest of the program, so what they touch is global.
Journal added;
// Starts true, so false can only come from the nested addHooks being refused.
bool nestedAccepted = true;

TEST_F(ModuleEntryTest, StepsAddedWhileInitialisedStartAtOnce)
{
    ASSERT_TRUE(InitDll());

    // While initialised, the start hook runs at once and the shut-down hook is kept for the next
    // full exit.
    EXPECT_TRUE(Module::addHooks(
        [] {
            added.push_back("+added");
            // Steps may not change the list while it runs.
            nestedAccepted = Module::addHooks({}, {});
            return true;
        },
        step("-added", added)));
    EXPECT_EQ(added, Journal{"+added"});
    EXPECT_FALSE(nestedAccepted);

    failing.insert("+refused");
    // A start hook that fails makes addHooks return false, and its shut-down hook is not kept:
    // "-refused" never appears.
    EXPECT_FALSE(Module::addHooks(step("+refused", added), step("-refused", added)));
    EXPECT_EQ(added, (Journal{"+added", "+refused"}));

    ASSERT_TRUE(ExitDll());
    // The added shut-down hook writes to added, so journal holds only the usual steps.
    EXPECT_EQ(added, (Journal{"+added", "+refused", "-added"}));
    EXPECT_EQ(journal, kStartUp + kShutDown);
}

TEST_F(ModuleEntryTest, TheLastExitDropsTheModuleHostContext)
{
    TestHost host;
    ASSERT_TRUE(InitDll());
    ASSERT_TRUE(InitDll());
    setModuleHostContext(&host);
    ASSERT_EQ(host.references(), 2);

    ASSERT_TRUE(ExitDll());
    // The first of two exits keeps the context; only the exit reaching 0 clears it and releases
    // its reference.
    EXPECT_EQ(moduleHostContext(), &host);
    ASSERT_TRUE(ExitDll());
    EXPECT_EQ(moduleHostContext(), nullptr);
    EXPECT_EQ(host.references(), 1);
}

// The module's file and folders as a Linux host meets them; tests/windows/ModuleEntryWin32Test
// has the Windows counterparts.
#if SMTG_OS_LINUX
TEST_F(ModuleEntryTest, KnowsItsOwnFile)
{
    namespace fs = std::filesystem;
    // Linked into this test program, the module is the program itself.
    const std::string& file = Module::path();
    ASSERT_FALSE(file.empty());
    EXPECT_TRUE(fs::path(file).is_absolute());
    // /proc/self/exe names the running program, and the module is linked into it.
    EXPECT_TRUE(fs::equivalent(file, "/proc/self/exe"));
    EXPECT_EQ(Module::resourcesPath(), Module::resourcesPathFor(file));
}

struct ResourcesCase
{
    const char* module;
    const char* resources;
};

TEST(ModuleResources, AreTheResourcesFolderBesideTheModulesFolder)
{
    // The resources folder is Contents/Resources beside the architecture folder holding the
    // module; spaces are kept as they are, and an empty path gives an empty one.
    const ResourcesCase cases[] = {
        {"/opt/x/Plug.vst3/Contents/x86_64-linux/Plug.so", "/opt/x/Plug.vst3/Contents/Resources"},
        {"/home/a b/My Plug.vst3/Contents/aarch64-linux/My Plug.so", "/home/a b/My Plug.vst3/Contents/Resources"},
        {"", ""},
    };
    for (const ResourcesCase& c : cases)
        EXPECT_EQ(Module::resourcesPathFor(c.module), c.resources) << c.module;
}
#endif

} // namespace
