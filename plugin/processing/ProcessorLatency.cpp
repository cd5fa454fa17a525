/*
 * Publishes the engine's latency, with negatives as 0, into the atomic the host reads. A check
 * made inside process is coalesced into the block-end report, and claimDue turns a due report into
 * a send decision.
 */
#include "ProcessorLatency.h"

#include <algorithm>

namespace hv {

void ProcessorLatency::publish(int32_t engineSamples)
{
    inForce_.store(static_cast<uint32_t>(std::max(engineSamples, 0)), std::memory_order_release);
}

bool ProcessorLatency::check(int32_t engineSamples, bool insideProcess)
{
    if (held_)
        return false;
    publish(engineSamples);
    if (insideProcess) {
        // Told at the block's end, coalesced with the changes of later blocks.
        report.noteInForce(inForce_.load(std::memory_order_relaxed));
        return false;
    }
    return true;
}

bool ProcessorLatency::claimDue()
{
    if (!report.takeDue())
        return false;
    uint32_t previous = 0;
    return report.claim(inForce_.load(std::memory_order_relaxed), previous);
}

} // namespace hv
