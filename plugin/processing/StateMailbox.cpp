/*
 * Passes state, sample rate and ring ticks from the main thread to the audio thread in one letter
 * guarded by a stage word. Other threads read the state under a sequence count, and see a posted
 * state before it is applied.
 */
#include "StateMailbox.h"

#include "SharedMemory.h"

#include <algorithm>
#include <thread>

namespace hv {

template <class Fill> void StateMailbox::post(Fill&& fill)
{
    for (;;) {
        uint32_t stage = stage_.load(std::memory_order_acquire);
        // Stages: 0 empty, 1 filling, 2 full, 3 copying out. A full letter is claimed again, so a
        // later post adds its fields to an unread one, because fill sets only its own.
        if (stage != 3 && stage != 1 &&
            stage_.compare_exchange_weak(stage, 1, std::memory_order_acquire, std::memory_order_relaxed))
            break;
        std::this_thread::yield(); // the audio thread is copying it out: a few hundred nanoseconds
    }
    fill(letter_);
    stage_.store(2, std::memory_order_release);
}

uint64_t StateMailbox::postState(const float* values)
{
    std::copy(values, values + kStateSlots, postedState_);
    // The serial rises before posting, so readState answers with postedState_ until the applied
    // serial catches up.
    const uint64_t serial = postedSerial_.fetch_add(1, std::memory_order_release) + 1;
    post([&](Letter& m) {
        m.hasState = true;
        std::copy(values, values + kStateSlots, m.stateValues);
        m.stateSerial = serial;
    });
    return serial;
}

void StateMailbox::postSampleRate(double sampleRate)
{
    post([&](Letter& m) {
        m.hasSampleRate = true;
        m.sampleRate = sampleRate;
    });
}

void StateMailbox::postRingTick()
{
    post([](Letter& m) { m.tickRings = true; });
}

bool StateMailbox::take(Letter& letter)
{
    uint32_t full = 2;
    if (!stage_.compare_exchange_strong(full, 3, std::memory_order_acquire, std::memory_order_relaxed))
        return false;
    letter = letter_;
    // Clearing the flags makes the next post start from an empty letter.
    letter_.hasSampleRate = letter_.hasState = letter_.tickRings = false;
    stage_.store(0, std::memory_order_release);
    return true;
}

void StateMailbox::beginWrite()
{
    const uint32_t s = sequence_.load(std::memory_order_relaxed);
    // The release fence keeps the count's change ahead of the state stores that follow.
    sequence_.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
}

// A sequence lock: the writer makes the count odd while it changes the
// state; a read that saw an odd count, or a count that moved, is repeated.
void StateMailbox::readState(const float* state, float* out) const
{
    uint64_t applied = 0;
    for (;;) {
        const uint32_t before = sequence_.load(std::memory_order_acquire);
        if ((before & 1u) == 0) {
            for (int32_t slot = 0; slot < kStateSlots; ++slot)
                out[slot] = loadShared(&state[slot]);
            applied = appliedSerial_.load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (sequence_.load(std::memory_order_relaxed) == before)
                break;
        }
        std::this_thread::yield();
    }
    // A posted state not yet applied stands in for the one read.
    if (applied < postedSerial_.load(std::memory_order_relaxed))
        std::copy(postedState_, postedState_ + kStateSlots, out);
}

} // namespace hv
