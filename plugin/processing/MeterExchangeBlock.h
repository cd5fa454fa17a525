#pragma once
// The record the processor hands to the controller about 60 times a second.
// Values travel by copy; the pointers lead into the sending processor's own
// memory, which lives as long as that processor and never moves.
#include <cstddef>
#include <cstdint>

namespace hv {

// Blocks in the processor's data-exchange queue, so also the most that one
// fallback message carries to the controller.
constexpr uint32_t kMeterQueueBlocks = 1;

struct MeterExchangeBlock {
    float* elapsedSeconds;     // the controller reads it, then writes 0
    float inputPeakLeft;
    float inputPeakRight;
    float outputPeakLeft;
    float outputPeakRight;
    float lfoValueLeft;
    float lfoValueRight;
    float sideChainStatus;     // 1 while the side-chain bus was active in the block
    float* parameterMirror;    // 37 floats, read and written by the controller
    float* processorState;     // 58 floats, read only
    uint8_t scopeRescaled;
    int32_t* scopeWriteIndex;
    float* scopeMinimums;      // 258 floats
    float* scopeMaximums;      // 258 floats
};

static_assert(sizeof(void*) == 8, "the block layout is that of a 64-bit build");
static_assert(sizeof(MeterExchangeBlock) == 88);
static_assert(offsetof(MeterExchangeBlock, inputPeakLeft) == 8);
static_assert(offsetof(MeterExchangeBlock, sideChainStatus) == 32);
static_assert(offsetof(MeterExchangeBlock, parameterMirror) == 40);
static_assert(offsetof(MeterExchangeBlock, processorState) == 48);
static_assert(offsetof(MeterExchangeBlock, scopeRescaled) == 56);
static_assert(offsetof(MeterExchangeBlock, scopeWriteIndex) == 64);
static_assert(offsetof(MeterExchangeBlock, scopeMaximums) == 80);

// Processors of this module that are alive now. A block carries raw
// addresses, so a reader dereferences them only when all of them belong to a
// live processor of its own process: blocks from another process, or from a
// processor destroyed while its block was in flight, are ignored.
// Main thread only (processors are made and destroyed there, blocks read there).
namespace LiveProcessorRegistry {
using MainThreadTick = void (*)(void* processor);
void add(const MeterExchangeBlock& addresses, MainThreadTick tick, void* processor);
void remove(const float* processorState);
bool contains(const MeterExchangeBlock& block);
// Gives the processor that sent the block a main-thread tick (for the work
// its audio thread left behind); false when the block is not from a live one.
bool tickSender(const MeterExchangeBlock& block);
} // namespace LiveProcessorRegistry

} // namespace hv
