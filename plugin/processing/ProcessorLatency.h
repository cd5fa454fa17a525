#pragma once
// The processor's latency bookkeeping: the latency in force, what the host
// has been told of it (LatencyReport), and the checks held while a state is
// only half applied. The processor makes and sends the "Look Ahead" messages.
//
// The thread that runs the engine publishes the latency after the engine has
// taken the lookahead it stands for; the host asks for it on any thread, so
// it is an atomic, stored with release and read with acquire.
#include "LatencyReport.h"

#include <atomic>
#include <cstdint>

namespace hv {

class ProcessorLatency {
public:
    LatencyReport report;

    uint32_t inForce(std::memory_order order = std::memory_order_acquire) const { return inForce_.load(order); }
    // The engine's latency in samples (none below 0) is now in force.
    void publish(int32_t engineSamples);

    // While held, checks do nothing: a lookahead half applied is no latency
    // the host should hear of. One check follows once the whole state is in force.
    void hold(bool on) { held_ = on; }
    // A latency check: publishes the engine's latency unless checks are held.
    // Inside process the change waits for the block's end (LatencyReport) and
    // the answer is false; true means: tell the host now, if it changed.
    bool check(int32_t engineSamples, bool insideProcess);
    // Audio thread: takes a due report and records the latency in force as
    // told; true when it differs from what the host knows and must be sent.
    bool claimDue();

private:
    std::atomic<uint32_t> inForce_{0};
    bool held_ = false; // touched only by the thread that runs the engine
};

} // namespace hv
