// Every fuzz target over every file of its seed corpus (tests/fuzz/corpus),
// in the normal and the sanitizer builds: the hand-made inputs and the
// reproducers of faults found by fuzzing, each a test of its own.
#include "FuzzCheck.h"
#include "FuzzTargets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Seed {
    std::string target;
    hv::fuzz::Target run;
    fs::path file;
};

// Names the seed in the test's output by its file.
void PrintTo(const Seed& seed, std::ostream* out) { *out << seed.file; }

std::vector<Seed> allSeeds()
{
    std::vector<Seed> seeds;
    for (const hv::fuzz::NamedTarget& t : hv::fuzz::kTargets) {
        const fs::path folder = fs::path(HV_FUZZ_CORPUS_DIR) / t.name;
        std::vector<fs::path> files;
        if (fs::is_directory(folder))
            for (const fs::directory_entry& e : fs::directory_iterator(folder))
                if (e.is_regular_file())
                    files.push_back(e.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files)
            seeds.push_back({t.name, t.run, f});
    }
    return seeds;
}

std::string testName(const ::testing::TestParamInfo<Seed>& info)
{
    std::string name = info.param.target + "_" + info.param.file.stem().string();
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

class FuzzSeedReplay : public ::testing::TestWithParam<Seed> {};

TEST_P(FuzzSeedReplay, PassesEveryCheck)
{
    std::ifstream file(GetParam().file, std::ios::binary);
    ASSERT_TRUE(file) << GetParam().file;
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    try {
        GetParam().run(bytes.data(), bytes.size());
    } catch (const hv::fuzz::CheckFailure& e) {
        FAIL() << e.what();
    } catch (const std::exception& e) {
        FAIL() << "an exception left the plug-in: " << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, FuzzSeedReplay, ::testing::ValuesIn(allSeeds()), testName);

} // namespace
