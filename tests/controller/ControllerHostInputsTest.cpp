// What a host hands the controller beyond the usual: separator values of the
// waveform list, state streams that deliver a few bytes at a time, typed texts
// without their terminator, and forged data-exchange messages.
#include "AllocationCounter.h"
#include "ControllerFixture.h"
#include "TestHost.h"
#include "ShortReadStream.h"

#include "DataExchangeHandler.h"
#include "EffProcessor.h"
#include "MeterExchangeBlock.h"
#include "ParameterTag.h"
#include "ProcessorState.h"
#include "WaveformNames.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace hv::testing;

namespace {

using ControllerHostInputs = ControllerFixture;

// The list entry that names an LFO type (the list has a "-" before types 7 and 14).
int32 entryOfType(int32 type) { return type + (type >= 7 ? 1 : 0) + (type >= 14 ? 1 : 0); }

// Every value a host can set, separators included, leaves the parameter on
// the waveform the processor plays: its value, the entry the editor's menu and
// display read, and its text. The list's own texts keep their separators, which
// editors build their menus from.
TEST_F(ControllerHostInputs, EveryWaveformValueShowsTheWaveformThatIsPlayed)
{
    const Parameter* p = controller->getParameterObject(hv::Waveform);
    for (int step = 0; step <= 2300; ++step) {
        const double v = step / 2300.0;
        const int32 type = EffProcessor::waveformType(static_cast<float>(v));
        SCOPED_TRACE(v);
        ASSERT_EQ(controller->setParamNormalized(hv::Waveform, v), kResultOk);
        const double shown = value(hv::Waveform);
        EXPECT_EQ(EffProcessor::waveformType(static_cast<float>(shown)), type);
        EXPECT_EQ(static_cast<int32>(p->toPlain(shown)), entryOfType(type)) << "the entry the editor shows";
        EXPECT_EQ(text(hv::Waveform, shown), MyCompanyName::WaveformNames[entryOfType(type)]);
    }
    // Exactly the values a list's entries have: each plays its own entry.
    for (int entry = 0; entry < 23; ++entry)
        if (entry != 7 && entry != 15) {
            EXPECT_EQ(entryOfType(EffProcessor::waveformType(static_cast<float>(entry / 22.0))), entry);
        }
    EXPECT_EQ(text(hv::Waveform, 7.0 / 22.0), "-");
    EXPECT_EQ(text(hv::Waveform, 15.0 / 22.0), "-");
}

TEST_F(ControllerHostInputs, AComponentStateThroughShortReadsSetsTheParameters)
{
    std::vector<float> slots(hv::kStateSlots, 0.0f);
    slots[hv::Depth] = 0.25f;
    slots[hv::Threshold] = 0.75f;
    for (const std::vector<int>& pieces : {std::vector<int>{1}, {3, 5}, {231, 1}}) {
        ShortReadStream stream(slots.data(), hv::kStateBytes, pieces);
        EXPECT_EQ(controller->setComponentState(&stream), kResultOk);
        EXPECT_EQ(value(hv::Depth), 0.25);
        EXPECT_EQ(value(hv::Threshold), 0.75);
        controller->setParamNormalized(hv::Depth, 0.0);
        controller->setParamNormalized(hv::Threshold, 0.0);
    }
    ShortReadStream ended(slots.data(), hv::kStateBytes - 1, {7});
    EXPECT_EQ(controller->setComponentState(&ended), kResultFalse);
}

// A host's text is a String128: 128 units at most, its terminator possibly
// missing. What lies beyond is never read.
TEST_F(ControllerHostInputs, TypedTextsAreReadToAtMost128Units)
{
    for (ParamID id : {ParamID(hv::OutputGain), ParamID(hv::Bypass), ParamID(hv::Waveform), ParamID(hv::LFOMenu)}) {
        std::basic_string<TChar> text(128, TChar(' '));
        text += TChar('5'); // beyond the String128
        ParamValue v = 0.5;
        EXPECT_EQ(controller->getParamValueByString(id, text.data(), v), kResultFalse) << id;
        EXPECT_EQ(v, 0.5);
    }
    std::basic_string<TChar> withNumber(127, TChar(' '));
    withNumber += TChar('5');
    ParamValue v = 0.0;
    EXPECT_EQ(controller->getParamValueByString(hv::NumberOfCycles, withNumber.data(), v), kResultOk);
}

// Our processor sends one meter block a message; a message claiming more, or
// larger blocks, is refused, and no message leaves memory behind.
TEST_F(ControllerHostInputs, DataExchangeMessagesBeyondWhatTheProcessorSendsAreRefusedWithoutGrowingMemory)
{
    struct Claim {
        std::int64_t blockSize;
        std::int64_t numBlocks;
    };
    const Claim claims[] = {
        {sizeof(hv::MeterExchangeBlock) + 1, 1}, {sizeof(hv::MeterExchangeBlock), 2}, {1 << 20, 1}, {1 << 16, 16}};
    for (const Claim& c : claims) {
        HostMessage msg(DataExchangeMessage::kBlocks);
        msg.attributes().setInt(DataExchangeMessage::kUserContextID, 0);
        msg.attributes().setInt(DataExchangeMessage::kBlockSize, c.blockSize);
        msg.attributes().setInt(DataExchangeMessage::kNumBlocks, c.numBlocks);
        const std::vector<std::uint8_t> data(static_cast<size_t>(c.blockSize * c.numBlocks), 0x11);
        msg.attributes().setBinary(DataExchangeMessage::kBlockData, data.data(), static_cast<uint32>(data.size()));
        AllocationCounter allocations;
        EXPECT_EQ(controller->notify(&msg), kResultOk) << c.blockSize << " x " << c.numBlocks;
        EXPECT_EQ(allocations.count(), 0) << c.blockSize << " x " << c.numBlocks;
    }
    // The block our processor sends takes no memory of its own either.
    HostMessage meter(DataExchangeMessage::kBlocks);
    meter.attributes().setInt(DataExchangeMessage::kUserContextID, 0);
    meter.attributes().setInt(DataExchangeMessage::kBlockSize, sizeof(hv::MeterExchangeBlock));
    meter.attributes().setInt(DataExchangeMessage::kNumBlocks, 1);
    const std::vector<std::uint8_t> data(sizeof(hv::MeterExchangeBlock), 0);
    meter.attributes().setBinary(DataExchangeMessage::kBlockData, data.data(), static_cast<uint32>(data.size()));
    AllocationCounter allocations;
    EXPECT_EQ(controller->notify(&meter), kResultOk);
    EXPECT_EQ(allocations.count(), 0);
}

} // namespace
