#pragma once
// Undo history of one parameter bank: a ring of snapshots of the bank's
// normalized values. Snapshots are taken automatically at most once per
// interval of audio, and on demand (force) before undo, redo, paste and state
// transfers. Only init allocates; everything else is safe on the audio thread.
#include <cstdint>

namespace hv {

struct UndoRing {
    UndoRing() = default;
    ~UndoRing();
    UndoRing(const UndoRing&) = delete;
    UndoRing& operator=(const UndoRing&) = delete;

    float* liveBank = nullptr;   // the bank served; not owned
    float** snapshots = nullptr; // capacity rows of width floats, owned
    int32_t interval = 0;        // minimum samples between automatic snapshots
    int32_t counter = 0;         // samples since the last snapshot, saturating
    int32_t capacity = 0;
    int32_t width = 0;
    int32_t current = 0; // row the bank was last recorded in or restored from
    int32_t oldest = 0;  // oldest row undo may reach
    int32_t newest = 0;  // newest row redo may reach

    // Allocates capacity zero-filled rows of width floats; the bank is unbound.
    void init(int32_t capacity, int32_t width);
    void destroy();
    // Binds the bank and records it in the current row.
    void attach(float* bank);
    // Three seconds of audio at sampleRate; restarts the count.
    void setInterval(float sampleRate);
    // Counts samples and records the bank when it differs from the current
    // row and either more than interval samples have passed or force is set.
    void tick(int32_t samples, bool force);
    void undo();
    void redo();

private:
    bool usable() const { return snapshots != nullptr && liveBank != nullptr && capacity > 0; }
    void restoreCurrent();
};

} // namespace hv
