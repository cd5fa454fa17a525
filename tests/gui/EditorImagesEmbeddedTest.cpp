// The editor's images compiled in by hv_editor_resources are the files in
// resource/images, byte for byte, under their names in capitals. Nothing here
// calls hvRegisterEditorResources(): linking the objects must be enough.
#include <gtest/gtest.h>

#include "EditorResources.h"
#include "EmbeddedResources.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// HV_SOURCE_DIR is a string literal joined to this path at compile time, naming the images folder
// of the source tree.
const char* const kImages = HV_SOURCE_DIR "/resource/images";

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector.
std::vector<unsigned char> readFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each char is cast to unsigned char before toupper, since passing a negative char other than EOF
// to toupper is undefined.
std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// Keeps only regular files whose extension is exactly ".png". The comparison is case-sensitive, so
// ".PNG" files are left out. The list is sorted so that failures come in a stable order.
std::vector<fs::path> images()
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(kImages))
        if (entry.is_regular_file() && entry.path().extension() == ".png")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(EditorImagesEmbeddedTest, EveryImageIsCompiledInUnderItsNameInCapitals)
{
    const std::vector<fs::path> files = images();
    ASSERT_FALSE(files.empty()) << kImages;
    // An empty folder leaves only the compiled-in copies for loadResourceBytes, so a file on disk
    // cannot stand in for a missing entry.
    VSTGUI::setResourcesFolder({});
    for (const fs::path& file : files) {
        const std::string name = upper(file.filename().string());
        const VSTGUI::EmbeddedResource* resource = VSTGUI::findEmbeddedResource(name);
        ASSERT_NE(resource, nullptr) << name;
        EXPECT_STREQ(resource->name, name.c_str());
        const std::vector<unsigned char> expected = readFile(file);
        ASSERT_EQ(resource->size, expected.size()) << name;
        // The sizes are asserted equal first, so std::equal reads no further into resource->data
        // than the entry holds.
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), resource->data)) << name;

        // And through the VSTGUI-style read, by the file's own name.
        std::vector<unsigned char> loaded;
        // The file's own spelling, not the capitals, must still find the entry.
        ASSERT_TRUE(VSTGUI::loadResourceBytes(file.filename().string(), loaded)) << name;
        EXPECT_EQ(loaded, expected) << name;
    }
}

TEST(EditorImagesEmbeddedTest, TheTableHoldsTheImagesAndNothingElse)
{
    std::set<std::string> fromFiles;
    for (const fs::path& file : images())
        fromFiles.insert(upper(file.filename().string()));
    std::set<std::string> fromTable;
    // A name listed twice would shrink the set, which the next check catches.
    for (std::size_t i = 0; i < hvEditorResourceCount(); ++i)
        fromTable.insert(hvEditorResources()[i].name);
    EXPECT_EQ(hvEditorResourceCount(), fromTable.size()) << "a name appears twice";
    // Set equality checks both ways: no image is missing from the table, and the table has no
    // entry without an image.
    EXPECT_EQ(fromTable, fromFiles);
}

} // namespace
