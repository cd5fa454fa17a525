#pragma once
// Delays the main input by the lookahead so that the attenuation can start
// before a transient reaches the output. One frame is written per sample and
// the frame at the write position after the advance, ringLength - 1 samples
// old, is the one played.
//
// The rows live in blocks of channelCapacity x lengthCapacity floats. A second
// set of the same size takes the copy when the shape changes, and the two are
// swapped, so a shape change within the capacity never allocates.
//
// A ring longer than the capacity is made on the main thread while the audio
// thread keeps processing: the audio thread asks for room (requestRoom), the
// main thread makes it and offers it (makeRequestedRoom, offerRoom), and the
// audio thread takes it between blocks (takeOfferedRoom), giving its old blocks
// back to the main thread to free. Both hand-overs are single atomic pointers,
// so neither thread ever waits for the other.
#include <atomic>
#include <cstdint>

namespace hv {

struct DelayRing {
    DelayRing();
    ~DelayRing();
    DelayRing(const DelayRing&) = delete;
    DelayRing& operator=(const DelayRing&) = delete;

    int32_t ringChannels = 0, ringLength = 0, writeIndex = 0;
    float** ringRows = nullptr; // ringRows[row][k], k < ringLength

    // Main thread, while nothing processes: grows the capacity to at least
    // channels x length, keeping the shape, the write position and every sample.
    void reserve(int32_t channels, int32_t length);
    // Fades in the samples played first after a change from oldLength to
    // newLength; always called right before resizeRing.
    void fadeRingAtWrite(float sampleRate, int32_t newLength, int32_t oldLength);
    // Moves the newest samples into a ring of the new shape; writeIndex = 0.
    void resizeRing(int32_t newChannels, int32_t newLength);
    void writeFrame(const float* const* input, int32_t s);
    // The n frames from sample s on at once: each row's delayed samples into
    // delayed[row], then the frames into the ring. The input is read whole
    // before the caller writes any output, so the output may be on the
    // input's buffers. Needs a ring of at least one sample.
    void delaySpan(const float* const* input, int32_t s, int32_t n, float* const* delayed);
    float read(int32_t row) const { return ringRows[row][writeIndex]; }
    // The frame `newer` samples younger than read()'s (0 <= newer < length()):
    // a second tap for a path that delays the signal by itself.
    float readNewer(int32_t row, int32_t newer) const
    {
        const int32_t k = writeIndex + newer;
        return ringRows[row][k < ringLength ? k : k - ringLength];
    }
    int32_t rows() const { return ringChannels; }
    int32_t length() const { return ringLength; }
    int32_t rowCapacity() const { return channelCapacity; }
    // Whether delaySpan may run, with at most maxRows rows to deliver.
    bool spansRun(int32_t maxRows) const { return ringLength >= 1 && ringChannels >= 1 && ringChannels <= maxRows; }

    // A ring of this length fits the blocks the ring holds now.
    bool hasRoomFor(int32_t length) const { return length <= lengthCapacity || length <= 1; }

    // Audio thread: asks the main thread for room of channels x length; a
    // length of 0 withdraws the request.
    void requestRoom(int32_t channels, int32_t length);
    // Audio thread: takes the room the main thread offered, keeping the shape,
    // the write position and every sample; allocates and frees nothing. True
    // when the capacity grew.
    bool takeOfferedRoom();

    // Main thread: makes the room the audio thread asked for and offers it,
    // and frees the blocks it gave back. True when new room was offered.
    bool makeRequestedRoom();
    // Main thread, while the audio thread may be processing: offers room of at
    // least channels x length (and at least the capacity the ring has), unless
    // that room is there or offered already. True when new room was offered.
    bool offerRoom(int32_t channels, int32_t length);
    // Main thread: frees the blocks the audio thread gave back.
    void freeReturnedRoom();

    float** spareRows = nullptr; // the copy target of the next shape change
    int32_t channelCapacity = 0;
    int32_t lengthCapacity = 0;

private:
    // Blocks of rows on their way between the threads.
    struct Room {
        float** rows = nullptr;
        float** spare = nullptr;
        int32_t channels = 0;
        int32_t length = 0;
        Room* next = nullptr; // the list of rooms given back
    };

    void grow(int32_t channels, int32_t length);
    void publishCapacity();
    static void freeRoom(Room* room);

    std::atomic<Room*> offered{nullptr};  // main thread -> audio thread
    std::atomic<Room*> returned{nullptr}; // audio thread -> main thread, a list
    std::atomic<uint64_t> request{0};     // channels << 32 | length, 0 for none
    // The capacity as the main thread may read it while the audio thread runs.
    std::atomic<int32_t> sharedChannelCapacity{0};
    std::atomic<int32_t> sharedLengthCapacity{0};
    // Main thread: the size of the room last offered.
    int32_t offeredChannels = 0;
    int32_t offeredLength = 0;
};

} // namespace hv
