#pragma once
// Note lengths in beats (a beat is a quarter note) for the tempo-synced settings.
#include <cstdint>

namespace hv {

constexpr int32_t kLfoNoteCount = 28;
constexpr int32_t kDelayNoteCount = 26;
constexpr int32_t kScrollNoteCount = 13;

extern const float LfoNoteTable[kLfoNoteCount];
extern const float DelayNoteTable[kDelayNoteCount];
extern const float ScrollNoteTable[kScrollNoteCount];

extern const char* const LfoNoteNames[kLfoNoteCount];
extern const char* const DelayNoteNames[kDelayNoteCount];
extern const char* const ScrollNoteNames[kScrollNoteCount];

// Milliseconds of the note at the index and tempo; 0 for "off". An index
// outside the table takes the nearest row, and a tempo that is not a positive
// number gives 0, so damaged values never read outside a table or divide by 0.
float lfoNoteMs(int32_t index, float bpm);
float delayNoteMs(int32_t index, float bpm);
float scrollNoteMs(int32_t index, float bpm);

} // namespace hv
