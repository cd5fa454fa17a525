/*
 * Holds three tables of note lengths in beats, each with a display name per row, and turns an
 * index and a tempo into milliseconds through one shared helper. Each public function passes its
 * own table and row count to noteMs, which clamps the index and checks the tempo. Names and
 * lengths match row for row, so one index serves both the label and the timing.
 */
#include "NoteTables.h"

#include <algorithm>

namespace hv {

const float LfoNoteTable[kLfoNoteCount] = {
    4.0f, 3.2f, 3.0f, 2.6667f, 2.4f, 2.25f, 2.0f, 1.6f, 1.5f, 1.3333f,
    1.2f, 1.125f, 1.0f, 0.8f, 0.75f, 0.6667f, 0.6f, 0.5f, 0.4f, 0.375f,
    0.3333f, 0.3f, 0.25f, 0.2f, 0.1667f, 0.125f, 0.1f, 0.0833f,
};

const char* const LfoNoteNames[kLfoNoteCount] = {
    "1/1", "4/5", "3/4", "2/3", "3/5", "9/16", "1/2", "2/5", "3/8", "1/3",
    "3/10", "9/32", "1/4", "1/5", "3/16", "1/6", "3/20", "1/8", "1/10", "3/32",
    "1/12", "3/40", "1/16", "1/20", "1/24", "1/32", "1/40", "1/48",
};

// Row 0 holds -1 for "off". noteMs returns 0 for any length not above 0, so that row yields 0 ms.
const float DelayNoteTable[kDelayNoteCount] = {
    -1.0f, 0.125f, 0.1667f, 0.2f, 0.25f, 0.3333f, 0.375f, 0.4f, 0.5f, 0.6f,
    0.6667f, 0.75f, 0.8f, 1.0f, 1.125f, 1.2f, 1.3333f, 1.5f, 1.6f, 2.0f,
    2.25f, 2.4f, 2.6667f, 3.0f, 3.2f, 4.0f,
};

const char* const DelayNoteNames[kDelayNoteCount] = {
    "off", "1/32", "1/24", "1/20", "1/16", "1/12", "3/32", "1/10", "1/8", "3/20",
    "1/6", "3/16", "1/5", "1/4", "9/32", "3/10", "1/3", "3/8", "2/5", "1/2",
    "9/16", "3/5", "2/3", "3/4", "4/5", "1/1",
};

const float ScrollNoteTable[kScrollNoteCount] = {
    1.0f, 1.3333f, 2.0f, 2.6667f, 3.0f, 4.0f, 5.3333f, 6.0f, 8.0f, 9.0f, 10.6667f, 12.0f, 16.0f,
};

const char* const ScrollNoteNames[kScrollNoteCount] = {
    "1/4", "1/3", "1/2", "2/3", "3/4", "1/1", "4/3", "3/2", "2/1", "9/4", "8/3", "3/1", "4/1",
};

namespace {

float noteMs(const float* table, int32_t count, int32_t index, float bpm)
{
    // The test is written as !(bpm > 0) so that a NaN tempo also returns 0, because every
    // comparison with NaN is false.
    if (!(bpm > 0.0f))
        return 0.0f;
    // For example, lfoNoteMs(12, 120) reads 1.0 beat and returns 60000 / 120 = 500 ms. An index of
    // -3 clamps to row 0, which is 4 beats, or 2000 ms at 120 bpm.
    const float beats = table[std::clamp(index, 0, count - 1)];
    // This test also catches the negative "off" marker in the delay table.
    if (beats > 0.0f)
        return (beats * 60000.0f) / bpm;
    return 0.0f;
}

} // namespace

float lfoNoteMs(int32_t index, float bpm) { return noteMs(LfoNoteTable, kLfoNoteCount, index, bpm); }
float delayNoteMs(int32_t index, float bpm) { return noteMs(DelayNoteTable, kDelayNoteCount, index, bpm); }
float scrollNoteMs(int32_t index, float bpm) { return noteMs(ScrollNoteTable, kScrollNoteCount, index, bpm); }

} // namespace hv
