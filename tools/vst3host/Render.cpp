/*
 * Moves audio between files and planar buffers through libsndfile, and drives a started PluginHost
 * block by block over a whole input. render copies each block's input and side-chain samples into
 * the host's bus buffers, zeroes the other input buses, queues the automation points that fall
 * inside the block at their sample offsets, steps the host, then copies its output into a buffer
 * of the input's length while tracking peaks and non-finite samples. One cursor walks the
 * time-sorted points, so each point is queued once, in the block whose range holds its frame.
 */
#include "Render.h"

#if !SMTG_OS_WINDOWS
#include <sndfile.h>
#endif

#include <algorithm>
#include <cctype>
#include <cmath>

namespace hv::host {

using namespace Steinberg;

#if !SMTG_OS_WINDOWS
namespace {

std::string extensionOf(const std::string& path)
{
    const auto dot = path.find_last_of('.');
    // Empty when there is no dot or the last dot belongs to a directory name: "takes.v2/out" has a
    // '/' after its dot.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return {};
    std::string ext = path.substr(dot + 1);
    // Lowercased so "Mix.WAV" and "mix.wav" choose the same format.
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
        // With a null handle, sf_strerror reports the error of the last failed open.
        error = "cannot read " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames < 0) {
        sf_close(file);
        error = path + " holds no usable audio";
        return false;
    }
    // Sized from the header's frame count; the channels built below take only the frames actually
    // read.
    std::vector<float> interleaved(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    const sf_count_t read = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    // A negative result from the read is treated as zero frames, which leaves every channel empty.
    const auto frames = static_cast<std::size_t>(std::max<sf_count_t>(read, 0));
    const auto channels = static_cast<std::size_t>(info.channels);
    audio.sampleRate = info.samplerate;
    audio.channels.assign(channels, std::vector<float>(frames));
    // libsndfile delivers frames interleaved: sample c of frame i sits at i * channels + c.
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
    // The format is chosen from the extension before anything is opened, so an unknown extension
    // fails without creating a file.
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
    // libsndfile takes an integer rate, so 44100.4 is written as 44100.
    info.samplerate = static_cast<int>(std::lround(audio.sampleRate));
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        error = "cannot write " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    // The length comes from the first channel; every channel must hold at least that many samples.
    const auto frames = static_cast<std::size_t>(audio.frames());
    const std::size_t channels = audio.channels.size();
    std::vector<float> interleaved(frames * channels);
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < channels; ++c)
            interleaved[i * channels + c] = audio.channels[c][i];
    const sf_count_t written = sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(frames));
    sf_close(file);
    // A short write leaves a partial file on disk and is reported as a failure.
    if (written != static_cast<sf_count_t>(frames)) {
        error = "cannot write all of " + path;
        return false;
    }
    return true;
}
#endif

bool render(PluginHost& host, const AudioBuffer& input, const AudioBuffer* sideChain,
            std::vector<AutomationPoint> automation, AudioBuffer& output, RenderReport& report, std::string& error)
{
    if (!host.running()) {
        error = "the plug-in is not processing";
        return false;
    }
    if (input.channels.empty()) {
        error = "the input has no channels";
        return false;
    }
    const double rate = host.options().sampleRate;
    // Exact comparison: the input is never resampled, so any difference is refused.
    if (input.sampleRate != rate) {
        error = "the input's sample rate differs from the host's";
        return false;
    }
    const int32 sideBus = host.sideChainBus();
    // A side chain needs the host to report an auxiliary bus and to have been started with its
    // side chain enabled.
    if (sideChain && (sideChain->channels.empty() || sideBus < 0 || !host.options().sideChain)) {
        error = "a side chain needs a plug-in with an auxiliary input, started with its side chain active";
        return false;
    }

    // Stable, so points at the same time keep their given order and the later one in the list is
    // queued last.
    std::stable_sort(automation.begin(), automation.end(),
                     [](const AutomationPoint& a, const AutomationPoint& b) { return a.seconds < b.seconds; });

    const std::int64_t total = input.frames();
    const int32 block = host.options().blockSize;
    const int32 outChannels = host.outputChannels();
    output.sampleRate = rate;
    // The output spans exactly the input's frames, whatever the plug-in's latency.
    output.channels.assign(static_cast<std::size_t>(outChannels), std::vector<float>(static_cast<std::size_t>(total)));
    report = RenderReport {};

    auto feed = [&](int32 bus, const AudioBuffer& source, std::int64_t start, int32 n) {
        const auto sourceChannels = static_cast<int32>(source.channels.size());
        for (int32 c = 0; c < host.inputChannels(bus); ++c) {
            float* to = host.input(bus, c);
            // Channel c takes source channel c modulo the source's count: a mono source fills
            // every channel, and a stereo one fills a four-channel bus as 0, 1, 0, 1. The modulo
            // never divides by zero because empty inputs and side chains were refused above.
            const std::vector<float>& from = source.channels[static_cast<std::size_t>(c % sourceChannels)];
            for (int32 i = 0; i < n; ++i) {
                const std::int64_t at = start + i;
                // Past the source's end, as with a side chain shorter than the input, zeros are
                // fed.
                to[i] = at < static_cast<std::int64_t>(from.size()) ? from[static_cast<std::size_t>(at)] : 0.0f;
                // Only the main bus counts toward inputPeak.
                if (bus == 0)
                    report.inputPeak = std::max(report.inputPeak, std::fabs(to[i]));
            }
        }
    };

    std::size_t next = 0;
    for (std::int64_t start = 0; start < total; start += block) {
        // The last block may be shorter: 1000 frames in blocks of 256 run as 256, 256, 256 and
        // 232.
        const auto n = static_cast<int32>(std::min<std::int64_t>(block, total - start));
        feed(0, input, start, n);
        if (sideChain)
            feed(sideBus, *sideChain, start, n);
        // Every other input bus is cleared each block, so no samples left from earlier blocks
        // reach the plug-in.
        for (int32 bus = 1; bus < host.inputBusCount(); ++bus)
            if (!(sideChain && bus == sideBus))
                for (int32 c = 0; c < host.inputChannels(bus); ++c)
                    std::fill_n(host.input(bus, c), n, 0.0f);

        while (next < automation.size()) {
            // Example: 0.01 s at 48000 Hz is frame 480; in the block starting at 256 with n = 256
            // it is queued at offset 224.
            const auto frame = static_cast<std::int64_t>(std::llround(automation[next].seconds * rate));
            // A point at or past this block's end waits for a later block, and since the points
            // are sorted, so does every point after it.
            if (frame >= start + n)
                break;
            // A point before time zero is clamped to offset 0 of the first block.
            const auto offset = static_cast<int32>(std::max<std::int64_t>(frame - start, 0));
            host.setParameter(automation[next].id, automation[next].value, offset);
            ++next;
        }

        host.step(n);
        for (int32 c = 0; c < outChannels; ++c) {
            const float* from = host.output(c);
            std::vector<float>& to = output.channels[static_cast<std::size_t>(c)];
            for (int32 i = 0; i < n; ++i) {
                const float v = from[i];
                to[static_cast<std::size_t>(start + i)] = v;
                // Non-finite samples are still copied to the output, but they are counted and kept
                // out of outputPeak.
                if (!std::isfinite(v))
                    ++report.nonFiniteSamples;
                else
                    report.outputPeak = std::max(report.outputPeak, std::fabs(v));
            }
        }
        report.frames += n;
    }
    return true;
}

} // namespace hv::host
