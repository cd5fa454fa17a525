#pragma once
// What the main thread hands the audio thread while it may be processing (a
// restored state, a new sample rate, a request to record both undo rings),
// and the sequence lock that lets the main thread read a consistent copy of
// the state the audio thread changes.
//
// The slot's `stage` hands it over: 0 empty, 1 the main thread fills it,
// 2 full, 3 the audio thread empties it. Each side touches the letter only
// while the stage it set says the slot is its own, and the release/acquire
// pair on `stage` carries the letter's contents across. The audio thread
// never waits: it takes the slot only when it is full. The main thread waits
// only while the audio thread copies it out, a few hundred nanoseconds.
//
// The sequence lock: the writer makes the count odd before it changes the
// state and even again after it, with release; a reader that saw an odd count
// or a count that moved while it copied reads again. Each slot is read and
// written as an atomic (SharedMemory.h), so a repeated read is only a wasted
// one, never a torn value. The applied serial is read inside the same lock:
// a copy and the serial it shows belong together, and a copy older than the
// last posted state is replaced by that state.
#include "ProcessorState.h"

#include <atomic>
#include <cstdint>

namespace hv {

class StateMailbox {
public:
    struct Letter {
        bool hasState = false;
        float stateValues[kStateSlots]; // filled only with hasState
        uint64_t stateSerial = 0;
        bool hasSampleRate = false;
        double sampleRate = 0.0;
        bool tickRings = false;
    };

    // ---- main thread ----
    // A restored state (already limited); answers the serial its letter carries.
    uint64_t postState(const float* values);
    void postSampleRate(double sampleRate);
    void postRingTick();
    // A consistent copy of `state`, which the audio thread may be changing,
    // or the posted state when it still waits for the audio thread.
    void readState(const float* state, float* out) const;

    // ---- the thread that runs the engine ----
    // Empties a full slot into `letter`; false when there is nothing to take.
    bool take(Letter& letter);
    // The state of the letter with `serial` is now in force.
    void noteApplied(uint64_t serial) { appliedSerial_.store(serial, std::memory_order_release); }
    // Around every change of the state: a read that overlaps one is repeated.
    void beginWrite();
    void endWrite() { sequence_.fetch_add(1, std::memory_order_release); }

private:
    template <class Fill> void post(Fill&& fill);

    std::atomic<uint32_t> stage_{0};
    Letter letter_{};
    std::atomic<uint32_t> sequence_{0};
    std::atomic<uint64_t> appliedSerial_{0};
    std::atomic<uint64_t> postedSerial_{0}; // written on the main thread
    float postedState_[kStateSlots] = {};   // main thread: the last state posted
};

} // namespace hv
