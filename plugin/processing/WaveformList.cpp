/*
 * Maps a normalized value to one of 23 list entries and converts between entries and LFO types,
 * skipping the separators at entries 7 and 15.
 */
#include "WaveformList.h"

#include "SafeCast.h"

#include <algorithm>
#include <cmath>

namespace hv {

int32_t waveformEntry(float normalized)
{
    return std::clamp(truncToInt(std::floor(23.0f * normalized)), 0, kWaveformEntries - 1);
}

bool isWaveformSeparator(int32_t entry) { return entry == 7 || entry == 15; }

// Entry 16 gives 16 - 1 - 1 = 14; separator entry 7 gives type 6, the type listed before it.
int32_t waveformTypeOfEntry(int32_t entry) { return entry - (entry >= 7 ? 1 : 0) - (entry >= 15 ? 1 : 0); }

int32_t waveformEntryOfType(int32_t type) { return type + (type >= 7 ? 1 : 0) + (type >= 14 ? 1 : 0); }

} // namespace hv
