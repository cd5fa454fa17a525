#pragma once
// An edit controller initialised as a host does it, with a component handler
// that records edits, and the checks on what it shows the host.
#include "CountedFake.h"
#include "EffController.h"
#include "TestHost.h"

#include "pluginterfaces/base/smartpointer.h"

#include <cstdint>
#include <vector>

namespace hv::fuzz {

class EditRecorder : public hv::testing::CountedFake<Steinberg::Vst::IComponentHandler> {
public:
    struct Edit {
        char kind; // 'b' beginEdit, 'p' performEdit, 'e' endEdit
        Steinberg::Vst::ParamID id;
        Steinberg::Vst::ParamValue value;
    };
    std::vector<Edit> edits;

    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32) override { return Steinberg::kResultOk; }
};

class FuzzController {
public:
    FuzzController();
    ~FuzzController();
    FuzzController(const FuzzController&) = delete;
    FuzzController& operator=(const FuzzController&) = delete;

    MyCompanyName::EffController& controller() { return *controller_; }
    hv::testing::TestHost& host() { return host_; }
    EditRecorder& edits() { return edits_; }

    // The IDs the controller publishes, in its order.
    const std::vector<Steinberg::Vst::ParamID>& published() const { return published_; }
    bool isPublished(Steinberg::Vst::ParamID id) const;

    // pieces as FuzzProcessor::setState's.
    Steinberg::tresult setComponentState(const std::vector<std::uint8_t>& bytes, const std::vector<int>& pieces = {});
    Steinberg::tresult setState(const std::vector<std::uint8_t>& bytes);
    std::vector<std::uint8_t> getState();

    // Every published parameter holds a finite value in 0..1, and every edit
    // the host was sent names a published parameter with a value in 0..1.
    void checkWhatTheHostSees();

private:
    hv::testing::TestHost host_;
    EditRecorder edits_;
    Steinberg::IPtr<MyCompanyName::EffController> controller_;
    std::vector<Steinberg::Vst::ParamID> published_;
};

} // namespace hv::fuzz
