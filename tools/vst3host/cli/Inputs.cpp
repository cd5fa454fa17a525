#include "Inputs.h"

#include "TestSignals.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace hv::host::cli {

namespace {

bool generate(const std::string& name, double rate, double seconds, AudioBuffer& audio)
{
    const auto frames = static_cast<int64_t>(std::llround(rate * seconds));
    std::vector<float> left, right;
    if (name == "demo") {
        // A kick on every beat at 120 BPM over a sustained chord.
        const auto kick = hv::signals::kickPattern(rate, 120.0, frames);
        left = hv::signals::pad(rate, frames);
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
    if (!file.empty())
        return readAudioFile(file, audio, error);
    if (!generate(name, rate, seconds, audio)) {
        error = "unknown signal \"" + name + "\" (demo, kicks, pad, noise, silence)";
        return false;
    }
    return true;
}

} // namespace hv::host::cli
