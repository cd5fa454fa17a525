// A fixed amount of engine work for instruction counting, which is repeatable
// where wall-clock timings on a shared machine are not:
//   valgrind --tool=callgrind --toggle-collect='*runBlocks*' EngineProfile <case> [blocks]
// Cases: default-, cuts- and os4- with -parked, -kicks or -continuous (the
// inputs of BenchInputs.h). Only runBlocks is counted, not the set-up or the
// test signals; divide by blocks x 256 for instructions per frame.
#include "EngineSetup.h"
#include "ModulationEngine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace hv::bench;

namespace {

struct Case {
    const char* name;
    Input input;
    Settings settings;
};

constexpr Case kCases[] = {
    {"default-parked", Input::Parked, {}},
    {"default-kicks", Input::Kicks, {}},
    {"default-continuous", Input::Continuous, {}},
    {"cuts-parked", Input::Parked, {true, true, 0}},
    {"cuts-kicks", Input::Kicks, {true, true, 0}},
    {"cuts-continuous", Input::Continuous, {true, true, 0}},
    {"os4-parked", Input::Parked, {false, true, 4}},
    {"os4-kicks", Input::Kicks, {false, true, 4}},
    {"os4-continuous", Input::Continuous, {false, true, 4}},
};

// Out of line so that callgrind can count it alone.
__attribute__((noinline)) float runBlocks(hv::ModulationEngine& engine, const std::vector<float>& left,
                                          const std::vector<float>& right, int blocks)
{
    std::vector<float> outL(kBlock), outR(kBlock);
    float sum = 0.0f;
    int64_t at = 0;
    for (int b = 0; b < blocks; ++b) {
        const float* in[] = {left.data() + at, right.data() + at};
        float* out[] = {outL.data(), outR.data()};
        engine.processBlock(nullptr, in, out, kBlock);
        sum += outL[0] + outR[kBlock - 1];
        at += kBlock;
        if (at + kBlock > kFrames)
            at = 0;
    }
    return sum;
}

} // namespace

int main(int argc, char** argv)
{
    const Case* chosen = nullptr;
    for (const Case& c : kCases)
        if (argc > 1 && std::strcmp(argv[1], c.name) == 0)
            chosen = &c;
    if (chosen == nullptr) {
        std::fprintf(stderr, "usage: EngineProfile <case> [blocks]; cases:");
        for (const Case& c : kCases)
            std::fprintf(stderr, " %s", c.name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    const int blocks = argc > 2 ? std::atoi(argv[2]) : 750; // 4 s of audio
    const std::vector<float> left = inputSignal(chosen->input, 0, kRate, kFrames);
    const std::vector<float> right = inputSignal(chosen->input, 1, kRate, kFrames);
    hv::ModulationEngine engine;
    setUpEngine(engine, chosen->settings);
    const float sum = runBlocks(engine, left, right, blocks);
    std::printf("%s: %d blocks of %d frames, checksum %.9g\n", chosen->name, blocks, kBlock, static_cast<double>(sum));
    return 0;
}
