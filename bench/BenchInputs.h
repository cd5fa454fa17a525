#pragma once
// What the engine and the plug-in benchmarks feed alike, named for what the
// LFO does on it with the default settings (threshold -20 dB, one 3 Hz cycle
// per trigger), and the cut frequencies of their "both cuts" cases.
#include "TestSignals.h"

#include <cstdint>
#include <vector>

namespace hv::bench {

enum class Input {
    Parked,     // noise at about -80 dBFS, far below the threshold: the LFO never starts
    Kicks,      // 120 BPM kicks: each starts one cycle, so the LFO runs about two thirds of the time
    Continuous, // white noise peaking at -6 dBFS, above the threshold throughout: the LFO never stops
};

inline const char* inputName(Input input)
{
    return input == Input::Parked ? "Parked" : input == Input::Kicks ? "Kicks" : "Continuous";
}

// One channel of the input (0 left, 1 right).
inline std::vector<float> inputSignal(Input input, int channel, double rate, int64_t frames)
{
    const uint32_t seed = channel == 0 ? 3 : 5;
    switch (input) {
    case Input::Parked: return hv::signals::quietNoise(frames, seed);
    case Input::Kicks: return hv::signals::kickPattern(rate, 120.0, frames);
    case Input::Continuous: break;
    }
    return hv::signals::whiteNoise(frames, seed);
}

constexpr float kLoCutHz = 40.0f;
constexpr float kHiCutHz = 8000.0f;

} // namespace hv::bench
