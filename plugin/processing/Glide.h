#pragma once
// One-pole glides: each step moves a value v toward its target T as
// v = (1 - c) * T + c * v, and v snaps to T once |1 - v/T| falls below the
// glide's threshold or is not a number, so a glide toward 0 never snaps. The
// coefficient c is the threshold raised to (constant / rate).
//
// The variants differ in when a step is skipped and in how the snap test is
// computed; each keeps its own arithmetic, since the results are held bit for
// bit.
#include <bit>
#include <cmath>
#include <cstdint>

namespace hv {

// One float step below 12.5: a glide with threshold 0.001 covers 99.9 % of
// its distance in rate / 12.5 samples (80 ms).
constexpr float kGlideConstant = std::bit_cast<float>(0x4147FFFFu);
// One float step below 10: 100 ms to the threshold, for the fades and the
// output switch.
constexpr float kFadeConstant = std::bit_cast<float>(0x411FFFFFu);
static_assert(kGlideConstant == 12.499999f && kFadeConstant == 9.999999f);

// The engine's gains: a value equal to its target, or NaN on either side,
// stays where it is.
inline bool gainGlideSettled(float v, float target) { return !(v < target || v > target); }

inline void glideGain(float& v, float target, float c, float threshold)
{
    if (gainGlideSettled(v, target))
        return;
    v = (1.0f - c) * target + c * v;
    if (!(std::fabs(1.0f - v / target) >= threshold))
        v = target;
}

// The LFO's depth, period and phase offset: only a value equal to its target
// stays; a NaN value steps and snaps to the target.
inline void glideLfoValue(float& v, float target, float c, float threshold)
{
    if (v == target)
        return;
    v = (1.0f - c) * target + c * v;
    if (!(std::fabs(1.0f - v / target) >= threshold))
        v = target;
}

// The cut filter's cutoffs: a step every sample, the snap tested on
// target / v in double.
inline void glideCutoff(float& v, float target, float c, float threshold)
{
    v = (1.0f - c) * target + c * v;
    const float quotient = target / v;
    if (!(std::fabs(1.0 - static_cast<double>(quotient)) >= static_cast<double>(threshold)))
        v = target;
}

} // namespace hv
