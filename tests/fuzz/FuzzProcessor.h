#pragma once
// A processor set up as a host sets it up (stereo main and side-chain inputs,
// stereo output, a run loop, a connected peer), and the checks every block it
// processes must pass: output finite and no louder than in-range settings can
// make it, and no heap allocation inside process.
#include "EffProcessor.h"
#include "FakeRunLoop.h"
#include "HostContextFake.h"
#include "ProcessDataBuilder.h"
#include "RecordingPeer.h"

#include "pluginterfaces/base/smartpointer.h"

#include <cstdint>
#include <vector>

namespace hv::fuzz {

class FuzzProcessor {
public:
    static constexpr int kMaxBlock = 1024;
    static constexpr float kInputLevel = 0.9f;

    explicit FuzzProcessor(double sampleRate = 48000.0, bool sideChainBus = false);
    ~FuzzProcessor();
    FuzzProcessor(const FuzzProcessor&) = delete;
    FuzzProcessor& operator=(const FuzzProcessor&) = delete;

    Steinberg::Vst::EffProcessor& processor() { return *processor_; }
    double sampleRate() const { return sampleRate_; }

    void setActive(bool on);
    bool active() const { return active_; }
    // pieces: the read sizes the stream hands out in turn (ShortReadStream);
    // none, all that is asked at once.
    Steinberg::tresult setState(const std::vector<std::uint8_t>& bytes, const std::vector<int>& pieces = {});
    std::vector<std::uint8_t> getState();

    // A block of `frames` (1..kMaxBlock) of the test signal on both inputs,
    // with the changes the caller put into changes(); then the main thread's
    // tick, as a host's run loop gives it between blocks.
    hv::testing::ParameterChangesFake& changes() { return data_.changes(); }
    hv::testing::ProcessDataBuilder& data() { return data_; }
    void runBlock(int frames);
    void runBlocks(int count, int frames = 256);

    // The largest output gain that any in-range setting gives: +40 dB of
    // output gain, or in monitor mode the detector signal at +60 dB of trigger
    // level; twice that for the ringing of the oversampling and cut filters.
    float gainBound() const;

private:
    void checkOutput(int frames);

    double sampleRate_;
    hv::testing::HostContextFake host_;
    hv::testing::FakeRunLoop runLoop_;
    hv::testing::RecordingPeer peer_;
    Steinberg::IPtr<Steinberg::Vst::EffProcessor> processor_;
    hv::testing::ProcessDataBuilder data_;
    std::vector<float> scratch_;
    const std::vector<float>* mainSignal_ = nullptr;
    const std::vector<float>* sideSignal_ = nullptr;
    float inputPeak_ = 0.0f;
    std::int64_t position_ = 0;
    bool active_ = false;
    bool monitorSeen_ = false;
};

} // namespace hv::fuzz
