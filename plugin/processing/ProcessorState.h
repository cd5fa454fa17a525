#pragma once
// The processor's stored state: 58 normalized floats. Slot 0 "AB", slot 1
// "Bypass", bank A in slots 2..29 (slot = parameter ID) and bank B in slots
// 30..57 (slot = ID + 28). A bank is read as an array indexed by ID from
// slot 0 (bank A) or slot 28 (bank B).
#include "ParameterTable.h"

#include <cmath>
#include <cstdint>

namespace hv {

constexpr int32_t kBankSize = kStoredParameterCount - kFirstBankedId; // IDs 2..29
constexpr int32_t kBankBOffset = kBankSize; // bank B's value of ID i lies in slot i + 28
constexpr int32_t kStateSlots = kStoredParameterCount + kBankSize;
// ParameterMirror, indexed by ID 0..36: the stored settings and the note menus.
constexpr int32_t kMirrorSize = [] {
    int32_t size = kStoredParameterCount;
    for (const ParameterRow& row : kParameterTable)
        if (row.role == ParameterRole::Menu && static_cast<int32_t>(row.id) >= size)
            size = static_cast<int32_t>(row.id) + 1;
    return size;
}();
constexpr int32_t kStateBytes = kStateSlots * 4;

// "AB" below 0.5 selects bank A; anything else, NaN included, bank B.
inline bool selectsBankA(float ab) { return ab < 0.5f; }

} // namespace hv
