/*
 * Tests TriggerDetector, which turns input levels into per-channel gate bytes. A sample whose
 * magnitude is above the threshold restarts a hold counter, and the level stays present for
 * holdLength samples; with duck, loud samples close the gate instead. The gate routine chosen by
 * cycle mode turns presence into an open gate bounded by gateLength, and an onset counter holds
 * gateOut back by onsetLength. Rate, cycle and onset setters recompute lengths and rescale
 * counters of a running gate, while changes to the active channel count put every channel at rest.
 */
#include <gtest/gtest.h>

#include "TriggerDetector.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

using namespace hv;

namespace {

// Non-finite inputs and the int32 limit drive the NaN, damaged-setting and saturation cases.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();

// A run of length samples with the trigger either all on or all off.
struct Segment {
    bool on;
    int32_t length;
};

// Concatenates segments into one per-sample trigger pattern: {{true, 1}, {false, 20}} gives 21
// samples, only index 0 true.
std::vector<bool> expand(std::initializer_list<Segment> segments)
{
    std::vector<bool> samples;
    for (const Segment& s : segments)
        samples.insert(samples.end(), static_cast<size_t>(s.length), s.on);
    return samples;
}

// Runs of true values as (first index, length).
using Runs = std::vector<std::pair<int32_t, int32_t>>;

// Extends the last run when a true sample sits right after its end, so {T, T, F, T} gives {(0, 2),
// (3, 1)}.
Runs runsOf(const std::vector<bool>& samples)
{
    Runs runs;
    for (int32_t i = 0; i < static_cast<int32_t>(samples.size()); ++i) {
        if (!samples[static_cast<size_t>(i)])
            continue;
        if (!runs.empty() && runs.back().first + runs.back().second == i)
            ++runs.back().second;
        else
            runs.push_back({i, 1});
    }
    return runs;
}

// A channel at rest has every counter equal to its length, that is run out, and both gate bytes at
// 0.
void expectAtRest(const TriggerDetector& d, int32_t channel)
{
    EXPECT_EQ(d.holdCount[channel], d.holdLength) << "channel " << channel;
    EXPECT_EQ(d.gateCount[channel], d.gateLength) << "channel " << channel;
    EXPECT_EQ(d.onsetCount[channel], d.onsetLength) << "channel " << channel;
    EXPECT_EQ(d.gateOpen[channel], 0) << "channel " << channel;
    EXPECT_EQ(d.gateOut[channel], 0) << "channel " << channel;
}

// One linked channel at 48 kHz, threshold 0.1 (-20 dB).
class DetectorAt48k : public ::testing::Test {
protected:
    // Hold is 1200 samples at 48 kHz, and with the default 1 Hz, one cycle, the gate is 47952; -20
    // dB makes the threshold 0.1.
    void SetUp() override
    {
        d.setChannels(1);
        d.setSampleRate(48000.0f);
        d.setThresholdDb(-20.0f);
    }

    // Feeds n samples of one level on up to two channels and returns the first gate byte.
    std::vector<bool> feed(float level, int32_t n)
    {
        // Both slots carry the level so the feeder works for one or two channels; only channel 0's
        // output is recorded.
        const float x[2] = {level, level};
        std::vector<bool> out;
        for (int32_t k = 0; k < n; ++k) {
            d.detect(x);
            out.push_back(d.gateOut[0] != 0);
        }
        return out;
    }

    // Returns total samples indexed from the pulse's first sample: full scale for pulse samples,
    // silence after.
    std::vector<bool> feedPulseThenSilence(int32_t pulse, int32_t total)
    {
        std::vector<bool> out = feed(1.0f, pulse);
        const std::vector<bool> rest = feed(0.0f, total - pulse);
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    }

    TriggerDetector d;
};

// A linked detector keeps one active channel even with 0 inputs, so channel 0's arrays exist
// before any setter. It dispatches through a member pointer for detection and a free function for
// the gate.
TEST(TriggerDetector, NewDetectorIsLinkedWithOneChannelAtRest)
{
    TriggerDetector d;
    EXPECT_TRUE(d.linked);
    EXPECT_EQ(d.channels, 0);
    EXPECT_EQ(d.activeChannels, 1);
    EXPECT_EQ(d.detectRoutine, &TriggerDetector::detectLinked);
    EXPECT_EQ(d.gateRoutine, &gateAtLeast);
    EXPECT_EQ(d.sampleRate, 44100.0f);
    EXPECT_EQ(d.cycleRate, 1.0f);
    EXPECT_EQ(d.cycles, 1);
    EXPECT_EQ(d.holdLength, 0);
    EXPECT_EQ(d.gateLength, 0);
    ASSERT_NE(d.gateOut, nullptr);
    EXPECT_EQ(d.holdCount[0], 0);
    EXPECT_EQ(d.onsetCount[0], 0);
    EXPECT_EQ(d.gateCount[0], 0);
    EXPECT_EQ(d.gateOpen[0], 0);
    EXPECT_EQ(d.gateOut[0], 0);
}

TEST(TriggerDetector, LengthsAreTheHoldAndTheCyclesLessOneMillisecond)
{
    struct Case {
        float sampleRate, cycleRate;
        int32_t cycles;
        float onsetMs;
        int32_t hold, onset, gate;
    };
    // Hold is 25 ms rounded (44100 * 0.025 = 1102.5 gives 1103), and onset is the delay in samples
    // (10 ms gives 480). Gate is cycles / cycleRate seconds less 1 ms plus onset, rounded by
    // adding 0.5 and truncating: 48000 - 48 = 47952, 4/3 s gives 64000 - 48 = 63952, and 44100 -
    // 44.1 = 44055.9 gives 44056.
    const Case cases[] = {
        {44100.0f, 1.0f, 1, 0.0f, 1103, 0, 44056},
        {48000.0f, 1.0f, 1, 0.0f, 1200, 0, 47952},
        {48000.0f, 3.0f * 0.33333334f, 1, 0.0f, 1200, 0, 47952}, // AB type at 3 Hz
        {48000.0f, 3.0f, 4, 0.0f, 1200, 0, 63952},
        {48000.0f, 2.0f, 1, 0.0f, 1200, 0, 23952},
        {48000.0f, 1.0f, 1, 10.0f, 1200, 480, 48432},
        {1000.0f, 1000.0f, 1, 0.0f, 25, 0, 0},
        {1000.0f, 2000.0f, 1, 0.0f, 25, 0, 0}, // -0.5 + 0.5 truncates to 0
        {1000.0f, 4000.0f, 1, 0.0f, 25, 0, 0}, // -0.25 truncates toward zero
    };
    for (const Case& c : cases) {
        TriggerDetector d;
        d.setSampleRate(c.sampleRate);
        d.setCycleRate(c.cycleRate);
        d.setCycles(c.cycles);
        d.setOnsetDelayMs(c.onsetMs);
        EXPECT_EQ(d.holdLength, c.hold) << c.sampleRate << " Hz";
        EXPECT_EQ(d.onsetLength, c.onset) << c.onsetMs << " ms";
        EXPECT_EQ(d.gateLength, c.gate) << c.cycles << " cycles at " << c.cycleRate << " Hz, " << c.sampleRate;
        // With no run in progress, new lengths leave channel 0's counters run out at those
        // lengths.
        expectAtRest(d, 0);
    }
}

TEST(TriggerDetector, SetCycleModePicksTheGateAndKeepsItForUnknownModes)
{
    TriggerDetector d;
    // Mode 0 picks gateAtLeast, 1 gateAtMost and 2 gateExactly; any other mode is stored, but the
    // previous routine stays.
    d.setCycleMode(1);
    EXPECT_EQ(d.gateRoutine, &gateAtMost);
    d.setCycleMode(7);
    EXPECT_EQ(d.cycleMode, 7);
    EXPECT_EQ(d.gateRoutine, &gateAtMost);
    d.setCycleMode(-1);
    EXPECT_EQ(d.gateRoutine, &gateAtMost);
    d.setCycleMode(2);
    EXPECT_EQ(d.gateRoutine, &gateExactly);
    d.setCycleMode(0);
    EXPECT_EQ(d.gateRoutine, &gateAtLeast);
}

// Gate routines driven directly with trigger patterns. At 1 kHz a 100 Hz cycle
// rate gives a gate of (10 - 1) ms = 9 samples; 1 kHz gives a gate of 0.
TEST(TriggerDetector, GateModesFollowTheirRules)
{
    struct Case {
        const char* what;
        int32_t mode;
        float cycleRate;
        std::vector<bool> trigger;
        Runs open;
    };
    // With L = 9, at least stays open for the trigger plus L samples, or for as long as a longer
    // trigger lasts. At most closes after L samples or when the trigger drops, and a trigger
    // outlasting L must end before a new run. Exactly gives L samples from a rising edge: a
    // trigger at index 10 is ignored and one at 11 starts a second run.
    const Case cases[] = {
        {"at least, 1-sample trigger: L + 1", 0, 100.0f, expand({{true, 1}, {false, 20}}), {{0, 10}}},
        {"at most, 1-sample trigger: 1", 1, 100.0f, expand({{true, 1}, {false, 20}}), {{0, 1}}},
        {"exactly, 1-sample trigger: L", 2, 100.0f, expand({{true, 1}, {false, 20}}), {{0, 9}}},
        {"at least follows a long trigger", 0, 100.0f, expand({{true, 15}, {false, 2}, {true, 1}, {false, 15}}),
         {{0, 15}, {17, 10}}},
        {"at least: a retrigger neither restarts nor extends", 0, 100.0f,
         expand({{true, 1}, {false, 3}, {true, 1}, {false, 20}}), {{0, 10}}},
        {"at most: trigger outlasting L stays closed until it ends", 1, 100.0f,
         expand({{true, 20}, {false, 5}, {true, 3}, {false, 5}}), {{0, 9}, {25, 3}}},
        {"at most: trigger of exactly L, then a new one", 1, 100.0f,
         expand({{true, 9}, {false, 1}, {true, 1}, {false, 5}}), {{0, 9}, {10, 1}}},
        {"exactly: held trigger gives one run; a second needs a drop", 2, 100.0f,
         expand({{true, 30}, {false, 1}, {true, 2}, {false, 20}}), {{0, 9}, {31, 9}}},
        {"exactly: a retrigger during the run changes nothing", 2, 100.0f,
         expand({{true, 1}, {false, 3}, {true, 1}, {false, 20}}), {{0, 9}}},
        {"exactly: not yet re-armed on the sample the count runs out", 2, 100.0f,
         expand({{true, 1}, {false, 9}, {true, 1}, {false, 12}}), {{0, 9}}},
        {"exactly: re-armed on the first free sample after the run", 2, 100.0f,
         expand({{true, 1}, {false, 10}, {true, 1}, {false, 12}}), {{0, 9}, {11, 9}}},
        {"at least, gate 0: follows the trigger", 0, 1000.0f, expand({{true, 3}, {false, 2}, {true, 1}, {false, 3}}),
         {{0, 3}, {5, 1}}},
        {"at most, gate 0: always closed", 1, 1000.0f, expand({{true, 3}, {false, 2}, {true, 1}, {false, 3}}), {}},
        {"exactly, gate 0: always closed", 2, 1000.0f, expand({{true, 3}, {false, 2}, {true, 1}, {false, 3}}), {}},
    };
    for (const Case& c : cases) {
        TriggerDetector d;
        d.setSampleRate(1000.0f);
        d.setCycleRate(c.cycleRate);
        d.setCycleMode(c.mode);
        std::vector<bool> open;
        // The routine gets channel 0's trigger bit and returns whether the gate is open on that
        // sample; no level or hold takes part.
        for (bool t : c.trigger)
            open.push_back(d.gateRoutine(d, t, 0));
        EXPECT_EQ(runsOf(open), c.open) << c.what;
    }
}

// Each quiet sample adds 1 to the hold count. The level stays present while the count is below
// 1200, so gateOut drops on the 1200th quiet sample.
TEST_F(DetectorAt48k, OneSampleAboveKeepsTheLevelPresentForTheHold)
{
    d.setCycleMode(1); // "at most" with a long gate shows the presence itself
    float level = 0.5f;
    d.detect(&level);
    EXPECT_EQ(d.holdCount[0], 0);
    level = 0.0f;
    for (int32_t k = 1; k < 1200; ++k) {
        d.detect(&level);
        ASSERT_EQ(d.holdCount[0], k);
        ASSERT_EQ(d.gateOut[0], 1) << k;
    }
    d.detect(&level);
    EXPECT_EQ(d.holdCount[0], 1200);
    EXPECT_EQ(d.gateOut[0], 0);
    d.detect(&level);
    EXPECT_EQ(d.holdCount[0], 1200) << "the count stops at the hold";
}

// The level's magnitude is compared, so -1.0000001 is above while exactly 1.0 against a threshold
// of 1.0 is not.
TEST_F(DetectorAt48k, TheThresholdIsStrictAndNaNIsNotAbove)
{
    d.setCycleMode(1);
    d.setThresholdDb(0.0f); // powf(10, 0) = 1 exactly
    EXPECT_EQ(d.threshold, 1.0f);
    EXPECT_EQ(feed(1.0f, 1).back(), false);
    EXPECT_EQ(feed(kNaN, 1).back(), false);
    EXPECT_EQ(feed(-1.0000001f, 1).back(), true);
    EXPECT_EQ(d.holdCount[0], 0);
}

// Loud samples at indices 0 to 99 close the gate. It opens once the hold has run out 1200 samples
// after index 99, at 1299, and stays open to the end.
TEST_F(DetectorAt48k, DuckTriggersOnSilenceAndAHoldAfterTheLevelFalls)
{
    d.setCycleMode(1);
    d.setDuck(true);
    EXPECT_EQ(feed(0.0f, 1).back(), true) << "silence at the input triggers at once";

    const std::vector<bool> out = feedPulseThenSilence(100, 3000);
    const Runs expected = {{99 + 1200, 3000 - 99 - 1200}};
    EXPECT_EQ(runsOf(out), expected) << "closed while loud, open the hold after the last loud sample";
}

TEST_F(DetectorAt48k, OnsetDelayHoldsTheOutputBack)
{
    d.setOnsetDelayMs(10.0f);
    ASSERT_EQ(d.gateLength, 48432);
    for (int32_t mode : {0, 2}) {
        d.setCycleMode(mode);
        feed(0.0f, 1); // a closed sample starts the onset count from 0
        // The output run starts at index 480, the onset in samples, while the gate itself opened
        // on the pulse at index 0.
        const Runs runs = runsOf(feedPulseThenSilence(1, 60000));
        // "at least" gives one sample more than the cycles less 1 ms.
        const Runs expected = {{480, mode == 0 ? 47953 : 47952}};
        EXPECT_EQ(runs, expected) << "mode " << mode;
    }
    // The gate itself opened at the trigger: the onset count ran while the output waited.
    d.setCycleMode(1);
    // The preceding silence reset the onset count, so one loud sample opens the gate but leaves
    // the count at 1 of 480.
    feed(1.0f, 1);
    EXPECT_EQ(d.gateOpen[0], 1);
    EXPECT_EQ(d.onsetCount[0], 1);
    EXPECT_EQ(d.gateOut[0], 0);
}

TEST_F(DetectorAt48k, AtRestTheOnsetCountHasRunOut)
{
    // Rest means every counter run out, the onset's included: a trigger on the
    // very first sample after a resize passes at once. Any closed sample resets it.
    d.setOnsetDelayMs(10.0f);
    d.setChannels(2);
    d.setLinked(false);
    d.setLinked(true);
    expectAtRest(d, 0);
    EXPECT_EQ(feed(1.0f, 1).back(), true);
    d.setLinked(false);
    d.setLinked(true);
    expectAtRest(d, 0);
    feed(0.0f, 1);
    EXPECT_EQ(d.onsetCount[0], 0);
    // From 0 the onset runs 480 samples, so of 481 loud samples only the last reaches gateOut.
    EXPECT_EQ(runsOf(feed(1.0f, 481)), (Runs{{480, 1}}));
}

TEST_F(DetectorAt48k, OnsetDelayRestartsWithEveryRun)
{
    d.setOnsetDelayMs(10.0f);
    d.setCycleMode(1);
    // "at most" stays open only while the level is present (the 1200-sample
    // hold), so each pulse gives 1200 - 480 output samples, each after its own onset.
    feed(0.0f, 1);
    std::vector<bool> out = feedPulseThenSilence(1, 5000);
    // The silence after the pulse closed the gate and zeroed the onset count, so the pulse at 5000
    // waits its own 480 samples.
    EXPECT_EQ(d.onsetCount[0], 0);
    const std::vector<bool> second = feedPulseThenSilence(1, 5000);
    out.insert(out.end(), second.begin(), second.end());
    const Runs expected = {{480, 720}, {5480, 720}};
    EXPECT_EQ(runsOf(out), expected);
}

// The linked path takes the largest magnitude among the channels that are not NaN; -inf counts as
// above and all-NaN as below.
TEST(TriggerDetector, LinkedTakesTheLoudestChannelAndSkipsNaN)
{
    TriggerDetector d;
    d.setSampleRate(1000.0f);
    d.setCycleRate(100.0f);
    d.setCycleMode(1);
    d.setChannels(3);
    d.setThresholdDb(-20.0f);
    ASSERT_EQ(d.activeChannels, 1);
    struct Case {
        float x[3];
        bool above;
    };
    const Case cases[] = {
        {{0.05f, -0.2f, kNaN}, true},
        {{0.05f, 0.09f, kNaN}, false},
        {{kNaN, kNaN, 0.11f}, true},
        {{kNaN, kNaN, kNaN}, false},
        {{-kInf, 0.0f, 0.0f}, true},
    };
    for (const Case& c : cases) {
        // Primed at 5, the hold count goes to 0 on an above sample and on to 6 otherwise.
        d.holdCount[0] = 5;
        d.detect(c.x);
        EXPECT_EQ(d.holdCount[0], c.above ? 0 : 6) << c.x[0] << " " << c.x[1] << " " << c.x[2];
    }
}

// With no usable level, from no channels or from zero and NaN, a fixed floor stands in. The gate
// opens only when the threshold lies below that floor.
TEST(TriggerDetector, LinkedFloorStandsInWhenThereIsNoLevel)
{
    struct Case {
        int32_t channels;
        float thresholdDb;
        bool present;
    };
    // 1e-25 lies between -600 dB (1e-30) and -400 dB (1e-20).
    const Case cases[] = {{0, -600.0f, true}, {0, -400.0f, false}, {2, -600.0f, true}, {2, -400.0f, false}};
    const float silence[2] = {0.0f, kNaN};
    for (const Case& c : cases) {
        TriggerDetector d;
        d.setSampleRate(1000.0f);
        d.setCycleRate(100.0f);
        d.setChannels(c.channels);
        d.setThresholdDb(c.thresholdDb);
        d.detect(c.channels == 0 ? nullptr : silence);
        EXPECT_EQ(d.gateOut[0] != 0, c.present) << c.channels << " channels, " << c.thresholdDb << " dB";
    }
}

// Only channel 0 crossed 0.1, so it alone has hold and gate counts of 0 and an open output.
// Channel 1 (0.05) and channel 2 (NaN) stay at rest.
TEST(TriggerDetector, UnlinkedChannelsAreIndependent)
{
    TriggerDetector d;
    d.setSampleRate(1000.0f);
    d.setCycleRate(100.0f);
    d.setThresholdDb(-20.0f);
    d.setChannels(3);
    d.setLinked(false);
    ASSERT_EQ(d.activeChannels, 3);
    EXPECT_EQ(d.detectRoutine, &TriggerDetector::detectPerChannel);
    const float x[3] = {0.5f, 0.05f, kNaN};
    d.detect(x);
    EXPECT_EQ(d.gateOut[0], 1);
    EXPECT_EQ(d.gateOut[1], 0);
    EXPECT_EQ(d.gateOut[2], 0);
    expectAtRest(d, 1);
    expectAtRest(d, 2);
    EXPECT_EQ(d.holdCount[0], 0);
    EXPECT_EQ(d.gateCount[0], 0);
}

// Unlinked with no channels there is nothing to detect, so a null input is accepted, and
// setSampleRate still sets holdLength.
TEST(TriggerDetector, NoChannelsUnlinkedDoesNothing)
{
    TriggerDetector d;
    d.setLinked(false);
    EXPECT_EQ(d.activeChannels, 0);
    d.detect(nullptr);
    d.setSampleRate(48000.0f); // rescales an empty set of counters
    EXPECT_EQ(d.holdLength, 1200);
}

TEST_F(DetectorAt48k, ACycleRateChangeMidRunKeepsThePlace)
{
    d.setCycleMode(2);
    d.setCycleRate(2.0f);
    ASSERT_EQ(d.gateLength, 23952);
    feedPulseThenSilence(1, 11977); // gate count 0 at the trigger, then 1 per sample
    ASSERT_EQ(d.gateCount[0], 11976);
    ASSERT_EQ(d.holdCount[0], 1200);

    // The rescale keeps the run's fraction: halfway through the 23952-sample gate becomes halfway
    // through the 47952 one.
    d.setCycleRate(1.0f);
    EXPECT_EQ(d.gateLength, 47952);
    EXPECT_EQ(d.gateCount[0], 23976) << "11976 * 47952 / 23952";
    EXPECT_EQ(d.holdCount[0], 1200) << "a run-out counter takes the new length";
    EXPECT_EQ(d.gateOut[0], 1);

    // The count climbs from 23976 and the output reads closed on the sample it reaches 47952,
    // leaving 23975 open samples from index 0.
    const Runs rest = runsOf(feed(0.0f, 30000));
    const Runs expected = {{0, 47952 - 23976 - 1}};
    EXPECT_EQ(rest, expected) << "the second half of the longer run remains";
}

TEST(TriggerDetector, RescaleRoundsHalfAwayFromZero)
{
    // 1 kHz, 10 Hz: gate 99 + onset 4 = 103. The onset counter at 3 of 4 goes
    // to 3 * 6 / 4 = 4.5 when the onset becomes 6: 5, not the even 4.
    TriggerDetector d;
    d.setSampleRate(1000.0f);
    d.setCycleRate(10.0f);
    d.setOnsetDelayMs(4.0f);
    d.setCycleMode(2);
    d.setChannels(1);
    d.setThresholdDb(-20.0f);
    ASSERT_EQ(d.gateLength, 103);
    const float loud = 1.0f;
    const float quiet = 0.0f;
    // The quiet sample zeroes the onset count. Three loud samples then leave onset at 3 and the
    // gate count at 2, since it counts from 0 on the trigger sample.
    d.detect(&quiet);
    for (int32_t k = 0; k < 3; ++k)
        d.detect(&loud);
    ASSERT_EQ(d.onsetCount[0], 3);
    ASSERT_EQ(d.gateCount[0], 2);

    d.setOnsetDelayMs(6.0f);
    EXPECT_EQ(d.onsetLength, 6);
    EXPECT_EQ(d.gateLength, 105);
    EXPECT_EQ(d.onsetCount[0], 5);
    EXPECT_EQ(d.gateCount[0], 2) << "2 * 105 / 103 = 2.04";
    // At 5 of 6, one more loud sample still leaves the output closed, and the next one opens it.
    d.detect(&loud);
    EXPECT_EQ(d.gateOut[0], 0);
    d.detect(&loud);
    EXPECT_EQ(d.gateOut[0], 1);

    // A counter at an old length of 0 has reached it and takes the new length.
    d.setOnsetDelayMs(0.0f);
    EXPECT_EQ(d.onsetCount[0], 0);
    d.setOnsetDelayMs(2.0f);
    EXPECT_EQ(d.onsetCount[0], 2);
}

// Changing the input count while linked keeps the single active channel and its run. Re-setting
// the same link value resizes nothing. Unlinking, or resizing while unlinked, changes the active
// count and puts every channel at rest.
TEST_F(DetectorAt48k, ResizeEndsARunButALinkedCountChangeDoesNot)
{
    d.setCycleMode(2);
    d.setCycleRate(2.0f);
    feedPulseThenSilence(1, 100);
    ASSERT_EQ(d.gateOut[0], 1);

    d.setChannels(2); // linked: still one active channel
    EXPECT_EQ(d.activeChannels, 1);
    EXPECT_EQ(d.gateOut[0], 1);
    EXPECT_EQ(d.gateCount[0], 99);
    d.setLinked(true);
    EXPECT_EQ(d.gateCount[0], 99) << "the same link setting resizes nothing";

    d.setLinked(false);
    ASSERT_EQ(d.activeChannels, 2);
    expectAtRest(d, 0);
    expectAtRest(d, 1);

    const float loud[3] = {1.0f, 1.0f, 1.0f};
    d.detect(loud);
    ASSERT_EQ(d.gateOut[1], 1);
    d.setChannels(3);
    ASSERT_EQ(d.activeChannels, 3);
    for (int32_t i = 0; i < 3; ++i)
        expectAtRest(d, i);

    d.detect(loud);
    d.setLinked(true);
    ASSERT_EQ(d.activeChannels, 1);
    expectAtRest(d, 0);
}

// After reserveChannels(8) the arrays keep their addresses for any count up to 8, including 0,
// while each resize resets the active channels; 12 exceeds the reservation.
TEST(TriggerDetector, ResizeWithinTheReservedCapacityReusesTheArrays)
{
    TriggerDetector d;
    d.setSampleRate(48000.0f);
    d.setChannels(2);
    const float loud[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    d.detect(loud);
    ASSERT_EQ(d.gateOpen[0], 1);

    d.reserveChannels(8);
    EXPECT_EQ(d.activeChannels, 1);
    EXPECT_EQ(d.gateOpen[0], 1) << "reserving keeps the running state";
    EXPECT_EQ(d.holdCount[0], 0);

    const int32_t* hold = d.holdCount;
    const int32_t* onset = d.onsetCount;
    const int32_t* gate = d.gateCount;
    const unsigned char* open = d.gateOpen;
    const unsigned char* out = d.gateOut;
    for (int32_t channels : {8, 3, 0, 5}) {
        d.setChannels(channels);
        // Whatever the link was, these two calls end unlinked after at least one resize, so each
        // pass checks freshly reset channels at the new count.
        d.setLinked(!d.linked);
        d.setLinked(false);
        ASSERT_EQ(d.activeChannels, channels);
        EXPECT_EQ(d.holdCount, hold);
        EXPECT_EQ(d.onsetCount, onset);
        EXPECT_EQ(d.gateCount, gate);
        EXPECT_EQ(d.gateOpen, open);
        EXPECT_EQ(d.gateOut, out);
        for (int32_t i = 0; i < channels; ++i)
            expectAtRest(d, i);
        d.detect(loud);
    }

    d.setChannels(12); // beyond the capacity: allowed to grow
    ASSERT_EQ(d.activeChannels, 12);
    for (int32_t i = 0; i < 12; ++i)
        expectAtRest(d, i);
}

// NaN and infinite values, and cycle rates of 0 or below, leave the earlier settings and lengths
// in place; a negative channel count becomes 0.
TEST(TriggerDetector, DamagedSettingsAreIgnored)
{
    TriggerDetector d;
    d.setSampleRate(48000.0f);
    d.setThresholdDb(-20.0f);
    d.setOnsetDelayMs(10.0f);
    const float threshold = d.threshold;
    for (float bad : {kNaN, kInf, -kInf}) {
        d.setSampleRate(bad);
        d.setCycleRate(bad);
        d.setOnsetDelayMs(bad);
        d.setThresholdDb(bad);
    }
    d.setCycleRate(0.0f);
    d.setCycleRate(-3.0f);
    EXPECT_EQ(d.sampleRate, 48000.0f);
    EXPECT_EQ(d.cycleRate, 1.0f);
    EXPECT_EQ(d.onsetMs, 10.0f);
    EXPECT_EQ(d.threshold, threshold);
    EXPECT_EQ(d.holdLength, 1200);
    EXPECT_EQ(d.gateLength, 48432);

    d.setChannels(-4);
    EXPECT_EQ(d.channels, 0);
    d.setLinked(false);
    EXPECT_EQ(d.activeChannels, 0);
    d.detect(nullptr);
}

// Finite extremes saturate the gate length at the int32 limits, and negative cycles give
// INT32_MIN; a sample rate of 0 gives 0. The two loud samples leave a run in progress, so the
// counters are rescaled to these lengths too.
TEST(TriggerDetector, ExtremeSettingsSaturateAndKeepRunning)
{
    struct Case {
        const char* what;
        float sampleRate, cycleRate;
        int32_t cycles;
        float onsetMs;
        int32_t gate;
    };
    const Case cases[] = {
        {"many cycles at a tiny rate", 384000.0f, 1e-3f, kIntMax, 0.0f, kIntMax},
        {"denormal cycle rate", 48000.0f, 1e-45f, 100, 0.0f, kIntMax},
        {"huge onset on top", 48000.0f, 1.0f, 1, 3e38f, kIntMax},
        {"largest sample rate", 3.4e38f, 1.0f, 1, 1000.0f, kIntMax},
        {"negative cycles", 48000.0f, 1e-3f, -kIntMax, 0.0f, std::numeric_limits<int32_t>::min()},
        {"zero sample rate", 0.0f, 1.0f, 1, 10.0f, 0},
    };
    const float loud = 1.0f;
    const float quiet = 0.0f;
    for (const Case& c : cases) {
        for (int32_t mode : {0, 1, 2}) {
            TriggerDetector d;
            d.setChannels(1);
            d.setCycleMode(mode);
            d.setSampleRate(48000.0f);
            d.detect(&loud); // a run in progress, so the counters get rescaled
            d.detect(&loud);
            d.setSampleRate(c.sampleRate);
            d.setCycleRate(c.cycleRate);
            d.setCycles(c.cycles);
            d.setOnsetDelayMs(c.onsetMs);
            EXPECT_EQ(d.gateLength, c.gate) << c.what;
            for (int32_t k = 0; k < 50; ++k)
                d.detect(k % 7 == 0 ? &loud : &quiet);
            // The output stays a 0 or 1 byte whatever the lengths.
            EXPECT_LE(d.gateOut[0], 1) << c.what;

            // Back to sane settings: lengths and counters are sane again.
            d.setSampleRate(48000.0f);
            d.setCycleRate(1.0f);
            d.setCycles(1);
            d.setOnsetDelayMs(0.0f);
            // Back at 48 kHz, 1 Hz, one cycle and no onset, the gate is 47952 again and the
            // counters lie within 0 to 47952 and within the 1200 hold.
            EXPECT_EQ(d.gateLength, 47952) << c.what;
            EXPECT_GE(d.gateCount[0], 0) << c.what;
            EXPECT_LE(d.gateCount[0], 47952) << c.what;
            EXPECT_LE(d.holdCount[0], 1200) << c.what;
        }
    }
}

// The state detect() may change, to see whether a sample left it as it was.
std::vector<int32_t> stateOf(const TriggerDetector& d)
{
    // Lists the five per-channel values of each active channel in order, so two snapshots are
    // equal only when no counter or gate byte moved.
    std::vector<int32_t> state;
    for (int32_t i = 0; i < d.activeChannels; ++i)
        state.insert(state.end(), {d.holdCount[i], d.onsetCount[i], d.gateCount[i], d.gateOpen[i], d.gateOut[i]});
    return state;
}

// firstTrigger is the index firstTrigger() must return, or -1 where the detector must never report
// rest; both channels' spans have the same length.
struct RestCase {
    const char* name;
    bool linked;
    int32_t cycleMode;
    bool duck;
    float thresholdDb;
    std::vector<float> channel0; // the quiet part of a span, then its first trigger
    std::vector<float> channel1;
    int32_t firstTrigger;
};

// A detector that reports itself at rest keeps its state through every
// sample before the first trigger it names, and the trigger sample moves it:
// the engine holds the LFO's gains over those samples without detecting them.
TEST(TriggerDetectorRest, NothingMovesBeforeTheFirstTrigger)
{
    const float t = 0.1f; // -20 dB
    // Values at exactly 0.1 or -0.1 are not triggers, and linked NaN is skipped. A span without a
    // trigger returns its length, 2 in the exactly case. A threshold below the linked floor, or
    // duck, keeps the detector from reporting rest.
    const RestCase cases[] = {
        {"linked, at the threshold", true, 0, false, -20.0f, {0.0f, t, -t, 0.05f, 0.5f, 0.0f}, {t, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 4},
        {"linked, NaN", true, 0, false, -20.0f, {kNaN, 0.0f, 0.0f}, {0.0f, 0.0f, -0.2f}, 2},
        {"per channel, second channel", false, 0, false, -20.0f, {t, 0.0f, 0.0f, 0.0f}, {0.0f, kNaN, -t, 0.3f}, 3},
        {"per channel, at most", false, 1, false, -20.0f, {0.0f, 0.0f, 0.9f}, {0.0f, 0.0f, 0.0f}, 2},
        {"per channel, exactly", false, 2, false, -20.0f, {0.0f, 0.0f}, {0.0f, 0.0f}, 2},
        {"linked, threshold below the floor never rests", true, 0, false, -600.0f, {0.0f}, {0.0f}, -1},
        {"duck never rests", true, 0, true, -20.0f, {0.0f}, {0.0f}, -1},
    };
    for (const RestCase& c : cases) {
        SCOPED_TRACE(c.name);
        TriggerDetector d;
        d.setChannels(2);
        d.setLinked(c.linked);
        d.setCycleMode(c.cycleMode);
        d.setDuck(c.duck);
        d.setSampleRate(48000.0f);
        d.setCycleRate(50.0f);
        d.setThresholdDb(c.thresholdDb);
        // A trigger, then a second of silence to run out hold, onset and gate.
        const float loud[2] = {1.0f, 1.0f};
        const float quiet[2] = {0.0f, 0.0f};
        d.detect(loud);
        // At 48 kHz and 50 Hz the gate is 960 - 48 = 912 samples and the hold 1200, so a second of
        // silence runs every counter out.
        for (int32_t k = 0; k < 48000; ++k)
            d.detect(quiet);
        if (c.firstTrigger < 0) {
            EXPECT_FALSE(d.atRest());
            continue;
        }
        ASSERT_TRUE(d.atRest());
        const float* signal[2] = {c.channel0.data(), c.channel1.data()};
        const int32_t n = static_cast<int32_t>(c.channel0.size());
        ASSERT_EQ(d.firstTrigger(signal, n), c.firstTrigger);
        const std::vector<int32_t> rest = stateOf(d);
        // Each sample before the named trigger must leave the snapshot unchanged.
        for (int32_t k = 0; k < c.firstTrigger; ++k) {
            const float frame[2] = {c.channel0[k], c.channel1[k]};
            d.detect(frame);
            EXPECT_EQ(stateOf(d), rest) << "sample " << k;
        }
        // When the span holds a trigger, detecting it must move some counter or gate byte.
        if (c.firstTrigger < n) {
            const float frame[2] = {c.channel0[c.firstTrigger], c.channel1[c.firstTrigger]};
            d.detect(frame);
            EXPECT_NE(stateOf(d), rest);
        }
    }
}

} // namespace
