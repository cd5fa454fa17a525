#pragma once
// Planar float buffers for the main input, the side chain and the main output,
// wrapped in the ProcessData a host hands to process.
#include "ParameterChangesFake.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace hv::testing {

class ProcessDataBuilder {
public:
    // Bus channel counts; a side chain of -1 leaves the second input bus out.
    ProcessDataBuilder(int mainChannels, int sideChannels, int outChannels, int frames)
        : frames_(frames)
    {
        addBus(inputs_, inputBuffers_, inputPointers_, mainChannels);
        if (sideChannels >= 0)
            addBus(inputs_, inputBuffers_, inputPointers_, sideChannels);
        addBus(outputs_, outputBuffers_, outputPointers_, outChannels);
        wire();
    }

    ProcessDataBuilder(const ProcessDataBuilder&) = delete;
    ProcessDataBuilder& operator=(const ProcessDataBuilder&) = delete;

    const std::vector<float>& input(int bus, int channel) const
    {
        return inputBuffers_[static_cast<size_t>(bus)][static_cast<size_t>(channel)];
    }
    // Copies into the existing buffer: the process data points at it.
    void setInput(int bus, int channel, const std::vector<float>& samples)
    {
        auto& buffer = inputBuffers_[static_cast<size_t>(bus)][static_cast<size_t>(channel)];
        std::copy(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(std::min(samples.size(), buffer.size())),
                  buffer.begin());
    }
    // The output channel's own buffer (not where an in-place block wrote).
    const std::vector<float>& output(int channel) const { return outputBuffers_[0][static_cast<size_t>(channel)]; }

    ProcessDataBuilder& withTempo(double bpm, bool valid = true)
    {
        context_.tempo = bpm;
        if (valid)
            context_.state |= Steinberg::Vst::ProcessContext::kTempoValid;
        else
            context_.state &= ~static_cast<Steinberg::uint32>(Steinberg::Vst::ProcessContext::kTempoValid);
        data_.processContext = &context_;
        return *this;
    }
    ProcessDataBuilder& withProjectTime(Steinberg::int64 samples)
    {
        context_.projectTimeSamples = samples;
        data_.processContext = &context_;
        return *this;
    }
    ProcessDataBuilder& withoutContext()
    {
        data_.processContext = nullptr;
        return *this;
    }
    ParameterChangesFake& changes() { return changes_; }
    ProcessDataBuilder& withoutChanges()
    {
        data_.inputParameterChanges = nullptr;
        return *this;
    }
    // Sets the block length (at most the frames the buffers were made for).
    ProcessDataBuilder& withSamples(int n)
    {
        data_.numSamples = n;
        return *this;
    }
    ProcessDataBuilder& withoutBuses()
    {
        data_.numInputs = 0;
        data_.numOutputs = 0;
        return *this;
    }

    Steinberg::Vst::ProcessData& data() { return data_; }

    // The shapes a host may hand: each bus's channel count (at most the
    // channels built) and its channel array, whose pointers a test may set to
    // null or to other buffers. withChannels restores the built arrays.
    ProcessDataBuilder& withChannels(int mainChannels, int sideChannels, int outChannels)
    {
        wirePointers();
        const int counts[] = {mainChannels, sideChannels};
        for (size_t b = 0; b < inputs_.size(); ++b)
            inputs_[b].numChannels = std::min(counts[std::min<size_t>(b, 1)], static_cast<int>(inputBuffers_[b].size()));
        outputs_[0].numChannels = std::min(outChannels, static_cast<int>(outputBuffers_[0].size()));
        return *this;
    }
    Steinberg::Vst::AudioBusBuffers& inputBus(int bus) { return inputs_[static_cast<size_t>(bus)]; }
    Steinberg::Vst::AudioBusBuffers& outputBus() { return outputs_[0]; }
    float*& inputChannel(int bus, int channel)
    {
        return inputPointers_[static_cast<size_t>(bus)][static_cast<size_t>(channel)];
    }
    float*& outputChannel(int channel) { return outputPointers_[0][static_cast<size_t>(channel)]; }
    // In place: each output channel on the main input channel of its index.
    ProcessDataBuilder& inPlace()
    {
        const size_t shared = std::min(outputPointers_[0].size(), inputPointers_[0].size());
        for (size_t c = 0; c < shared; ++c)
            outputPointers_[0][c] = inputPointers_[0][c];
        return *this;
    }

private:
    using Channels = std::vector<std::vector<float>>;

    void addBus(std::vector<Steinberg::Vst::AudioBusBuffers>& buses, std::vector<Channels>& buffers,
                std::vector<std::vector<float*>>& pointers, int channels)
    {
        buffers.emplace_back(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames_), 0.0f));
        pointers.emplace_back();
        Steinberg::Vst::AudioBusBuffers bus{};
        bus.numChannels = channels;
        buses.push_back(bus);
    }

    void wirePointers()
    {
        for (size_t b = 0; b < inputs_.size(); ++b) {
            inputPointers_[b].clear();
            for (auto& c : inputBuffers_[b])
                inputPointers_[b].push_back(c.data());
            inputs_[b].channelBuffers32 = inputPointers_[b].data();
            inputs_[b].numChannels = static_cast<Steinberg::int32>(inputBuffers_[b].size());
        }
        for (size_t b = 0; b < outputs_.size(); ++b) {
            outputPointers_[b].clear();
            for (auto& c : outputBuffers_[b])
                outputPointers_[b].push_back(c.data());
            outputs_[b].channelBuffers32 = outputPointers_[b].data();
            outputs_[b].numChannels = static_cast<Steinberg::int32>(outputBuffers_[b].size());
        }
    }

    void wire()
    {
        wirePointers();
        data_.processMode = Steinberg::Vst::kRealtime;
        data_.symbolicSampleSize = Steinberg::Vst::kSample32;
        data_.numSamples = frames_;
        data_.numInputs = static_cast<Steinberg::int32>(inputs_.size());
        data_.numOutputs = static_cast<Steinberg::int32>(outputs_.size());
        data_.inputs = inputs_.data();
        data_.outputs = outputs_.data();
        data_.inputParameterChanges = &changes_;
        data_.processContext = nullptr;
    }

    int frames_;
    std::vector<Steinberg::Vst::AudioBusBuffers> inputs_, outputs_;
    std::vector<Channels> inputBuffers_, outputBuffers_;
    std::vector<std::vector<float*>> inputPointers_, outputPointers_;
    ParameterChangesFake changes_;
    Steinberg::Vst::ProcessContext context_{};
    Steinberg::Vst::ProcessData data_{};
};

} // namespace hv::testing
