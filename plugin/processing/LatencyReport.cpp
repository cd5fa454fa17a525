/*
 * Records which latency the host was last told, with compare-and-exchange so concurrent claims and
 * unclaims never overwrite each other's value. The audio thread marks a differing latency as
 * waiting, and advance makes it due once enough samples have passed.
 */
#include "LatencyReport.h"

namespace hv {

bool LatencyReport::claim(uint32_t latency, uint32_t& previous)
{
    previous = told_.load(std::memory_order_acquire);
    // A failed exchange reloads previous with another thread's value, so the equality test runs
    // again against it.
    do {
        if (previous == latency)
            return false;
    } while (!told_.compare_exchange_weak(previous, latency, std::memory_order_acq_rel, std::memory_order_acquire));
    return true;
}

void LatencyReport::unclaim(uint32_t latency, uint32_t previous)
{
    // Only when nobody has told another value since.
    told_.compare_exchange_strong(latency, previous, std::memory_order_acq_rel, std::memory_order_relaxed);
}

void LatencyReport::assume(uint32_t latency)
{
    told_.store(latency, std::memory_order_release);
    due_.store(false, std::memory_order_release);
    waiting_.store(false, std::memory_order_relaxed);
}

void LatencyReport::noteInForce(uint32_t latency)
{
    waiting_.store(latency != told_.load(std::memory_order_acquire), std::memory_order_relaxed);
}

void LatencyReport::advance(int32_t samples, float sampleRate)
{
    // Starting at INT64_MAX and never adding past it keeps the first change after a quiet spell
    // immediately due without overflow.
    if (samples > 0 && sinceReport_ < INT64_MAX - samples)
        sinceReport_ += samples;
    if (!waiting_.load(std::memory_order_relaxed))
        return;
    // A rate that is no positive number leaves one report per block at most.
    const float perSecond = sampleRate > 0.0f ? sampleRate / static_cast<float>(kReportsPerSecond) : 0.0f;
    // At 48000 Hz the interval is 48000 / 4 = 12000 samples.
    const int64_t interval = perSecond < 1e12f ? static_cast<int64_t>(perSecond) : 0;
    if (sinceReport_ < interval)
        return;
    waiting_.store(false, std::memory_order_relaxed);
    sinceReport_ = 0;
    due_.store(true, std::memory_order_release);
}

} // namespace hv
