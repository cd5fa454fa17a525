#pragma once
// The engine as the benchmarks and the profile driver run it: stereo at
// 48 kHz, the LFO at 3 Hz for one cycle, triggered at -20 dB.
#include "BenchInputs.h"
#include "ModulationEngine.h"

#include <cstdint>

namespace hv::bench {

constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 256;
constexpr int64_t kFrames = 48000 * 4;

struct Settings {
    bool cuts = false;
    bool linked = true;
    int32_t oversampling = 0; // the plug-in's setting, 0..4
    bool stepByStep = false; // every sample and oversampling step singly, as before the block-wise paths
};

inline void setUpEngine(ModulationEngine& engine, Settings settings)
{
    engine.blockwiseSpans = !settings.stepByStep;
    engine.reserveChannels(2, 2, 2);
    engine.setSampleRate(static_cast<float>(kRate));
    engine.setTempo(120.0f);
    engine.setThreshold(-20.0f);
    engine.setDepth(-15.0f);
    engine.setLfoRate(3.0f);
    engine.setLfoShape(0.2f);
    engine.setNumberOfCycles(1.0f);
    engine.setTriggerLevel(0.0f);
    engine.setOutputGain(0.0f);
    engine.setScrollTime(4.0f);
    engine.setLinkChannels(settings.linked);
    engine.setOversampling(settings.oversampling);
    if (settings.cuts) {
        engine.setLoCut(kLoCutHz, true);
        engine.setHiCut(kHiCutHz, true);
    }
    engine.setInputChannels(2);
    engine.setSideChainChannels(0);
    engine.setOutputChannels(2);
    engine.applySettingsNow();
}

} // namespace hv::bench
