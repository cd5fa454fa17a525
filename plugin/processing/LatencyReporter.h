#pragma once
// The one owner of the processor's latency: the latency the host reads, what
// the host has been told of it, and when and from which thread it is told. The
// processor reports every change here and asks here when to send "Look Ahead";
// it makes and sends the messages itself.
//
// Nothing is told inside the host call that made the change. A host may hold a
// lock across that call which its restart handling takes again (Ardour 7.3
// during a preset load), or serve the restart by deactivating the processor on
// the calling thread while its audio thread goes on (Ardour 6.9-7.2). A change
// is told on the next main-thread tick of the host's run loop or, in a host
// without one, at the end of the next process block with a message made
// beforehand; current() answers the new latency at once.
//
// Changes the audio thread finds (a tempo ramp under a synced lookahead,
// automated lookahead) are coalesced: the host re-computes its whole graph's
// delay compensation on each restart, so the first change after a quiet spell
// is told at once, later ones at most kReportsPerSecond times a second, and the
// latest value always in the end. Changes made on the main thread are told at
// the next chance.
//
// A change is recorded as told before its message leaves, and only one thread
// sends at a time: a host that serves the restart inside the send and calls
// back finds nothing more to tell.
//
// Threads: engineChanged on the thread that runs the engine (the audio thread
// while processing, else the main thread with process kept out); stateHandedOver
// and hostKnows on the main thread, stateTaken on the audio thread; current on
// any thread; claimAtTick on the main thread, claimAtBlockEnd on the audio
// thread, finishSend and unclaim on the thread that claimed.
#include <atomic>
#include <cstdint>

namespace hv {

class LatencyReporter {
public:
    static constexpr int32_t kReportsPerSecond = 4;

    // ---- changes ----
    // The engine's latency (none below 0) is now in force. From process the
    // change is coalesced; from anywhere else it is told at the next chance.
    void engineChanged(int32_t samples, bool fromProcess);
    // A state handed to the audio thread under this serial (counting up) will
    // put this latency in force: current() answers it from now on.
    void stateHandedOver(uint32_t samples, uint64_t serial);
    // The state of that serial, and the latency it brought, are in force.
    void stateTaken(uint64_t serial);
    // The host reads the latency by itself (after a new sample rate): later
    // changes compare against this, and nothing waits to be told.
    void hostKnows(uint32_t samples);

    // What the host reads: a handed-over state's latency until the audio
    // thread takes it, then the engine's.
    uint32_t current() const;
    uint32_t told() const { return told_.load(std::memory_order_acquire); }

    // ---- telling ----
    // Main-thread tick: true when the host must be told `latency` now; it is
    // recorded as told (`previous` is what it replaced), and the caller sends,
    // then calls finishSend.
    bool claimAtTick(uint32_t& latency, uint32_t& previous);
    // Audio thread, at the end of every block: moves the coalescing clock on;
    // true when this thread must tell the host now (canSend: no main-thread
    // tick will, and a message was made beforehand).
    bool claimAtBlockEnd(int32_t samples, float sampleRate, bool canSend, uint32_t& latency);
    void finishSend() { sending_.store(false, std::memory_order_release); }
    // Instead of finishSend, when the claimed message could not be made: the
    // next chance tries again.
    void unclaim(uint32_t latency, uint32_t previous);

private:
    bool claim(uint32_t& latency, uint32_t& previous);

    std::atomic<uint32_t> inForce_{0};
    std::atomic<uint32_t> told_{0};
    std::atomic<bool> due_{false};
    std::atomic<bool> sending_{false};
    // A handed-over state's latency, answered until its serial is taken.
    std::atomic<uint64_t> handedSerial_{0};
    std::atomic<uint64_t> takenSerial_{0};
    std::atomic<uint32_t> handedLatency_{0};
    // The audio thread's: a coalesced change not yet due, and the samples since
    // it last made one due. (hostKnows clears waiting_ while nothing processes.)
    std::atomic<bool> waiting_{false};
    int64_t sinceReport_ = INT64_MAX;
};

} // namespace hv
