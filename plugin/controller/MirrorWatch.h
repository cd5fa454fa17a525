#pragma once
// Which entries of a processor's ParameterMirror moved since the controller
// last looked. The processor writes a host's value there and the controller
// the values it echoes, so an entry that moved behind the controller's back
// holds what the host sent to the processor alone: a host need not hand its
// automation to the controller as well.
#include "ProcessorState.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace MyCompanyName {

class MirrorWatch {
public:
    // From now on the entries of `mirror`. Another mirror than the last is
    // seen as all zero, as a new processor's mirror starts.
    void follow(const float* mirror)
    {
        if (mirror == mirror_)
            return;
        mirror_ = mirror;
        std::fill(std::begin(seen_), std::end(seen_), 0.0f);
    }
    // Forgets the mirror followed.
    void reset() { follow(nullptr); }

    // Whether stored parameter `id`'s entry holds another value than when last
    // seen; `value` is seen from now on. Not a number is never another value.
    bool moved(int32_t id, float value)
    {
        if (value != value)
            return false;
        const float before = seen_[id];
        seen_[id] = value;
        return value != before;
    }
    // The controller wrote `value` into the entry itself.
    void wrote(int32_t id, float value) { seen_[id] = value; }

private:
    const float* mirror_ = nullptr;
    float seen_[hv::kStoredParameterCount] = {};
};

} // namespace MyCompanyName
