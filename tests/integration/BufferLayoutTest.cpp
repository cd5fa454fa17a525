// The buffers a host may hand to process, through the built bundle: in place
// (the output on the input's buffers, as Ardour does), every main input
// channel on one buffer (a mono source mapped to both inputs), in place on top
// of that, and the side chain on the output's buffers. Each gives the output
// that separate buffers give for the same input and automation, bit for bit,
// on every path of the engine.
#include "BundleFixture.h"
#include "ParameterTag.h"
#include "TestSignals.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace hv::testing {
namespace {

using Steinberg::Vst::ParamID;

// Programme mixes pads with kick patterns on both channels; Quiet is signals::quietNoise, called
// with a different argument for each channel.
enum class Signal { Programme, Quiet };

// A value at the start: a text the controller converts, or a normalized
// value for the parameters the controller does not list.
struct Setting {
    ParamID id;
    const char* text;
    // This stays -1 when text is set, because normalized() reads it only when text is null.
    double normalized = -1.0;
};

// An automation change applied this many seconds into the render.
struct Point {
    double seconds;
    Setting setting;
};

// One parameterized test: the block size, the settings made before start, the automation during
// the render, and whether a side-chain bus is used.
struct Case {
    const char* name;
    Signal signal;
    // This replaces the fixture's block size for every render of the case, the reference render
    // included.
    Steinberg::int32 block;
    std::vector<Setting> settings;
    std::vector<Point> automation;
    bool sideChain = false;
};

// Each render is 0.8 s long, which is 38400 frames at kRate 48000.
constexpr double kSeconds = 0.8;

// Most cases hold a lookahead: only then does the delay line hold audio that
// an in-place write could replace.
const Case kCases[] = {
    {"LfoRunningSpans", Signal::Programme, 256, {{LookaheadTime, "10.00 ms"}}, {}},
    {"LfoParkedSpans", Signal::Quiet, 1024, {{LookaheadTime, "5.00 ms"}}, {}},
    {"NoLookahead", Signal::Programme, 256, {}, {}},
    {"OddBlocksAndRaisedOutput", Signal::Programme, 100, {{LookaheadTime, "10.00 ms"}, {OutputGain, "12.0 dB"}}, {}},
    {"BothCuts", Signal::Programme, 256, {{LookaheadTime, "10.00 ms"}, {LoCut, "200 Hz"}, {HiCut, "2000 Hz"}}, {}},
    {"Oversampling1", Signal::Programme, 256, {{LookaheadTime, "10.00 ms"}, {Oversampling, nullptr, 0.25}}, {}},
    {"Oversampling2", Signal::Programme, 256, {{LookaheadTime, "10.00 ms"}, {Oversampling, nullptr, 0.5}}, {}},
    {"Oversampling3", Signal::Programme, 512, {{LookaheadTime, "10.00 ms"}, {Oversampling, nullptr, 0.75}}, {}},
    {"Oversampling4", Signal::Programme, 256, {{LookaheadTime, "10.00 ms"}, {Oversampling, nullptr, 1.0}}, {}},
    {"PerChannelDetection", Signal::Programme, 256, {{LookaheadTime, "10.00 ms"}, {LinkChannels, "Off"}}, {}},
    {"DuckAndCycles", Signal::Programme, 256,
     {{LookaheadTime, "2.00 ms"}, {Duck, "On"}, {NumberOfCycles, "3"}, {CycleMode, "at least"}}, {}},
    {"BypassAndItsFades", Signal::Programme, 256, {{LookaheadTime, "10.00 ms"}},
     {{0.2, {Bypass, "On"}}, {0.45, {Bypass, "Off"}}}},
    {"MonitorAndItsFades", Signal::Programme, 256, {{LookaheadTime, "10.00 ms"}, {HiCut, "1000 Hz"}},
     {{0.2, {MonitorTrigger, "On"}}, {0.45, {MonitorTrigger, "Off"}}}},
    {"WaveformFadesAndGlides", Signal::Programme, 256, {{LookaheadTime, "10.00 ms"}},
     {{0.1, {Waveform, "Cosine"}}, {0.3, {Depth, "-40.0 dB"}}, {0.4, {OutputGain, "-6.0 dB"}}, {0.5, {Waveform, "Triangle"}}}},
    {"LookaheadChangeFades", Signal::Programme, 256, {{LookaheadTime, "10.00 ms"}},
     {{0.25, {LookaheadTime, "3.00 ms"}}, {0.5, {Oversampling, nullptr, 0.5}}}},
    {"SideChain", Signal::Programme, 256, {{LookaheadTime, "10.00 ms"}}, {}, true},
    {"SideChainPerChannelOversampled", Signal::Programme, 256,
     {{LookaheadTime, "5.00 ms"}, {LinkChannels, "Off"}, {Oversampling, nullptr, 0.5}, {LoCut, "100 Hz"}}, {}, true},
    {"SideChainMonitor", Signal::Programme, 256, {{LookaheadTime, "10.00 ms"}, {MonitorTrigger, "On"}}, {}, true},
};

// The buffer layouts, each against separate buffers with the same input.
enum class Layout { InPlace, SharedMainInput, SharedMainInputInPlace, SideChainOnOutput };

// Names the layout in the failure message of a comparison.
const char* layoutName(Layout layout)
{
    switch (layout) {
    case Layout::InPlace: return "in place";
    case Layout::SharedMainInput: return "one buffer for both inputs";
    case Layout::SharedMainInputInPlace: return "one buffer for both inputs, in place";
    case Layout::SideChainOnOutput: return "side chain on the output buffers";
    }
    return "?";
}

// Both stereo and mono inputs take the same frame count from kRate and kSeconds, so renders of one
// case always match in length.
host::AudioBuffer input(Signal signal, bool mono)
{
    const auto frames = static_cast<int64_t>(kRate * kSeconds);
    host::AudioBuffer audio;
    audio.sampleRate = kRate;
    if (signal == Signal::Quiet) {
        audio.channels = {signals::quietNoise(frames, 3), signals::quietNoise(frames, 5)};
    } else {
        auto left = signals::pad(kRate, frames);
        auto right = signals::pad(kRate, frames, 0.1f);
        const auto kicks = signals::kickPattern(kRate, 150.0, frames);
        for (std::size_t i = 0; i < left.size(); ++i) {
            left[i] += 0.8f * kicks[i];
            // The right channel carries the kicks 2000 frames late and at half level, so the two
            // channels differ. Its first 2000 samples get no kick.
            right[i] += i >= 2000 ? 0.5f * kicks[i - 2000] : 0.0f;
        }
        audio.channels = {left, right};
    }
    // In mono only the left channel is kept. The reference and the shared layouts are then given
    // the same one-channel input.
    if (mono)
        audio.channels.resize(1);
    return audio;
}

// Two different kick patterns, so the side chain differs both from the main input and between its
// own channels.
host::AudioBuffer sideChainInput()
{
    host::AudioBuffer audio;
    audio.sampleRate = kRate;
    const auto frames = static_cast<int64_t>(kRate * kSeconds);
    audio.channels = {signals::kickPattern(kRate, 100.0, frames), signals::kickPattern(kRate, 210.0, frames, 0.5f)};
    return audio;
}

class BufferLayout : public BundleFixture, public ::testing::WithParamInterface<Case> {
protected:
    // A text, when set, is converted by this host's controller. Otherwise the stored value is used
    // as it is, as for Oversampling's 0.25 to 1.0.
    static double normalized(host::PluginHost& h, const Setting& s)
    {
        return s.text != nullptr ? valueOf(h, s.id, s.text) : s.normalized;
    }

    // The case rendered through a fresh instance with the layout's buffers.
    host::AudioBuffer render(const Case& c, const host::ProcessOptions& o, bool mono)
    {
        // Every render opens a fresh host, so nothing from one render, such as delay-line contents
        // or running fades, carries into the next.
        std::unique_ptr<host::PluginHost> h = openHost();
        if (h == nullptr)
            return {};
        // Settings take effect before start. Automation values are converted through the same host
        // before the render begins.
        for (const Setting& s : c.settings)
            h->setParameter(s.id, normalized(*h, s));
        std::vector<host::AutomationPoint> automation;
        for (const Point& p : c.automation)
            automation.push_back({p.seconds, p.setting.id, normalized(*h, p.setting)});
        std::string error;
        // EXPECT rather than ASSERT here, because gtest's ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(h->start(o, error)) << error;
        // The side chain is always built but handed to render only when the case asks for it.
        const host::AudioBuffer side = sideChainInput();
        host::AudioBuffer output;
        host::RenderReport report;
        EXPECT_TRUE(host::render(*h, input(c.signal, mono), c.sideChain ? &side : nullptr, automation, output, report,
                                 error))
            << error;
        // Any NaN or infinity fails the render on its own, whatever the comparison finds.
        EXPECT_EQ(report.nonFiniteSamples, 0);
        return output;
    }

    // std::nullopt gives separate buffers, the reference: each comparison with an empty optional
    // is false, so no flag is set.
    host::ProcessOptions layoutOptions(const Case& c, std::optional<Layout> layout) const
    {
        host::ProcessOptions o = options(c.sideChain);
        o.blockSize = c.block;
        // SharedMainInputInPlace sets both inPlace and sharedMainInput.
        if (layout == Layout::InPlace || layout == Layout::SharedMainInputInPlace)
            o.inPlace = true;
        if (layout == Layout::SharedMainInput || layout == Layout::SharedMainInputInPlace)
            o.sharedMainInput = true;
        if (layout == Layout::SideChainOnOutput)
            o.sideChainOnOutput = true;
        return o;
    }
};

// The first sample at which two renders differ in their bits, or none.
::testing::AssertionResult sameBits(const host::AudioBuffer& expected, const host::AudioBuffer& actual)
{
    // Uses memcmp, so 0.0 and -0.0 count as different even though == calls them equal. The result
    // names the first differing sample of the first channel that differs.
    if (expected.channels.size() != actual.channels.size())
        return ::testing::AssertionFailure() << "channel counts differ";
    for (std::size_t c = 0; c < expected.channels.size(); ++c) {
        const std::vector<float>& e = expected.channels[c];
        const std::vector<float>& a = actual.channels[c];
        if (e.size() != a.size())
            return ::testing::AssertionFailure() << "lengths differ";
        for (std::size_t i = 0; i < e.size(); ++i)
            if (std::memcmp(&e[i], &a[i], sizeof(float)) != 0)
                return ::testing::AssertionFailure()
                       << "channel " << c << " differs from sample " << i << ": " << a[i] << " instead of " << e[i];
    }
    return ::testing::AssertionSuccess();
}

TEST_P(BufferLayout, GivesTheOutputOfSeparateBuffersBitForBit)
{
    const Case& c = GetParam();
    // Each case runs twice, with stereo input and then mono input, and each run gets its own
    // reference from separate buffers.
    for (bool mono : {false, true}) {
        const host::AudioBuffer expected = render(c, layoutOptions(c, std::nullopt), mono);
        // The reference output must be stereo even for mono input, and an ASSERT here stops the
        // case if the reference render failed.
        ASSERT_EQ(expected.channels.size(), 2u);
        std::vector<Layout> layouts;
        // Mono input is tried only with the shared-input layouts, and stereo input only in place,
        // plus side chain on the output when the case has a side chain.
        if (mono)
            layouts = {Layout::SharedMainInput, Layout::SharedMainInputInPlace};
        else
            layouts = {Layout::InPlace};
        if (c.sideChain && !mono)
            layouts.push_back(Layout::SideChainOnOutput);
        for (Layout layout : layouts)
            EXPECT_TRUE(sameBits(expected, render(c, layoutOptions(c, layout), mono))) << layoutName(layout);
    }
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

// Makes one test per entry of kCases, each named by its Case::name.
INSTANTIATE_TEST_SUITE_P(Paths, BufferLayout, ::testing::ValuesIn(kCases), caseName);

} // namespace
} // namespace hv::testing
