#pragma once
// What the host has been told of the processor's latency ("Look Ahead"), and
// when the audio thread's changes are told.
//
// A change is recorded as told before the message leaves. Hosts handle the
// message synchronously, on the sender's thread, and some (Ardour 6.9-7.2)
// deactivate and reactivate the processor inside the restart it leads to: the
// latency check in that activation must find nothing left to tell, or each
// re-entry sends again until the stack runs out.
//
// The host re-computes its whole graph's delay compensation on every latency
// restart, so changes the audio thread sees (a tempo ramp under a synced
// lookahead, automated lookahead) are coalesced: the first after a quiet spell
// is told at once, later ones at most kReportsPerSecond times a second, and
// the latest value is always told in the end.
//
// Threads: claim, unclaim, assume and told on any thread; noteInForce and
// advance on the audio thread only; takeDue on whichever thread sends.
#include <atomic>
#include <cstdint>

namespace hv {

class LatencyReport {
public:
    static constexpr int32_t kReportsPerSecond = 4;

    // True when `latency` differs from the latency last told; it is then
    // recorded as told, and `previous` holds the one it replaced.
    bool claim(uint32_t latency, uint32_t& previous);
    // A claimed change whose message could not be sent: the next check tries again.
    void unclaim(uint32_t latency, uint32_t previous);
    // The host reads the latency by itself (after a new sample rate): later
    // changes compare against this, and nothing waits to be told.
    void assume(uint32_t latency);
    uint32_t told() const { return told_.load(std::memory_order_acquire); }

    // Audio thread: the latency in force now; one that differs from the
    // latency told waits to be told.
    void noteInForce(uint32_t latency);
    // Audio thread, once per block: moves the clock on by the block's samples.
    // A waiting change becomes due once the last report lies far enough back.
    void advance(int32_t samples, float sampleRate);
    // True once per due report, for whichever thread sends it.
    bool takeDue() { return due_.exchange(false, std::memory_order_acq_rel); }
    bool isDue() const { return due_.load(std::memory_order_acquire); }

private:
    std::atomic<uint32_t> told_{0};
    std::atomic<bool> due_{false};
    std::atomic<bool> waiting_{false}; // the audio thread's, cleared by assume while it does not process
    int64_t sinceReport_ = INT64_MAX; // audio thread: samples since the last report it made due
};

} // namespace hv
