#pragma once
// The oversampling filter's cascade kernels: one source per instruction set
// (OversamplingKernel*.cpp), each compiled for its set, and the choice between
// them. Every set gives the same bits; a wider one only takes fewer instructions.
#include <cstdint>

#include "OversamplingCoefficients.h"

namespace hv {

struct OversamplingFilter;

// The instruction sets with kernels of their own, narrowest first.
enum class OversamplingIsa : int32_t { Scalar, Sse2, Avx, Avx512 };

struct OversamplingKernels {
    // One row: the cascade's result for the input x, not yet rounded.
    using Single = double (*)(const OversamplingFilter& filter, double*** state, int32_t row, double x);
    // Rows row and row + 1 at once, each finished as a single row is and written to its output.
    using Pair = void (*)(const OversamplingFilter& filter, double*** state, int32_t row, float input0,
                          float input1, float* output0, float* output1);
    // OversamplingFilter::runZeroStuffedPair's steps, the state of both filters held between steps.
    using ZeroStuffedPair = void (*)(const OversamplingFilter& filter, int32_t row, const float* gains0,
                                     const float* gains1, int32_t steps);

    Single single = nullptr;
    Single singleZero = nullptr; // an input of 0 into the first section
    Pair pair = nullptr;
    Pair pairZero = nullptr;
    ZeroStuffedPair zeroStuffedPair = nullptr;
};

// The coefficients c[1..] laid out for registers of `width` consecutive slots
// of each of two rows: group g holds c[g*width+1 .. g*width+width] for the
// first row, then the same for the second; 0 past the last coefficient.
struct OversamplingLaneCoefficients {
    alignas(64) double numerator[2 * kOversamplingMaxCount] = {};
    alignas(64) double denominator[2 * kOversamplingMaxCount] = {};
};

// A set's coefficient count and section count; the kernels are compiled for these.
struct OversamplingShape {
    int32_t count;
    int32_t sections;
};

// The shapes of the sets in kOversamplingSets.
constexpr OversamplingShape kOversamplingShapes[] = {{7, 2}, {8, 2}, {9, 2}, {10, 1}, {12, 1}};
constexpr int32_t kOversamplingShapeCount = sizeof(kOversamplingShapes) / sizeof(kOversamplingShapes[0]);

// The widest set this processor runs that the build has kernels for.
OversamplingIsa widestOversamplingIsa();

// The kernels for a shape, of the widest set up to `limit` that the processor
// runs; all null for a shape without kernels.
OversamplingKernels pickOversamplingKernels(OversamplingIsa limit, int32_t count, int32_t sections);

// Each set's file: the kernels it has for the shape replace those in `kernels`.
void addScalarOversamplingKernels(OversamplingKernels& kernels, int32_t count, int32_t sections);
void addSse2OversamplingKernels(OversamplingKernels& kernels, int32_t count, int32_t sections);
void addAvxOversamplingKernels(OversamplingKernels& kernels, int32_t count, int32_t sections);
void addAvx512OversamplingKernels(OversamplingKernels& kernels, int32_t count, int32_t sections);

// A non-finite value would stay in the recursion forever: the row starts
// again from silence and gives silence for this step. Otherwise y as a float.
float finishOversamplingRow(double y, double*** state, int32_t row);

} // namespace hv
