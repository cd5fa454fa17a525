#pragma once
// Plays audio through a started PluginHost: offline, the whole input with
// automation points placed in the block where they fall; live, the input
// looped in real time on the host's audio thread.
#include "AudioFile.h"
#include "PluginHost.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hv::host {

struct AutomationPoint {
    double seconds = 0.0;
    Steinberg::Vst::ParamID id = 0;
    double value = 0.0;
};

struct RenderReport {
    std::int64_t frames = 0;
    std::int64_t nonFiniteSamples = 0;
    float inputPeak = 0.0f;
    float outputPeak = 0.0f;
};

// Processes the whole input through the host, which must be started at the
// input's sample rate (and with its side chain active when one is given). A
// mono input feeds every channel of the main bus. The output has the main
// output bus's channels and the input's length; the plug-in's latency is
// left in it, as a live host would play it. Points at or after the end are
// not delivered.
bool render(PluginHost& host, const AudioBuffer& input, const AudioBuffer* sideChain,
            std::vector<AutomationPoint> automation, AudioBuffer& output, RenderReport& report, std::string& error);

// Starts the host's audio thread on the input (and side chain), looped, until
// host.stopAudioThread(). Both must outlive it. False when the thread did not start.
bool playLooped(PluginHost& host, const AudioBuffer& input, const AudioBuffer* sideChain);

} // namespace hv::host
