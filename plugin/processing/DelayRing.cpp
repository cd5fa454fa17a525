#include "DelayRing.h"

#include "DspArrays.h"
#include "SafeCast.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace hv {

namespace {

constexpr float kFadeStart = 0.001f; // -60 dB
constexpr float kFadeEnd = 0.999f;

// Fills dst[0..newLength) with the n newest samples of src (a ring of
// oldLength written up to writeIndex) in time order, newest last, zeros before.
void copyNewest(float* dst, const float* src, int32_t writeIndex, int32_t oldLength, int32_t newLength, int32_t n)
{
    const int32_t silent = newLength - n;
    std::memset(dst, 0, sizeof(float) * static_cast<size_t>(silent));
    int32_t p = writeIndex;
    for (int32_t k = newLength - 1; k >= silent; --k) {
        p = (p == 0 ? oldLength : p) - 1;
        dst[k] = src[p];
    }
}

} // namespace

DelayRing::DelayRing() = default;

DelayRing::~DelayRing()
{
    freeArray2d(&ringRows, channelCapacity);
    freeArray2d(&spareRows, channelCapacity);
    freeRoom(offered.exchange(nullptr, std::memory_order_acquire));
    freeReturnedRoom();
}

void DelayRing::publishCapacity()
{
    sharedChannelCapacity.store(channelCapacity, std::memory_order_relaxed);
    sharedLengthCapacity.store(lengthCapacity, std::memory_order_relaxed);
}

void DelayRing::grow(int32_t channels, int32_t length)
{
    // At least one float per row, so that a read of a ring of length 0 still
    // lands in memory (and reads silence).
    const int32_t newChannels = std::max(channels, channelCapacity);
    const int32_t newLength = std::max({length, lengthCapacity, 1});
    float** rows = allocFloats2d(newChannels, newLength);
    float** spare = allocFloats2d(newChannels, newLength);
    if (ringRows != nullptr)
        for (int32_t r = 0; r < ringChannels; ++r)
            std::memcpy(rows[r], ringRows[r], sizeof(float) * static_cast<size_t>(ringLength));
    freeArray2d(&ringRows, channelCapacity);
    freeArray2d(&spareRows, channelCapacity);
    ringRows = rows;
    spareRows = spare;
    channelCapacity = newChannels;
    lengthCapacity = newLength;
    publishCapacity();
}

void DelayRing::reserve(int32_t channels, int32_t length)
{
    channels = std::max(channels, 0);
    length = std::max(length, 0);
    if (ringRows != nullptr && channels <= channelCapacity && length <= lengthCapacity)
        return;
    grow(channels, length);
}

void DelayRing::fadeRingAtWrite(float sampleRate, int32_t newLength, int32_t oldLength)
{
    newLength = std::max(newLength, 0);
    // The ramp walks the current rows; a larger old length than they hold
    // would run past their end.
    oldLength = std::min(oldLength, ringLength);
    const int32_t d = std::min(newLength, truncToInt(static_cast<double>(sampleRate) * 0.05));
    int32_t p = writeIndex;
    if (newLength < oldLength)
        p += oldLength - newLength; // both within 0..ringLength, no overflow
    if (oldLength <= 0)
        return;
    p = p % oldLength;
    const float e = powf(0.001f, -1.0f / static_cast<float>(d));
    float g = kFadeStart;
    int32_t i = 0;
    for (;;) {
        for (int32_t r = 0; r < ringChannels; ++r)
            ringRows[r][p] *= g;
        g = g * e;
        if (g > kFadeEnd)
            break;
        ++p;
        if (p == oldLength)
            p = 0;
        ++i;
        if (i >= oldLength)
            break;
    }
}

void DelayRing::resizeRing(int32_t newChannels, int32_t newLength)
{
    newChannels = std::max(newChannels, 0);
    newLength = std::max(newLength, 0);
    if (newLength == ringLength && newChannels == ringChannels)
        return;
    if (ringRows == nullptr || newChannels > channelCapacity || newLength > lengthCapacity)
        grow(newChannels, newLength);

    // No old rows (or none with samples): the new rows are all silence.
    const bool hasHistory = ringChannels > 0 && ringLength > 0;
    const int32_t n = hasHistory ? std::min(ringLength, newLength) : 0;
    for (int32_t i = 0; i < newChannels; ++i) {
        if (hasHistory)
            copyNewest(spareRows[i], ringRows[i % ringChannels], writeIndex, ringLength, newLength, n);
        else
            std::memset(spareRows[i], 0, sizeof(float) * static_cast<size_t>(newLength));
        if (newLength == 0)
            spareRows[i][0] = 0.0f; // what a read of an empty row meets
    }
    std::swap(ringRows, spareRows);
    ringChannels = newChannels;
    ringLength = newLength;
    writeIndex = 0;
}

void DelayRing::writeFrame(const float* const* input, int32_t s)
{
    // A ring without samples has no position to write.
    if (ringLength <= 0)
        return;
    for (int32_t j = 0; j < ringChannels; ++j)
        ringRows[j][writeIndex] = input[j][s];
    ++writeIndex;
    if (writeIndex >= ringLength)
        writeIndex = 0;
}

void DelayRing::delaySpan(const float* const* input, int32_t s, int32_t n, float* const* delayed)
{
    const int32_t length = ringLength;
    const int32_t at = writeIndex;
    // Frame t of the span plays the sample the ring holds for t < length - 1,
    // from there on the input of t + 1 - length.
    const int32_t fromRing = std::min(n, length - 1);
    const int32_t readStart = at + 1 == length ? 0 : at + 1;
    const int32_t firstRead = std::min(fromRing, length - readStart);
    for (int32_t j = 0; j < ringChannels; ++j) {
        float* x = delayed[j];
        std::memcpy(x, ringRows[j] + readStart, sizeof(float) * static_cast<size_t>(firstRead));
        std::memcpy(x + firstRead, ringRows[j], sizeof(float) * static_cast<size_t>(fromRing - firstRead));
        if (n > fromRing)
            std::memcpy(x + fromRing, input[j] + s, sizeof(float) * static_cast<size_t>(n - fromRing));
    }
    // The ring keeps the newest `kept` frames; earlier ones would be
    // overwritten within the span.
    const int32_t kept = std::min(n, length);
    const int32_t writeStart = (at + (n - kept)) % length;
    const int32_t firstWrite = std::min(kept, length - writeStart);
    for (int32_t j = 0; j < ringChannels; ++j) {
        const float* x = input[j] + s + (n - kept);
        std::memcpy(ringRows[j] + writeStart, x, sizeof(float) * static_cast<size_t>(firstWrite));
        std::memcpy(ringRows[j], x + firstWrite, sizeof(float) * static_cast<size_t>(kept - firstWrite));
    }
    writeIndex = (at + n) % length;
}

// ---- room made on the main thread ----

void DelayRing::requestRoom(int32_t channels, int32_t length)
{
    const uint64_t wanted = length > 0 ? (static_cast<uint64_t>(std::max(channels, 0)) << 32) | static_cast<uint32_t>(length)
                                       : 0;
    if (request.load(std::memory_order_relaxed) != wanted)
        request.store(wanted, std::memory_order_relaxed);
}

bool DelayRing::takeOfferedRoom()
{
    Room* room = offered.exchange(nullptr, std::memory_order_acquire);
    if (room == nullptr)
        return false;
    // Room made before the ring grew by itself would be a step back: it goes
    // back unused.
    const bool larger = room->channels >= channelCapacity && room->length >= lengthCapacity &&
                        (room->channels > channelCapacity || room->length > lengthCapacity || ringRows == nullptr);
    if (larger) {
        for (int32_t r = 0; r < ringChannels; ++r)
            std::memcpy(room->rows[r], ringRows[r], sizeof(float) * static_cast<size_t>(ringLength));
        std::swap(ringRows, room->rows);
        std::swap(spareRows, room->spare);
        std::swap(channelCapacity, room->channels);
        std::swap(lengthCapacity, room->length);
        publishCapacity();
    }
    // Onto the list the main thread frees; only the main thread takes from
    // it, and it takes the whole list at once, so a retry here is rare.
    Room* head = returned.load(std::memory_order_relaxed);
    do
        room->next = head;
    while (!returned.compare_exchange_weak(head, room, std::memory_order_release, std::memory_order_relaxed));
    return larger;
}

void DelayRing::freeRoom(Room* room)
{
    while (room != nullptr) {
        Room* next = room->next;
        freeArray2d(&room->rows, room->channels);
        freeArray2d(&room->spare, room->channels);
        delete room;
        room = next;
    }
}

void DelayRing::freeReturnedRoom() { freeRoom(returned.exchange(nullptr, std::memory_order_acquire)); }

bool DelayRing::makeRequestedRoom()
{
    const uint64_t wanted = request.load(std::memory_order_relaxed);
    if (wanted == 0) {
        freeReturnedRoom();
        return false;
    }
    return offerRoom(static_cast<int32_t>(wanted >> 32), static_cast<int32_t>(wanted & 0xffffffffu));
}

bool DelayRing::offerRoom(int32_t channels, int32_t length)
{
    freeReturnedRoom();
    // What the ring holds, or will hold once it takes the room still on offer.
    int32_t haveChannels = sharedChannelCapacity.load(std::memory_order_relaxed);
    int32_t haveLength = sharedLengthCapacity.load(std::memory_order_relaxed);
    if (offered.load(std::memory_order_acquire) != nullptr) {
        haveChannels = std::max(haveChannels, offeredChannels);
        haveLength = std::max(haveLength, offeredLength);
    }
    channels = std::max(channels, 0);
    length = std::max(length, 1);
    if (channels <= haveChannels && length <= haveLength)
        return false;

    std::unique_ptr<Room, void (*)(Room*)> room(new Room, &freeRoom);
    room->channels = std::max(channels, haveChannels);
    room->length = std::max(length, haveLength);
    room->rows = allocFloats2d(room->channels, room->length);
    room->spare = allocFloats2d(room->channels, room->length);
    offeredChannels = room->channels;
    offeredLength = room->length;
    // An offer the audio thread has not taken is replaced by the larger one.
    freeRoom(offered.exchange(room.release(), std::memory_order_acq_rel));
    return true;
}

} // namespace hv
