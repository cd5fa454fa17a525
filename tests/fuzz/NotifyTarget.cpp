// IConnectionPoint::notify of the processor and of the controller with any
// message: any or no ID, no attribute list, attributes of every type with any
// IDs, strings with unpaired surrogates, binary data of any size, and meter
// blocks that lead into a live processor holding any state. No message may
// crash, throw, leak (LeakSanitizer watches) or make the controller show the
// host a value outside 0..1 or an edit of a parameter it does not publish.
#include "FuzzCheck.h"
#include "FuzzController.h"
#include "FuzzInput.h"
#include "FuzzProcessor.h"
#include "FuzzTargets.h"
#include "DataExchangeHandler.h"
#include "EditorEditInbox.h"
#include "MeterExchangeBlock.h"
#include "OddMessages.h"
#include "ProcessorState.h"

#include <cstring>
#include <string>

namespace hv::fuzz {

using namespace Steinberg;
using namespace Steinberg::Vst;
using hv::testing::HostMessage;
using hv::testing::MessageWithoutAttributes;

namespace {

const char* const kMessageIds[] = {"TextMessage", DataExchangeMessage::kQueueOpened,
                                   DataExchangeMessage::kQueueClosed, DataExchangeMessage::kBlocks, "Look Ahead"};
const char* const kAttributeIds[] = {"Text",
                                     DataExchangeMessage::kUserContextID,
                                     DataExchangeMessage::kBlockSize,
                                     DataExchangeMessage::kNumBlocks,
                                     DataExchangeMessage::kBlockData,
                                     hv::EditorEditInbox::kParamIdAttribute,
                                     hv::EditorEditInbox::kValueAttribute};
constexpr int kAttributeIdCount = sizeof(kAttributeIds) / sizeof(kAttributeIds[0]);

std::string shortText(FuzzInput& in)
{
    const std::vector<std::uint8_t> bytes = in.bytes(in.byte() % 24);
    std::string text(bytes.begin(), bytes.end());
    return text.substr(0, text.find('\0'));
}

void addAttributes(IAttributeList& list, FuzzInput& in)
{
    const int count = in.byte() % 8;
    for (int a = 0; a < count; ++a) {
        const std::uint8_t pick = in.byte();
        const std::string id = pick % (kAttributeIdCount + 1) < kAttributeIdCount
                                   ? kAttributeIds[pick % (kAttributeIdCount + 1)]
                                   : shortText(in);
        switch (in.byte() % 4) {
        case 0: list.setInt(id.c_str(), static_cast<int64>(in.u64())); break;
        case 1: list.setFloat(id.c_str(), in.f64()); break;
        case 2: {
            std::u16string text(in.u16() % 300, u'\0');
            for (char16_t& unit : text)
                unit = static_cast<char16_t>(in.u16() | 1); // no early terminator
            list.setString(id.c_str(), text.c_str());
            break;
        }
        default: {
            const std::vector<std::uint8_t> bytes = in.bytes(in.u16() % 512);
            list.setBinary(id.c_str(), bytes.data(), static_cast<uint32>(bytes.size()));
            break;
        }
        }
    }
}

// A meter block as the processor sends it: its own addresses, any values,
// after any state was restored into it.
IPtr<IMessage> meterBlock(FuzzProcessor& p, FuzzInput& in)
{
    p.setActive(false);
    p.setState(in.bytes(kStateBytes));
    p.setActive(true);
    EffProcessor& proc = p.processor();
    hv::MeterExchangeBlock block{};
    block.elapsedSeconds = &proc.engine.meters.elapsedTotal;
    block.inputPeakLeft = in.f32();
    block.inputPeakRight = in.f32();
    block.outputPeakLeft = in.f32();
    block.outputPeakRight = in.f32();
    block.lfoValueLeft = in.f32();
    block.lfoValueRight = in.f32();
    block.sideChainStatus = in.f32();
    block.parameterMirror = proc.mirror;
    block.processorState = proc.state;
    block.scopeRescaled = in.byte();
    block.scopeWriteIndex = &proc.engine.meters.columnWriteIndex;
    block.scopeMinimums = proc.engine.meters.columnMinimums;
    block.scopeMaximums = proc.engine.meters.columnMaximums;

    IPtr<HostMessage> message = owned(new HostMessage(DataExchangeMessage::kBlocks));
    IAttributeList& list = message->attributes();
    list.setInt(DataExchangeMessage::kUserContextID, 0);
    list.setInt(DataExchangeMessage::kBlockSize, sizeof block);
    list.setInt(DataExchangeMessage::kNumBlocks, 1);
    list.setBinary(DataExchangeMessage::kBlockData, &block, sizeof block);
    return message;
}

// A well-formed "DataExchange" message of blocks larger, or more of them, than
// the processor ever sends (up to 64 KiB x 16 of data, claims up to 4 GiB).
IPtr<IMessage> oversizedExchange(FuzzInput& in)
{
    const std::uint32_t blockSize = sizeof(hv::MeterExchangeBlock) + 1 + in.u16();
    const std::uint32_t numBlocks = 1 + in.byte() % 16;
    IPtr<HostMessage> message = owned(new HostMessage(DataExchangeMessage::kBlocks));
    IAttributeList& list = message->attributes();
    list.setInt(DataExchangeMessage::kUserContextID, 0);
    const bool claimOnly = (in.byte() & 1) != 0;
    list.setInt(DataExchangeMessage::kBlockSize, claimOnly ? std::int64_t {in.u32()} : std::int64_t {blockSize});
    list.setInt(DataExchangeMessage::kNumBlocks, claimOnly ? std::int64_t {in.u32()} : std::int64_t {numBlocks});
    const std::vector<std::uint8_t> bytes(claimOnly ? in.byte() : std::size_t {blockSize} * numBlocks, 0x5A);
    list.setBinary(DataExchangeMessage::kBlockData, bytes.data(), static_cast<uint32>(bytes.size()));
    return message;
}

IPtr<IMessage> anyMessage(FuzzProcessor& p, FuzzInput& in, bool& oversized)
{
    const std::uint8_t raw = in.byte();
    oversized = raw == 255;
    if (oversized)
        return oversizedExchange(in);
    const std::uint8_t kind = raw % 9;
    if (kind == 7)
        return meterBlock(p, in);
    std::string id;
    if (kind < 5)
        id = kMessageIds[kind];
    else if (kind == 5)
        id = shortText(in);
    else if (kind == 8)
        id = hv::EditorEditInbox::kMessageId;
    const char* idText = kind == 6 ? nullptr : id.c_str();
    if ((in.byte() & 1) != 0)
        return owned(static_cast<HostMessage*>(new MessageWithoutAttributes(idText)));
    IPtr<HostMessage> message = owned(new HostMessage(idText));
    addAttributes(message->attributes(), in);
    return message;
}

} // namespace

// Input: a byte choosing the receivers (bit 0 the processor, bit 1 the
// controller, neither: both), then messages: a kind byte (0..4 the IDs the
// plug-in knows, 5 any ID, 6 none, 7 a meter block, 8 the controller's
// "Editor Edit", taken modulo 9; 255 a data-exchange message of blocks larger
// or more than the processor sends) and its contents.
int notifyMessage(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    FuzzProcessor p;
    FuzzController c;
    const std::uint8_t receivers = in.byte() & 3;
    const bool toProcessor = receivers == 0 || (receivers & 1) != 0;
    const bool toController = receivers == 0 || (receivers & 2) != 0;

    for (int m = 0; m < 8 && !in.empty(); ++m) {
        bool oversized = false;
        IPtr<IMessage> message = anyMessage(p, in, oversized);
        if (toProcessor)
            p.processor().notify(message);
        if (toController) {
            beginAllocationCount();
            c.controller().notify(message);
            const long allocations = endAllocationCount();
            HV_FUZZ_CHECK(!oversized || allocations == 0,
                          "an oversized data-exchange message made " << allocations << " allocations");
        }
        c.checkWhatTheHostSees();
    }
    // A quarter second: long enough for edits that came by message to be handed over.
    p.runBlocks(14, FuzzProcessor::kMaxBlock);
    return 0;
}

} // namespace hv::fuzz
