/*
 * Checks how oversampling kernels are chosen. Each configured set has a coefficient count of its
 * order plus one and a section count, and that pair must appear among the listed shapes. For that
 * shape, pickOversamplingKernels must return all five entry points at every instruction set up to
 * the widest. A second test compares each wider set with the one just below it, to pin down which
 * pointers it replaces. A third forces OversamplingFilter::widestIsa and checks that setSetting
 * stores the kernels for the filter's own count and sections.
 */
#include <gtest/gtest.h>

#include "OversamplingFilter.h"
#include "OversamplingKernels.h"

#include <algorithm>
#include <iterator>

using namespace hv;

namespace {

// True only when all five entry points are present; a shape that lacks any one of them would leave
// the filter with a call it cannot make.
bool hasKernelsOf(const OversamplingKernels& k)
{
    return k.single != nullptr && k.singleZero != nullptr && k.pair != nullptr && k.pairZero != nullptr &&
           k.zeroStuffedPair != nullptr;
}

TEST(OversamplingKernelsTest, EverySetHasKernelsOfItsShapeOnEveryInstructionSet)
{
    for (int32_t i = 0; i < kOversamplingSetCount; ++i) {
        const OversamplingSet& set = kOversamplingSets[i];
        // The shape table is keyed by coefficient count, not order, so a set of order 3 must match
        // a shape with count 4.
        const int32_t count = set.order + 1;
        const bool listed = std::any_of(std::begin(kOversamplingShapes), std::end(kOversamplingShapes),
                                        [&](const OversamplingShape& shape) {
                                            return shape.count == count && shape.sections == set.sections;
                                        });
        EXPECT_TRUE(listed) << set.key;
        // Walks every enum value from 0 through the widest one, so every narrower set must also
        // carry the shape.
        for (int32_t isa = 0; isa <= static_cast<int32_t>(widestOversamplingIsa()); ++isa)
            EXPECT_TRUE(hasKernelsOf(pickOversamplingKernels(static_cast<OversamplingIsa>(isa), count, set.sections)))
                << set.key << " set " << isa;
    }
    // Another shape has none: the filter must never run it.
    const OversamplingKernels none = pickOversamplingKernels(widestOversamplingIsa(), 11, 1);
    EXPECT_EQ(none.single, nullptr);
    EXPECT_EQ(none.pair, nullptr);
    EXPECT_EQ(none.zeroStuffedPair, nullptr);
}

TEST(OversamplingKernelsTest, EachInstructionSetReplacesTheKernelsItRunsFaster)
{
    // What each set takes over from the next narrower one; the single rows stay scalar.
    struct Row {
        OversamplingIsa isa;
        bool pairCalls;
        bool zeroStuffed;
    };
    // Each row records whether the set returns its own pair and pairZero kernels and its own
    // zero-stuffed kernel; Avx512 keeps the pair kernels it inherits and replaces only the
    // zero-stuffed one.
    const Row rows[] = {
        {OversamplingIsa::Sse2, true, true},
        {OversamplingIsa::Avx, true, true},
        {OversamplingIsa::Avx512, false, true},
    };
    for (const Row& row : rows) {
        if (row.isa > widestOversamplingIsa())
            continue;
        // The comparison is with the enum value just below, so these rows rely on the enum running
        // from narrowest to widest without gaps.
        const auto narrower = static_cast<OversamplingIsa>(static_cast<int32_t>(row.isa) - 1);
        for (const OversamplingShape& shape : kOversamplingShapes) {
            const OversamplingKernels before = pickOversamplingKernels(narrower, shape.count, shape.sections);
            const OversamplingKernels own = pickOversamplingKernels(row.isa, shape.count, shape.sections);
            const int32_t isa = static_cast<int32_t>(row.isa);
            EXPECT_EQ(own.single, before.single) << isa;
            EXPECT_EQ(own.singleZero, before.singleZero) << isa;
            // Replacement is detected by pointer inequality: taking over a kernel means returning
            // a different function from the narrower set.
            EXPECT_EQ(own.pair != before.pair, row.pairCalls) << isa;
            EXPECT_EQ(own.pairZero != before.pairZero, row.pairCalls) << isa;
            EXPECT_EQ(own.zeroStuffedPair != before.zeroStuffedPair, row.zeroStuffed) << isa;
        }
    }
}

TEST(OversamplingKernelsTest, TheFilterRunsTheWidestSetUpToItsLimit)
{
    // widestIsa is assigned directly, so every set up to Avx512 is selected here; the test
    // compares pointers only and never calls a kernel.
    for (int32_t isa = 0; isa <= static_cast<int32_t>(OversamplingIsa::Avx512); ++isa) {
        OversamplingFilter f;
        f.widestIsa = static_cast<OversamplingIsa>(isa);
        f.setOutputChannels(2);
        f.setSampleRate(48000.0f);
        f.setSetting(4);
        // The expectation uses the filter's own count and sections, so it follows whatever shape
        // setting 4 maps to.
        const OversamplingKernels expected = pickOversamplingKernels(f.widestIsa, f.count, f.sections);
        EXPECT_EQ(f.kernels.pair, expected.pair) << isa;
        EXPECT_EQ(f.kernels.zeroStuffedPair, expected.zeroStuffedPair) << isa;
        // Without sections there is nothing to run.
        f.setSetting(0);
        EXPECT_EQ(f.kernels.pair, nullptr) << isa;
    }
}

} // namespace
