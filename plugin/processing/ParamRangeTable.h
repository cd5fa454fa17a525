#pragma once
// Conversion between normalized (0..1) and plain parameter values, one row per
// stored parameter (its range in the parameter table) and the meter scale.
// Neither direction clamps: defaults outside a range rely on it.
#include "ParameterTable.h"

#include <cstdint>

namespace hv {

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
    // The row's default as a host holds it: its normalized value limited to
    // 0..1. The OnsetDelayTime and HiCut defaults lie just beyond an end and
    // become that end.
    float normalizedDefault(int32_t row) const { return defaultNormalized[row]; }
    // The plain value the engine plays for a normalized value: toPlain, but
    // the end of 0..1 beside a default that lies beyond it plays that default,
    // so "off" at 0 (OnsetDelayTime) or at 1 (HiCut) sounds as the default does.
    float toPlayedPlain(int32_t row, float normalized) const;

    float* defaults = nullptr;
    float* minimums = nullptr;
    float* maximums = nullptr;
    int32_t* kinds = nullptr;

private:
    float lowerLimits[kRows] = {};
    float upperLimits[kRows] = {};
    float defaultNormalized[kRows] = {};
    float endPlain[kRows] = {};  // what the end beside the default plays
    int8_t endBeside[kRows] = {}; // -1: normalized 0, +1: normalized 1, 0: none
};

} // namespace hv
