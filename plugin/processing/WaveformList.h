#pragma once
// The "Waveform" list rule, shared by the processor and the controller: a
// normalized value stands for one of 23 list entries, and an entry for one of
// the 21 LFO types. Entries 7 and 15 are "-" separators between the plain,
// " AB" and " ABB" groups; a separator plays the type listed before it.
#include <cstdint>

namespace hv {

constexpr int32_t kWaveformEntries = 23;

// min(22, floor(23 v)) in single precision, as the processor has always read
// it; a value below 0 or NaN gives entry 0, one above 1 entry 22.
int32_t waveformEntry(float normalized);
bool isWaveformSeparator(int32_t entry);
// The LFO type an entry plays, 0..20.
int32_t waveformTypeOfEntry(int32_t entry);
// The entry that names a type.
int32_t waveformEntryOfType(int32_t type);

} // namespace hv
