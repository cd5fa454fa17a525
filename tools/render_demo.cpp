// Renders a short demo through the modulation engine: a kick on every beat
// at 120 BPM over a sustained pad. The kicks trigger the LFO, which ducks the
// pad in time; the output goes to a stereo WAV file.
#include "ModulationEngine.h"
#include "ParamRangeTable.h"
#include "ParameterTag.h"
#include "TestSignals.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    // The only accepted argument is the output path; a wrong count prints usage and exits with
    // status 2, kept apart from the status 1 used when the file cannot be opened.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.wav\n", argv[0]);
        return 2;
    }
    constexpr double kRate = 48000.0;
    constexpr double kBpm = 120.0;
    // Eight seconds of audio: 48000 × 8 = 384000 frames, which at 120 BPM is 16 beats.
    constexpr int64_t kFrames = static_cast<int64_t>(kRate * 8);
    // 384000 / 256 = 1500 exactly, so every block here is full, but the loop below still clamps
    // the last block in case the length changes.
    constexpr int32_t kBlock = 256;

    const auto kick = hv::signals::kickPattern(kRate, kBpm, kFrames);
    const auto pad = hv::signals::pad(kRate, kFrames);

    hv::ModulationEngine engine;
    engine.reserveChannels(2, 2, 2);
    engine.setSampleRate(static_cast<float>(kRate));
    engine.setTempo(static_cast<float>(kBpm));
    engine.setOutputGain(0.0f);
    engine.setTriggerLevel(0.0f);
    engine.setLinkChannels(true);
    engine.setLfoShape(0.2f);
    engine.setThreshold(-20.0f);
    engine.setDepth(-24.0f);
    engine.setWaveform(4); // "Cosine"
    engine.setLfoSync(true);
    engine.setLfoNotes(12.0f); // "1/4": one dip per beat
    engine.setNumberOfCycles(1.0f);
    engine.setLookaheadTime(5.0f);
    engine.setHiCut(150.0f, true); // the detector listens to the kick only
    engine.setInputChannels(2);
    engine.setSideChainChannels(2);
    engine.setOutputChannels(2);
    engine.applySettingsNow();

    // The block buffers are made once and refilled for each block; interleaved holds the whole
    // render as L,R pairs so it can be written in one call at the end.
    std::vector<float> mainL(kBlock), mainR(kBlock), sideL(kBlock), sideR(kBlock), outL(kBlock), outR(kBlock);
    std::vector<float> interleaved(static_cast<size_t>(kFrames) * 2);
    const float* mainCh[] = {mainL.data(), mainR.data()};
    const float* sideCh[] = {sideL.data(), sideR.data()};
    float* outCh[] = {outL.data(), outR.data()};
    float inPeak = 0.0f, outPeak = 0.0f;

    for (int64_t start = 0; start < kFrames; start += kBlock) {
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(kBlock, kFrames - start));
        for (int32_t i = 0; i < n; ++i) {
            const size_t at = static_cast<size_t>(start + i);
            // Both main channels carry the pad plus the kick at half level, while both side
            // channels carry the kick alone at full level.
            mainL[i] = pad[at] + 0.5f * kick[at];
            mainR[i] = pad[at] + 0.5f * kick[at];
            sideL[i] = sideR[i] = kick[at];
            // Only the left channel is measured for the peaks, which is enough on the input side
            // because both input channels are identical.
            inPeak = std::max(inPeak, std::fabs(mainL[i]));
        }
        // The arguments go in the order side channels, main channels, output channels, then the
        // frame count n of this block.
        engine.processBlock(sideCh, mainCh, outCh, n);
        for (int32_t i = 0; i < n; ++i) {
            interleaved[2 * static_cast<size_t>(start + i)] = outL[i];
            interleaved[2 * static_cast<size_t>(start + i) + 1] = outR[i];
            outPeak = std::max(outPeak, std::fabs(outL[i]));
        }
    }

    SF_INFO info{};
    info.samplerate = static_cast<int>(kRate);
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(argv[1], SFM_WRITE, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "render_demo: cannot write %s: %s\n", argv[1], sf_strerror(nullptr));
        return 1;
    }
    sf_writef_float(file, interleaved.data(), kFrames);
    sf_close(file);
    // The latency is read from the engine after all settings have been applied and the whole
    // signal has been processed.
    std::printf("render_demo: wrote %s (%.1f s at %.0f Hz, latency %d samples, input peak %.3f, output peak %.3f)\n",
                argv[1], kFrames / kRate, kRate, engine.latencySamples(), inPeak, outPeak);
    return 0;
}
