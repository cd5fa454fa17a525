#include "LatencyReporter.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using hv::LatencyReporter;

// Changes made outside process wait for the next chance to tell, and are told
// once; a message that could not be made is tried again.
TEST(LatencyReporter, AMainThreadChangeIsToldAtTheNextChanceAndOnce)
{
    LatencyReporter r;
    uint32_t latency = 0, previous = 99;
    EXPECT_FALSE(r.claimAtTick(latency, previous)) << "nothing changed";
    r.engineChanged(480, false);
    EXPECT_EQ(r.current(), 480u) << "the host reads the new latency at once";
    EXPECT_EQ(r.told(), 0u) << "nothing is told inside the call";
    ASSERT_TRUE(r.claimAtTick(latency, previous));
    EXPECT_EQ(latency, 480u);
    EXPECT_EQ(previous, 0u);
    EXPECT_EQ(r.told(), 480u) << "recorded as told before the message leaves";
    r.finishSend();
    EXPECT_FALSE(r.claimAtTick(latency, previous)) << "told once";

    r.engineChanged(960, false);
    ASSERT_TRUE(r.claimAtTick(latency, previous));
    r.unclaim(latency, previous);
    EXPECT_EQ(r.told(), 480u) << "a message that could not be made tells nothing";
    ASSERT_TRUE(r.claimAtTick(latency, previous)) << "the next tick tries again";
    EXPECT_EQ(latency, 960u);
    r.finishSend();

    // A change back to what the host knows is nothing to tell.
    r.engineChanged(480, false);
    r.engineChanged(960, false);
    EXPECT_FALSE(r.claimAtTick(latency, previous));
}

// One thread tells at a time: a host that serves the restart inside the send
// and calls back, or another thread meanwhile, finds the change told or waits
// for the next chance.
TEST(LatencyReporter, NothingIsToldWhileASendIsUnderWay)
{
    LatencyReporter r;
    uint32_t latency = 0, previous = 0;
    r.engineChanged(480, false);
    ASSERT_TRUE(r.claimAtTick(latency, previous));
    r.engineChanged(960, false);
    EXPECT_FALSE(r.claimAtTick(latency, previous)) << "re-entered from inside the send";
    EXPECT_FALSE(r.claimAtBlockEnd(256, 48000.0f, true, latency)) << "the audio thread meanwhile";
    r.finishSend();
    ASSERT_TRUE(r.claimAtTick(latency, previous)) << "what changed meanwhile is still due";
    EXPECT_EQ(latency, 960u);
    r.finishSend();
}

// A state handed to the audio thread: its latency is what the host reads from
// the hand-over on, also while the audio thread's older latency is in force.
TEST(LatencyReporter, AHandedOverStateIsReadAtOnceAndToldAfterTheCall)
{
    LatencyReporter r;
    r.engineChanged(100, true);
    r.stateHandedOver(960, 1);
    EXPECT_EQ(r.current(), 960u);
    r.engineChanged(200, true); // a block still running on the old settings
    EXPECT_EQ(r.current(), 960u);
    r.engineChanged(960, true);
    r.stateTaken(1);
    EXPECT_EQ(r.current(), 960u);
    uint32_t latency = 0;
    EXPECT_FALSE(r.claimAtBlockEnd(256, 48000.0f, false, latency)) << "a tick will tell it";
    ASSERT_TRUE(r.claimAtBlockEnd(256, 48000.0f, true, latency)) << "no tick: the block's end tells it";
    EXPECT_EQ(latency, 960u);
    r.finishSend();
}

// The audio thread's changes, one per block of 480 samples at 48 kHz (100 a
// second): the first goes at once, then one every quarter second at most.
TEST(LatencyReporter, ChangesFromProcessAreToldAtMostFourTimesASecond)
{
    struct Case {
        const char* what;
        int changingBlocks; // blocks whose latency differs from the one before
        int quietBlocks;    // unchanged blocks after them
        int told;           // reports in all
    };
    const Case cases[] = {
        {"one change", 1, 100, 1},
        {"a ramp of one second", 100, 100, 1 + 4},
        {"a ramp of two seconds, nothing after it", 200, 0, 1 + 7},
        {"a ramp of two seconds, then quiet", 200, 100, 1 + 8},
    };
    for (const Case& c : cases) {
        LatencyReporter r;
        int told = 0;
        int32_t latency = 0;
        uint32_t lastTold = 0;
        for (int block = 0; block < c.changingBlocks + c.quietBlocks; ++block) {
            if (block < c.changingBlocks)
                r.engineChanged(++latency, true);
            uint32_t value = 0;
            if (r.claimAtBlockEnd(480, 48000.0f, true, value)) {
                ++told;
                lastTold = value;
                r.finishSend();
            }
        }
        EXPECT_EQ(told, c.told) << c.what;
        if (c.quietBlocks >= 25) {
            EXPECT_EQ(lastTold, static_cast<uint32_t>(latency)) << c.what << ": the last value is told";
        }
    }
}

TEST(LatencyReporter, AChangeInProcessThatReturnsToTheToldValueIsNothingToTell)
{
    LatencyReporter r;
    uint32_t latency = 0;
    r.engineChanged(960, true);
    r.engineChanged(0, true);
    EXPECT_FALSE(r.claimAtBlockEnd(48000, 48000.0f, true, latency));
}

// After a new sample rate the host reads the latency by itself.
TEST(LatencyReporter, WhatTheHostReadsByItselfIsNotToldAgain)
{
    LatencyReporter r;
    uint32_t latency = 0, previous = 0;
    r.engineChanged(441, false);
    r.hostKnows(441);
    EXPECT_EQ(r.told(), 441u);
    EXPECT_FALSE(r.claimAtTick(latency, previous));
    r.engineChanged(882, true);
    r.hostKnows(882);
    EXPECT_FALSE(r.claimAtBlockEnd(48000, 48000.0f, true, latency));
}

TEST(LatencyReporter, ARateThatIsNoNumberStillLetsTheChangeThrough)
{
    for (float rate : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        LatencyReporter r;
        uint32_t latency = 0;
        r.engineChanged(10, true);
        EXPECT_TRUE(r.claimAtBlockEnd(64, rate, true, latency)) << rate;
        r.finishSend();
        EXPECT_FALSE(r.claimAtBlockEnd(64, rate, true, latency)) << rate << ": once";
    }
}

TEST(LatencyReporter, NoLatencyBelowZero)
{
    LatencyReporter r;
    r.engineChanged(-5, false);
    EXPECT_EQ(r.current(), 0u);
}

} // namespace
