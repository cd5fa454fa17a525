#pragma once
// Drives an EffProcessor the way a host does: initialize, set-up, buses,
// connection to a recording peer, activation; state through memory streams.
// Its calls into the processor are marked on the peer, which must see no
// "Look Ahead" inside any of them (checked when it stops).
#include "EffProcessor.h"
#include "TestHost.h"
#include "MainThreadLoop.h"
#include "ProcessDataBuilder.h"
#include "RecordingPeer.h"

#include "pluginterfaces/vst/vstspeaker.h"
#include "public.sdk/source/common/memorystream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace hv::testing {

class ProcessorHarness {
public:
    Steinberg::IPtr<Steinberg::Vst::EffProcessor> processor =
        Steinberg::owned(new Steinberg::Vst::EffProcessor());
    TestHost host;
    MainThreadLoop runLoop;
    RecordingPeer peer;

    // withRunLoop: the host context offers a run loop, so the processor has a
    // main-thread tick of its own. On Windows it always has one (its thread's
    // message loop).
    void start(double sampleRate = 48000.0, bool withRunLoop = false)
    {
        if (withRunLoop)
            runLoop.offerThrough(host);
        ASSERT_EQ(processor->initialize(&host), Steinberg::kResultOk);
        setupProcessing(sampleRate);
        Steinberg::Vst::SpeakerArrangement in[] = {Steinberg::Vst::SpeakerArr::kStereo,
                                                   Steinberg::Vst::SpeakerArr::kStereo};
        Steinberg::Vst::SpeakerArrangement out[] = {Steinberg::Vst::SpeakerArr::kStereo};
        {
            const HostCall call(peer);
            processor->setBusArrangements(in, 2, out, 1);
        }
        processor->connect(&peer);
        setActive(true);
        started_ = true;
    }

    void stop()
    {
        if (!started_)
            return;
        setActive(false);
        processor->disconnect(&peer);
        processor->terminate();
        started_ = false;
        EXPECT_EQ(peer.lookAheadInsideHostCalls(), 0u) << "\"Look Ahead\" sent inside a call of the host";
    }

    // The host's calls that a latency report must never come from inside.
    Steinberg::tresult setActive(bool on)
    {
        const HostCall call(peer);
        return processor->setActive(on);
    }
    Steinberg::tresult setupProcessing(double sampleRate, Steinberg::int32 maxBlock = 8192)
    {
        const HostCall call(peer);
        Steinberg::Vst::ProcessSetup setup{Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, maxBlock, sampleRate};
        return processor->setupProcessing(setup);
    }

    ~ProcessorHarness() { stop(); }

    std::vector<float> getState()
    {
        Steinberg::IPtr<Steinberg::MemoryStream> stream = Steinberg::owned(new Steinberg::MemoryStream());
        EXPECT_EQ(processor->getState(stream), Steinberg::kResultOk);
        std::vector<float> values(static_cast<size_t>(stream->getSize()) / 4);
        std::memcpy(values.data(), stream->getData(), values.size() * 4);
        EXPECT_EQ(stream->getSize(), 232);
        return values;
    }

    Steinberg::tresult setStateBytes(const void* bytes, size_t size)
    {
        Steinberg::IPtr<Steinberg::MemoryStream> stream = Steinberg::owned(new Steinberg::MemoryStream());
        Steinberg::int32 written = 0;
        stream->write(const_cast<void*>(bytes), static_cast<Steinberg::int32>(size), &written);
        stream->seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
        const HostCall call(peer);
        return processor->setState(stream);
    }

    Steinberg::tresult setState(const std::vector<float>& values)
    {
        return setStateBytes(values.data(), values.size() * sizeof(float));
    }

    Steinberg::tresult process(ProcessDataBuilder& block) { return processor->process(block.data()); }

    // A block, then the main thread's turn: what the processor leaves for its
    // main-thread tick (on Windows always there) has gone out on return.
    Steinberg::tresult processThenTick(ProcessDataBuilder& block)
    {
        const Steinberg::tresult result = process(block);
        runLoop.fire();
        return result;
    }

    // Runs blocks of silence with no parameter changes.
    void runSilence(int blocks, int frames = 256)
    {
        ProcessDataBuilder block(2, 2, 2, frames);
        for (int i = 0; i < blocks; ++i)
            process(block);
    }

private:
    struct HostCall {
        explicit HostCall(RecordingPeer& p) : peer(p) { ++peer.hostCallDepth; }
        ~HostCall() { --peer.hostCallDepth; }
        RecordingPeer& peer;
    };
    bool started_ = false;
};

} // namespace hv::testing
