// The editor's edits of the parameters that are not automatable (the bank
// switch, the lookahead, the commands and steps) reach the processor exactly
// once in both host modes: in our host's standard mode the host passes them on
// and the controller's message for them must not count again; in the
// Ardour-like mode the host drops them, as Ardour 7.3 does, and only the
// message brings them.
#include "BundleFixture.h"
#include "ParameterTag.h"

#include "pluginterfaces/vst/ivstmessage.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace hv::testing {
namespace {

using namespace Steinberg;
using Steinberg::Vst::ParamID;

class EditorEdits : public BundleFixture, public ::testing::WithParamInterface<host::HostMode> {
protected:
    void SetUp() override
    {
        host = openHost(GetParam());
        ASSERT_NE(host, nullptr);
        start(*host, options());
        runBlocks(*host, 4);
    }

    // What the editor does with a control: the controller's own performEdit
    // (not an interface call), inside a gesture, between two blocks.
    void edit(ParamID id, double value)
    {
        auto* controller = static_cast<Vst::EditController*>(host->controller());
        controller->beginEdit(id);
        controller->performEdit(id, value);
        controller->endEdit(id);
    }
    // A click on a command button: pressed (1), then released (0).
    void click(ParamID id)
    {
        auto* controller = static_cast<Vst::EditController*>(host->controller());
        controller->beginEdit(id);
        controller->performEdit(id, 1.0);
        controller->performEdit(id, 0.0);
        controller->endEdit(id);
    }

    std::vector<float> processorState()
    {
        std::vector<std::uint8_t> component, controller;
        std::string error;
        EXPECT_TRUE(host->getState(component, controller, error)) << error;
        std::vector<float> values(component.size() / sizeof(float));
        std::memcpy(values.data(), component.data(), values.size() * sizeof(float));
        EXPECT_EQ(values.size(), 58u);
        return values;
    }
    int messagesToProcessor(const std::string& id) const
    {
        const auto delivered = host->messagesToProcessor();
        const auto it = delivered.find(id);
        return it == delivered.end() ? 0 : it->second;
    }
    bool hostPassedOn(ParamID id) const
    {
        for (const auto& [forwarded, value] : host->forwardedEdits())
            if (forwarded == id)
                return true;
        return false;
    }
    // A second (half) of blocks: long enough for the processor to have
    // learned whether the host passes the edits on, and for a second
    // application of one edit to show.
    void settle() { runBlocks(*host, static_cast<int>(kRate / kBlock)); }
};

INSTANTIATE_TEST_SUITE_P(Modes, EditorEdits, ::testing::Values(host::HostMode::Standard, host::HostMode::ArdourLike),
                         hostModeName);

// One click of each kind: a command once shows where twice would not (a
// second "Paste" makes bank A active again, a second step steps on).
TEST_P(EditorEdits, ACommandOrAStepFromTheEditorActsOnce)
{
    struct Case {
        const char* name;
        ParamID id;
        int slot;       // ProcessorState slot that shows it
        float expected; // after one action
    };
    const Case cases[] = {
        {"Paste makes bank B active", Paste, 0, 1.0f},
        {"IncreaseCycles steps 1 to 2 cycles", IncreaseCycles, NumberOfCycles, 1.0f / 99.0f},
        {"NextWaveform steps Triangle to Square", NextWaveform, Waveform, 1.0f / 20.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host = openHost(GetParam());
        ASSERT_NE(host, nullptr);
        start(*host, options());
        runBlocks(*host, 4);
        ASSERT_NE(processorState()[c.slot], c.expected);

        click(c.id);
        settle();
        EXPECT_FLOAT_EQ(processorState()[c.slot], c.expected);
        EXPECT_EQ(hostPassedOn(c.id), GetParam() == host::HostMode::Standard);
        EXPECT_EQ(messagesToProcessor("Editor Edit"), 2) << "pressed and released: two edits by message";

        // And a second click a second time.
        click(c.id);
        settle();
        if (c.id == Paste)
            EXPECT_FLOAT_EQ(processorState()[0], 0.0f) << "the second paste goes back to bank A";
        else
            EXPECT_FLOAT_EQ(processorState()[c.slot], 2.0f * c.expected);
    }
}

// A typed lookahead reaches the processor, whose latency the host then reads;
// a second value replaces it and the first never comes back.
TEST_P(EditorEdits, ATypedLookaheadSetsTheLatencyAndNeverJumpsBack)
{
    edit(LookaheadTime, valueOf(*host, LookaheadTime, "10"));
    ASSERT_TRUE(stepUntil(*host, [&] { return host->latency() == 480u; })) << "latency " << host->latency();
    edit(LookaheadTime, valueOf(*host, LookaheadTime, "20"));
    settle();
    EXPECT_EQ(host->latency(), 960u);
    std::vector<Steinberg::uint32> seen;
    for (const host::LatencyChange& change : host->latencyChanges())
        if (seen.empty() || seen.back() != change.latency)
            seen.push_back(change.latency);
    EXPECT_EQ(seen, (std::vector<Steinberg::uint32> {480u, 960u}));
    EXPECT_EQ(hostPassedOn(LookaheadTime), GetParam() == host::HostMode::Standard);
}

// The bank switch, and the echo of the processor's own changes, which goes
// to the host and never back to the processor.
TEST_P(EditorEdits, TheBankSwitchActsAndTheEchoIsNotSentBack)
{
    const std::vector<float> before = processorState();
    edit(AB, 1.0);
    settle();
    const std::vector<float> after = processorState();
    EXPECT_FLOAT_EQ(after[0], 1.0f);
    EXPECT_EQ(messagesToProcessor("Editor Edit"), 1);
    // Only the editor's edit went by message: the echo of "AB" to the host did not.
    int echoes = 0;
    for (const auto& e : host->handler().edits())
        echoes += e.kind == host::ComponentHandler::EditKind::Perform && e.id == AB;
    EXPECT_GE(echoes, 1);
    // (The host's echo may bring a default that lies just outside 0..1 back limited.)
    for (std::size_t slot = 1; slot < after.size(); ++slot)
        EXPECT_NEAR(after[slot], before[slot], 1e-5) << "slot " << slot;
}

// An automatable parameter's edit goes through the host alone, in both modes.
TEST_P(EditorEdits, AnAutomatableEditTravelsOnlyThroughTheHost)
{
    edit(Depth, 0.5);
    settle();
    EXPECT_FLOAT_EQ(processorState()[Depth], 0.5f);
    EXPECT_TRUE(hostPassedOn(Depth));
    EXPECT_EQ(messagesToProcessor("Editor Edit"), 0);
}

} // namespace
} // namespace hv::testing
