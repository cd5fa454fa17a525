#pragma once
// Offline rendering through a started PluginHost: audio files in and out
// (libsndfile; on Windows WAV only, AudioFileWav.cpp), automation points placed in the block where they fall.
#include "PluginHost.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hv::host {

struct AudioBuffer {
    double sampleRate = 48000.0;
    std::vector<std::vector<float>> channels; // planar, all of one length

    std::int64_t frames() const { return channels.empty() ? 0 : static_cast<std::int64_t>(channels[0].size()); }
};

bool readAudioFile(const std::string& path, AudioBuffer& audio, std::string& error);
// WAV and AIFF as 32-bit float, FLAC as 24-bit, chosen by the file's extension.
bool writableAudioFormat(const std::string& path);
bool writeAudioFile(const std::string& path, const AudioBuffer& audio, std::string& error);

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

} // namespace hv::host
