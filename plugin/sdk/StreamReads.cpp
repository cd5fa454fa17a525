/*
 * Reads from a host's IBStream without trusting one read call to deliver everything: readFully
 * loops over short reads, and readFloatsLE builds on it to decode little-endian floats in fixed
 * chunks.
 */
#include "StreamReads.h"

#include <cstdint>
#include <cstring>

namespace Steinberg {

int32 readFully(IBStream* stream, void* buffer, int32 size)
{
    if (stream == nullptr || buffer == nullptr || size <= 0)
        return 0;
    auto* bytes = static_cast<char*>(buffer);
    int32 done = 0;
    while (done < size) {
        int32 got = 0;
        // The count tells what came; a stream that ends early may still answer kResultFalse.
        stream->read(bytes + done, size - done, &got);
        // A count of zero or less ends the loop, and so does a count larger than what was asked,
        // which would push done past size.
        if (got <= 0 || got > size - done)
            break;
        done += got;
    }
    return done;
}

bool readFloatsLE(IBStream* stream, float* values, int32 count)
{
    // Floats go through a 256-byte stack buffer, 64 at a time; 100 floats take a chunk of 64, then
    // one of 36.
    constexpr int32 kChunk = 64;
    unsigned char bytes[kChunk * 4];
    for (int32 first = 0; first < count; first += kChunk) {
        const int32 n = count - first < kChunk ? count - first : kChunk;
        if (readFully(stream, bytes, n * 4) != n * 4)
            return false;
        for (int32 i = 0; i < n; ++i) {
            const unsigned char* b = bytes + 4 * i;
            // Built by shifts, the bits come out the same whatever the host's byte order.
            const std::uint32_t bits = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16
                                       | std::uint32_t(b[3]) << 24;
            std::memcpy(&values[first + i], &bits, sizeof(float));
        }
    }
    return true;
}

} // namespace Steinberg
