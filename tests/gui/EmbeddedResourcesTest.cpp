// The embedded resource tables and the VSTGUI-style resource read: the
// bundle's file first, the compiled-in copy otherwise.
#include <gtest/gtest.h>

#include "EmbeddedResources.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace VSTGUI;
namespace fs = std::filesystem;

namespace {

const unsigned char kBackground[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
const unsigned char kKnob[] = {0x89, 'P', 'N', 'G', 9};
const unsigned char kSecond[] = {7, 7};
const unsigned char kShadowed[] = {0xEE};
const unsigned char kPathLike[] = {0x42};

// "A/B", "../X" and ".." sit in a table so that a rejected name is shown to
// be rejected before the lookup, not merely missing.
const EmbeddedResource kFirst[] = {
    {"BACKGROUND.PNG", kBackground, sizeof(kBackground)},
    {"KNOB_2X.PNG", kKnob, sizeof(kKnob)},
    {"EMPTY.PNG", kKnob, 0},
    {"A/B", kPathLike, sizeof(kPathLike)},
    {"../X", kPathLike, sizeof(kPathLike)},
    {"..", kPathLike, sizeof(kPathLike)},
    {".", kPathLike, sizeof(kPathLike)},
};
// Shares BACKGROUND.PNG with the first table, which was registered first.
const EmbeddedResource kSecondTable[] = {
    {"SECOND.PNG", kSecond, sizeof(kSecond)},
    {"BACKGROUND.PNG", kShadowed, sizeof(kShadowed)},
};

void registerTables()
{
    static const bool done = [] {
        registerEmbeddedResources(kFirst, std::size(kFirst));
        registerEmbeddedResources(kSecondTable, std::size(kSecondTable));
        return true;
    }();
    (void)done;
}

std::vector<unsigned char> bytes(const unsigned char* data, std::size_t size)
{
    return {data, data + size};
}

// A new, empty folder of the test's own in the system's temporary folder; empty when none could be made.
fs::path makeTemporaryFolder()
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path folder = fs::temp_directory_path() / ("hv_resources_" + std::to_string(random()));
        std::error_code error;
        if (fs::create_directory(folder, error))
            return folder;
    }
    return {};
}

void writeFile(const fs::path& file, const std::string& content)
{
    std::ofstream out(file, std::ios::binary);
    out << content;
}

class EmbeddedResourcesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerTables();
        root = makeTemporaryFolder();
        ASSERT_FALSE(root.empty());
        resources = root / "Resources";
        fs::create_directory(resources);
        setResourcesFolder(resources.string());
    }
    void TearDown() override
    {
        setResourcesFolder({});
        std::error_code error;
        fs::remove_all(root, error);
    }

    fs::path root;
    fs::path resources;
};

TEST_F(EmbeddedResourcesTest, FindsNamesIgnoringAsciiCase)
{
    for (const char* name : {"BACKGROUND.PNG", "background.png", "Background.Png", "bAcKgRoUnD.pNg"})
        EXPECT_EQ(findEmbeddedResource(name), &kFirst[0]) << name;
    EXPECT_EQ(findEmbeddedResource("knob_2x.png"), &kFirst[1]);
    EXPECT_EQ(findEmbeddedResource("second.PNG"), &kSecondTable[0]);
}

TEST_F(EmbeddedResourcesTest, MissesNamesThatAreNotWhole)
{
    for (const char* name : {"", "BACKGROUND", "BACKGROUND.PNG ", " BACKGROUND.PNG", "ACKGROUND.PNG",
                             "BACKGROUND.PNGX", "BACKGROUND_2X.PNG", "MISSING.PNG"})
        EXPECT_EQ(findEmbeddedResource(name), nullptr) << '"' << name << '"';
    // Only ASCII letters fold: a non-ASCII byte is compared as it is.
    EXPECT_EQ(findEmbeddedResource("BACKGROUND.PN\xC7"), nullptr);
}

TEST_F(EmbeddedResourcesTest, FirstRegisteredTableWinsAndReRegisteringChangesNothing)
{
    // Registered again many times over, the same tables take no further room:
    // a new table still finds a place.
    for (int i = 0; i < 20; ++i) {
        registerEmbeddedResources(kSecondTable, std::size(kSecondTable));
        registerEmbeddedResources(kFirst, std::size(kFirst));
    }
    static const unsigned char late[] = {1};
    static const EmbeddedResource kLate[] = {{"LATE.PNG", late, sizeof(late)}};
    registerEmbeddedResources(kLate, std::size(kLate));
    EXPECT_EQ(findEmbeddedResource("late.png"), &kLate[0]);

    EXPECT_EQ(findEmbeddedResource("background.png"), &kFirst[0]);
    std::vector<unsigned char> out;
    ASSERT_TRUE(loadResourceBytes("background.png", out));
    EXPECT_EQ(out, bytes(kBackground, sizeof(kBackground)));

    // Nothing to register: ignored.
    registerEmbeddedResources(nullptr, 3);
    registerEmbeddedResources(kLate, 0);
    EXPECT_EQ(findEmbeddedResource("second.png"), &kSecondTable[0]);
}

TEST_F(EmbeddedResourcesTest, ReadsTheFileFirstAndTheEmbeddedCopyOtherwise)
{
    writeFile(resources / "background.png", "from the bundle");
    writeFile(resources / "only_a_file.png", std::string("x\0y", 3));
    fs::create_directory(resources / "KNOB_2X.PNG");

    struct Case
    {
        const char* name;
        std::vector<unsigned char> expected;
    };
    const std::vector<unsigned char> bundled = bytes(reinterpret_cast<const unsigned char*>("from the bundle"), 15);
    // Another spelling names the same file only where the file system folds case (Windows).
    const bool foldsCase = fs::exists(resources / "BACKGROUND.PNG");
    const Case cases[] = {
        // The file's exact name in the folder wins over the compiled-in copy.
        {"background.png", bundled},
        // Another spelling: the file where that is the same name, else compiled in.
        {"BACKGROUND.PNG", foldsCase ? bundled : bytes(kBackground, sizeof(kBackground))},
        {"only_a_file.png", {'x', 0, 'y'}},
        // A folder of that name is no file.
        {"KNOB_2X.PNG", bytes(kKnob, sizeof(kKnob))},
        {"second.png", bytes(kSecond, sizeof(kSecond))},
        {"empty.png", {}},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> out{0xAA};
        EXPECT_TRUE(loadResourceBytes(c.name, out)) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
    }

    // Without a folder only the compiled-in copies are left.
    setResourcesFolder({});
    std::vector<unsigned char> out;
    ASSERT_TRUE(loadResourceBytes("background.png", out));
    EXPECT_EQ(out, bytes(kBackground, sizeof(kBackground)));
    EXPECT_FALSE(loadResourceBytes("only_a_file.png", out));
    EXPECT_TRUE(out.empty());
}

TEST_F(EmbeddedResourcesTest, FailsWhenNeitherExists)
{
    EXPECT_EQ(resourcesFolder(), resources.string());
    std::vector<unsigned char> out{1, 2, 3};
    EXPECT_FALSE(loadResourceBytes("missing.png", out));
    EXPECT_TRUE(out.empty());

    setResourcesFolder((root / "no such folder").string());
    out = {1};
    EXPECT_FALSE(loadResourceBytes("missing.png", out));
    EXPECT_TRUE(out.empty());
}

TEST_F(EmbeddedResourcesTest, RejectsNamesThatAreNotBareFileNames)
{
    // Each of these would reach a file or a table entry if it were followed.
    writeFile(root / "x", "outside");
    writeFile(root / "X", "outside");
    fs::create_directory(resources / "a");
    writeFile(resources / "a" / "b", "nested");
    const std::string absolute = (root / "x").string();

    for (const std::string& name : {std::string("../x"), std::string("../X"), std::string("a/b"), std::string("A/B"),
                                   absolute, std::string(".."), std::string("."), std::string(""),
                                   std::string("a\\b"), std::string("background.png\0x", 16)}) {
        std::vector<unsigned char> out{1};
        EXPECT_FALSE(loadResourceBytes(name, out)) << name;
        EXPECT_TRUE(out.empty()) << name;
    }
}

} // namespace
