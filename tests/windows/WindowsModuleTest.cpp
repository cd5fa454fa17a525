// The built Windows module as a Windows host meets it: its exports and imports, its version
// resource, the editor's images as "PNG" resources, and the plug-in loaded by our host (both
// classes, the parameters, the editor description found beside the module, the main-thread timer
// carrying a latency change to the host). Runs under wine.
#include <gtest/gtest.h>

#include "PluginHost.h"
#include "pluginterfaces/gui/iplugview.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path programFolder()
{
    wchar_t own[MAX_PATH] {};
    GetModuleFileNameW(nullptr, own, MAX_PATH);
    return fs::path(own).parent_path();
}

fs::path bundlePath()
{
    return (programFolder() / HV_BUNDLE_FROM_TEST).lexically_normal();
}

fs::path modulePath()
{
    return bundlePath() / "Contents" / "x86_64-win" / "Hollowvane_1_1_DEMO.vst3";
}

std::string utf8(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The module mapped as an image, as the loader maps it, without running any of its code.
class ModuleImage : public ::testing::Test {
protected:
    void SetUp() override
    {
        module = LoadLibraryExW(modulePath().c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module, nullptr) << modulePath().string();
        // An image resource handle carries flag bits in its low bits.
        base = reinterpret_cast<const unsigned char*>(reinterpret_cast<std::uintptr_t>(module) & ~std::uintptr_t(3));
    }
    void TearDown() override
    {
        if (module)
            FreeLibrary(module);
    }

    const IMAGE_NT_HEADERS64* headers() const
    {
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        return reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    }
    template <typename T>
    const T* at(DWORD rva) const
    {
        return reinterpret_cast<const T*>(base + rva);
    }

    HMODULE module = nullptr;
    const unsigned char* base = nullptr;
};

TEST_F(ModuleImage, ExportsExactlyTheThreeEntryPoints)
{
    const IMAGE_DATA_DIRECTORY& directory = headers()->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    ASSERT_NE(directory.VirtualAddress, 0u);
    const auto* exports = at<IMAGE_EXPORT_DIRECTORY>(directory.VirtualAddress);
    const auto* names = at<DWORD>(exports->AddressOfNames);
    std::set<std::string> found;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        found.insert(at<char>(names[i]));
    EXPECT_EQ(found, (std::set<std::string> {"ExitDll", "GetPluginFactory", "InitDll"}));
    EXPECT_EQ(exports->NumberOfFunctions, 3u);
}

// Statically linked runtime: nothing to install beside the module but what Windows has.
TEST_F(ModuleImage, ImportsOnlyTheSystemsOwnLibraries)
{
    const IMAGE_DATA_DIRECTORY& directory = headers()->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    ASSERT_NE(directory.VirtualAddress, 0u);
    const std::set<std::string> system {"ADVAPI32.DLL", "GDI32.DLL",    "KERNEL32.DLL", "MSIMG32.DLL",
                                        "MSVCRT.DLL",   "OLE32.DLL",    "SHELL32.DLL",  "USER32.DLL",
                                        "WS2_32.DLL",   "UCRTBASE.DLL", "SHLWAPI.DLL"};
    int count = 0;
    for (const auto* entry = at<IMAGE_IMPORT_DESCRIPTOR>(directory.VirtualAddress); entry->Name != 0; ++entry) {
        const std::string name = upper(at<char>(entry->Name));
        EXPECT_TRUE(system.count(name) != 0 || name.rfind("API-MS-WIN-", 0) == 0) << name;
        ++count;
    }
    EXPECT_GT(count, 0);
}

TEST(WindowsModuleVersion, VersionResourceNamesTheProduct)
{
    const std::wstring file = modulePath().wstring();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<unsigned char> data(size);
    ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, size, data.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, (1u << 16) | 2u);
    EXPECT_EQ(fixed->dwFileVersionLS, (1u << 16) | 2u);
    EXPECT_EQ(fixed->dwProductVersionMS, (1u << 16) | 2u);
    EXPECT_EQ(fixed->dwProductVersionLS, (1u << 16) | 2u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                               &length));
    ASSERT_GE(length, 4u);
    EXPECT_EQ(translation[0], 0x0400);
    EXPECT_EQ(translation[1], 0x04E4);

    const struct {
        const wchar_t* key;
        const wchar_t* value;
    } strings[] = {
        {L"FileVersion", L"1.2"},
        {L"ProductVersion", L"1.2"},
        {L"OriginalFilename", L"Hollowvane_1_1_DEMO.vst3"},
        {L"FileDescription", L"Hollowvane 1.2 VST3 DEMO VERSION"},
        {L"InternalName", L"Hollowvane 1.2 VST3 DEMO VERSION"},
        {L"ProductName", L"Hollowvane 1.2 VST3 DEMO VERSION"},
        {L"CompanyName", L"Brasslight"},
    };
    for (const auto& s : strings) {
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040004E4\\") + s.key;
        wchar_t* value = nullptr;
        ASSERT_TRUE(VerQueryValueW(data.data(), query.c_str(), reinterpret_cast<void**>(&value), &length))
            << fs::path(s.key).string();
        EXPECT_EQ(std::wstring(value), std::wstring(s.value)) << fs::path(s.key).string();
    }
}

BOOL CALLBACK collectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR list)
{
    if (!IS_INTRESOURCE(name))
        reinterpret_cast<std::set<std::string>*>(list)->insert(fs::path(name).string());
    return TRUE;
}

// Every image of resource/images, byte for byte, under its file name in capitals, language 1033;
// and no other "PNG" resource.
TEST_F(ModuleImage, CarriesEveryEditorImageAsAPngResource)
{
    std::set<std::string> expected;
    for (const auto& entry : fs::directory_iterator(fs::path(HV_SOURCE_DIR) / "resource" / "images")) {
        if (entry.path().extension() != ".png")
            continue;
        const std::string name = upper(entry.path().filename().string());
        expected.insert(name);
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

        HRSRC found = FindResourceExA(module, "PNG", name.c_str(), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
        ASSERT_NE(found, nullptr) << name;
        EXPECT_NE(FindResourceA(module, name.c_str(), "PNG"), nullptr) << name;
        HGLOBAL loaded = LoadResource(module, found);
        ASSERT_NE(loaded, nullptr) << name;
        const char* bytes = static_cast<const char*>(LockResource(loaded));
        ASSERT_EQ(SizeofResource(module, found), file.size()) << name;
        EXPECT_TRUE(std::equal(file.begin(), file.end(), bytes)) << name;
    }
    EXPECT_EQ(expected.size(), 134u);
    std::set<std::string> present;
    EnumResourceNamesW(module, L"PNG", collectName, reinterpret_cast<LONG_PTR>(&present));
    EXPECT_EQ(present, expected);
}

// Loaded and used through the VST 3 interfaces, as a Windows host does it.
class WindowsModuleHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        host = hv::host::PluginHost::open(utf8(bundlePath()), error);
        ASSERT_TRUE(host) << error;
    }
    std::unique_ptr<hv::host::PluginHost> host;
};

TEST_F(WindowsModuleHost, OffersBothClassesAndTheParameters)
{
    EXPECT_EQ(host->module().factoryInfo().vendor, "Brasslight");
    const auto& classes = host->module().classes();
    ASSERT_EQ(classes.size(), 2u);
    EXPECT_EQ(classes[0].name, "Hollowvane 1.2 DEMO");
    EXPECT_EQ(classes[0].category, hv::host::kAudioModuleClass);
    EXPECT_EQ(classes[0].subCategories, "Fx|Modulation");
    EXPECT_EQ(classes[0].cidText, "3C7E91A458D2B06FE41F7A930B6C25D8");
    EXPECT_EQ(classes[1].name, "Hollowvane 1.2 DEMOController");
    EXPECT_EQ(classes[1].category, hv::host::kComponentControllerClass);
    EXPECT_TRUE(host->connected());
    EXPECT_EQ(host->parameters().size(), 561u);
    EXPECT_FALSE(host->valueText(11, 0.5).empty());
    double value = -1;
    EXPECT_TRUE(host->valueOfText(9, host->valueText(9, 0.25), value));
    EXPECT_NEAR(value, 0.25, 0.01);
}

// The editor reads its description from the Resources folder beside the module's folder: the
// view knows its size before it is attached only when it found the file.
TEST_F(WindowsModuleHost, EditorFindsItsDescriptionInTheBundle)
{
    auto view = host->createEditorView();
    ASSERT_TRUE(view);
    Steinberg::ViewRect size;
    ASSERT_EQ(view->getSize(&size), Steinberg::kResultOk);
    EXPECT_EQ(size.getWidth(), 675);
    EXPECT_EQ(size.getHeight(), 455);
}

// The processor leaves the latency message for the main thread: process itself sends nothing
// (without a tick it would, from the audio thread). On Windows a system timer on the thread's
// message queue takes it there, and the controller asks the host to restart.
TEST_F(WindowsModuleHost, ALatencyChangeReachesTheHostThroughTheMessageLoop)
{
    hv::host::ProcessOptions options;
    options.sampleRate = 48000;
    options.blockSize = 256;
    std::string error;
    ASSERT_TRUE(host->start(options, error)) << error;
    ASSERT_NE(FindWindowExW(HWND_MESSAGE, nullptr, L"HollowvaneMainThreadTimer", nullptr), nullptr);
    const Steinberg::Vst::ParamID lookahead = 23; // "LookaheadTime"
    const Steinberg::uint32 latencyBefore = host->processor()->getLatencySamples();
    host->setParameter(lookahead, 0.9);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(host->processBlock(256), Steinberg::kResultOk);
    EXPECT_NE(host->processor()->getLatencySamples(), latencyBefore);
    EXPECT_TRUE(host->handler().restarts().empty());
    EXPECT_EQ(host->messagesToController().count("Look Ahead"), 0u);

    const ULONGLONG end = GetTickCount64() + 10000;
    while (host->latencyChanges().empty() && GetTickCount64() < end) {
        host->runMainThread(5.0);
        Sleep(5);
    }
    ASSERT_EQ(host->latencyChanges().size(), 1u);
    EXPECT_EQ(host->messagesToController().at("Look Ahead"), 1);
    EXPECT_EQ(host->latency(), host->processor()->getLatencySamples());
    host->stop();
}

} // namespace

namespace {

// A host that unloads the module while a processor still runs its main-thread timer (it never
// terminated or released it): the module takes its timer window with it, so the next message
// round finds nothing of the unloaded code to call.
// An exported function as its own type; through void (*)(), which gcc allows any function pointer
// to become without a warning.
template <class Function> Function entryPoint(HMODULE module, const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

TEST(WindowsModuleUnload, UnloadingWithARunningTimerLeavesNoWindowBehind)
{
    HMODULE module = LoadLibraryW(modulePath().c_str());
    ASSERT_NE(module, nullptr);
    auto initDll = entryPoint<bool (*)()>(module, "InitDll");
    auto exitDll = entryPoint<bool (*)()>(module, "ExitDll");
    auto getFactory = entryPoint<Steinberg::IPluginFactory* (*)()>(module, "GetPluginFactory");
    ASSERT_TRUE(initDll && exitDll && getFactory);
    ASSERT_TRUE(initDll());
    Steinberg::IPluginFactory* factory = getFactory();
    ASSERT_NE(factory, nullptr);
    Steinberg::PClassInfo info {};
    ASSERT_EQ(factory->getClassInfo(0, &info), Steinberg::kResultOk);
    Steinberg::IPluginBase* processor = nullptr;
    ASSERT_EQ(factory->createInstance(info.cid, Steinberg::IPluginBase::iid, reinterpret_cast<void**>(&processor)),
              Steinberg::kResultOk);
    ASSERT_EQ(processor->initialize(nullptr), Steinberg::kResultOk);

    // Its timer runs on a message-only window of the module's class.
    HWND window = FindWindowExW(HWND_MESSAGE, nullptr, L"HollowvaneMainThreadTimer", nullptr);
    ASSERT_NE(window, nullptr);

    // Left alive on purpose: its code is about to go.
    exitDll();
    FreeLibrary(module);

    EXPECT_FALSE(IsWindow(window));
    const ULONGLONG end = GetTickCount64() + 200;
    MSG message;
    while (GetTickCount64() < end) {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        Sleep(10);
    }
}

} // namespace
