/*
 * Checks DelayRing, a circular delay line with one row per channel, sample for sample against
 * ReferenceRing, a model that copies into fresh rows at every change of shape. Helpers drive both
 * rings the same way: changeShape fades at the write position and then resizes, but only when the
 * channel count or the length differs. writeFrame feeds one frame, and signal gives every sample a
 * distinct non-zero value, so silence and misplaced samples show. The tests cover the delay of
 * length minus one, spans against single frames, and the fade ramp on growth, shrink and channel
 * changes. They also cover empty and damaged arguments, reserved capacity that avoids allocation,
 * and larger room offered by one thread and taken by another.
 */
#include "AllocationCounter.h"
#include <gtest/gtest.h>

#include "DelayRing.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <set>
#include <vector>

using namespace hv;

namespace {

// The ring exactly as described: fresh rows at every resize, nothing reused.
struct ReferenceRing {
    // length is the ring size in frames; writeIndex is both where the next frame is stored and the
    // slot that read returns.
    int32_t channels = 0, length = 0, writeIndex = 0;
    std::vector<std::vector<float>> rows;

    // Scales a ramp of d samples in every row, starting at the oldest sample that resize will
    // keep. The gain starts at 0.001 (-60 dB) and is multiplied by e = 0.001^(-1/d) each step, so
    // it reaches 1 after d steps; at 1000 Hz and length 100, d = min(100, 50) = 50, rising 1.2 dB
    // per step. It stops once the gain passes 0.999, or after oldLength samples, so each sample is
    // scaled at most once.
    void fade(float sampleRate, int32_t newLength, int32_t oldLength)
    {
        // Ramp is 50 ms truncated to whole samples and never longer than the new ring; at 10 Hz,
        // 0.5 truncates to 0.
        const int32_t d = std::min(newLength, static_cast<int32_t>(static_cast<double>(sampleRate) * 0.05));
        int32_t p = writeIndex;
        // A shrink keeps only the newest newLength frames, so the oldest kept one lies oldLength -
        // newLength past writeIndex; with writeIndex 0 and 442 to 100 the ramp starts at 342.
        if (newLength < oldLength)
            p += oldLength - newLength;
        // An empty ring has nothing to fade, and returning here also keeps the modulo below from
        // dividing by zero.
        if (oldLength <= 0)
            return;
        p = p % oldLength;
        // With d = 0, -1/d is negative infinity and e is infinite, so the gain jumps past 0.999
        // after the first sample and only that one is scaled by 0.001.
        const float e = powf(0.001f, -1.0f / static_cast<float>(d));
        float g = 0.001f;
        int32_t i = 0;
        while (true) {
            for (auto& row : rows)
                row[static_cast<size_t>(p)] *= g;
            g = g * e;
            if (g > 0.999f)
                break;
            p = (p + 1 == oldLength) ? 0 : p + 1;
            // Limits the walk to one pass round the ring when the ramp would outlast it.
            if (++i == oldLength)
                break;
        }
    }

    // Builds zeroed rows of the new shape and copies the newest min(old, new) frames of each row
    // so the newest lands at newLength - 1, just behind writeIndex 0. For length 3 to 5 with
    // writeIndex 1, old indices 0, 2, 1 go to new indices 4, 3, 2, and indices 0 and 1 stay
    // silent.
    void resize(int32_t newChannels, int32_t newLength)
    {
        if (newLength == length && newChannels == channels)
            return;
        std::vector<std::vector<float>> fresh(static_cast<size_t>(newChannels),
                                              std::vector<float>(static_cast<size_t>(newLength), 0.0f));
        // No rows yet or length 0 leaves the new rows silent; the check also keeps the modulo by
        // rows.size() away from zero.
        if (!rows.empty() && length > 0) {
            const int32_t n = std::min(length, newLength);
            for (int32_t i = 0; i < newChannels; ++i) {
                // Added channels take the history of channel i mod the old count, so going from 2
                // to 3 channels gives the third row a copy of row 0.
                const auto& src = rows[static_cast<size_t>(i) % rows.size()];
                for (int32_t k = 0; k < n; ++k) {
                    // Adding length before the second modulo keeps the index non-negative, since
                    // C++ % keeps the sign of a negative dividend; writeIndex 0 and k 0 give
                    // length - 1.
                    const int32_t from = ((writeIndex - 1 - k) % length + length) % length;
                    fresh[static_cast<size_t>(i)][static_cast<size_t>(newLength - 1 - k)] = src[static_cast<size_t>(from)];
                }
            }
        }
        rows = std::move(fresh);
        channels = newChannels;
        length = newLength;
        writeIndex = 0;
    }

    // Stores one sample per channel at writeIndex and advances it, wrapping at length; frame must
    // hold at least channels values.
    void write(const std::vector<float>& frame)
    {
        for (int32_t j = 0; j < channels; ++j)
            rows[static_cast<size_t>(j)][static_cast<size_t>(writeIndex)] = frame[static_cast<size_t>(j)];
        if (++writeIndex == length)
            writeIndex = 0;
    }

    // The slot at writeIndex holds the frame written length - 1 writes ago, which the next write
    // overwrites; with length 1 it is the frame just written.
    float read(int32_t row) const { return rows[static_cast<size_t>(row)][static_cast<size_t>(writeIndex)]; }
};

// What the engine does on a change of shape: fade, then resize, only on a change.
template <class Ring> void changeShape(Ring& ring, float sampleRate, int32_t channels, int32_t length);

// The fade runs before the resize because it addresses samples through the current writeIndex and
// ringLength, which resizeRing replaces.
template <> void changeShape(DelayRing& ring, float sampleRate, int32_t channels, int32_t length)
{
    if (channels == ring.ringChannels && length == ring.ringLength)
        return;
    ring.fadeRingAtWrite(sampleRate, length, ring.ringLength);
    ring.resizeRing(channels, length);
}

// Follows the DelayRing version step for step, so both rings get identical fades and resizes.
template <> void changeShape(ReferenceRing& ring, float sampleRate, int32_t channels, int32_t length)
{
    if (channels == ring.channels && length == ring.length)
        return;
    ring.fade(sampleRate, length, ring.length);
    ring.resize(channels, length);
}

// Passes one pointer per channel, each to a single sample, with sample offset 0; the pointer
// vector lives only for the call.
void writeFrame(DelayRing& ring, const std::vector<float>& frame)
{
    std::vector<const float*> ptrs;
    for (const float& v : frame)
        ptrs.push_back(&v);
    ring.writeFrame(ptrs.data(), 0);
}

// A distinct, non-zero value for every sample and channel.
float signal(int64_t t, int32_t row) { return static_cast<float>(t + 1) + 0.25f * static_cast<float>(row); }

std::vector<float> frameAt(int64_t t, int32_t channels)
{
    // A negative channel count gives an empty frame instead of a huge size.
    std::vector<float> f(static_cast<size_t>(std::max(channels, 0)));
    for (int32_t j = 0; j < channels; ++j)
        f[static_cast<size_t>(j)] = signal(t, j);
    return f;
}

// Length 1 means no delay: writeIndex wraps straight back to 0, and read returns the sample just
// stored.
TEST(DelayRingDelay, LookaheadZeroPlaysTheFrameJustWritten)
{
    DelayRing ring;
    changeShape(ring, 44100.0f, 2, 1);
    for (int64_t t = 0; t < 100; ++t) {
        writeFrame(ring, frameAt(t, 2));
        EXPECT_EQ(ring.writeIndex, 0);
        EXPECT_EQ(ring.read(0), signal(t, 0));
        EXPECT_EQ(ring.read(1), signal(t, 1));
    }
}

TEST(DelayRingDelay, FrameIsReadRingLengthMinusOneLater)
{
    for (int32_t length : {2, 3, 442, 4411}) {
        SCOPED_TRACE(length);
        DelayRing ring;
        changeShape(ring, 44100.0f, 2, length);
        for (int64_t t = 0; t < 3 * length + 5; ++t) {
            writeFrame(ring, frameAt(t, 2));
            // The read frame is the one written length - 1 writes earlier; before such a frame
            // exists, the ring still holds its initial zeros.
            const int64_t from = t - (length - 1);
            for (int32_t row = 0; row < 2; ++row)
                ASSERT_EQ(ring.read(row), from < 0 ? 0.0f : signal(from, row)) << "t " << t;
        }
    }
}

// Spans of every size against a ring of every length: the samples played
// and the ring left behind are those of frame-by-frame writes and reads, and
// the span's input may be overwritten as soon as the call returns.
TEST(DelayRingDelay, ASpanPlaysAndKeepsWhatFrameByFrameWritesDo)
{
    for (int32_t length : {1, 2, 3, 7, 442}) {
        for (int32_t span : {1, 2, 6, 7, 8, 256}) {
            SCOPED_TRACE(::testing::Message() << "length " << length << ", span " << span);
            DelayRing frames, spans;
            changeShape(frames, 44100.0f, 2, length);
            changeShape(spans, 44100.0f, 2, length);
            std::vector<float> in[2], played[2];
            for (int32_t row = 0; row < 2; ++row) {
                in[row].resize(static_cast<size_t>(span));
                played[row].resize(static_cast<size_t>(span));
            }
            // Runs at least 3 * length samples, so spans cross the wrap point of every ring length
            // several times.
            for (int64_t start = 0; start < 3 * length + 2 * span; start += span) {
                for (int32_t row = 0; row < 2; ++row)
                    for (int32_t t = 0; t < span; ++t)
                        in[row][static_cast<size_t>(t)] = signal(start + t, row);
                const float* input[] = {in[0].data(), in[1].data()};
                float* delayed[] = {played[0].data(), played[1].data()};
                // The whole span goes in one call; frames then replays the same input one sample
                // at a time as the expected result.
                spans.delaySpan(input, 0, span, delayed);
                for (int32_t t = 0; t < span; ++t) {
                    frames.writeFrame(input, t);
                    for (int32_t row = 0; row < 2; ++row)
                        ASSERT_EQ(played[row][static_cast<size_t>(t)], frames.read(row)) << "sample " << start + t;
                }
                for (auto& row : in) // what a host processing in place does next
                    std::fill(row.begin(), row.end(), -1.0f);
                ASSERT_EQ(spans.writeIndex, frames.writeIndex);
                for (int32_t row = 0; row < 2; ++row)
                    ASSERT_TRUE(std::equal(spans.ringRows[row], spans.ringRows[row] + length, frames.ringRows[row]));
            }
        }
    }
}

TEST(DelayRingChange, GrowthPlaysSilenceThenTheFadedOldSampleThenTheDelayedSignal)
{
    DelayRing ring;
    changeShape(ring, 44100.0f, 1, 1);
    int64_t t = 0;
    for (; t < 100; ++t)
        writeFrame(ring, frameAt(t, 1));
    // From length 1 the only stored frame is the newest; the fade scales it by 0.001, and resize
    // moves it to index 441. So 440 writes read silence, the 441st reads it faded, and from then
    // on the delay is 441 frames.
    changeShape(ring, 44100.0f, 1, 442);
    const float last = signal(t - 1, 0);
    for (int32_t k = 1; k <= 440; ++k, ++t) {
        writeFrame(ring, frameAt(t, 1));
        ASSERT_EQ(ring.read(0), 0.0f) << "k " << k;
    }
    writeFrame(ring, frameAt(t++, 1));
    EXPECT_EQ(ring.read(0), last * 0.001f); // -60 dB
    for (int64_t start = t; t < start + 1000; ++t) {
        writeFrame(ring, frameAt(t, 1));
        ASSERT_EQ(ring.read(0), signal(t - 441, 0)) << "t " << t;
    }
}

TEST(DelayRingChange, ShrinkToOneContinuesUndelayed)
{
    DelayRing ring;
    changeShape(ring, 44100.0f, 2, 442);
    int64_t t = 0;
    for (; t < 1000; ++t)
        writeFrame(ring, frameAt(t, 2));
    // Shrinking to 1 keeps only the newest frame; the first write overwrites it before any read,
    // so output is undelayed at once.
    changeShape(ring, 44100.0f, 2, 1);
    for (int64_t start = t; t < start + 50; ++t) {
        writeFrame(ring, frameAt(t, 2));
        ASSERT_EQ(ring.read(0), signal(t, 0));
        ASSERT_EQ(ring.read(1), signal(t, 1));
    }
}

TEST(DelayRingChange, ShrinkJumpsAheadAndFadesIn)
{
    DelayRing ring;
    ReferenceRing ref;
    changeShape(ring, 1000.0f, 1, 442);
    changeShape(ref, 1000.0f, 1, 442);
    int64_t t = 0;
    for (; t < 1000; ++t) {
        writeFrame(ring, frameAt(t, 1));
        ref.write(frameAt(t, 1));
    }
    changeShape(ring, 1000.0f, 1, 100);
    changeShape(ref, 1000.0f, 1, 100);
    // The ramp is 50 samples at 1 kHz and starts at the oldest kept sample,
    // which the first write overwrites: 49 faded reads, then a delay of 99.
    for (int64_t start = t; t < start + 400; ++t) {
        const auto f = frameAt(t, 1);
        writeFrame(ring, f);
        ref.write(f);
        ASSERT_EQ(ring.read(0), ref.read(0)) << "t " << t;
        const float delayed = signal(t - 99, 0);
        if (t - start >= 49) {
            ASSERT_EQ(ring.read(0), delayed);
        } else {
            // Faded reads fall below the plain sample because signal is always positive and every
            // applied gain is at most 0.999.
            ASSERT_LT(ring.read(0), delayed);
        }
    }
}

TEST(DelayRingChange, FadeRisesFromMinus60dBToJustBelowUnity)
{
    DelayRing ring;
    changeShape(ring, 1000.0f, 1, 100);
    for (int t = 0; t < 137; ++t)
        writeFrame(ring, {1.0f});
    // 137 writes into length 100 leave writeIndex at 37, so the ramp starts mid-ring and the reads
    // below follow it with wrap-around.
    const int32_t start = ring.writeIndex;
    ring.fadeRingAtWrite(1000.0f, 100, 100); // ramp of 50 samples
    std::vector<float> played;
    for (int32_t k = 0; k < 100; ++k)
        played.push_back(ring.ringRows[0][(start + k) % 100]);
    EXPECT_EQ(played[0], 0.001f);
    int32_t faded = 0;
    while (faded < 100 && played[static_cast<size_t>(faded)] < 1.0f)
        ++faded;
    // Float rounding in e can end the ramp a sample early or late, so 49 to 51 faded samples are
    // accepted.
    EXPECT_GE(faded, 49);
    EXPECT_LE(faded, 51);
    for (int32_t k = 1; k < faded; ++k) {
        EXPECT_GT(played[static_cast<size_t>(k)], played[static_cast<size_t>(k - 1)]);
        // Each step spreads 60 dB over the 50-sample ramp: 1.2 dB.
        EXPECT_NEAR(20.0 * std::log10(played[static_cast<size_t>(k)] / played[static_cast<size_t>(k - 1)]), 60.0 / 50.0, 1e-3);
    }
    for (int32_t k = faded; k < 100; ++k)
        EXPECT_EQ(played[static_cast<size_t>(k)], 1.0f);
}

TEST(DelayRingChange, FadeWrapsAroundAShortRing)
{
    // A ramp longer than the ring fades every sample once and stops.
    DelayRing ring;
    ReferenceRing ref;
    changeShape(ring, 44100.0f, 1, 10);
    changeShape(ref, 44100.0f, 1, 10);
    for (int t = 0; t < 13; ++t) {
        writeFrame(ring, {2.0f});
        ref.write({2.0f});
    }
    ring.fadeRingAtWrite(44100.0f, 10, 10);
    ref.fade(44100.0f, 10, 10);
    for (int32_t k = 0; k < 10; ++k) {
        EXPECT_EQ(ring.ringRows[0][k], ref.rows[0][static_cast<size_t>(k)]);
        // Every gain on the ramp is below 1, so each faded 2.0 ends below 2.0.
        EXPECT_LT(ring.ringRows[0][k], 2.0f);
    }
}

struct ChannelCase {
    int32_t from;
    int32_t to;
};

TEST(DelayRingChange, ChannelCountAloneKeepsTheHistoryCyclically)
{
    const ChannelCase cases[] = {{1, 2}, {2, 1}, {2, 3}, {3, 2}, {1, 4}};
    for (const ChannelCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.to);
        DelayRing ring;
        ReferenceRing ref;
        changeShape(ring, 1000.0f, c.from, 200);
        changeShape(ref, 1000.0f, c.from, 200);
        int64_t t = 0;
        for (; t < 500; ++t) {
            writeFrame(ring, frameAt(t, c.from));
            ref.write(frameAt(t, c.from));
        }
        // The same length still runs the fade from the oldest frame, which resize moves to index
        // 0; at 1000 Hz the ramp covers 50 frames.
        changeShape(ring, 1000.0f, c.to, 200);
        changeShape(ref, 1000.0f, c.to, 200);
        for (int64_t start = t; t < start + 400; ++t) {
            writeFrame(ring, frameAt(t, c.to));
            ref.write(frameAt(t, c.to));
            // With length 200, the frame read was written 199 writes before.
            const int64_t from = t - 199;
            for (int32_t row = 0; row < c.to; ++row) {
                ASSERT_EQ(ring.read(row), ref.read(row)) << "t " << t;
                // Old frames come from row (row mod old count); past the
                // 50-sample ramp they play unchanged, without a gap.
                const int32_t source = from < start ? row % c.from : row;
                if (t - start >= 50) {
                    ASSERT_EQ(ring.read(row), signal(from, source)) << "t " << t << " row " << row;
                }
            }
        }
    }
}

TEST(DelayRingEmpty, FadeOnAnEmptyRingChangesNothing)
{
    DelayRing ring;
    // Old length 0 returns before touching rows, so a ring never shaped keeps no rows and position
    // 0.
    ring.fadeRingAtWrite(44100.0f, 442, 0);
    EXPECT_EQ(ring.ringRows, nullptr);
    EXPECT_EQ(ring.ringLength, 0);
    EXPECT_EQ(ring.writeIndex, 0);
}

TEST(DelayRingEmpty, ResizeFromEmptyOrChannellessRingIsSilent)
{
    // -1 stands for a ring never shaped; 0 for one shaped with no channels, whose writes still
    // advance the position.
    for (int32_t firstChannels : {-1, 0}) {
        SCOPED_TRACE(firstChannels);
        DelayRing ring;
        if (firstChannels == 0) {
            // Rows exist but none of them: nothing to take cyclically from.
            changeShape(ring, 44100.0f, 0, 30);
            for (int t = 0; t < 7; ++t)
                writeFrame(ring, {});
            ASSERT_EQ(ring.writeIndex, 7);
        }
        changeShape(ring, 44100.0f, 2, 10);
        EXPECT_EQ(ring.ringChannels, 2);
        EXPECT_EQ(ring.ringLength, 10);
        EXPECT_EQ(ring.writeIndex, 0);
        // Nothing was kept, so the 10-frame ring plays nine zeros, and the tenth read returns
        // frame 0.
        for (int64_t t = 0; t < 9; ++t) {
            writeFrame(ring, frameAt(t, 2));
            EXPECT_EQ(ring.read(0), 0.0f);
            EXPECT_EQ(ring.read(1), 0.0f);
        }
        writeFrame(ring, frameAt(9, 2));
        EXPECT_EQ(ring.read(1), signal(0, 1));
    }
}

TEST(DelayRingEmpty, SameShapeDoesNothing)
{
    DelayRing ring;
    changeShape(ring, 44100.0f, 1, 5);
    for (int t = 0; t < 3; ++t)
        writeFrame(ring, {1.0f});
    float* const row = ring.ringRows[0];
    // Resizing to the shape the ring already has keeps both the row storage and the position.
    ring.resizeRing(1, 5);
    EXPECT_EQ(ring.writeIndex, 3);
    EXPECT_EQ(ring.ringRows[0], row);
}

// Random sequences of writes and shape changes, compared sample for sample
// with the reference, for a ring without reserve, one reserved beyond every
// shape and one reserved too small (it grows on the way).
TEST(DelayRingReference, RandomShapeChangesMatchExactly)
{
    // A fixed seed makes every run replay the same sequence.
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    std::uniform_int_distribution<int32_t> channels(0, 4);
    std::uniform_int_distribution<int32_t> length(1, 700);
    std::uniform_int_distribution<int32_t> run(0, 1500);
    const float rates[] = {44100.0f, 1000.0f, 96000.0f, 8000.0f, 30.0f};

    ReferenceRing ref;
    DelayRing plain, roomy, tight;
    // roomy's reserve covers every drawn shape (at most 4 channels and 700 frames), so its
    // capacity must end exactly there, while tight's has to grow.
    roomy.reserve(4, 700);
    tight.reserve(1, 50);
    DelayRing* rings[] = {&plain, &roomy, &tight};
    for (int step = 0; step < 200; ++step) {
        const float rate = rates[rng() % 5];
        int32_t ch = channels(rng);
        int32_t len = length(rng);
        // The two draws are separate, so a length-only change comes up with probability 3/4 * 1/4
        // = 3/16.
        if (rng() % 4 == 0)
            len = ref.length; // channel change alone
        else if (rng() % 4 == 0)
            ch = ref.channels; // length change alone
        // ref.length is 0 before the first shape, so a channel-only change on step 0 would ask for
        // length 0.
        if (len < 1)
            len = 1;
        changeShape(ref, rate, ch, len);
        for (DelayRing* r : rings)
            changeShape(*r, rate, ch, len);
        const int32_t n = run(rng);
        for (int32_t s = 0; s < n; ++s) {
            std::vector<float> f(static_cast<size_t>(ch));
            for (float& v : f)
                v = sample(rng);
            ref.write(f);
            for (DelayRing* r : rings) {
                writeFrame(*r, f);
                ASSERT_EQ(r->writeIndex, ref.writeIndex);
                for (int32_t row = 0; row < ch; ++row)
                    ASSERT_EQ(r->read(row), ref.read(row)) << "step " << step << " sample " << s << " row " << row;
            }
        }
    }
    EXPECT_EQ(roomy.channelCapacity, 4);
    EXPECT_EQ(roomy.lengthCapacity, 700);
}

TEST(DelayRingCapacity, ResizeWithinCapacityDoesNotAllocate)
{
    DelayRing ring;
    ring.reserve(4, 4411);
    std::set<float*> reservedRows;
    // Both row blocks are recorded so each resize within capacity can be checked to land on
    // storage made by reserve.
    std::set<float**> reservedBlocks = {ring.ringRows, ring.spareRows};
    for (int32_t r = 0; r < ring.channelCapacity; ++r) {
        reservedRows.insert(ring.ringRows[r]);
        reservedRows.insert(ring.spareRows[r]);
    }
    ReferenceRing ref;
    // The shapes include length 1, a drop to 0 channels and back, and the full 4 x 4411 capacity.
    const int32_t shapes[][2] = {{2, 1}, {2, 442}, {1, 442}, {4, 4411}, {3, 17}, {0, 17}, {2, 17}, {2, 1}};
    int64_t t = 0;
    for (const auto& shape : shapes) {
        SCOPED_TRACE(::testing::Message() << shape[0] << " x " << shape[1]);
        {
            hv::testing::AllocationCounter counter;
            // The counter's scope covers only DelayRing's change; the reference allocates freely
            // outside it.
            changeShape(ring, 44100.0f, shape[0], shape[1]);
            EXPECT_EQ(counter.count(), 0);
        }
        changeShape(ref, 44100.0f, shape[0], shape[1]);
        EXPECT_TRUE(reservedBlocks.count(ring.ringRows));
        for (int32_t r = 0; r < ring.ringChannels; ++r)
            EXPECT_TRUE(reservedRows.count(ring.ringRows[r]));
        for (int32_t s = 0; s < 900; ++s, ++t) {
            const auto f = frameAt(t, shape[0]);
            writeFrame(ring, f);
            ref.write(f);
            for (int32_t r = 0; r < shape[0]; ++r)
                ASSERT_EQ(ring.read(r), ref.read(r));
        }
    }
}

TEST(DelayRingCapacity, ReserveKeepsShapePositionAndSamples)
{
    DelayRing ring;
    ReferenceRing ref;
    changeShape(ring, 44100.0f, 2, 300);
    changeShape(ref, 44100.0f, 2, 300);
    int64_t t = 0;
    for (; t < 417; ++t) {
        writeFrame(ring, frameAt(t, 2));
        ref.write(frameAt(t, 2));
    }
    // Growing capacity here must keep the 417 frames written so far, which the 700 reads below
    // compare against the reference.
    ring.reserve(6, 9000);
    EXPECT_EQ(ring.ringChannels, 2);
    EXPECT_EQ(ring.ringLength, 300);
    EXPECT_EQ(ring.writeIndex, ref.writeIndex);
    EXPECT_GE(ring.channelCapacity, 6);
    EXPECT_GE(ring.lengthCapacity, 9000);
    ring.reserve(2, 10); // smaller: nothing to do
    EXPECT_GE(ring.lengthCapacity, 9000);
    for (int64_t start = t; t < start + 700; ++t) {
        writeFrame(ring, frameAt(t, 2));
        ref.write(frameAt(t, 2));
        ASSERT_EQ(ring.read(0), ref.read(0));
        ASSERT_EQ(ring.read(1), ref.read(1));
    }
    // 5 x 8000 fits inside the reserved 6 x 9000.
    changeShape(ring, 44100.0f, 5, 8000);
    changeShape(ref, 44100.0f, 5, 8000);
    for (int64_t start = t; t < start + 9000; ++t) {
        writeFrame(ring, frameAt(t, 5));
        ref.write(frameAt(t, 5));
        for (int32_t r = 0; r < 5; ++r)
            ASSERT_EQ(ring.read(r), ref.read(r));
    }
}

TEST(DelayRingCapacity, ResizeBeyondCapacityGrowsIt)
{
    DelayRing ring;
    ring.reserve(1, 10);
    changeShape(ring, 44100.0f, 3, 25);
    EXPECT_EQ(ring.channelCapacity, 3);
    EXPECT_EQ(ring.lengthCapacity, 25);
    // Capacity grows per dimension to the shape asked for and never shrinks: after 3 x 25 and then
    // 1 x 40, it is 3 channels by 40 frames.
    changeShape(ring, 44100.0f, 1, 40);
    EXPECT_EQ(ring.channelCapacity, 3);
    EXPECT_EQ(ring.lengthCapacity, 40);
}

TEST(DelayRingGuards, DamagedArgumentsStayInRange)
{
    DelayRing ring;
    ring.resizeRing(-2, -5); // counts as 0 x 0, the shape it already has
    EXPECT_EQ(ring.ringChannels, 0);
    EXPECT_EQ(ring.ringLength, 0);
    // A negative reserve is ignored, and a write into the 0 x 0 ring leaves the position at 0.
    ring.reserve(-1, -1);
    writeFrame(ring, {});
    EXPECT_EQ(ring.writeIndex, 0);

    changeShape(ring, 44100.0f, 2, 8);
    for (int t = 0; t < 5; ++t)
        writeFrame(ring, {1.0f, 1.0f});
    // An old length beyond the rows must not walk past them (the sanitizer
    // build checks the accesses).
    ring.fadeRingAtWrite(44100.0f, 3, 1000000);
    ring.fadeRingAtWrite(44100.0f, -3, -7);
    // Each bad rate, whether NaN, infinite, zero, negative or huge, must leave all 16 stored
    // samples finite after the fade.
    for (float rate : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0.0f,
                       -44100.0f, 3e38f}) {
        SCOPED_TRACE(rate);
        ring.fadeRingAtWrite(rate, 8, 8);
        for (int32_t r = 0; r < 2; ++r)
            for (int32_t k = 0; k < 8; ++k)
                ASSERT_TRUE(std::isfinite(ring.ringRows[r][k]));
    }

    // A length of 0 has no position: writes do nothing and reads meet silence.
    ring.resizeRing(2, 0);
    writeFrame(ring, {1.0f, 1.0f});
    EXPECT_EQ(ring.writeIndex, 0);
    EXPECT_EQ(ring.read(0), 0.0f);
    EXPECT_EQ(ring.read(1), 0.0f);
    // Growing from length 0 keeps no history, so the first read of the 3-frame ring is silent.
    changeShape(ring, 44100.0f, 2, 3);
    writeFrame(ring, {1.0f, 1.0f});
    EXPECT_EQ(ring.read(0), 0.0f);
}

TEST(DelayRingGuards, ZeroLengthRampOnlyTouchesTheFirstSample)
{
    DelayRing ring;
    changeShape(ring, 44100.0f, 1, 4);
    for (int t = 0; t < 4; ++t)
        writeFrame(ring, {1.0f});
    ring.fadeRingAtWrite(10.0f, 4, 4); // trunc(0.5) = 0: the first step overshoots
    // Four writes wrapped writeIndex back to 0, so only index 0 is scaled.
    EXPECT_EQ(ring.ringRows[0][0], 0.001f);
    EXPECT_EQ(ring.ringRows[0][1], 1.0f);
    EXPECT_EQ(ring.ringRows[0][3], 1.0f);
}

// Room for a longer ring, made on the main thread and taken by the audio
// thread between blocks.
TEST(DelayRingRoom, TakenRoomKeepsShapePositionAndSamplesWithoutAllocating)
{
    DelayRing ring;
    ReferenceRing ref;
    // 2 x 400 holds the 2 x 300 shape but not 9000 frames, which the offered room must supply.
    ring.reserve(2, 400);
    changeShape(ring, 44100.0f, 2, 300);
    changeShape(ref, 44100.0f, 2, 300);
    int64_t t = 0;
    for (; t < 417; ++t) {
        writeFrame(ring, frameAt(t, 2));
        ref.write(frameAt(t, 2));
    }
    EXPECT_FALSE(ring.takeOfferedRoom()) << "nothing offered";
    EXPECT_TRUE(ring.offerRoom(2, 9000));
    EXPECT_FALSE(ring.offerRoom(1, 5000)) << "the room on offer holds it";
    EXPECT_EQ(ring.lengthCapacity, 400) << "not yet taken";
    {
        hv::testing::AllocationCounter counter;
        // The take itself allocates nothing; the blocks it replaces are released later by
        // freeReturnedRoom.
        EXPECT_TRUE(ring.takeOfferedRoom());
        EXPECT_EQ(counter.count(), 0);
    }
    EXPECT_EQ(ring.channelCapacity, 2);
    EXPECT_EQ(ring.lengthCapacity, 9000);
    EXPECT_EQ(ring.ringLength, 300);
    EXPECT_EQ(ring.writeIndex, ref.writeIndex);
    for (int64_t start = t; t < start + 700; ++t) {
        writeFrame(ring, frameAt(t, 2));
        ref.write(frameAt(t, 2));
        ASSERT_EQ(ring.read(0), ref.read(0));
        ASSERT_EQ(ring.read(1), ref.read(1));
    }
    {
        hv::testing::AllocationCounter counter;
        // 9000 frames now fit the taken room, so this fade and resize run without allocating and
        // must still match the reference.
        changeShape(ring, 44100.0f, 2, 9000);
        EXPECT_EQ(counter.count(), 0) << "within the room taken";
    }
    changeShape(ref, 44100.0f, 2, 9000);
    for (int64_t start = t; t < start + 9500; ++t) {
        writeFrame(ring, frameAt(t, 2));
        ref.write(frameAt(t, 2));
        ASSERT_EQ(ring.read(0), ref.read(0));
        ASSERT_EQ(ring.read(1), ref.read(1));
    }
    ring.freeReturnedRoom(); // the old blocks; the sanitizer build checks that all are freed
}

TEST(DelayRingRoom, TheMainThreadMakesWhatTheAudioThreadAsksForOnce)
{
    DelayRing ring;
    ring.reserve(2, 100);
    EXPECT_FALSE(ring.makeRequestedRoom()) << "nothing asked for";
    EXPECT_TRUE(ring.hasRoomFor(100));
    EXPECT_FALSE(ring.hasRoomFor(101));
    // requestRoom records a size; makeRequestedRoom builds it and puts it on offer, and it returns
    // false when nothing new is needed.
    ring.requestRoom(2, 5000);
    EXPECT_TRUE(ring.makeRequestedRoom());
    EXPECT_FALSE(ring.makeRequestedRoom()) << "already on offer";
    ring.requestRoom(3, 7000);
    EXPECT_TRUE(ring.makeRequestedRoom()) << "a larger room replaces the one on offer";
    EXPECT_TRUE(ring.takeOfferedRoom());
    EXPECT_EQ(ring.channelCapacity, 3);
    EXPECT_EQ(ring.lengthCapacity, 7000);
    EXPECT_TRUE(ring.hasRoomFor(7000));
    EXPECT_FALSE(ring.makeRequestedRoom()) << "the ring has it now";
    // A 0 x 0 request asks for nothing beyond the current capacity, so nothing is made or offered.
    ring.requestRoom(0, 0);
    EXPECT_FALSE(ring.makeRequestedRoom());
    EXPECT_FALSE(ring.takeOfferedRoom());
}

TEST(DelayRingRoom, RoomNoLargerThanTheRingGoesBackUnused)
{
    DelayRing ring;
    ring.reserve(2, 100);
    ASSERT_TRUE(ring.offerRoom(2, 5000));
    ring.reserve(4, 6000); // grown meanwhile, while nothing processed
    float** const rows = ring.ringRows;
    // The reserve left the ring at 4 x 6000, larger than the 2 x 5000 offer, so the take is
    // refused and the ring keeps its rows.
    EXPECT_FALSE(ring.takeOfferedRoom());
    EXPECT_EQ(ring.ringRows, rows);
    EXPECT_EQ(ring.channelCapacity, 4);
    EXPECT_EQ(ring.lengthCapacity, 6000);
    // After the refused take, the offer slot is free again, as the next offerRoom succeeds.
    ring.freeReturnedRoom();
    // Offered but never taken: the ring frees it with itself.
    EXPECT_TRUE(ring.offerRoom(4, 8000));
}

} // namespace
