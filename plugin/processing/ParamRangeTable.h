#pragma once
// Conversion between normalized (0..1) and plain parameter values, one row per
// stored parameter. Neither direction clamps: defaults outside a range rely on it.
#include <cstdint>

namespace hv {

enum CurveKind : int32_t {
    Integer = 0,
    Step25 = 1,
    Linear = 2,
    Logarithmic = 3,
    ReverseLog = 4,
    LogOffset1 = 5,
    LogOffset4 = 6,
    LogOffset16 = 7,
    Decibel = 8,
    SquareRoot = 9,
    CubeRoot = 10,
};

struct ParamRangeTable {
    static constexpr int32_t kRows = 32;

    ParamRangeTable();
    ~ParamRangeTable();
    ParamRangeTable(const ParamRangeTable&) = delete;
    ParamRangeTable& operator=(const ParamRangeTable&) = delete;

    float toNormalized(int32_t row, float plain) const;
    float toPlain(int32_t row, float normalized) const;
    float toNormalizedAt(int32_t row, const float* values) const { return toNormalized(row, values[row]); }
    float toPlainAt(int32_t row, const float* values) const { return toPlain(row, values[row]); }
    // A plain value that a damaged state or a host put beyond the row's range,
    // brought back to its nearest end. The ends are the row's minimum and
    // maximum, widened to what normalized 0, 1 and the default convert to, so
    // that every value in 0..1 and the defaults just outside it keep their
    // exact effect. A NaN passes unchanged.
    float limitPlain(int32_t row, float plain) const;

    float* defaults = nullptr;
    float* minimums = nullptr;
    float* maximums = nullptr;
    int32_t* kinds = nullptr;

private:
    float lowerLimits[kRows] = {};
    float upperLimits[kRows] = {};
};

} // namespace hv
