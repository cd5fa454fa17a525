// The state handed between the main thread and the audio thread while both
// run: every letter and every read is one whole state, never a mix of two.
// Run under ThreadSanitizer in CI.
#include "SharedMemory.h"
#include "StateMailbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

using hv::kStateSlots;
using hv::StateMailbox;

bool whole(const float* values)
{
    for (int32_t slot = 1; slot < kStateSlots; ++slot)
        if (values[slot] != values[0])
            return false;
    return true;
}

TEST(StateMailboxThreads, LettersAndReadsCarryWholeStates)
{
    constexpr int kLetters = 2000;
    StateMailbox mailbox;
    std::vector<float> state(kStateSlots, 0.0f);
    std::atomic<bool> done{false};
    int torn = 0;
    std::atomic<int> taken{0};

    // The audio thread: takes letters and writes the state slot by slot.
    std::thread audio([&] {
        StateMailbox::Letter letter;
        float next = 1.0f;
        while (!done.load(std::memory_order_acquire)) {
            if (mailbox.take(letter)) {
                taken.fetch_add(1, std::memory_order_relaxed);
                if (letter.hasState && !whole(letter.stateValues))
                    ++torn;
                if (letter.hasState)
                    mailbox.noteApplied(letter.stateSerial);
            }
            mailbox.beginWrite();
            for (int32_t slot = 0; slot < kStateSlots; ++slot)
                hv::storeShared(&state[static_cast<size_t>(slot)], next);
            mailbox.endWrite();
            next += 1.0f;
            // A block's pause: a real audio thread writes once per block, and a writer that never
            // pauses leaves the reader's retries no gap (under ThreadSanitizer on two cores the
            // case then took minutes).
            std::this_thread::yield();
        }
    });

    int tornReads = 0;
    std::vector<float> values(kStateSlots);
    std::vector<float> posted(kStateSlots);
    for (int round = 0; taken.load(std::memory_order_relaxed) < kLetters; ++round) {
        if (round % 4 == 0) {
            std::fill(posted.begin(), posted.end(), -static_cast<float>(round));
            mailbox.postState(posted.data());
        } else if (round % 4 == 1) {
            mailbox.postRingTick();
        }
        mailbox.readState(state.data(), values.data());
        if (!whole(values.data()))
            ++tornReads;
    }
    done.store(true, std::memory_order_release);
    audio.join();

    EXPECT_EQ(torn, 0);
    EXPECT_EQ(tornReads, 0);
}

} // namespace
