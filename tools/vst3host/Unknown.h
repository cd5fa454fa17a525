#pragma once
// The FUnknown side every host object shares: interface IDs compared, queries
// answered, references counted.
#include "pluginterfaces/base/funknown.h"

#include <atomic>
#include <cstring>

namespace hv::host {

// Interface and class IDs compared byte by byte: they arrive at any alignment.
inline bool sameTuid(const void* a, const void* b)
{
    return a && b && std::memcmp(a, b, sizeof(Steinberg::TUID)) == 0;
}

// Answers a query for the one interface the object implements, or FUnknown.
// counted false: an object that lives inside another and counts no references.
template <class Interface>
Steinberg::tresult answerQuery(Interface* self, const void* wanted, const Steinberg::TUID iid, void** obj,
                               bool counted = true)
{
    if (!obj)
        return Steinberg::kInvalidArgument;
    if (sameTuid(iid, wanted) || sameTuid(iid, Steinberg::FUnknown_iid)) {
        if (counted)
            self->addRef();
        *obj = self;
        return Steinberg::kResultOk;
    }
    *obj = nullptr;
    return Steinberg::kNoInterface;
}

// Drops a reference; the last one deletes the object.
template <class Object>
Steinberg::uint32 releaseRef(Object* self, std::atomic<Steinberg::uint32>& refs)
{
    const Steinberg::uint32 left = --refs;
    if (left == 0)
        delete self;
    return left;
}

} // namespace hv::host
