// Whole plug-in throughput: the built bundle loaded by our own host, stereo
// blocks of 256 samples at 48 kHz through IAudioProcessor::process, reported
// as a multiple of real time ("xRealTime": seconds of audio per second of CPU).
// The "WithMainThread" cases add the host's work between blocks: the run-loop
// timers that carry the meter blocks to the controller and its echo.
#include "ParameterTag.h"
#include "PluginHost.h"
#include "TestSignals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 48000.0;
constexpr Steinberg::int32 kBlock = 256;
constexpr int64_t kFrames = 48000 * 4;

enum Input { Quiet, Kicks };

enum Variant { Defaults, BothCuts, Oversampling4 };

struct Settings {
    bool mainThread = false;
    bool automation = false; // a "Depth" point in every block
    Variant variant = Defaults;
};

void runPlugin(benchmark::State& state, Input input, Settings settings)
{
    std::string error;
    std::unique_ptr<hv::host::PluginHost> host = hv::host::PluginHost::open(HV_BENCH_BUNDLE, error);
    if (!host) {
        state.SkipWithError(error.c_str());
        return;
    }
    hv::host::ProcessOptions options;
    options.sampleRate = kRate;
    options.blockSize = kBlock;
    if (!host->start(options, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::vector<float> left =
        input == Quiet ? hv::signals::quietNoise(kFrames, 3) : hv::signals::kickPattern(kRate, 120.0, kFrames);
    const std::vector<float> right = input == Quiet ? hv::signals::quietNoise(kFrames, 5) : left;
    const double blockMs = 1000.0 * kBlock / kRate;

    int64_t at = 0;
    auto feed = [&] {
        std::copy_n(left.data() + at, kBlock, host->input(0, 0));
        std::copy_n(right.data() + at, kBlock, host->input(0, 1));
        at += kBlock;
        if (at + kBlock > kFrames)
            at = 0;
    };
    // Normalized values: the lo-cut on above 0, the hi-cut on below 1; the
    // oversampling setting 4 at the top of its range.
    if (settings.variant == BothCuts) {
        host->setParameter(hv::LoCut, 0.3);
        host->setParameter(hv::HiCut, 0.8);
    } else if (settings.variant == Oversampling4) {
        host->setParameter(hv::Oversampling, 1.0);
    }
    // Past the start-up: the first meter blocks, their echo and the fades it sets off.
    for (int i = 0; i < 400; ++i) {
        feed();
        host->step(kBlock);
    }

    int64_t frames = 0;
    double depth = 0.5;
    for (auto _ : state) {
        feed();
        if (settings.automation) {
            depth = depth > 0.9 ? 0.5 : depth + 0.001;
            host->queueParameter(hv::Depth, depth, kBlock / 2);
        }
        host->processBlock(kBlock);
        benchmark::DoNotOptimize(host->output(0));
        if (settings.mainThread)
            host->runMainThread(blockMs);
        frames += kBlock;
    }
    state.counters["xRealTime"] =
        benchmark::Counter(static_cast<double>(frames) / kRate, benchmark::Counter::kIsRate);
}

void BM_Plugin_LfoParked(benchmark::State& s) { runPlugin(s, Quiet, {}); }
void BM_Plugin_LfoRunning(benchmark::State& s) { runPlugin(s, Kicks, {}); }
void BM_Plugin_LfoRunning_Automated(benchmark::State& s) { runPlugin(s, Kicks, {false, true}); }
void BM_Plugin_BothCuts_LfoParked(benchmark::State& s) { runPlugin(s, Quiet, {false, false, BothCuts}); }
void BM_Plugin_BothCuts_LfoRunning(benchmark::State& s) { runPlugin(s, Kicks, {false, false, BothCuts}); }
void BM_Plugin_Oversampling4_LfoParked(benchmark::State& s) { runPlugin(s, Quiet, {false, false, Oversampling4}); }
void BM_Plugin_Oversampling4_LfoRunning(benchmark::State& s) { runPlugin(s, Kicks, {false, false, Oversampling4}); }
void BM_PluginWithMainThread_LfoParked(benchmark::State& s) { runPlugin(s, Quiet, {true, false}); }
void BM_PluginWithMainThread_LfoRunning(benchmark::State& s) { runPlugin(s, Kicks, {true, false}); }

BENCHMARK(BM_Plugin_LfoParked);
BENCHMARK(BM_Plugin_LfoRunning);
BENCHMARK(BM_Plugin_LfoRunning_Automated);
BENCHMARK(BM_Plugin_BothCuts_LfoParked);
BENCHMARK(BM_Plugin_BothCuts_LfoRunning);
BENCHMARK(BM_Plugin_Oversampling4_LfoParked);
BENCHMARK(BM_Plugin_Oversampling4_LfoRunning);
BENCHMARK(BM_PluginWithMainThread_LfoParked);
BENCHMARK(BM_PluginWithMainThread_LfoRunning);

} // namespace

BENCHMARK_MAIN();
