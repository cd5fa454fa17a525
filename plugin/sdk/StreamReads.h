#pragma once
// Reading from a host's IBStream. A stream may deliver fewer bytes than asked
// and more on the next call, so a read asks again until it has them all.
#include "pluginterfaces/base/ibstream.h"

namespace Steinberg {

// Reads up to `size` bytes into `buffer`, asking again after each short read,
// until all have come, the stream delivers nothing more or it claims more
// than was asked. Returns the bytes read.
int32 readFully(IBStream* stream, void* buffer, int32 size);

// `count` little-endian 32-bit floats; false when the stream ends first.
bool readFloatsLE(IBStream* stream, float* values, int32 count);

} // namespace Steinberg
