// Audio files through libsndfile (Windows: AudioFileWav.cpp).
#include "AudioFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace hv::host {

namespace {

std::string extensionOf(const std::string& path)
{
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

} // namespace

bool readAudioFile(const std::string& path, AudioBuffer& audio, std::string& error)
{
    SF_INFO info {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        error = "cannot read " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames < 0) {
        sf_close(file);
        error = path + " holds no usable audio";
        return false;
    }
    std::vector<float> interleaved(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    const sf_count_t read = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    const auto frames = static_cast<std::size_t>(std::max<sf_count_t>(read, 0));
    const auto channels = static_cast<std::size_t>(info.channels);
    audio.sampleRate = info.samplerate;
    audio.channels.assign(channels, std::vector<float>(frames));
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < channels; ++c)
            audio.channels[c][i] = interleaved[i * channels + c];
    return true;
}

bool writableAudioFormat(const std::string& path)
{
    const std::string ext = extensionOf(path);
    return ext == "wav" || ext == "aif" || ext == "aiff" || ext == "flac";
}

bool writeAudioFile(const std::string& path, const AudioBuffer& audio, std::string& error)
{
    const std::string ext = extensionOf(path);
    SF_INFO info {};
    if (ext == "wav")
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    else if (ext == "aif" || ext == "aiff")
        info.format = SF_FORMAT_AIFF | SF_FORMAT_FLOAT;
    else if (ext == "flac")
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    else {
        error = path + ": the output must end in .wav, .aiff or .flac";
        return false;
    }
    if (audio.channels.empty()) {
        error = "no audio to write to " + path;
        return false;
    }
    info.channels = static_cast<int>(audio.channels.size());
    info.samplerate = static_cast<int>(std::lround(audio.sampleRate));
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        error = "cannot write " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    const auto frames = static_cast<std::size_t>(audio.frames());
    const std::size_t channels = audio.channels.size();
    std::vector<float> interleaved(frames * channels);
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < channels; ++c)
            interleaved[i * channels + c] = audio.channels[c][i];
    const sf_count_t written = sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(frames));
    sf_close(file);
    if (written != static_cast<sf_count_t>(frames)) {
        error = "cannot write all of " + path;
        return false;
    }
    return true;
}

} // namespace hv::host
