#pragma once
// The FUnknown side of a test object that implements one interface: it
// answers for that interface and FUnknown and counts references, but is owned
// by the test and never deletes itself, so references() shows whether every
// reference taken was given back.
#include "pluginterfaces/base/funknown.h"

#include <atomic>

namespace hv::testing {

template <class Interface>
class CountedFake : public Interface {
public:
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        using Steinberg::FUnknownPrivate::iidEqual;
        if (iidEqual(iid, Interface::iid) || iidEqual(iid, Steinberg::FUnknown_iid)) {
            addRef();
            *obj = static_cast<Interface*>(this);
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return static_cast<Steinberg::uint32>(++refs_); }
    Steinberg::uint32 PLUGIN_API release() override { return static_cast<Steinberg::uint32>(--refs_); }
    int references() const { return refs_; }

private:
    std::atomic<int> refs_ {1};
};

} // namespace hv::testing
