// Audio files through libsndfile (Windows: AudioFileWav.cpp).
#include "AudioFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>

namespace hv::host {

namespace {

std::string extensionOf(const std::string& path)
{
    // The extension is the text after the last dot, unless a '/' follows that dot, which means the
    // dot belongs to a directory name: "take.v2/out" gives an empty extension, and "Mix.WAV" gives
    // "wav".
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// The frames a WAV file's data chunk claims, or 0 when it claims no length
// (0 or all ones, as a recorder that never finished writes). libsndfile
// counts only what the file holds.
std::int64_t wavAnnouncedFrames(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char head[12] = {};
    // Anything that does not start with a RIFF header marked WAVE claims nothing, so the function
    // returns 0.
    if (!in.read(reinterpret_cast<char*>(head), sizeof head) || std::memcmp(head, "RIFF", 4) != 0
        || std::memcmp(head + 8, "WAVE", 4) != 0)
        return 0;
    // Builds a little-endian 32-bit value; the top byte is widened first so that shifting it by 24
    // cannot overflow a signed int.
    auto le32 = [](const unsigned char* p) {
        return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    };
    std::uint32_t blockAlign = 0;
    unsigned char chunk[16] = {};
    // Each chunk starts with 8 bytes: a four-letter id followed by the little-endian size of its
    // body.
    while (in.read(reinterpret_cast<char*>(chunk), 8)) {
        const std::uint32_t size = le32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0) {
            // A blockAlign of 0 means no fmt chunk came before the data chunk, so the frame size
            // is unknown and no length is claimed.
            if (blockAlign == 0 || size == 0 || size == 0xFFFFFFFFu)
                return 0;
            // Example: a data chunk that claims 192000 bytes with a blockAlign of 4 (16-bit
            // stereo) gives 48000 frames.
            return size / blockAlign;
        }
        // Chunk bodies are padded to an even length, so a body of 17 bytes takes up 18.
        std::uint32_t skip = size + (size & 1);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            if (!in.read(reinterpret_cast<char*>(chunk), 16))
                return 0;
            blockAlign = static_cast<std::uint32_t>(chunk[12] | (chunk[13] << 8));
            // The 16 fmt bytes just read are taken off the skip, so the seek still lands on the
            // next chunk header.
            skip -= 16;
        }
        in.seekg(skip, std::ios::cur);
    }
    return 0;
}

} // namespace

bool readAudioFile(const std::string& path, AudioBuffer& audio, std::string& error, std::int64_t* announcedFrames)
{
    SF_INFO info {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        error = "cannot read " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    // A negative frame count is rejected here as well, because it would wrap around when cast to
    // size_t for the buffer below.
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames < 0) {
        sf_close(file);
        error = path + " holds no usable audio";
        return false;
    }
    std::vector<float> interleaved(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    const sf_count_t read = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    // The read can return fewer frames than libsndfile announced, and a negative result counts as
    // 0, so the channels are sized by what was actually read.
    const auto frames = static_cast<std::size_t>(std::max<sf_count_t>(read, 0));
    const auto channels = static_cast<std::size_t>(info.channels);
    if (announcedFrames) {
        const bool wav = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV;
        *announcedFrames = std::max<std::int64_t>(info.frames, wav ? wavAnnouncedFrames(path) : 0);
    }
    audio.sampleRate = info.samplerate;
    // Deinterleaves into planar channels of equal length, which AudioBuffer::frames() depends on.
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
    // The rate is rounded to a whole number for the header, so 44100.4 is written as 44100.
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
    // A write that stores fewer frames than the buffer holds counts as a failure, even though the
    // file has already been created.
    if (written != static_cast<sf_count_t>(frames)) {
        error = "cannot write all of " + path;
        return false;
    }
    return true;
}

} // namespace hv::host
