/*
 * Supplies the audio a render is fed and warns about inputs that do not fit. loadInput reads a
 * file when one is named, warning when it holds fewer frames than its header announces, and
 * otherwise builds a named test signal as two channels. warnOfUnusedChannels tells the user when
 * an input has more channels than the plug-in's bus takes.
 */
#include "Inputs.h"

#include "TestSignals.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace hv::host::cli {

namespace {

// Length is rate times seconds rounded, e.g. 48000 Hz for 8 s gives 384000 frames; every signal
// has two channels, and an unknown name returns false leaving audio untouched.
bool generate(const std::string& name, double rate, double seconds, AudioBuffer& audio)
{
    const auto frames = static_cast<int64_t>(std::llround(rate * seconds));
    std::vector<float> left, right;
    if (name == "demo") {
        // A kick on every beat at 120 BPM over a sustained chord.
        const auto kick = hv::signals::kickPattern(rate, 120.0, frames);
        left = hv::signals::pad(rate, frames);
        // Adds the kick pattern at half level to the pad sample by sample; the right channel then
        // copies the sum.
        for (std::size_t i = 0; i < left.size(); ++i)
            left[i] += 0.5f * kick[i];
        right = left;
    } else if (name == "kicks") {
        left = right = hv::signals::kickPattern(rate, 120.0, frames);
    } else if (name == "pad") {
        left = right = hv::signals::pad(rate, frames);
    } else if (name == "noise") {
        left = hv::signals::quietNoise(frames, 3);
        right = hv::signals::quietNoise(frames, 5);
    } else if (name == "silence") {
        left = right = std::vector<float>(static_cast<std::size_t>(frames), 0.0f);
    } else {
        return false;
    }
    audio.sampleRate = rate;
    audio.channels = {std::move(left), std::move(right)};
    return true;
}

} // namespace

bool loadInput(const std::string& file, const std::string& name, double rate, double seconds, AudioBuffer& audio,
               std::string& error)
{
    if (!file.empty()) {
        // The frame count the header gives; a read that yields fewer frames still succeeds, with a
        // warning.
        std::int64_t announced = 0;
        if (!readAudioFile(file, audio, error, &announced))
            return false;
        if (announced > audio.frames())
            std::fprintf(stderr,
                         "vst3host: warning: %s is cut short: read %lld of the %lld frames its header announces\n",
                         file.c_str(), static_cast<long long>(audio.frames()), static_cast<long long>(announced));
        return true;
    }
    // A named file wins over a signal name; with neither, generate gets "" and the error reports
    // an unknown signal "".
    if (!generate(name, rate, seconds, audio)) {
        error = "unknown signal \"" + name + "\" (demo, kicks, pad, noise, silence)";
        return false;
    }
    return true;
}

// Silent unless the audio has more channels than a bus that takes at least one; e.g. 6 channels
// into a 2-channel bus warn "using channels 1-2 only".
void warnOfUnusedChannels(const std::string& what, const AudioBuffer& audio, int busChannels, const char* bus)
{
    const auto channels = static_cast<int>(audio.channels.size());
    if (busChannels <= 0 || channels <= busChannels)
        return;
    const std::string used = busChannels == 1 ? "channel 1" : "channels 1-" + std::to_string(busChannels);
    std::fprintf(stderr, "vst3host: warning: %s has %d channels and the plug-in's %s takes %d: using %s only\n",
                 what.c_str(), channels, bus, busChannels, used.c_str());
}

} // namespace hv::host::cli
