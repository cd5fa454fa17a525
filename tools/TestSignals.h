#pragma once
// Synthetic programme material for the demo render, the benchmark and the tests.
#include <cmath>
#include <cstdint>
#include <vector>

namespace hv::signals {

// A kick drum on every beat: a decaying sine that drops from 170 Hz to 50 Hz.
inline std::vector<float> kickPattern(double sampleRate, double bpm, int64_t frames, float level = 0.9f)
{
    std::vector<float> out(static_cast<size_t>(frames), 0.0f);
    const int64_t beat = static_cast<int64_t>(sampleRate * 60.0 / bpm);
    for (int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i % beat) / sampleRate;
        const double phase = 2.0 * M_PI * (50.0 * t + 120.0 / 40.0 * (1.0 - std::exp(-t * 40.0)));
        out[static_cast<size_t>(i)] = static_cast<float>(level * std::exp(-t * 12.0) * std::sin(phase));
    }
    return out;
}

// A sustained chord of detuned sawtooth-like partials, well below full scale.
inline std::vector<float> pad(double sampleRate, int64_t frames, float level = 0.2f)
{
    std::vector<float> out(static_cast<size_t>(frames), 0.0f);
    const double notes[] = {220.0, 277.18, 329.63};
    for (int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        double v = 0.0;
        for (double f : notes)
            for (int k = 1; k <= 6; ++k)
                v += std::sin(2.0 * M_PI * f * k * t) / k;
        out[static_cast<size_t>(i)] = static_cast<float>(level * v / 6.0);
    }
    return out;
}

// Quiet noise that stays far below any useful threshold (about -80 dBFS).
inline std::vector<float> quietNoise(int64_t frames, uint32_t seed = 1)
{
    std::vector<float> out(static_cast<size_t>(frames));
    for (auto& v : out) {
        seed = seed * 1664525u + 1013904223u;
        v = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 2e-4f;
    }
    return out;
}

// White noise, uniform within +-level (0.5: peaks at -6 dBFS, about -11 dBFS RMS).
inline std::vector<float> whiteNoise(int64_t frames, uint32_t seed = 1, float level = 0.5f)
{
    std::vector<float> out(static_cast<size_t>(frames));
    for (auto& v : out) {
        seed = seed * 1664525u + 1013904223u;
        v = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 2.0f * level;
    }
    return out;
}

} // namespace hv::signals
