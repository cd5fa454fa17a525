/*
 * Single-threaded tests of StateMailbox, the hand-off from the main thread to the audio thread. A
 * state, a sample rate and a ring tick posted between two takes gather into one letter, which
 * take() returns once before reporting empty again. A later postState replaces the earlier values
 * and raises the serial. Until noteApplied() gets that letter's serial, readState gives the posted
 * state in place of the live values, so a reader does not see the old live state between take and
 * apply.
 */
#include "StateMailbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using hv::kStateSlots;
using hv::StateMailbox;

// One whole state: all kStateSlots values set to v.
std::vector<float> filled(float v) { return std::vector<float>(kStateSlots, v); }

TEST(StateMailbox, AnEmptySlotGivesNothing)
{
    StateMailbox mailbox;
    StateMailbox::Letter letter;
    EXPECT_FALSE(mailbox.take(letter));
}

// What the main thread posts between two blocks arrives in one letter, and
// only once.
TEST(StateMailbox, PostsBetweenTwoTakesArriveTogetherOnce)
{
    struct Case {
        const char* what;
        bool state, sampleRate, ringTick;
    };
    const Case cases[] = {
        {"a state", true, false, false},
        {"a sample rate", false, true, false},
        {"a ring tick", false, false, true},
        {"all three", true, true, true},
    };
    for (const Case& c : cases) {
        StateMailbox mailbox;
        const std::vector<float> values = filled(0.25f);
        if (c.sampleRate)
            mailbox.postSampleRate(96000.0);
        if (c.state)
            mailbox.postState(values.data());
        if (c.ringTick)
            mailbox.postRingTick();
        StateMailbox::Letter letter;
        ASSERT_TRUE(mailbox.take(letter)) << c.what;
        EXPECT_EQ(letter.hasState, c.state) << c.what;
        EXPECT_EQ(letter.hasSampleRate, c.sampleRate) << c.what;
        EXPECT_EQ(letter.tickRings, c.ringTick) << c.what;
        if (c.state) {
            EXPECT_TRUE(std::equal(values.begin(), values.end(), letter.stateValues)) << c.what;
            EXPECT_EQ(letter.stateSerial, 1u);
        }
        if (c.sampleRate) {
            EXPECT_EQ(letter.sampleRate, 96000.0);
        }
        EXPECT_FALSE(mailbox.take(letter)) << c.what << ": taken once";
    }
}

TEST(StateMailbox, APostedStateStandsInUntilItIsApplied)
{
    StateMailbox mailbox;
    const std::vector<float> live = filled(0.5f);
    const std::vector<float> first = filled(0.1f);
    const std::vector<float> second = filled(0.2f);
    std::vector<float> read(kStateSlots);

    mailbox.readState(live.data(), read.data());
    EXPECT_EQ(read, live);

    // postState returns the serial it gives the post, 1 for the first and 2 for the second, and
    // take reports the last one.
    EXPECT_EQ(mailbox.postState(first.data()), 1u);
    EXPECT_EQ(mailbox.postState(second.data()), 2u);
    mailbox.readState(live.data(), read.data());
    EXPECT_EQ(read, second);

    StateMailbox::Letter letter;
    ASSERT_TRUE(mailbox.take(letter));
    EXPECT_EQ(letter.stateSerial, 2u);
    EXPECT_EQ(letter.stateValues[0], 0.2f) << "a later post replaces the earlier one";
    mailbox.readState(live.data(), read.data());
    EXPECT_EQ(read, second) << "taken is not yet applied";

    // Once the taken serial is noted as applied, readState falls back to the live values passed
    // in.
    mailbox.noteApplied(letter.stateSerial);
    mailbox.readState(live.data(), read.data());
    EXPECT_EQ(read, live);
}

} // namespace
