// Audio, latency, commands and state through the built bundle, run by our own
// host the way a host runs a plug-in.
#include "BundleFixture.h"
#include "ParameterTable.h"
#include "PresetFile.h"
#include "TestSignals.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace hv::testing {
namespace {

using Edit = host::ComponentHandler::Edit;
using EditKind = host::ComponentHandler::EditKind;

// A test programme: a kick pattern at 120 BPM added at half level onto a pad. The sum is copied
// into both channels. The frame count is kRate * seconds, truncated.
host::AudioBuffer programme(double seconds)
{
    const auto frames = static_cast<int64_t>(kRate * seconds);
    const auto kick = signals::kickPattern(kRate, 120.0, frames);
    auto mix = signals::pad(kRate, frames);
    for (std::size_t i = 0; i < mix.size(); ++i)
        mix[i] += 0.5f * kick[i];
    host::AudioBuffer audio;
    audio.sampleRate = kRate;
    audio.channels = {mix, mix};
    return audio;
}

// Adds an offline render wrapper and a filter over the edits the component handler recorded.
class BundleProcessTest : public BundleFixture {
protected:
    // EXPECT rather than ASSERT, so a failed render is recorded but the report is still returned
    // to the caller's checks.
    host::RenderReport render(const host::AudioBuffer& input, host::AudioBuffer& output,
                              std::vector<host::AutomationPoint> automation = {},
                              const host::AudioBuffer* sideChain = nullptr)
    {
        host::RenderReport report;
        std::string error;
        EXPECT_TRUE(host::render(*host, input, sideChain, std::move(automation), output, report, error)) << error;
        return report;
    }

    // Keeps only the edits for one ID, in the order the handler recorded them.
    std::vector<Edit> performEdits(Steinberg::Vst::ParamID id) const
    {
        std::vector<Edit> found;
        for (const Edit& e : host->handler().edits())
            if (e.id == id)
                found.push_back(e);
        return found;
    }
};

// The tests that compare audio run with separate buffers and in place, as Ardour processes.
class BundleAudioTest : public BundleProcessTest, public ::testing::WithParamInterface<bool> {
protected:
    // The fixture's options with in-place processing taken from the test parameter.
    host::ProcessOptions audioOptions()
    {
        host::ProcessOptions o = options();
        o.inPlace = GetParam();
        return o;
    }
};

// The test suffix is InPlace for true and Separate for false.
INSTANTIATE_TEST_SUITE_P(Buffers, BundleAudioTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "InPlace" : "Separate";
                         });

// Settings made before start plus automation during the render must give finite, changed audio.
// The meters must also update the controller's display parameters.
TEST_P(BundleAudioTest, ProgrammeComesOutFiniteAndModulatedWhileMetersReachTheController)
{
    ASSERT_NE(host, nullptr);
    host->setParameter(Depth, valueOf(*host, Depth, "-24.0 dB"));
    host->setParameter(HiCut, valueOf(*host, HiCut, "150 Hz"));
    start(*host, audioOptions());
    const host::AudioBuffer input = programme(2.0);
    host::AudioBuffer output;
    // Automation across the render, including the waveform and the output gain.
    const host::RenderReport report =
        render(input, output,
               {{0.5, Waveform, valueOf(*host, Waveform, "Cosine")},
                {1.0, OutputGain, valueOf(*host, OutputGain, "-6.0 dB")},
                {1.5, LFORate, 1.0}});

    EXPECT_EQ(report.frames, input.frames());
    EXPECT_EQ(report.nonFiniteSamples, 0);
    ASSERT_EQ(output.channels.size(), 2u);
    EXPECT_GT(report.outputPeak, 0.01f);
    // The LFO lowers the level: the output differs from the input.
    float difference = 0.0f;
    for (std::size_t i = 0; i < output.channels[0].size(); ++i)
        difference = std::max(difference, std::fabs(output.channels[0][i] - input.channels[0][i]));
    EXPECT_GT(difference, 0.01f);

    // Meter blocks reached the controller through the run loop and set its displays.
    EXPECT_GT(host->messagesToController().count("DataExchange"), 0u);
    EXPECT_GT(host->runLoop().firedCount(), 0);
    EXPECT_GT(host->controller()->getParamNormalized(InL), 0.0);
    EXPECT_GT(host->controller()->getParamNormalized(OutL), 0.0);
    // Exact equality: the controller holds the automated value itself, not a rounded copy.
    EXPECT_EQ(host->controller()->getParamNormalized(OutputGain), valueOf(*host, OutputGain, "-6.0 dB"));
}

// With bypass on, the output is the input delayed by the reported latency, once the bypass fade is
// over.
TEST_P(BundleAudioTest, BypassPlaysTheInputDelayedByTheLatencyOnceItsFadeHasPassed)
{
    ASSERT_NE(host, nullptr);
    host->setParameter(Bypass, 1.0);
    host->setParameter(LookaheadTime, valueOf(*host, LookaheadTime, "5.00 ms"));
    start(*host, audioOptions());
    const host::AudioBuffer input = programme(1.5);
    host::AudioBuffer output;
    const host::RenderReport report = render(input, output);
    EXPECT_EQ(report.nonFiniteSamples, 0);

    // The latency stays that of the lookahead, and the bypassed input comes
    // that late, so the host's delay compensation keeps the track aligned.
    ASSERT_EQ(host->latency(), 240u);
    // The last half second: the input 240 samples late and no gain, sample for sample.
    const auto from = static_cast<std::size_t>(kRate * 1.0);
    for (std::size_t c = 0; c < 2; ++c) {
        float worst = 0.0f;
        for (std::size_t i = from; i < input.channels[c].size(); ++i)
            worst = std::max(worst, std::fabs(output.channels[c][i] - input.channels[c][i - 240]));
        EXPECT_EQ(worst, 0.0f) << "channel " << c;
    }
}

// Each lookahead change must reach the host as a kLatencyChanged restart and update the latency it
// reads. This holds whether or not the host reactivates the plug-in on restart.
TEST_F(BundleProcessTest, LatencyChangeReachesTheHostAsRestartRequest)
{
    ASSERT_NE(host, nullptr);
    struct Step {
        const char* lookahead;
        Steinberg::uint32 latency;
    };
    // Latency follows the lookahead: 5.00 ms gives 240 samples, 10.0 ms gives 480, and 0 gives
    // none.
    const Step steps[] = {{"5.00 ms", 240}, {"10.0 ms", 480}, {"0", 0}};

    for (bool reactivate : {false, true}) {
        SCOPED_TRACE(reactivate ? "host reactivates on restart" : "host only reads the latency");
        // The previous pass's instance is closed before a new one opens, so each pass starts at
        // latency 0.
        host.reset();
        host = openHost();
        ASSERT_NE(host, nullptr);
        host::ProcessOptions o = options();
        o.reactivateOnLatencyChange = reactivate;
        start(*host, o);
        ASSERT_EQ(host->latency(), 0u);

        for (const Step& s : steps) {
            SCOPED_TRACE(s.lookahead);
            const std::size_t before = host->latencyChanges().size();
            host->setParameter(LookaheadTime, valueOf(*host, LookaheadTime, s.lookahead));
            // Blocks are run until a new latency change is recorded. Reading the latency before
            // then would see the old value.
            ASSERT_TRUE(stepUntil(*host, [&] { return host->latencyChanges().size() > before; }));
            EXPECT_EQ(host->latency(), s.latency);
            EXPECT_EQ(host->processor()->getLatencySamples(), s.latency);
            ASSERT_FALSE(host->handler().restarts().empty());
            EXPECT_NE(host->handler().restarts().back().flags & Steinberg::Vst::kLatencyChanged, 0);
        }
        // One latency change and one "Look Ahead" message per step, none extra. The plug-in must
        // still be running after reactivations.
        EXPECT_EQ(host->latencyChanges().size(), std::size(steps));
        EXPECT_EQ(host->messagesToController().at("Look Ahead"), static_cast<int>(std::size(steps)));
        EXPECT_TRUE(host->running());
    }
}

// A command ID queued to the processor must come back as exactly one begin/perform/end gesture on
// another ID. The host's forwarding of that edit must not cause a second gesture.
TEST_F(BundleProcessTest, CommandInAQueueComesBackAsHostSideEdits)
{
    ASSERT_NE(host, nullptr);
    struct Case {
        Steinberg::Vst::ParamID command;
        Steinberg::Vst::ParamID edited;
        double value; // what the processor stores for the edited ID
        const char* text;
    };
    // Each row: the command, the parameter it changes, the normalized value stored for that
    // parameter, and the text it shows.
    const Case cases[] = {
        {IncreaseCycles, NumberOfCycles, 1.0 / 99.0, "2"},
        {NextWaveform, Waveform, 1.0 / 20.0, "Square"},
        {Paste, AB, 1.0, "On"},
    };
    // A fresh host per case, so edits from an earlier command cannot be counted.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        host.reset();
        host = openHost();
        ASSERT_NE(host, nullptr);
        start(*host, options());
        // Meter blocks reach the controller before the command; they tell the host nothing.
        ASSERT_TRUE(stepUntil(*host, [&] { return host->messagesToController().count("DataExchange") > 0; }));
        // Meter traffic alone must produce no edits, even 20 blocks after the first meter message.
        runBlocks(*host, 20);
        EXPECT_TRUE(host->handler().edits().empty());

        host->queueParameter(c.command, 1.0);
        ASSERT_TRUE(stepUntil(*host, [&] { return !performEdits(c.edited).empty(); }));
        const std::vector<Edit> edits = performEdits(c.edited);
        // One whole gesture: beginEdit, performEdit, endEdit.
        ASSERT_EQ(edits.size(), 3u);
        EXPECT_EQ(edits[0].kind, EditKind::Begin);
        EXPECT_EQ(edits[1].kind, EditKind::Perform);
        EXPECT_EQ(edits[2].kind, EditKind::End);
        // Compared as floats, since the stored value is single precision.
        EXPECT_FLOAT_EQ(static_cast<float>(edits[1].value), static_cast<float>(c.value));
        const std::vector<Edit>& all = host->handler().edits();
        // Every recorded edit, for any ID, must belong to a complete gesture: the kinds cycle
        // Begin, Perform, End from index 0.
        ASSERT_EQ(all.size() % 3, 0u);
        for (std::size_t i = 0; i < all.size(); ++i)
            EXPECT_EQ(all[i].kind, i % 3 == 0 ? EditKind::Begin : i % 3 == 1 ? EditKind::Perform : EditKind::End) << i;
        EXPECT_EQ(host->controller()->getParamNormalized(c.edited), edits[1].value);
        EXPECT_EQ(host->valueText(c.edited, edits[1].value), c.text);
        // The host passed the edit on to the processor, which already holds it: no second echo.
        runBlocks(*host, 20);
        EXPECT_EQ(performEdits(c.edited).size(), 3u);
    }
}

// SideChainStatus shows exactly 1 when the side-chain bus is activated and 0 when not. The
// programme serves as its own side-chain.
TEST_F(BundleProcessTest, SideChainStatusFollowsTheBusActivation)
{
    for (bool sideChain : {false, true}) {
        SCOPED_TRACE(sideChain);
        host.reset();
        host = openHost();
        ASSERT_NE(host, nullptr);
        start(*host, options(sideChain));
        const host::AudioBuffer input = programme(0.3);
        host::AudioBuffer output;
        render(input, output, {}, sideChain ? &input : nullptr);
        EXPECT_EQ(host->controller()->getParamNormalized(SideChainStatus), sideChain ? 1.0 : 0.0);
    }
}

// A state with two banks and a changed lookahead, saved to a preset, must restore a running
// instance. The restore includes the same bytes, the latency and the inactive bank.
TEST_F(BundleProcessTest, StateSavedToAPresetRestoresAFreshInstance)
{
    ASSERT_NE(host, nullptr);
    TempFolder temp;
    const std::string preset = temp.file("state.vstpreset");
    host->setParameter(Depth, valueOf(*host, Depth, "-30.0 dB"));
    host->setParameter(Waveform, valueOf(*host, Waveform, "Saw Up"));
    host->setParameter(LookaheadTime, valueOf(*host, LookaheadTime, "10.0 ms"));
    start(*host, options());
    // Paste copies bank A into B and makes B active. Depth -6 dB below therefore changes only B,
    // and A keeps -30 dB.
    host->queueParameter(Paste, 1.0); // bank B now active, holding bank A's values
    runBlocks(*host, 40);
    host->setParameter(Depth, valueOf(*host, Depth, "-6.0 dB")); // only bank B
    runBlocks(*host, 40);
    std::string error;
    ASSERT_TRUE(host->savePreset(preset, error)) << error;
    std::vector<std::uint8_t> savedComponent, savedController;
    ASSERT_TRUE(host->getState(savedComponent, savedController, error)) << error;
    const auto savedParameters = host->parameters();

    // A host reloading a session hands the state to an instance that is already processing.
    auto fresh = openHost();
    ASSERT_NE(fresh, nullptr);
    start(*fresh, options());
    ASSERT_TRUE(fresh->loadPreset(preset, error)) << error;
    // The restored lookahead reaches the host as a latency change.
    ASSERT_TRUE(stepUntil(*fresh, [&] { return !fresh->latencyChanges().empty(); }));
    // The 10.0 ms lookahead restores to 480 samples, seen by both the processor and the host.
    EXPECT_EQ(fresh->processor()->getLatencySamples(), 480u);
    EXPECT_EQ(fresh->latency(), 480u);
    // The fresh instance is stopped before its state is read. It is started again below before the
    // bank switch.
    fresh->stop();
    std::vector<std::uint8_t> component, controller;
    ASSERT_TRUE(fresh->getState(component, controller, error)) << error;
    // Byte-for-byte equal component and controller states.
    EXPECT_EQ(component, savedComponent);
    EXPECT_EQ(controller, savedController);

    // The controller shows the stored settings (IDs 0..29; the displays are not stored).
    const auto restored = fresh->parameters();
    ASSERT_EQ(restored.size(), savedParameters.size());
    for (std::size_t i = 0; i < restored.size(); ++i) {
        // Only IDs below kStoredParameterCount are compared. Display parameters above them are not
        // part of the state.
        if (restored[i].info.id >= static_cast<Steinberg::Vst::ParamID>(kStoredParameterCount))
            continue;
        SCOPED_TRACE(restored[i].title);
        // The state holds 32-bit floats; the host set some values in double precision.
        EXPECT_FLOAT_EQ(static_cast<float>(restored[i].value), static_cast<float>(savedParameters[i].value));
        EXPECT_EQ(restored[i].text, savedParameters[i].text);
    }
    EXPECT_EQ(fresh->valueText(Depth, fresh->controller()->getParamNormalized(Depth)), "-6.0 dB");
    EXPECT_EQ(fresh->controller()->getParamNormalized(AB), 1.0);

    // Switching back to bank A brings the values of before the paste.
    start(*fresh, options());
    fresh->setParameter(AB, 0.0);
    ASSERT_TRUE(stepUntil(*fresh, [&] {
        return fresh->valueText(Depth, fresh->controller()->getParamNormalized(Depth)) == "-30.0 dB";
    }));
}

// A preset whose class does not match, a truncated preset and a missing file must all fail to
// load. The first two must give their reason in the error.
TEST_F(BundleProcessTest, PresetOfAnotherClassOrDamagedIsRefused)
{
    ASSERT_NE(host, nullptr);
    TempFolder temp;
    std::string error;
    const std::string good = temp.file("good.vstpreset");
    ASSERT_TRUE(host->savePreset(good, error)) << error;
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(host::readFileBytes(good, bytes, error)) << error;

    std::vector<std::uint8_t> otherClass = bytes;
    // One character at offset 8 is flipped between '0' and '1'. The expected reason shows this
    // makes the file claim another class.
    otherClass[8] = otherClass[8] == '0' ? '1' : '0';
    // The last 4 bytes are dropped.
    std::vector<std::uint8_t> truncated(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() - 4));
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"other.vstpreset", otherClass, "belongs to class"},
        {"short.vstpreset", truncated, "truncated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(host::writeFileBytes(temp.file(c.name), c.bytes, error)) << error;
        EXPECT_FALSE(host->loadPreset(temp.file(c.name), error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // A file that does not exist is refused. Its message is not checked.
    EXPECT_FALSE(host->loadPreset(temp.file("missing.vstpreset"), error));
}

} // namespace
} // namespace hv::testing
