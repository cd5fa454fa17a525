#pragma once
// The entries of the "Waveform" list: the seven shapes plain, " AB" and
// " ABB", with a "-" entry between the groups (entries 7 and 15).
#include <cstdint>

namespace MyCompanyName {

constexpr int32_t kWaveformEntryCount = 23;

extern const char* const WaveformNames[kWaveformEntryCount];

} // namespace MyCompanyName
