/*
 * Drives an EffProcessor as a host would and checks each block it processes. The constructor takes
 * looped test signals cached per sample rate, initialises the processor with stereo main,
 * side-chain and output buses, connects a RestartingPeer and activates it. Calls into the
 * processor outside process (setActive, setState, setBusArrangements) raise peer_.insideHostCall,
 * so the peer can count "Look Ahead" sent during them, and checkHostCalls runs after each.
 * runBlock lays out the buffers, counts heap allocations and restarts around process, checks the
 * output, then fires the run loop as the host's main thread would between blocks.
 */
#include "FuzzProcessor.h"

#include "FuzzCheck.h"
#include "FuzzTargets.h"
#include "ParameterTag.h"
#include "ShortReadStream.h"
#include "TestSignals.h"

#include "pluginterfaces/vst/vstspeaker.h"
#include "public.sdk/source/common/memorystream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

namespace hv::fuzz {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Tempo of the main pattern and of the process context; the side chain uses 150 so the two buses
// differ.
constexpr double kTempo = 120.0;

float peakOf(const std::vector<float>& signal)
{
    float peak = 0.0f;
    for (float x : signal)
        peak = std::max(peak, std::fabs(x));
    return peak;
}

// A second of drums on the main input and another pattern on the side chain,
// looped; made once per sample rate, since a run is short.
struct Signals {
    std::vector<float> main, side;
    float peak;
};

// Keyed by the exact sample rate; references into the std::map stay valid as more rates are added.
// Each pattern is one second long, e.g. 48000 frames at 48 kHz.
const Signals& signalsAt(double sampleRate)
{
    static std::map<double, Signals> made;
    auto it = made.find(sampleRate);
    if (it == made.end()) {
        const auto frames = static_cast<std::int64_t>(sampleRate);
        Signals s{hv::signals::kickPattern(sampleRate, kTempo, frames, FuzzProcessor::kInputLevel),
                  hv::signals::kickPattern(sampleRate, 150.0, frames, FuzzProcessor::kInputLevel), 0.0f};
        // The larger peak of the two buses, so the output bound holds whichever bus feeds the
        // output.
        s.peak = std::max(peakOf(s.main), peakOf(s.side));
        it = made.emplace(sampleRate, std::move(s)).first;
    }
    return it->second;
}

} // namespace

// Only "Look Ahead" is served; a null message or any other ID is answered kResultFalse without
// counting.
tresult PLUGIN_API RestartingPeer::notify(IMessage* message)
{
    if (message == nullptr || message->getMessageID() == nullptr
        || std::strcmp(message->getMessageID(), "Look Ahead") != 0)
        return kResultFalse;
    ++restarts;
    if (insideProcess)
        ++restartsInsideProcess;
    if (insideHostCall)
        ++restartsInsideHostCalls;
    if (serving_) {
        ++reentries;
        return kResultOk; // a processor that asks again from the activation would loop here
    }
    serving_ = true;
    // Emulates a host that deactivates and reactivates inside the restart; active is updated so a
    // later setActive sees the true state.
    if (reactivate) {
        if (active)
            processor->setActive(false);
        processor->setActive(true);
        active = true;
    }
    // The restart ends by reading the latency, as a host does after the message.
    processor->getLatencySamples();
    serving_ = false;
    return kResultOk;
}

FuzzProcessor::FuzzProcessor(double sampleRate, bool sideChainBus, HostHabits habits)
    : sampleRate_(sampleRate),
      processor_(owned(new EffProcessor())),
      data_(kMaxChannels, kMaxChannels, kMaxChannels, kMaxBlock),
      scratch_(kMaxBlock, 0.0f)
{
    const Signals& signals = signalsAt(sampleRate);
    mainSignal_ = &signals.main;
    sideSignal_ = &signals.side;
    inputPeak_ = signals.peak;

    // With noTick no run loop is given to the host, so the processor has no timer to tell latency
    // from.
    noTick_ = habits.noTick;
    if (!noTick_)
        host_.setRunLoop(&runLoop_);
    peer_.processor = processor_.get();
    peer_.reactivate = habits.reactivateInRestart;
    HV_FUZZ_CHECK(processor_->initialize(&host_) == kResultOk, "initialize failed");
    ProcessSetup setup{kRealtime, kSample32, kMaxBlock, sampleRate};
    processor_->setupProcessing(setup);
    SpeakerArrangement in[] = {SpeakerArr::kStereo, SpeakerArr::kStereo};
    SpeakerArrangement out[] = {SpeakerArr::kStereo};
    // Two stereo inputs and one stereo output; input bus 1, the side chain, is activated only when
    // asked.
    processor_->setBusArrangements(in, 2, out, 1);
    if (sideChainBus)
        processor_->activateBus(kAudio, kInput, 1, true);
    // Connected before activation, so any message the activation sends reaches the peer and is
    // counted.
    processor_->connect(&peer_);
    setActive(true);
    data_.withTempo(kTempo);
}

FuzzProcessor::~FuzzProcessor()
{
    setActive(false);
    processor_->disconnect(&peer_);
    processor_->terminate();
}

void FuzzProcessor::setActive(bool on)
{
    // peer_.active can already match if the peer itself reactivated inside a restart, and then
    // nothing is called.
    if (on == peer_.active)
        return;
    peer_.insideHostCall = true;
    processor_->setActive(on);
    peer_.insideHostCall = false;
    peer_.active = on;
    checkHostCalls();
}

void FuzzProcessor::checkHostCalls()
{
    HV_FUZZ_CHECK(peer_.restartsInsideHostCalls == 0, "\"Look Ahead\" sent inside a call of the host");
}

tresult FuzzProcessor::setState(const std::vector<std::uint8_t>& bytes, const std::vector<int>& pieces)
{
    tresult result = kResultFalse;
    peer_.insideHostCall = true;
    if (!pieces.empty()) {
        hv::testing::ShortReadStream stream(bytes.data(), bytes.size(), pieces);
        result = processor_->setState(&stream);
    } else {
        IPtr<MemoryStream> stream = owned(new MemoryStream());
        int32 written = 0;
        if (!bytes.empty())
            stream->write(const_cast<std::uint8_t*>(bytes.data()), static_cast<int32>(bytes.size()), &written);
        stream->seek(0, IBStream::kIBSeekSet, nullptr);
        result = processor_->setState(stream);
    }
    peer_.insideHostCall = false;
    checkHostCalls();
    return result;
}

std::vector<std::uint8_t> FuzzProcessor::getState()
{
    IPtr<MemoryStream> stream = owned(new MemoryStream());
    HV_FUZZ_CHECK(processor_->getState(stream) == kResultOk, "getState failed");
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(stream->getData());
    return std::vector<std::uint8_t>(bytes, bytes + stream->getSize());
}

// 200 until monitor mode has been seen, 2000 after; with an input peak of 0.9 the output bound is
// 180 or 1800.
float FuzzProcessor::gainBound() const { return 2.0f * (monitorSeen_ ? 1000.0f : 100.0f); }

void FuzzProcessor::setBusArrangements(bool surround)
{
    const SpeakerArrangement arrangement = surround ? SpeakerArr::k51 : SpeakerArr::kStereo;
    SpeakerArrangement in[] = {arrangement, arrangement};
    SpeakerArrangement out[] = {arrangement};
    peer_.insideHostCall = true;
    processor_->setBusArrangements(in, 2, out, 1);
    peer_.insideHostCall = false;
    checkHostCalls();
}

void FuzzProcessor::runBlock(int frames, const BufferShape& shape)
{
    // E.g. 0 frames becomes 1 and 5000 becomes 1024, the largest block set up.
    frames = std::clamp(frames, 1, kMaxBlock);
    layOut(frames, shape);
    // A flush reports 0 samples but the buffers are still laid out for frames.
    data_.withSamples(shape.noSamples ? 0 : frames).withProjectTime(position_);
    // A monitor mode switched on by this block's changes or a restored state.
    auto monitorOn = [this] {
        const float v = processor_->activeBank[hv::MonitorTrigger];
        return !(v < 0.5f);
    };
    // Checked before process for a restored state and after it for this block's changes; once
    // seen, monitorSeen_ stays true.
    monitorSeen_ = monitorSeen_ || monitorOn();

    // The counter covers process alone, so allocations during layout and checks do not count.
    beginAllocationCount();
    peer_.insideProcess = true;
    processor_->process(data_.data());
    peer_.insideProcess = false;
    const long allocations = endAllocationCount();
    HV_FUZZ_CHECK(allocations == 0, allocations << " heap allocations inside process");
    processed_ += frames;
    HV_FUZZ_CHECK(peer_.reentries == 0, "\"Look Ahead\" sent again while its restart was served");
    // Told at once, then at most four times a second; with a tick never from process.
    const std::int64_t bound = noTick_ ? 1 + processed_ * 4 / static_cast<std::int64_t>(sampleRate_) : 0;
    HV_FUZZ_CHECK(peer_.restartsInsideProcess <= bound,
                  peer_.restartsInsideProcess << " latency restarts from process in " << processed_ << " samples");

    monitorSeen_ = monitorSeen_ || monitorOn();
    if (!shape.noSamples)
        checkOutput(frames);
    position_ += frames;
    // The host's main thread between blocks: timers, then the messages they leave.
    runLoop_.fireAll();
}

// The test signal in every input channel's own buffer, NaN in every output
// channel's own buffer (so an output left unwritten shows), then the shape's
// channel counts, aliases and null pointers.
void FuzzProcessor::layOut(int frames, const BufferShape& shape)
{
    // Every channel of every bus is filled at full width first; the shape then only narrows,
    // aliases or nulls them.
    hv::testing::ProcessDataBuilder& d = data_;
    d.withChannels(kMaxChannels, kMaxChannels, kMaxChannels);
    d.data().numInputs = 2;
    const std::size_t loop = mainSignal_->size();
    const std::vector<float>* signals[] = {mainSignal_, sideSignal_};
    for (int bus = 0; bus < 2; ++bus) {
        for (int s = 0; s < frames; ++s)
            scratch_[static_cast<std::size_t>(s)] = (*signals[bus])[static_cast<std::size_t>(position_ + s) % loop];
        for (int c = 0; c < kMaxChannels; ++c)
            d.setInput(bus, c, scratch_);
    }
    for (int c = 0; c < kMaxChannels; ++c)
        std::fill_n(d.outputChannel(c), frames, std::numeric_limits<float>::quiet_NaN());

    d.withChannels(shape.mainChannels, shape.sideChannels, shape.outChannels);
    switch (shape.layout) {
    case BufferShape::Separate: break;
    case BufferShape::InPlace: d.inPlace(); break;
    case BufferShape::SharedMainInput:
        for (int c = 1; c < kMaxChannels; ++c)
            d.inputChannel(0, c) = d.inputChannel(0, 0);
        break;
    case BufferShape::SideChainOnOutput:
        for (int c = 0; c < kMaxChannels; ++c) {
            // The side chain is copied into the outputs and its pointers redirected there, so the
            // processor reads side-chain samples from buffers it also writes.
            std::copy_n(d.inputChannel(1, c), frames, d.outputChannel(c));
            d.inputChannel(1, c) = d.outputChannel(c);
        }
        break;
    }
    // E.g. bit 4 nulls side-chain channel 1 and bit 6 nulls output channel 1.
    for (int bit = 0; bit < 8; ++bit) {
        if ((shape.nullChannels & (1u << bit)) == 0)
            continue;
        if (bit < 3)
            d.inputChannel(0, bit) = nullptr;
        else if (bit < 5)
            d.inputChannel(1, bit - 3) = nullptr;
        else
            d.outputChannel(bit - 5) = nullptr;
    }
    if (shape.nullArrays & 1)
        d.inputBus(0).channelBuffers32 = nullptr;
    if (shape.nullArrays & 2)
        d.inputBus(1).channelBuffers32 = nullptr;
    if (shape.nullArrays & 4)
        d.outputBus().channelBuffers32 = nullptr;
    if (shape.noMainInput)
        d.data().numInputs = 0;
}

void FuzzProcessor::runBlocks(int count, int frames)
{
    for (int i = 0; i < count; ++i)
        runBlock(frames);
}

void FuzzProcessor::checkOutput(int frames)
{
    const AudioBusBuffers& out = data_.outputBus();
    // A null output array leaves nothing to check.
    if (out.channelBuffers32 == nullptr)
        return; // nothing to write
    const float bound = inputPeak_ * gainBound();
    // Channels at or past the processor's negotiated count must be exactly 0 while still finite
    // and bounded like the rest.
    const int negotiated = processor_->engine.outputChannels;
    for (int c = 0; c < out.numChannels; ++c) {
        const float* y = out.channelBuffers32[c];
        if (y == nullptr)
            continue;
        for (int s = 0; s < frames; ++s) {
            const float v = y[s];
            HV_FUZZ_CHECK(std::isfinite(v), "output " << c << " sample " << (position_ + s) << " is " << v);
            HV_FUZZ_CHECK(std::fabs(v) <= bound, "output " << c << " sample " << (position_ + s) << " is " << v
                                                           << ", above the bound " << bound);
            HV_FUZZ_CHECK(c < negotiated || v == 0.0f, "output " << c << " beyond the " << negotiated
                                                                 << " negotiated is " << v);
        }
    }
}

} // namespace hv::fuzz
