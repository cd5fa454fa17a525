// Audio files on Windows, where the build has no libsndfile: WAV only. Reads
// 16-, 24- and 32-bit integer and 32-bit float samples; writes 32-bit float.
#include "AudioFile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace hv::host {

namespace {

// These are the WAV fmt format tags: 1 for integer PCM, 3 for IEEE float, and 0xFFFE for the
// extensible form, which carries its real tag in a sub-format field.
constexpr std::uint16_t kPcm = 1;
constexpr std::uint16_t kFloat = 3;
constexpr std::uint16_t kExtensible = 0xFFFE;

// Reads a little-endian value straight from the bytes, so the result does not depend on the host's
// byte order.
std::uint32_t le32(const unsigned char* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t le16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Appends v to the output as four little-endian bytes, lowest byte first.
void put32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void put16(std::string& out, std::uint16_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

// The suffix is compared without regard to case, so "a.WAV" matches, while any path shorter than
// four characters never matches.
bool endsWithWav(const std::string& path)
{
    if (path.size() < 4)
        return false;
    std::string ext = path.substr(path.size() - 4);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".wav";
}

// Float samples are reinterpreted bit for bit. Integer samples are divided by 2^(bits-1), so the
// most negative value maps to -1.0 and the most positive to just under 1.0.
float sampleAt(const unsigned char* p, std::uint16_t format, std::uint16_t bits)
{
    if (format == kFloat) {
        float v;
        const std::uint32_t word = le32(p);
        std::memcpy(&v, &word, sizeof v);
        return v;
    }
    switch (bits) {
    case 16:
        return static_cast<float>(static_cast<std::int16_t>(le16(p))) / 32768.0f;
    case 24: {
        // Worked example: the bytes 00 00 80 give 0x800000, which has the sign bit set, so it
        // becomes -8388608 and then -1.0.
        std::int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
        if (v & 0x800000)
            v -= 0x1000000;
        return static_cast<float>(v) / 8388608.0f;
    }
    default:
        // Covers 32-bit integers only, because the supported check below lets no other bit depth
        // reach here; the division is done in double.
        return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(le32(p))) / 2147483648.0);
    }
}

} // namespace

bool readAudioFile(const std::string& path, AudioBuffer& audio, std::string& error, std::int64_t* announcedFrames)
{
    std::ifstream in(path, std::ios::binary);
    // The whole file is read into memory, and the chunks are parsed from there.
    const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Rejects a stream that failed without reaching its end, such as a file that could not be
    // opened.
    if (!in.good() && !in.eof()) {
        error = "cannot read " + path;
        return false;
    }
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(file.data() + 8, "WAVE", 4) != 0) {
        error = "cannot read " + path + ": not a WAV file";
        return false;
    }
    std::uint16_t format = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    const unsigned char* data = nullptr;
    std::size_t dataSize = 0;
    std::size_t claimedSize = 0; // the data chunk's own count: more than dataSize when the file was cut short
    // Walks the chunks while a full 8-byte header still fits; if a fmt or data chunk appears more
    // than once, the later one wins.
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const unsigned char* chunk = file.data() + at;
        const std::size_t size = le32(chunk + 4);
        const std::size_t body = at + 8;
        // available clamps the chunk to the bytes the file actually holds, so a truncated data
        // chunk gives only the bytes that are present.
        const std::size_t available = std::min(size, file.size() - body);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && available >= 16) {
            format = le16(chunk + 8);
            channels = le16(chunk + 10);
            rate = le32(chunk + 12);
            bits = le16(chunk + 22);
            // In the extensible form, the sub-format GUID starts at offset 24 of the fmt body, and
            // its first two bytes are the real tag.
            if (format == kExtensible && available >= 26)
                format = le16(chunk + 32); // the sub-format GUID begins with the format tag
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = chunk + 8;
            dataSize = available;
            claimedSize = size;
        }
        // The walk moves on by the claimed size, padded to even, so a chunk that claims more than
        // the file holds ends the loop.
        at = body + size + (size & 1);
    }
    const bool supported = (format == kPcm && (bits == 16 || bits == 24 || bits == 32))
                           || (format == kFloat && bits == 32);
    if (!data || channels == 0 || rate == 0 || !supported) {
        error = path + " holds no usable audio (WAV with 16-, 24- or 32-bit integer or 32-bit float samples)";
        return false;
    }
    const std::size_t bytes = bits / 8;
    // Any partial frame at the end is dropped: 1000 bytes of 24-bit stereo (6 bytes per frame)
    // give 166 frames.
    const std::size_t frames = dataSize / (bytes * channels);
    // 0 or all ones: a recorder that never finished claims no length.
    const bool claimsLength = claimedSize != 0 && claimedSize != 0xFFFFFFFFu;
    // The announced length is the larger of the frames present and the frames the header claims,
    // unless the claim is 0 or all ones.
    if (announcedFrames)
        *announcedFrames = static_cast<std::int64_t>(claimsLength ? std::max(frames, claimedSize / (bytes * channels))
                                                                  : frames);
    audio.sampleRate = rate;
    audio.channels.assign(channels, std::vector<float>(frames));
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < channels; ++c)
            audio.channels[c][i] = sampleAt(data + (i * channels + c) * bytes, format, bits);
    return true;
}

bool writableAudioFormat(const std::string& path)
{
    return endsWithWav(path);
}

bool writeAudioFile(const std::string& path, const AudioBuffer& audio, std::string& error)
{
    if (!endsWithWav(path)) {
        error = path + ": the output must end in .wav";
        return false;
    }
    if (audio.channels.empty()) {
        error = "no audio to write to " + path;
        return false;
    }
    const auto frames = static_cast<std::size_t>(audio.frames());
    const auto channels = static_cast<std::uint16_t>(audio.channels.size());
    const auto rate = static_cast<std::uint32_t>(std::lround(audio.sampleRate));
    // Each sample takes 4 bytes: one second of stereo audio at 48000 Hz gives 384000 bytes.
    const std::uint32_t dataSize = static_cast<std::uint32_t>(frames * channels * 4);
    std::string out;
    out.reserve(44 + dataSize);
    out += "RIFF";
    // The RIFF size counts everything after its own 8-byte header: 4 bytes for "WAVE", 24 for the
    // fmt chunk and 8 for the data header, which makes 36, plus the sample data.
    put32(out, 36 + dataSize);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, kFloat);
    put16(out, channels);
    put32(out, rate);
    // This is the byte rate, followed by the block align, which is the bytes per frame: 8 for
    // float stereo.
    put32(out, rate * channels * 4);
    put16(out, static_cast<std::uint16_t>(channels * 4));
    put16(out, 32);
    out += "data";
    put32(out, dataSize);
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < channels; ++c) {
            std::uint32_t word;
            // The float's bits are copied into an integer so that put32 writes them little-endian
            // on any host.
            std::memcpy(&word, &audio.channels[c][i], sizeof word);
            put32(out, word);
        }
    std::ofstream file(path, std::ios::binary);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    // The file is closed before the check, so a failure while flushing on close is also reported.
    file.close();
    if (!file) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace hv::host
