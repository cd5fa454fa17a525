// Many instances at once, as a session with the plug-in on every track: each
// processes on an audio thread of its own with random automation, while the
// main thread restores and saves their states and runs their ticks. Short, so
// that it runs under ThreadSanitizer in CI.
#include "ProcessorHarness.h"

#include "ParameterTag.h"
#include "TestSignals.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using hv::testing::ProcessDataBuilder;
using hv::testing::ProcessorHarness;

namespace {

constexpr int kInstances = 8;
constexpr int kBlocks = 400;
constexpr int kFrames = 128;
constexpr float kInputLevel = 0.9f;
// +40 dB of output gain, or +60 dB of trigger level in monitor mode, with
// room for filter ringing.
constexpr float kLargestGain = 2000.0f;

struct AudioResult {
    bool finite = true;
    float peak = 0.0f;
};

// One instance's audio thread: random values for random stored settings,
// now and then a command, and the tempo moving.
void processRandomly(ProcessorHarness& h, unsigned seed, AudioResult& result)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> anyId(0, hv::Paste);
    ProcessDataBuilder block(2, 2, 2, kFrames);
    const std::vector<float> drums = hv::signals::kickPattern(48000.0, 120.0 + seed, kFrames * kBlocks, kInputLevel);
    for (int i = 0; i < kBlocks; ++i) {
        const std::vector<float> slice(drums.begin() + i * kFrames, drums.begin() + (i + 1) * kFrames);
        block.setInput(0, 0, slice);
        block.setInput(0, 1, slice);
        block.changes().clear();
        for (int q = random() % 4; q > 0; --q)
            block.changes().add(static_cast<Steinberg::Vst::ParamID>(anyId(random)), {unit(random)});
        block.withTempo(90.0 + 60.0 * unit(random)).withProjectTime(static_cast<Steinberg::int64>(i) * kFrames);
        h.process(block);
        for (int c = 0; c < 2; ++c)
            for (float y : block.output(c)) {
                result.finite = result.finite && std::isfinite(y);
                result.peak = std::max(result.peak, std::fabs(y));
            }
    }
}

TEST(ManyInstancesThreads, EachProcessesOnItsOwnThreadWhileTheMainThreadRestoresAndSaves)
{
    // Made, started and later destroyed on the main thread, as hosts do.
    std::vector<std::unique_ptr<ProcessorHarness>> instances;
    for (int i = 0; i < kInstances; ++i) {
        instances.push_back(std::make_unique<ProcessorHarness>());
        instances.back()->start(48000.0, true);
    }

    std::vector<AudioResult> results(kInstances);
    std::atomic<int> running{kInstances};
    std::vector<std::thread> audio;
    for (int i = 0; i < kInstances; ++i)
        audio.emplace_back([&, i] {
            processRandomly(*instances[static_cast<size_t>(i)], 1000u + static_cast<unsigned>(i),
                            results[static_cast<size_t>(i)]);
            --running;
        });

    int round = 0;
    while (running > 0) {
        ProcessorHarness& h = *instances[static_cast<size_t>(round % kInstances)];
        const std::vector<float> state = h.getState();
        if (round % 3 == 0) {
            EXPECT_EQ(h.setState(state), Steinberg::kResultOk);
        }
        h.processor->dataExchange->pumpMessages();
        h.runLoop.fire();
        ++round;
        std::this_thread::yield();
    }
    for (std::thread& t : audio)
        t.join();

    for (int i = 0; i < kInstances; ++i) {
        EXPECT_TRUE(results[static_cast<size_t>(i)].finite) << "instance " << i;
        EXPECT_LE(results[static_cast<size_t>(i)].peak, kInputLevel * kLargestGain) << "instance " << i;
    }
}

} // namespace
