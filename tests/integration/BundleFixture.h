#pragma once
// The built bundle, opened by our own host for each test as a Linux host
// opens it, plus the small helpers the end-to-end tests share.
#include "PluginHost.h"
#include "Player.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#ifndef HV_TEST_BUNDLE
#error "HV_TEST_BUNDLE names the bundle under test"
#endif

namespace hv::testing {

inline constexpr double kRate = 48000.0;
inline constexpr Steinberg::int32 kBlock = 256;

class BundleFixture : public ::testing::Test {
protected:
    void SetUp() override { host = openHost(); }

    static std::unique_ptr<host::PluginHost> openHost(host::HostMode mode = host::HostMode::Standard)
    {
        std::string error;
        auto opened = host::PluginHost::open(HV_TEST_BUNDLE, error, mode);
        EXPECT_NE(opened, nullptr) << error;
        return opened;
    }

    static host::ProcessOptions options(bool sideChain = false)
    {
        host::ProcessOptions o;
        o.sampleRate = kRate;
        o.blockSize = kBlock;
        o.sideChain = sideChain;
        return o;
    }

    void start(host::PluginHost& h, const host::ProcessOptions& o)
    {
        std::string error;
        ASSERT_TRUE(h.start(o, error)) << error;
    }

    // Runs blocks of silence, each followed by the host's main-thread work.
    static void runBlocks(host::PluginHost& h, int blocks)
    {
        for (int i = 0; i < blocks; ++i) {
            for (Steinberg::int32 b = 0; b < h.inputBusCount(); ++b)
                for (Steinberg::int32 c = 0; c < h.inputChannels(b); ++c)
                    std::fill_n(h.input(b, c), kBlock, 0.0f);
            h.step(kBlock);
        }
    }

    // Runs blocks of silence until done() holds, at most maxBlocks.
    template <class Done>
    static bool stepUntil(host::PluginHost& h, Done done, int maxBlocks = 200)
    {
        for (int i = 0; i < maxBlocks && !done(); ++i)
            runBlocks(h, 1);
        return done();
    }

    // The normalized value the controller gives a text; fails the test when it refuses.
    static double valueOf(host::PluginHost& h, Steinberg::Vst::ParamID id, const std::string& text)
    {
        double v = -1.0;
        EXPECT_TRUE(h.valueOfText(id, text, v)) << "ID " << id << " refused \"" << text << "\"";
        return v;
    }

    std::unique_ptr<host::PluginHost> host;
};

// Names the host modes in parameterized test names.
inline std::string hostModeName(const ::testing::TestParamInfo<host::HostMode>& info)
{
    return info.param == host::HostMode::ArdourLike ? "ArdourLike" : "Standard";
}

// A folder of its own under the system's temporary folder, removed at the end.
class TempFolder {
public:
    TempFolder()
    {
        path_ = std::filesystem::temp_directory_path()
                / ("vst3host-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    static int& counter()
    {
        static int n = 0;
        return n;
    }
    std::filesystem::path path_;
};

} // namespace hv::testing
