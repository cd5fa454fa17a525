#include "LatencyReport.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using hv::LatencyReport;

TEST(LatencyReport, AChangeIsRecordedAsToldOnceAndCanBeTakenBack)
{
    LatencyReport report;
    uint32_t previous = 99;
    EXPECT_FALSE(report.claim(0, previous)) << "nothing told yet means 0";
    ASSERT_TRUE(report.claim(480, previous));
    EXPECT_EQ(previous, 0u);
    EXPECT_EQ(report.told(), 480u);
    // A check that runs again before the message has left finds nothing to tell.
    EXPECT_FALSE(report.claim(480, previous));

    ASSERT_TRUE(report.claim(960, previous));
    report.unclaim(960, previous);
    EXPECT_EQ(report.told(), 480u) << "a message that could not be made tells nothing";
    // Taken back only while nobody has told another value since.
    ASSERT_TRUE(report.claim(960, previous));
    uint32_t later = 0;
    ASSERT_TRUE(report.claim(240, later));
    report.unclaim(960, previous);
    EXPECT_EQ(report.told(), 240u);

    report.assume(1000);
    EXPECT_EQ(report.told(), 1000u);
    EXPECT_FALSE(report.claim(1000, previous));
}

// The audio thread's changes, one per block of 480 samples at 48 kHz (100 a
// second): the first goes at once, then one every quarter second at most.
TEST(LatencyReport, ChangesEveryBlockBecomeDueAtMostFourTimesASecond)
{
    struct Case {
        const char* what;
        int changingBlocks; // blocks whose latency differs from the one before
        int quietBlocks;    // unchanged blocks after them
        int due;            // reports due in all
    };
    const Case cases[] = {
        {"one change", 1, 100, 1},
        {"a ramp of one second", 100, 100, 1 + 4},
        {"a ramp of two seconds, nothing after it", 200, 0, 1 + 7},
        {"a ramp of two seconds, then quiet", 200, 100, 1 + 8},
    };
    for (const Case& c : cases) {
        LatencyReport report;
        int due = 0;
        uint32_t latency = 0;
        uint32_t lastTold = 0;
        for (int block = 0; block < c.changingBlocks + c.quietBlocks; ++block) {
            if (block < c.changingBlocks)
                ++latency;
            report.noteInForce(latency);
            report.advance(480, 48000.0f);
            if (report.takeDue()) {
                ++due;
                uint32_t previous = 0;
                EXPECT_TRUE(report.claim(latency, previous)) << c.what << ", block " << block;
                lastTold = latency;
            }
        }
        EXPECT_EQ(due, c.due) << c.what;
        if (c.quietBlocks >= 25) {
            EXPECT_EQ(lastTold, latency) << c.what << ": the last value is told";
        }
    }
}

TEST(LatencyReport, AChangeThatReturnsToTheToldValueBecomesNothingDue)
{
    LatencyReport report;
    uint32_t previous = 0;
    ASSERT_TRUE(report.claim(480, previous));
    report.noteInForce(480);
    report.advance(48000, 48000.0f);
    EXPECT_FALSE(report.takeDue());
    report.noteInForce(960);
    report.noteInForce(480);
    report.advance(48000, 48000.0f);
    EXPECT_FALSE(report.takeDue());
}

TEST(LatencyReport, ARateThatIsNoNumberStillLetsTheChangeThrough)
{
    for (float rate : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        LatencyReport report;
        report.noteInForce(10);
        report.advance(64, rate);
        EXPECT_TRUE(report.takeDue()) << rate;
        EXPECT_FALSE(report.takeDue()) << rate << ": once";
    }
}

} // namespace
