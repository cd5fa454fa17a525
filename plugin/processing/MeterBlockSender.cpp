/*
 * Fills and sends the meter block. addresses() builds a block that holds only the shared-memory
 * pointers. send() adds the latched peaks, the LFO values and the side-chain status, copies the
 * block into the queue's held block and sends it. The next block is fetched right away into
 * current_.
 */
#include "MeterBlockSender.h"

#include <cstring>

namespace hv {

using namespace Steinberg::Vst;

MeterBlockSender::MeterBlockSender(MeterScope& meters, const Lfo& lfo, float* mirror, float* state)
    : meters_(meters), lfo_(lfo), mirror_(mirror), state_(state)
{
}

MeterExchangeBlock MeterBlockSender::addresses() const
{
    MeterExchangeBlock block{};
    block.elapsedSeconds = &meters_.elapsedTotal;
    block.parameterMirror = mirror_;
    block.processorState = state_;
    block.scopeWriteIndex = &meters_.columnWriteIndex;
    block.scopeMinimums = meters_.columnMinimums;
    block.scopeMaximums = meters_.columnMaximums;
    return block;
}

void MeterBlockSender::send(DataExchangeHandler* queue, float sideChainStatus)
{
    if (!meters_.metersLatched)
        return;
    // The latch is consumed even when no queue or block is available, so those values are dropped
    // rather than sent on a later call.
    meters_.metersLatched = false;
    if (queue == nullptr)
        return;
    if (current_.blockID == InvalidDataExchangeBlockID)
        current_ = queue->getCurrentOrNewBlock();
    if (current_.blockID == InvalidDataExchangeBlockID || current_.data == nullptr)
        return;
    MeterExchangeBlock block = addresses();
    block.inputPeakLeft = meters_.latchedInLeft;
    block.inputPeakRight = meters_.latchedInRight;
    block.outputPeakLeft = meters_.latchedOutLeft;
    block.outputPeakRight = meters_.latchedOutRight;
    block.lfoValueLeft = lfo_.published0;
    block.lfoValueRight = lfo_.published1;
    block.sideChainStatus = sideChainStatus;
    block.scopeRescaled = meters_.historyRescaled ? 1 : 0;
    // Cleared once copied, so each rescale is flagged in one block only.
    meters_.historyRescaled = false;
    std::memcpy(current_.data, &block, sizeof(block));
    queue->sendCurrentBlock();
    current_ = queue->getCurrentOrNewBlock();
}

} // namespace hv
