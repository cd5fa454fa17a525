// What the module knows about itself on Windows: its file from GetModuleFileNameW, in UTF-8, and
// the bundle's Resources folder beside the folder that holds it. Runs under wine.
#include <gtest/gtest.h>

#include "moduleentry.h"

#include <windows.h>

#include <filesystem>
#include <string>

using namespace Steinberg;

namespace {

std::string utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The SDK code is linked into this test program, so "the module" is the program itself.
TEST(ModuleEntryWin32Test, PathIsTheFileThatHoldsTheCode)
{
    wchar_t own[MAX_PATH] {};
    ASSERT_GT(GetModuleFileNameW(nullptr, own, MAX_PATH), 0u);
    EXPECT_EQ(Module::path(), utf8(std::filesystem::path(own).lexically_normal()));
    EXPECT_EQ(Module::handle(), static_cast<void*>(GetModuleHandleW(nullptr)));
}

struct ResourcesCase {
    const char* name;
    const char* module;
    const char* resources;
};

class ModuleResourcesWin32 : public ::testing::TestWithParam<ResourcesCase> {};

TEST_P(ModuleResourcesWin32, ResourcesFolderIsBesideTheArchitectureFolder)
{
    EXPECT_EQ(Module::resourcesPathFor(GetParam().module), GetParam().resources);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModuleResourcesWin32,
    ::testing::Values(
        ResourcesCase {"Installed",
                       "C:\\Program Files\\Common Files\\VST3\\Hollowvane_1_1_DEMO.vst3\\Contents\\x86_64-win\\"
                       "Hollowvane_1_1_DEMO.vst3",
                       "C:\\Program Files\\Common Files\\VST3\\Hollowvane_1_1_DEMO.vst3\\Contents\\Resources"},
        ResourcesCase {"ForwardSlashes", "C:/b.vst3/Contents/x86_64-win/b.vst3", "C:/b.vst3/Contents\\Resources"},
        // UTF-8 in and out: a user folder outside the ANSI code page keeps its name.
        ResourcesCase {"NonAscii",
                       "C:\\Users\\\xC3\x98yvind\\\xE9\x9F\xB3\\b.vst3\\Contents\\x86_64-win\\b.vst3",
                       "C:\\Users\\\xC3\x98yvind\\\xE9\x9F\xB3\\b.vst3\\Contents\\Resources"},
        ResourcesCase {"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModuleEntryWin32Test, InitAndExitCountAndOnlyWindowsEntryPointsExist)
{
    EXPECT_FALSE(ExitDll());
    EXPECT_TRUE(InitDll());
    EXPECT_TRUE(InitDll());
    EXPECT_EQ(Module::initCount(), 2);
    EXPECT_TRUE(ExitDll());
    EXPECT_TRUE(ExitDll());
    EXPECT_EQ(Module::initCount(), 0);
    EXPECT_FALSE(ExitDll());
}

} // namespace
