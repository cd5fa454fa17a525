#pragma once
// Interpolating and decimating low-pass filters around the oversampled part of
// the engine. Both run one elliptic coefficient set, chosen by the oversampled
// rate, in transposed direct form II with double-precision state, one row per
// output channel.
#include <cstdint>

#include "OversamplingCoefficients.h"

namespace hv {

struct OversamplingFilter {
    OversamplingFilter();
    ~OversamplingFilter();
    OversamplingFilter(const OversamplingFilter&) = delete;
    OversamplingFilter& operator=(const OversamplingFilter&) = delete;

    // Each setter designs anew, which clears every state row of both filters.
    void setSetting(int32_t setting);
    void setSampleRate(float hz);
    void setInputChannels(int32_t channels);
    void setOutputChannels(int32_t channels);

    // Main thread: room for n rows, so that a later channel change within it
    // does not allocate. Keeps the rows' content.
    void reserveRows(int32_t n);

    // The input times the factor through the up filter.
    void upsample(float input, float* output, int32_t row);
    // upsample(0, ...) for the zero-stuffed steps, skipping the terms of the zero input.
    void upsampleZero(float* output, int32_t row);
    void downsample(float input, float* output, int32_t row);

    // Rows row and row + 1 side by side; the same results as two single calls.
    void upsamplePair(float input0, float input1, float* output0, float* output1, int32_t row);
    void upsampleZeroPair(float* output0, float* output1, int32_t row);
    void downsamplePair(float input0, float input1, float* output0, float* output1, int32_t row);

    // The zero-stuffed steps of one host sample for rows row and row + 1
    // (pair) or row alone: step k takes zeros into the up filter, its result
    // times gains0[k] (gains1[k] for row + 1) into the down filter, whose
    // result is discarded. The same as the single calls step after step.
    void runZeroStuffedPair(int32_t row, const float* gains0, const float* gains1, int32_t steps);
    void runZeroStuffed(int32_t row, const float* gains, int32_t steps);

    void design();
    void runCascade(double*** state, float input, float* output, int32_t row);

    float factor = 1.0f;
    // Sized for the largest set; slots from count on stay 0.
    double denominator[kOversamplingMaxCount] = {};
    double numerator[kOversamplingMaxCount] = {};
    // The coefficients laid out for the pair kernels: `paired*` holds each one
    // twice (one per row); `quad*` holds, for each group g, c[2g+1], c[2g+2]
    // twice (two slots of each of two rows).
    alignas(16) double pairedDenominator[2 * kOversamplingMaxCount] = {};
    alignas(16) double pairedNumerator[2 * kOversamplingMaxCount] = {};
    alignas(32) double quadDenominator[2 * kOversamplingMaxCount] = {};
    alignas(32) double quadNumerator[2 * kOversamplingMaxCount] = {};
    // For the 512-bit zero-stuffed kernel: for each group g, c[4g+1..4g+4]
    // twice (four slots of each of two rows); 0 past the last coefficient.
    alignas(64) double octDenominator[2 * kOversamplingMaxCount] = {};
    alignas(64) double octNumerator[2 * kOversamplingMaxCount] = {};
    // [section][row][slot]; held as kOversamplingMaxSections x rowCapacity x
    // kOversamplingMaxCount, of which sections x requestedRows x count is in use.
    double*** upState = nullptr;
    double*** downState = nullptr;
    int32_t setting = 0;
    int32_t count = 0;
    int32_t sections = 0;
    int32_t allocatedRows = 0;
    int32_t requestedRows = 0;
    float sampleRate = 44100.0f;

    // Rows the state arrays hold; at least requestedRows after every design.
    int32_t rowCapacity = 0;

    // The cascade, specialised for the coefficient count; `zeroKernel` takes
    // an input of 0 into the first section.
    using Kernel = double (*)(const OversamplingFilter& filter, double*** state, int32_t row, double x);
    Kernel kernel = nullptr;
    Kernel zeroKernel = nullptr;

    // The same for rows row and row + 1 at once, both held; it also finishes
    // the results (the non-finite guard per row) and writes the outputs.
    using PairKernel = void (*)(const OversamplingFilter& filter, double*** state, int32_t row, float input0,
                                float input1, float* output0, float* output1);
    PairKernel pairKernel = nullptr;
    PairKernel zeroPairKernel = nullptr;
    // runZeroStuffedPair's steps with the state of both filters held in
    // registers between steps (256-bit only); null where there is none.
    using ZeroStuffedKernel = void (*)(const OversamplingFilter& filter, int32_t row, const float* gains0,
                                       const float* gains1, int32_t steps);
    ZeroStuffedKernel zeroStuffedPairKernel = nullptr;
    // Lets design() pick 256-bit pair kernels where the processor has them
    // (same results); off, it picks the 128-bit ones.
    bool wideKernels = true;
    // With wideKernels, lets design() pick the 512-bit zero-stuffed kernel
    // where the processor has AVX-512 (same results); off, the 256-bit one.
    bool widestKernels = true;

private:
    void growRows(int32_t n, bool keepContent);
    float finishCascade(double y, double*** state, int32_t row);
    bool holdsPair(int32_t row) const;
};

} // namespace hv
