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
#include <map>

namespace hv::fuzz {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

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

const Signals& signalsAt(double sampleRate)
{
    static std::map<double, Signals> made;
    auto it = made.find(sampleRate);
    if (it == made.end()) {
        const auto frames = static_cast<std::int64_t>(sampleRate);
        Signals s{hv::signals::kickPattern(sampleRate, kTempo, frames, FuzzProcessor::kInputLevel),
                  hv::signals::kickPattern(sampleRate, 150.0, frames, FuzzProcessor::kInputLevel), 0.0f};
        s.peak = std::max(peakOf(s.main), peakOf(s.side));
        it = made.emplace(sampleRate, std::move(s)).first;
    }
    return it->second;
}

} // namespace

FuzzProcessor::FuzzProcessor(double sampleRate, bool sideChainBus)
    : sampleRate_(sampleRate),
      processor_(owned(new EffProcessor())),
      data_(2, 2, 2, kMaxBlock),
      scratch_(kMaxBlock, 0.0f)
{
    const Signals& signals = signalsAt(sampleRate);
    mainSignal_ = &signals.main;
    sideSignal_ = &signals.side;
    inputPeak_ = signals.peak;

    host_.setRunLoop(&runLoop_);
    HV_FUZZ_CHECK(processor_->initialize(&host_) == kResultOk, "initialize failed");
    ProcessSetup setup{kRealtime, kSample32, kMaxBlock, sampleRate};
    processor_->setupProcessing(setup);
    SpeakerArrangement in[] = {SpeakerArr::kStereo, SpeakerArr::kStereo};
    SpeakerArrangement out[] = {SpeakerArr::kStereo};
    processor_->setBusArrangements(in, 2, out, 1);
    if (sideChainBus)
        processor_->activateBus(kAudio, kInput, 1, true);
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
    if (on == active_)
        return;
    processor_->setActive(on);
    active_ = on;
}

tresult FuzzProcessor::setState(const std::vector<std::uint8_t>& bytes, const std::vector<int>& pieces)
{
    if (!pieces.empty()) {
        hv::testing::ShortReadStream stream(bytes.data(), bytes.size(), pieces);
        return processor_->setState(&stream);
    }
    IPtr<MemoryStream> stream = owned(new MemoryStream());
    int32 written = 0;
    if (!bytes.empty())
        stream->write(const_cast<std::uint8_t*>(bytes.data()), static_cast<int32>(bytes.size()), &written);
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    return processor_->setState(stream);
}

std::vector<std::uint8_t> FuzzProcessor::getState()
{
    IPtr<MemoryStream> stream = owned(new MemoryStream());
    HV_FUZZ_CHECK(processor_->getState(stream) == kResultOk, "getState failed");
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(stream->getData());
    return std::vector<std::uint8_t>(bytes, bytes + stream->getSize());
}

float FuzzProcessor::gainBound() const { return 2.0f * (monitorSeen_ ? 1000.0f : 100.0f); }

void FuzzProcessor::runBlock(int frames)
{
    frames = std::clamp(frames, 1, kMaxBlock);
    const std::size_t loop = mainSignal_->size();
    const std::vector<float>* signals[] = {mainSignal_, sideSignal_};
    for (int bus = 0; bus < 2; ++bus) {
        for (int s = 0; s < frames; ++s)
            scratch_[static_cast<std::size_t>(s)] =
                (*signals[bus])[static_cast<std::size_t>(position_ + s) % loop];
        data_.setInput(bus, 0, scratch_);
        data_.setInput(bus, 1, scratch_);
    }
    data_.withSamples(frames).withProjectTime(position_);
    // A monitor mode switched on by this block's changes or a restored state.
    auto monitorOn = [this] {
        const float v = processor_->activeBank[hv::MonitorTrigger];
        return !(v < 0.5f);
    };
    monitorSeen_ = monitorSeen_ || monitorOn();

    beginAllocationCount();
    processor_->process(data_.data());
    const long allocations = endAllocationCount();
    HV_FUZZ_CHECK(allocations == 0, allocations << " heap allocations inside process");

    monitorSeen_ = monitorSeen_ || monitorOn();
    checkOutput(frames);
    position_ += frames;
    // The host's main thread between blocks: timers, then the messages they leave.
    runLoop_.fire();
}

void FuzzProcessor::runBlocks(int count, int frames)
{
    for (int i = 0; i < count; ++i)
        runBlock(frames);
}

void FuzzProcessor::checkOutput(int frames)
{
    const float bound = inputPeak_ * gainBound();
    for (int c = 0; c < 2; ++c) {
        const std::vector<float>& out = data_.output(c);
        for (int s = 0; s < frames; ++s) {
            const float y = out[static_cast<std::size_t>(s)];
            HV_FUZZ_CHECK(std::isfinite(y), "output " << c << " sample " << (position_ + s) << " is " << y);
            HV_FUZZ_CHECK(std::fabs(y) <= bound, "output " << c << " sample " << (position_ + s) << " is " << y
                                                           << ", above the bound " << bound);
        }
    }
}

} // namespace hv::fuzz
