#include "LatencyReporter.h"

#include <algorithm>

namespace hv {

void LatencyReporter::engineChanged(int32_t samples, bool fromProcess)
{
    const auto latency = static_cast<uint32_t>(std::max(samples, 0));
    const uint32_t before = inForce_.exchange(latency, std::memory_order_acq_rel);
    if (fromProcess)
        waiting_.store(latency != told_.load(std::memory_order_acquire), std::memory_order_relaxed);
    else if (latency != before)
        due_.store(true, std::memory_order_release); // a check that finds the same latency hurries nothing on
}

void LatencyReporter::stateHandedOver(uint32_t samples, uint64_t serial)
{
    // The latency first, then the serial with release: a reader that sees the
    // serial sees the latency that goes with it.
    handedLatency_.store(samples, std::memory_order_relaxed);
    handedSerial_.store(serial, std::memory_order_release);
    due_.store(true, std::memory_order_release);
}

void LatencyReporter::stateTaken(uint64_t serial) { takenSerial_.store(serial, std::memory_order_release); }

void LatencyReporter::hostKnows(uint32_t samples)
{
    told_.store(samples, std::memory_order_release);
    waiting_.store(false, std::memory_order_relaxed);
    due_.store(current() != samples, std::memory_order_release);
}

uint32_t LatencyReporter::current() const
{
    const uint64_t handed = handedSerial_.load(std::memory_order_acquire);
    if (takenSerial_.load(std::memory_order_acquire) < handed)
        return handedLatency_.load(std::memory_order_relaxed);
    return inForce_.load(std::memory_order_acquire);
}

bool LatencyReporter::claim(uint32_t& latency, uint32_t& previous)
{
    bool idle = false;
    if (!sending_.compare_exchange_strong(idle, true, std::memory_order_acq_rel, std::memory_order_relaxed))
        return false; // another thread is telling the host; what is due stays due
    due_.store(false, std::memory_order_release);
    latency = current();
    previous = told_.load(std::memory_order_acquire);
    if (latency == previous) {
        finishSend();
        return false;
    }
    told_.store(latency, std::memory_order_release);
    return true;
}

bool LatencyReporter::claimAtTick(uint32_t& latency, uint32_t& previous)
{
    if (!due_.load(std::memory_order_acquire))
        return false;
    return claim(latency, previous);
}

bool LatencyReporter::claimAtBlockEnd(int32_t samples, float sampleRate, bool canSend, uint32_t& latency)
{
    if (samples > 0 && sinceReport_ < INT64_MAX - samples)
        sinceReport_ += samples;
    if (waiting_.load(std::memory_order_relaxed)) {
        // A rate that is no positive number leaves one report per block at most.
        const float perSecond = sampleRate > 0.0f ? sampleRate / static_cast<float>(kReportsPerSecond) : 0.0f;
        const int64_t interval = perSecond < 1e12f ? static_cast<int64_t>(perSecond) : 0;
        if (sinceReport_ >= interval) {
            waiting_.store(false, std::memory_order_relaxed);
            sinceReport_ = 0;
            due_.store(true, std::memory_order_release);
        }
    }
    if (!canSend || !due_.load(std::memory_order_acquire))
        return false;
    uint32_t previous = 0;
    return claim(latency, previous);
}

void LatencyReporter::unclaim(uint32_t latency, uint32_t previous)
{
    // Only when nobody has told another value since.
    told_.compare_exchange_strong(latency, previous, std::memory_order_acq_rel, std::memory_order_relaxed);
    due_.store(true, std::memory_order_release);
    finishSend();
}

} // namespace hv
