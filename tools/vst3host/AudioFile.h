#pragma once
// Audio as the player takes and gives it, and its files (libsndfile; on
// Windows WAV only, AudioFileWav.cpp).
#include <cstdint>
#include <string>
#include <vector>

namespace hv::host {

struct AudioBuffer {
    double sampleRate = 48000.0;
    std::vector<std::vector<float>> channels; // planar, all of one length

    std::int64_t frames() const { return channels.empty() ? 0 : static_cast<std::int64_t>(channels[0].size()); }
};

// announcedFrames, when given, is the length the file's header claims: more
// than audio.frames() when the file was cut short.
bool readAudioFile(const std::string& path, AudioBuffer& audio, std::string& error,
                   std::int64_t* announcedFrames = nullptr);
// WAV and AIFF as 32-bit float, FLAC as 24-bit, chosen by the file's extension.
bool writableAudioFormat(const std::string& path);
bool writeAudioFile(const std::string& path, const AudioBuffer& audio, std::string& error);

} // namespace hv::host
