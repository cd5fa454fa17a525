// Engine throughput on stereo blocks of 256 samples at 48 kHz, reported as a
// multiple of real time ("xRealTime": seconds of audio per second of CPU).
// Every setting runs on each input of BenchInputs.h: "Engine/<setting>/Parked",
// ".../Kicks" and ".../Continuous"; the settings are those PluginBenchmark
// gives the plug-in, plus the unlinked channels and setting 1 it does not time.
#include "EngineSetup.h"
#include "ModulationEngine.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using hv::bench::Input;
using hv::bench::kBlock;
using hv::bench::kFrames;
using hv::bench::kRate;
using hv::bench::Settings;

void runEngine(benchmark::State& state, Input input, Settings settings)
{
    const std::vector<float> left = hv::bench::inputSignal(input, 0, kRate, kFrames);
    const std::vector<float> right = hv::bench::inputSignal(input, 1, kRate, kFrames);
    std::vector<float> outL(kBlock), outR(kBlock);

    hv::ModulationEngine engine;
    hv::bench::setUpEngine(engine, settings);

    int64_t at = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        const float* in[] = {left.data() + at, right.data() + at};
        float* out[] = {outL.data(), outR.data()};
        engine.processBlock(nullptr, in, out, kBlock);
        benchmark::DoNotOptimize(outL.data());
        at += kBlock;
        if (at + kBlock > kFrames)
            at = 0;
        frames += kBlock;
    }
    state.counters["xRealTime"] =
        benchmark::Counter(static_cast<double>(frames) / kRate, benchmark::Counter::kIsRate);
}

struct Case {
    const char* name;
    Settings settings;
};

constexpr Case kCases[] = {
    {"Defaults", {}},
    {"BothCuts", {true, true, 0}},
    {"PerChannel", {false, false, 0}},
    {"Oversampling1", {false, true, 1}},
    {"Oversampling4", {false, true, 4}},
};

// The same work step by step, for a side-by-side comparison at one moment.
struct StepCase {
    const char* name;
    Input input;
    Settings settings;
};

constexpr StepCase kStepByStep[] = {
    {"Defaults", Input::Kicks, {false, true, 0, true}},
    {"Defaults", Input::Continuous, {false, true, 0, true}},
    {"BothCuts", Input::Parked, {true, true, 0, true}},
    {"Oversampling4", Input::Kicks, {false, true, 4, true}},
};

const int registered = [] {
    for (const Case& c : kCases)
        for (Input input : {Input::Parked, Input::Kicks, Input::Continuous})
            benchmark::RegisterBenchmark((std::string("Engine/") + c.name + "/" + hv::bench::inputName(input)).c_str(),
                                         runEngine, input, c.settings);
    for (const StepCase& c : kStepByStep)
        benchmark::RegisterBenchmark(
            (std::string("Engine/") + c.name + "/" + hv::bench::inputName(c.input) + "/StepByStep").c_str(), runEngine,
            c.input, c.settings);
    return 0;
}();

} // namespace

BENCHMARK_MAIN();
