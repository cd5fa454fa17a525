// Engine throughput on stereo blocks of 256 samples at 48 kHz, reported as a
// multiple of real time ("xRealTime": seconds of audio per second of CPU).
#include "EngineSetup.h"
#include "ModulationEngine.h"
#include "TestSignals.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using hv::bench::kBlock;
using hv::bench::kFrames;
using hv::bench::kRate;
using hv::bench::Settings;

enum Input { Quiet, Kicks };

void runEngine(benchmark::State& state, Input input, Settings settings)
{
    const std::vector<float> left =
        input == Quiet ? hv::signals::quietNoise(kFrames, 3) : hv::signals::kickPattern(kRate, 120.0, kFrames);
    const std::vector<float> right = input == Quiet ? hv::signals::quietNoise(kFrames, 5) : left;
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

void BM_Default_LfoParked(benchmark::State& s) { runEngine(s, Quiet, {}); }
void BM_Default_LfoRunning(benchmark::State& s) { runEngine(s, Kicks, {}); }
void BM_BothCuts_LfoParked(benchmark::State& s) { runEngine(s, Quiet, {true, true, 0}); }
void BM_BothCuts_LfoRunning(benchmark::State& s) { runEngine(s, Kicks, {true, true, 0}); }
void BM_PerChannel_LfoParked(benchmark::State& s) { runEngine(s, Quiet, {false, false, 0}); }
void BM_PerChannel_LfoRunning(benchmark::State& s) { runEngine(s, Kicks, {false, false, 0}); }
void BM_Oversampling1_LfoParked(benchmark::State& s) { runEngine(s, Quiet, {false, true, 1}); }
void BM_Oversampling1_LfoRunning(benchmark::State& s) { runEngine(s, Kicks, {false, true, 1}); }
void BM_Oversampling4_LfoParked(benchmark::State& s) { runEngine(s, Quiet, {false, true, 4}); }
void BM_Oversampling4_LfoRunning(benchmark::State& s) { runEngine(s, Kicks, {false, true, 4}); }
void BM_Oversampling6_LfoParked(benchmark::State& s) { runEngine(s, Quiet, {false, true, 6}); }
void BM_Oversampling6_LfoRunning(benchmark::State& s) { runEngine(s, Kicks, {false, true, 6}); }

// The same work step by step, for a side-by-side comparison at one moment.
void BM_Default_LfoRunning_StepByStep(benchmark::State& s) { runEngine(s, Kicks, {false, true, 0, true}); }
void BM_BothCuts_LfoParked_StepByStep(benchmark::State& s) { runEngine(s, Quiet, {true, true, 0, true}); }
void BM_Oversampling4_LfoRunning_StepByStep(benchmark::State& s) { runEngine(s, Kicks, {false, true, 4, true}); }

BENCHMARK(BM_Default_LfoParked);
BENCHMARK(BM_Default_LfoRunning);
BENCHMARK(BM_BothCuts_LfoParked);
BENCHMARK(BM_BothCuts_LfoRunning);
BENCHMARK(BM_PerChannel_LfoParked);
BENCHMARK(BM_PerChannel_LfoRunning);
BENCHMARK(BM_Oversampling1_LfoParked);
BENCHMARK(BM_Oversampling1_LfoRunning);
BENCHMARK(BM_Oversampling4_LfoParked);
BENCHMARK(BM_Oversampling4_LfoRunning);
BENCHMARK(BM_Oversampling6_LfoParked);
BENCHMARK(BM_Oversampling6_LfoRunning);
BENCHMARK(BM_Default_LfoRunning_StepByStep);
BENCHMARK(BM_BothCuts_LfoParked_StepByStep);
BENCHMARK(BM_Oversampling4_LfoRunning_StepByStep);

} // namespace

BENCHMARK_MAIN();
