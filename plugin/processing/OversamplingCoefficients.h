#pragma once
// Anti-aliasing low-pass sets of the oversampling filter, one per oversampled
// rate. The table is computed beforehand (tools/design_oversampling.py) so the
// plug-in carries no filter design code.
#include <cstdint>

namespace hv {

// The largest coefficient count of any set (order 11).
constexpr int32_t kOversamplingMaxCount = 12;
// The most sections any set cascades.
constexpr int32_t kOversamplingMaxSections = 2;

struct OversamplingSet {
    int32_t key;               // the oversampled rate in Hz the set is designed at
    int32_t order;             // coefficients per array: order + 1
    int32_t sections;          // identical copies run in series
    double ripple;             // passband ripple per section, dB
    double attenuation;        // stopband attenuation per section, dB
    double edge;               // passband edge, Hz
    const double* numerator;   // b0..bN, in powers of z^-1
    const double* denominator; // a0..aN, a0 = 1
    // What the up and the down cascade delay a signal by together: their phase
    // delay at 1 kHz, in samples at the set's rate.
    double delay;
};

extern const OversamplingSet kOversamplingSets[];
extern const int32_t kOversamplingSetCount;

// The set designed at the given oversampled rate, or nullptr when none is.
const OversamplingSet* findOversamplingSet(int32_t key);

} // namespace hv
