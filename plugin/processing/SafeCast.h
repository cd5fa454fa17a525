#pragma once
// Float-to-integer conversions that stay defined for any input. Damaged state
// or host values can put NaN, infinities or huge numbers into the engine; a
// plain cast of those is undefined behaviour, so every such cast goes through here.
#include <cmath>
#include <cstdint>
#include <limits>

namespace hv {

constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();

// Truncates toward zero; NaN gives 0, out-of-range values saturate.
inline int32_t truncToInt(double x)
{
    if (!(x == x))
        return 0;
    if (x >= 2147483647.0)
        return kIntMax;
    if (x <= -2147483648.0)
        return kIntMin;
    return static_cast<int32_t>(x);
}

inline int32_t truncToInt(float x) { return truncToInt(static_cast<double>(x)); }

// Rounds half away from zero; NaN gives 0, out-of-range values saturate.
inline int32_t roundToInt(double x) { return truncToInt(std::round(x)); }

inline int32_t saturatingAdd(int32_t a, int32_t b)
{
    const int64_t sum = static_cast<int64_t>(a) + static_cast<int64_t>(b);
    if (sum > kIntMax)
        return kIntMax;
    if (sum < kIntMin)
        return kIntMin;
    return static_cast<int32_t>(sum);
}

inline bool isFinite(float x) { return std::isfinite(x); }

} // namespace hv
