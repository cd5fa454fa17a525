#pragma once
// A read-only IBStream over bytes that hands out at most a few bytes per read,
// as the API permits (a network or compressed stream does): a short read
// reports the bytes delivered and, like some hosts' streams, kResultFalse.
#include "CountedFake.h"

#include "pluginterfaces/base/ibstream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace hv::testing {

class ShortReadStream : public CountedFake<Steinberg::IBStream> {
public:
    // pieces: the read sizes in turn, repeated; a size of 0 counts as 1.
    ShortReadStream(const void* data, std::size_t size, std::vector<int> pieces)
        : bytes_(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size),
          pieces_(std::move(pieces))
    {
        if (pieces_.empty())
            pieces_.push_back(1);
    }

    Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override
    {
        const int piece = std::max(pieces_[reads_++ % pieces_.size()], 1);
        const std::size_t left = bytes_.size() - position_;
        const std::size_t n = std::min({left, static_cast<std::size_t>(std::max(numBytes, 0)),
                                        static_cast<std::size_t>(piece)});
        if (n > 0)
            std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        if (numBytesRead)
            *numBytesRead = static_cast<Steinberg::int32>(n);
        return n == static_cast<std::size_t>(numBytes) ? Steinberg::kResultOk : Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API write(void*, Steinberg::int32, Steinberg::int32* written) override
    {
        if (written)
            *written = 0;
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API seek(Steinberg::int64, Steinberg::int32, Steinberg::int64*) override
    {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override
    {
        if (pos)
            *pos = static_cast<Steinberg::int64>(position_);
        return Steinberg::kResultOk;
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::vector<int> pieces_;
    std::size_t position_ = 0;
    std::size_t reads_ = 0;
};

} // namespace hv::testing
