// What the controller tells the host of its own accord, through the built
// bundle in our host: the edits `vst3host -v` prints. A host takes each as a
// user's gesture (a session marked modified, touch automation written), so an
// instance nobody touched sends none, whether it renders or its state is
// reloaded; a command the processor carries out still comes back as one.
#include "BundleFixture.h"
#include "ParameterTag.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hv::testing {
namespace {

using Edit = host::ComponentHandler::Edit;
using EditKind = host::ComponentHandler::EditKind;

// The standard mode: the Ardour-like one brings meter blocks to the
// controller only through an open editor.
class HostEdits : public BundleFixture {
protected:
    void SetUp() override
    {
        BundleFixture::SetUp();
        ASSERT_NE(host, nullptr);
        start(*host, options());
    }

    // A second of a pad through the plug-in, as `vst3host -g pad` renders it.
    void renderASecond()
    {
        host::AudioBuffer input;
        input.sampleRate = kRate;
        const auto mix = signals::pad(kRate, static_cast<int64_t>(kRate));
        input.channels = {mix, mix};
        host::AudioBuffer output;
        host::RenderReport report;
        std::string error;
        ASSERT_TRUE(host::render(*host, input, nullptr, {}, output, report, error)) << error;
        ASSERT_GT(report.frames, 0);
    }

    // The edits as `vst3host -v` lists them, for a failure's message.
    std::string editList() const
    {
        std::string list;
        for (const Edit& e : host->handler().edits())
            list += std::string(e.kind == EditKind::Begin ? " begin " : e.kind == EditKind::End ? " end " : " perform ")
                    + std::to_string(e.id);
        return list;
    }

    // Meter blocks reached the controller, so an echo had its chance.
    bool metersArrived() const { return host->controller()->getParamNormalized(InL) > 0.0; }
};

TEST_F(HostEdits, AnUntouchedInstanceSendsNoneWhileRenderingNorWhenItsStateIsReloaded)
{
    renderASecond();
    ASSERT_TRUE(metersArrived());
    EXPECT_TRUE(host->handler().edits().empty()) << "during the render:" << editList();

    // The host hands the processor's own state back to both sides, as a reload does.
    std::vector<std::uint8_t> component, controller;
    std::string error;
    ASSERT_TRUE(host->getState(component, controller, error)) << error;
    ASSERT_TRUE(host->setState(component, controller, error)) << error;
    renderASecond();
    EXPECT_TRUE(host->handler().edits().empty()) << "after the reload:" << editList();

    // The processor's own step still reaches the host, once.
    host->queueParameter(NextWaveform, 1.0);
    ASSERT_TRUE(stepUntil(*host, [&] { return !host->handler().edits().empty(); })) << "no echo at all";
    runBlocks(*host, 20);
    const std::vector<Edit>& edits = host->handler().edits();
    ASSERT_EQ(edits.size(), 3u) << editList();
    EXPECT_EQ(edits[1].kind, EditKind::Perform);
    EXPECT_EQ(edits[1].id, static_cast<Steinberg::Vst::ParamID>(Waveform));
    EXPECT_EQ(host->valueText(Waveform, edits[1].value), "Square");
}

// A session reloaded with other values than the instance holds: the host
// hands them to the controller too, so it hears nothing back.
TEST_F(HostEdits, AStateWithOtherValuesLoadedIntoARunningInstanceSendsNone)
{
    auto other = openHost();
    ASSERT_NE(other, nullptr);
    other->setParameter(Depth, valueOf(*other, Depth, "-30.0 dB"));
    other->setParameter(LookaheadTime, valueOf(*other, LookaheadTime, "5.00 ms"));
    start(*other, options());
    other->queueParameter(Paste, 1.0); // bank B active, then a value of its own
    runBlocks(*other, 20);
    other->setParameter(OutputGain, valueOf(*other, OutputGain, "-6.0 dB"));
    runBlocks(*other, 20);
    std::vector<std::uint8_t> component, controller;
    std::string error;
    ASSERT_TRUE(other->getState(component, controller, error)) << error;

    renderASecond();
    host->handler().clearRecords(); // the reload's alone
    ASSERT_TRUE(host->setState(component, controller, error)) << error;
    renderASecond();
    ASSERT_TRUE(metersArrived());
    EXPECT_TRUE(host->handler().edits().empty()) << editList();
    EXPECT_EQ(host->valueText(OutputGain, host->controller()->getParamNormalized(OutputGain)), "-6.0 dB");
    EXPECT_EQ(host->controller()->getParamNormalized(AB), 1.0);
}

} // namespace
} // namespace hv::testing
