#pragma once
// The send step of the meter block: whenever the meters have latched new
// values, one MeterExchangeBlock goes into the processor's data-exchange
// queue, with the addresses of the memory the controller reads and writes.
//
// `send` runs on the audio thread; `forget` on the main thread while nothing
// processes (the queue is closed, replaced or gone). The block travels by
// copy into the queue's own memory, and the queue hands it to the main
// thread; what its pointers reach is shared memory (SharedMemory.h) that
// lives as long as the processor.
#include "DataExchangeHandler.h"
#include "Lfo.h"
#include "MeterExchangeBlock.h"
#include "MeterScope.h"

namespace hv {

class MeterBlockSender {
public:
    // The memory the blocks point into: the engine's meters, the mirror and
    // the stored state; it lives as long as the sender.
    MeterBlockSender(MeterScope& meters, const Lfo& lfo, float* mirror, float* state);

    // A block that carries only the addresses, by which a reader knows this
    // processor (LiveProcessorRegistry).
    MeterExchangeBlock addresses() const;
    void send(Steinberg::Vst::DataExchangeHandler* queue, float sideChainStatus);
    // The block fetched from a queue that is closed or gone.
    void forget() { current_ = {nullptr, 0, Steinberg::Vst::InvalidDataExchangeBlockID}; }

private:
    MeterScope& meters_;
    const Lfo& lfo_;
    float* mirror_;
    float* state_;
    Steinberg::Vst::DataExchangeBlock current_{nullptr, 0, Steinberg::Vst::InvalidDataExchangeBlockID};
};

} // namespace hv
