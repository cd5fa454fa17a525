// The built bundle's resources: the editor description as a file in
// Contents/Resources, the images compiled into the module and not as files.
// The images' lookup itself is EditorImagesEmbeddedTest's.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

// Reads the whole file as raw bytes; a file that is absent or unreadable yields an empty string,
// which the callers' emptiness asserts turn into a failure instead of a false match.
std::string readFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// HV_BUNDLE_MODULE and HV_SOURCE_DIR come from the build as preprocessor definitions; kResources
// is derived from the module path by climbing out of the architecture folder to Contents.
const fs::path kModule = HV_BUNDLE_MODULE;
// <bundle>/Contents/<arch>-linux/<module>.so
const fs::path kResources = kModule.parent_path().parent_path() / "Resources";
const fs::path kSource = HV_SOURCE_DIR;

TEST(BundleResourcesTest, HoldsTheEditorDescriptionAsCommitted)
{
    const fs::path description = kResources / "editor.uidesc";
    // ASSERT rather than EXPECT: without the file, the comparison below would only be made against
    // an empty string.
    ASSERT_TRUE(fs::is_regular_file(description)) << description;
    const std::string expected = readFile(kSource / "resource" / "editor.uidesc");
    ASSERT_FALSE(expected.empty());
    // Comparing with == inside EXPECT_TRUE makes a mismatch report only the path, not both file
    // contents.
    EXPECT_TRUE(readFile(description) == expected) << description << " differs from resource/editor.uidesc";
}

TEST(BundleResourcesTest, CarriesNoImageFilesBesideTheDescription)
{
    ASSERT_TRUE(fs::is_directory(kResources)) << kResources;
    for (const auto& entry : fs::directory_iterator(kResources)) {
        std::string extension = entry.path().extension().string();
        // The extension is lowered first, so .PNG or .Png files fail too; only the .png extension
        // is checked.
        for (char& c : extension)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_NE(extension, ".png") << entry.path();
    }
}

TEST(BundleResourcesTest, TheModuleCarriesEveryImageAndItsName)
{
    // Loading it is BundleTest's part; this reads the file.
    const std::string module = readFile(kModule);
    ASSERT_FALSE(module.empty());
    int count = 0;
    // Each .png under resource/images must appear byte for byte somewhere in the module file;
    // other files in that folder are skipped and not counted.
    for (const auto& entry : fs::directory_iterator(kSource / "resource" / "images")) {
        if (entry.path().extension() != ".png")
            continue;
        ++count;
        const std::string image = readFile(entry.path());
        ASSERT_FALSE(image.empty()) << entry.path();
        EXPECT_NE(module.find(image), std::string::npos) << entry.path() << " is not in the module";
        // The name is searched upper-cased and followed by a zero byte, as a whole C string: for a
        // file a.png the module must contain the bytes A.PNG and then 0.
        std::string name = entry.path().filename().string();
        for (char& c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_NE(module.find(name + '\0'), std::string::npos) << name << " is not named in the module";
    }
    // Keeps an empty images folder from letting the loop pass without checking anything.
    EXPECT_GT(count, 0);
}

} // namespace

// Hosts show these in their plug-in browsers: the editor at 1x and 2x. They
// look a snapshot up by the class ID of the processor ("Audio Module Class").
TEST(BundleResourcesTest, HoldsTheTwoSnapshotsAtTheEditorsSize)
{
    struct Case {
        const char* name;
        unsigned width, height;
    };
    const Case cases[] = {
        {"3C7E91A458D2B06FE41F7A930B6C25D8_snapshot.png", 675, 455},
        {"3C7E91A458D2B06FE41F7A930B6C25D8_snapshot_2.0x.png", 1350, 910},
    };
    // Reads four bytes at the offset as an unsigned big-endian integer, PNG's byte order: the
    // bytes 00 00 02 A3 give 2 * 256 + 163 = 675.
    auto bigEndian = [](const std::string& bytes, std::size_t at) {
        unsigned v = 0;
        for (std::size_t i = 0; i < 4; ++i)
            v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    for (const Case& c : cases) {
        const fs::path file = kResources / "Snapshots" / c.name;
        const std::string png = readFile(file);
        // At least 24 bytes are needed: the 8-byte signature, the 4-byte chunk length, the 4-byte
        // IHDR type, then the width at 16 and the height at 20.
        ASSERT_GT(png.size(), 24u) << file;
        EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << file;
        EXPECT_EQ(png.substr(12, 4), "IHDR") << file;
        EXPECT_EQ(bigEndian(png, 16), c.width) << file;
        EXPECT_EQ(bigEndian(png, 20), c.height) << file;
    }
}

TEST(BundleResourcesTest, TheSnapshotsFolderHoldsOnlyTheProcessorsSnapshots)
{
    const fs::path folder = kResources / "Snapshots";
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    // A set comparison, so any extra file in the folder fails the test as surely as either
    // snapshot being absent.
    const std::set<std::string> expected = {"3C7E91A458D2B06FE41F7A930B6C25D8_snapshot.png",
                                            "3C7E91A458D2B06FE41F7A930B6C25D8_snapshot_2.0x.png"};
    EXPECT_EQ(names, expected);
}
