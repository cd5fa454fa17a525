// A fixed amount of engine work for instruction counting, which is repeatable
// where wall-clock timings on a shared machine are not:
//   valgrind --tool=callgrind --toggle-collect='*runBlocks*' EngineProfile <case> [blocks]
// Cases: default-parked, default-running, cuts-parked, cuts-running,
// os4-parked, os4-running. Only runBlocks is counted, not the set-up or the
// test signals; divide by blocks x 256 for instructions per frame.
#include "EngineSetup.h"
#include "ModulationEngine.h"
#include "TestSignals.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace hv::bench;

namespace {

struct Case {
    const char* name;
    bool kicks;
    Settings settings;
};

constexpr Case kCases[] = {
    {"default-parked", false, {}},
    {"default-running", true, {}},
    {"cuts-parked", false, {true, true, 0}},
    {"cuts-running", true, {true, true, 0}},
    {"os4-parked", false, {false, true, 4}},
    {"os4-running", true, {false, true, 4}},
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
    const std::vector<float> left =
        chosen->kicks ? hv::signals::kickPattern(kRate, 120.0, kFrames) : hv::signals::quietNoise(kFrames, 3);
    const std::vector<float> right = chosen->kicks ? left : hv::signals::quietNoise(kFrames, 5);
    hv::ModulationEngine engine;
    setUpEngine(engine, chosen->settings);
    const float sum = runBlocks(engine, left, right, blocks);
    std::printf("%s: %d blocks of %d frames, checksum %.9g\n", chosen->name, blocks, kBlock, static_cast<double>(sum));
    return 0;
}
