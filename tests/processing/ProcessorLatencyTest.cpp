/*
 * Tests ProcessorLatency through its results. check() takes the engine's latency and whether the
 * call is inside process. Unless hold(true) is on, it sets inForce(), clamping negatives to 0, and
 * returns true only when the host may be told at once. A change made inside process becomes due
 * once report.advance() passes the block, and claimDue() hands it out a single time.
 */
#include "ProcessorLatency.h"

#include <gtest/gtest.h>

namespace {

using hv::ProcessorLatency;

TEST(ProcessorLatency, ACheckPublishesAndSaysWhetherToTellNow)
{
    struct Case {
        const char* what;
        bool held;
        bool insideProcess;
        int32_t engine;
        bool tellNow;
        uint32_t inForce;
    };
    const Case cases[] = {
        {"main thread", false, false, 480, true, 480},
        {"inside process: waits for the block's end", false, true, 480, false, 480},
        {"held while a state is half applied", true, false, 480, false, 0},
        {"held inside process", true, true, 480, false, 0},
        {"no latency below 0", false, false, -5, true, 0},
    };
    for (const Case& c : cases) {
        ProcessorLatency latency;
        latency.hold(c.held);
        EXPECT_EQ(latency.check(c.engine, c.insideProcess), c.tellNow) << c.what;
        EXPECT_EQ(latency.inForce(), c.inForce) << c.what;
    }
}

TEST(ProcessorLatency, AChangeInsideProcessIsDueAtTheBlocksEndAndClaimedOnce)
{
    ProcessorLatency latency;
    EXPECT_FALSE(latency.claimDue()) << "nothing due";
    // Inside process the 480 is published, but telling the host waits until the report is due.
    EXPECT_FALSE(latency.check(480, true));
    latency.report.advance(256, 48000.0f);
    ASSERT_TRUE(latency.report.isDue());
    EXPECT_TRUE(latency.claimDue());
    EXPECT_EQ(latency.report.told(), 480u);
    EXPECT_FALSE(latency.claimDue()) << "taken once";

    // Back to what the host was told before it was due: nothing to send.
    EXPECT_FALSE(latency.check(0, true));
    latency.report.advance(48000, 48000.0f);
    latency.report.assume(0);
    EXPECT_FALSE(latency.claimDue());
}

} // namespace
