#include "UndoRing.h"

#include "SharedMemory.h"

#include "DspArrays.h"
#include "SafeCast.h"

#include <algorithm>
#include <cstring>

namespace hv {

UndoRing::~UndoRing() { destroy(); }

void UndoRing::init(int32_t newCapacity, int32_t newWidth)
{
    // A second init must not leak the rows of the first.
    destroy();
    // Negative sizes would make the row loops and copies run backwards.
    capacity = std::max(newCapacity, 0);
    width = std::max(newWidth, 0);
    current = 0;
    oldest = 0;
    newest = 0;
    counter = 0;
    interval = 0;
    liveBank = nullptr;
    snapshots = allocFloats2d(capacity, width);
}

void UndoRing::destroy() { freeArray2d(&snapshots, capacity); }

void UndoRing::attach(float* bank)
{
    liveBank = bank;
    if (usable())
        std::memcpy(snapshots[current], liveBank, sizeof(float) * static_cast<size_t>(width));
}

void UndoRing::setInterval(float sampleRate)
{
    counter = 0;
    // A damaged rate keeps the interval it had; huge ones saturate in truncToInt.
    if (!isFinite(sampleRate))
        return;
    interval = truncToInt(sampleRate * 3.0f + 0.5f);
}

void UndoRing::tick(int32_t samples, bool force)
{
    if (!usable())
        return;
    // A negative block length counts as none. The count saturates rather than
    // wrapping, which after a long quiet run would stop automatic snapshots.
    counter = saturatingAdd(counter, std::max(samples, 0));
    if (!force && counter <= interval)
        return;

    // NaN on either side compares as equal, so a NaN never triggers a snapshot.
    const float* row = snapshots[current];
    bool differs = false;
    for (int32_t k = 0; k < width; ++k) {
        const float a = liveBank[k];
        const float b = row[k];
        if (a == a && b == b && a != b) {
            differs = true;
            break;
        }
    }
    if (!differs)
        return;

    current = current + 1 == capacity ? 0 : current + 1;
    if (current == oldest)
        oldest = oldest + 1 == capacity ? 0 : oldest + 1;
    newest = current;
    std::memcpy(snapshots[current], liveBank, sizeof(float) * static_cast<size_t>(width));
    counter = 0;
}

void UndoRing::restoreCurrent()
{
    // The bank is shared memory that the controller reads while this runs.
    for (int32_t k = 0; k < width; ++k)
        storeShared(&liveBank[k], snapshots[current][k]);
}

void UndoRing::undo()
{
    if (!usable())
        return;
    if (current != oldest)
        current = current == 0 ? capacity - 1 : current - 1;
    restoreCurrent();
}

void UndoRing::redo()
{
    if (!usable())
        return;
    if (current != newest)
        current = current + 1 == capacity ? 0 : current + 1;
    restoreCurrent();
}

} // namespace hv
