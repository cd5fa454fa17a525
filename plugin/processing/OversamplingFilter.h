#pragma once
// Interpolating and decimating low-pass filters around the oversampled part of
// the engine. Both run one elliptic coefficient set, chosen by the oversampled
// rate, in transposed direct form II with double-precision state, one row per
// output channel.
#include <cstdint>

#include "OversamplingCoefficients.h"
#include "OversamplingKernels.h"
#include "SafeCast.h"

namespace hv {

struct OversamplingFilter {
    OversamplingFilter() = default;
    ~OversamplingFilter();
    OversamplingFilter(const OversamplingFilter&) = delete;
    OversamplingFilter& operator=(const OversamplingFilter&) = delete;

    // Each setter designs anew, which clears every state row of both filters.
    void setSetting(int32_t setting);
    void setSampleRate(float hz);
    void setOutputChannels(int32_t channels);
    // Every row of both filters starts again from silence.
    void clearState();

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

    // No coefficient set: both cascades pass their input on unfiltered.
    bool unfiltered() const { return sections == 0; }
    // Oversampled steps per host sample.
    int32_t stepsPerSample() const { return truncToInt(factor); }
    // How many host samples the up and the down cascade delay the signal
    // together, rounded (their phase delay at 1 kHz): of the design in use,
    // and of the one a setting at a host rate would give.
    int32_t delaySamples() const { return delay; }
    static int32_t delayFor(int32_t setting, float hostRate);
    float oversampledRate(float hostRate) const { return hostRate * factor; }

    void design();
    void runCascade(double*** state, float input, float* output, int32_t row);

    float factor = 1.0f;
    // Sized for the largest set; slots from count on stay 0.
    double denominator[kOversamplingMaxCount] = {};
    double numerator[kOversamplingMaxCount] = {};
    // The same laid out for the vector kernels of 1, 2 and 4 slots a row.
    OversamplingLaneCoefficients lanes128;
    OversamplingLaneCoefficients lanes256;
    OversamplingLaneCoefficients lanes512;
    // [section][row][slot]; held as kOversamplingMaxSections x rowCapacity x
    // kOversamplingMaxCount, of which sections x requestedRows x count is in use.
    double*** upState = nullptr;
    double*** downState = nullptr;
    int32_t setting = 0;
    int32_t delay = 0;
    int32_t count = 0;
    int32_t sections = 0;
    int32_t requestedRows = 0;
    float sampleRate = 44100.0f;

    // Rows the state arrays hold; at least requestedRows after every design.
    int32_t rowCapacity = 0;

    // The cascade for the set's shape; null while there are no sections.
    OversamplingKernels kernels;
    // design() picks the kernels of the widest instruction set up to this one
    // that the processor runs (the same results with each).
    OversamplingIsa widestIsa = OversamplingIsa::Avx512;

private:
    void growRows(int32_t n, bool keepContent);
    bool holdsPair(int32_t row) const;
};

} // namespace hv
