// Whole plug-in throughput: the built bundle loaded by our own host, stereo
// blocks of 256 samples at 48 kHz through IAudioProcessor::process, reported
// as a multiple of real time ("xRealTime": seconds of audio per second of CPU).
// Every setting runs on each input of BenchInputs.h: "Plugin/<setting>/Parked",
// ".../Kicks" and ".../Continuous", with EngineBenchmark's settings. The
// "Automated" case adds a "Depth" point in every block; the "WithMainThread"
// cases add the host's work between blocks: the run-loop timers that carry
// the meter blocks to the controller and its echo.
#include "BenchInputs.h"
#include "ParameterTag.h"
#include "PluginHost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using hv::bench::Input;

constexpr double kRate = 48000.0;
constexpr Steinberg::int32 kBlock = 256;
constexpr int64_t kFrames = 48000 * 4;

enum Variant { Defaults, BothCuts, Oversampling4 };

struct Settings {
    Variant variant = Defaults;
    bool mainThread = false;
    bool automation = false;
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
    const std::vector<float> left = hv::bench::inputSignal(input, 0, kRate, kFrames);
    const std::vector<float> right = hv::bench::inputSignal(input, 1, kRate, kFrames);
    const double blockMs = 1000.0 * kBlock / kRate;

    int64_t at = 0;
    auto feed = [&] {
        std::copy_n(left.data() + at, kBlock, host->input(0, 0));
        std::copy_n(right.data() + at, kBlock, host->input(0, 1));
        at += kBlock;
        if (at + kBlock > kFrames)
            at = 0;
    };
    // The engine benchmark's cut frequencies, normalized by the controller;
    // oversampling setting 4 at the top of its range.
    if (settings.variant == BothCuts) {
        host->setParameter(hv::LoCut, host->controller()->plainParamToNormalized(hv::LoCut, hv::bench::kLoCutHz));
        host->setParameter(hv::HiCut, host->controller()->plainParamToNormalized(hv::HiCut, hv::bench::kHiCutHz));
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

struct Case {
    const char* name;
    Settings settings;
    std::vector<Input> inputs;
};

const std::vector<Input> kAllInputs = {Input::Parked, Input::Kicks, Input::Continuous};

const std::vector<Case> kCases = {
    {"Defaults", {}, kAllInputs},
    {"BothCuts", {BothCuts}, kAllInputs},
    {"Oversampling4", {Oversampling4}, kAllInputs},
    {"Automated", {Defaults, false, true}, {Input::Kicks}},
    {"WithMainThread", {Defaults, true}, {Input::Parked, Input::Kicks}},
};

const int registered = [] {
    for (const Case& c : kCases)
        for (Input input : c.inputs)
            benchmark::RegisterBenchmark((std::string("Plugin/") + c.name + "/" + hv::bench::inputName(input)).c_str(),
                                         runPlugin, input, c.settings);
    return 0;
}();

} // namespace

BENCHMARK_MAIN();
