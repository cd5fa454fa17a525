#pragma once
// A processor set up as a host sets it up (stereo main and side-chain inputs,
// stereo output, a run loop unless told otherwise, a connected peer that
// stands for the controller and the host), and the checks every block it
// processes must pass: output finite and no louder than in-range settings can
// make it, no heap allocation inside process, and the latency told to the
// host without re-entry, never inside another of its calls and, from process,
// only a few times a second.
#include "EffProcessor.h"
#include "CountingRunLoop.h"
#include "CountedFake.h"
#include "TestHost.h"
#include "ProcessDataBuilder.h"

#include "pluginterfaces/vst/ivstmessage.h"

#include "pluginterfaces/base/smartpointer.h"

#include <cstdint>
#include <vector>

namespace hv::fuzz {

// How the host lays out the buffers of one block.
struct BufferShape {
    enum Layout { Separate, InPlace, SharedMainInput, SideChainOnOutput };
    Layout layout = Separate;
    bool noSamples = false;   // a flush: numSamples 0
    bool noMainInput = false; // numInputs 0
    // Channel counts on the buses, 0..kMaxChannels; stereo is what was negotiated.
    int mainChannels = 2, sideChannels = 2, outChannels = 2;
    std::uint8_t nullChannels = 0; // bits 0-2: main input channels, 3-4: side chain, 5-7: outputs
    std::uint8_t nullArrays = 0;   // bit 0: main input, 1: side chain, 2: output
};

// How the host treats the processor besides process.
struct HostHabits {
    // No run loop in the context (Ardour before 8.7 with the editor closed):
    // the processor has no main-thread tick and tells the host from process.
    bool noTick = false;
    // The restart for "Look Ahead" deactivates and reactivates the processor
    // inside the call, on the sender's thread (Ardour 6.9-7.2).
    bool reactivateInRestart = false;
};

// The controller and the host in one, as the processor meets them: "Look
// Ahead" is a restart served at once on the calling thread. Other messages
// (the meter blocks) are dropped. Allocates nothing.
class RestartingPeer : public hv::testing::CountedFake<Steinberg::Vst::IConnectionPoint> {
public:
    Steinberg::Vst::EffProcessor* processor = nullptr;
    bool reactivate = false;
    bool active = false;        // the host's view of the activation
    bool insideProcess = false;  // set around each process call
    bool insideHostCall = false; // set around the host's other calls into the processor
    int restarts = 0;
    int restartsInsideProcess = 0;
    int restartsInsideHostCalls = 0;
    int reentries = 0; // "Look Ahead" while one is being served

    Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint*) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API disconnect(Steinberg::Vst::IConnectionPoint*) override
    {
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override;

private:
    bool serving_ = false;
};

class FuzzProcessor {
public:
    static constexpr int kMaxBlock = 1024;
    static constexpr int kMaxChannels = 6;
    static constexpr float kInputLevel = 0.9f;

    explicit FuzzProcessor(double sampleRate = 48000.0, bool sideChainBus = false, HostHabits habits = {});
    ~FuzzProcessor();
    FuzzProcessor(const FuzzProcessor&) = delete;
    FuzzProcessor& operator=(const FuzzProcessor&) = delete;

    Steinberg::Vst::EffProcessor& processor() { return *processor_; }
    double sampleRate() const { return sampleRate_; }

    void setActive(bool on);
    // The host may also activate it itself, inside a restart.
    bool active() const { return peer_.active; }
    // pieces: the read sizes the stream hands out in turn (ShortReadStream);
    // none, all that is asked at once.
    Steinberg::tresult setState(const std::vector<std::uint8_t>& bytes, const std::vector<int>& pieces = {});
    std::vector<std::uint8_t> getState();

    // A block of `frames` (1..kMaxBlock) of the test signal on every input
    // channel, in the buffers the shape lays out, with the changes the caller
    // put into changes(); then the main thread's tick, as a host's run loop
    // gives it between blocks. Every output channel the block carries is
    // written (unless the block has nothing to write), finite and bounded;
    // those beyond the negotiated ones are silent.
    hv::testing::ParameterChangesFake& changes() { return data_.changes(); }
    hv::testing::ProcessDataBuilder& data() { return data_; }
    void runBlock(int frames, const BufferShape& shape = {});
    void runBlocks(int count, int frames = 256);
    // A host that negotiates while processing: 5.1 on every bus, or stereo
    // again; the processor takes it when deactivated.
    void setBusArrangements(bool surround);

    // The largest output gain that any in-range setting gives: +40 dB of
    // output gain, or in monitor mode the detector signal at +60 dB of trigger
    // level; twice that for the ringing of the oversampling and cut filters.
    float gainBound() const;

private:
    void layOut(int frames, const BufferShape& shape);
    void checkHostCalls();
    void checkOutput(int frames);

    double sampleRate_;
    hv::testing::TestHost host_;
    hv::testing::CountingRunLoop runLoop_;
    RestartingPeer peer_;
    bool noTick_ = false;
    std::int64_t processed_ = 0; // samples processed in all
    Steinberg::IPtr<Steinberg::Vst::EffProcessor> processor_;
    hv::testing::ProcessDataBuilder data_;
    std::vector<float> scratch_;
    const std::vector<float>* mainSignal_ = nullptr;
    const std::vector<float>* sideSignal_ = nullptr;
    float inputPeak_ = 0.0f;
    std::int64_t position_ = 0;
    bool monitorSeen_ = false;
};

} // namespace hv::fuzz
