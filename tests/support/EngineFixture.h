/*
 * Gives gtest cases a ModulationEngine set up with fixed settings and fed planar float buffers in
 * blocks. Buffers owns one zeroed sample vector per channel plus a matching pointer array.
 * runBlocks moves those pointers forward by each block's start and calls processBlock.
 * EngineFixture wraps both helpers around its own engine member. The free setUpEngine is the only
 * helper here that reserves channels and settles settings.
 */
#pragma once
// Drives a ModulationEngine the way the processor does: set-up on the main
// thread, then blocks of planar float buffers.
#include "ModulationEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace hv::testing {

// The pointers hold each channel's data() so the set can pass as planar float**; they stay valid
// only while no inner vector is resized.
struct Buffers {
    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;

    // Buffers(2, 512) gives two zeroed channels of 512 samples and two pointers to them.
    Buffers(int32_t channels, int32_t frames)
        : data(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames), 0.0f))
    {
        for (auto& c : data)
            pointers.push_back(c.data());
    }
    float* const* out() { return pointers.data(); }
    // The const_cast only adds const to the same pointers that out() returns.
    const float* const* in() const { return const_cast<const float* const*>(pointers.data()); }
    std::vector<float>& operator[](size_t c) { return data[c]; }
};

// The default settings of a fresh processor, settled at once.
inline void setUpEngine(ModulationEngine& engine, float sampleRate, int32_t input, int32_t sideChain, int32_t output)
{
    // The side chain reservation is at least 2 channels: with sideChain 0, 2 are reserved while
    // setSideChainChannels below still gets 0.
    engine.reserveChannels(input, std::max(sideChain, 2), output);
    engine.setSampleRate(sampleRate);
    engine.setTempo(100.0f);
    engine.setThreshold(-20.0f);
    engine.setDepth(-15.0f);
    engine.setLfoRate(3.0f);
    engine.setLfoShape(0.2f);
    engine.setNumberOfCycles(1.0f);
    engine.setOutputGain(0.0f);
    engine.setTriggerLevel(0.0f);
    engine.setScrollTime(4.0f);
    engine.setInputChannels(input);
    engine.setSideChainChannels(sideChain);
    engine.setOutputChannels(output);
    engine.applySettingsNow();
}

// Runs n frames in blocks; the side chain buffer is passed only when given.
inline void runBlocks(ModulationEngine& engine, const Buffers& input, Buffers& output, int32_t n, int32_t block = 256,
                      const Buffers* side = nullptr)
{
    // Reused across blocks and cleared each time, so after the first block they no longer grow.
    std::vector<const float*> in, sc;
    std::vector<float*> out;
    for (int32_t start = 0; start < n; start += block) {
        // The last block may be short: n 600 with block 256 runs 256, 256, then 88 frames.
        const int32_t len = std::min(block, n - start);
        in.clear();
        sc.clear();
        out.clear();
        for (const auto& c : input.data)
            in.push_back(c.data() + start);
        for (auto& c : output.data)
            out.push_back(c.data() + start);
        if (side != nullptr)
            for (const auto& c : side->data)
                sc.push_back(c.data() + start);
        // Without a side buffer, processBlock gets a null pointer rather than an empty array.
        engine.processBlock(side != nullptr ? sc.data() : nullptr, in.data(), out.data(), len);
    }
}

class EngineFixture : public ::testing::Test {
protected:
    ModulationEngine engine;

    void setUpEngine(float sampleRate, int32_t input, int32_t sideChain, int32_t output)
    {
        // Qualified so it reaches the namespace function; unqualified, this member's own name
        // would hide it.
        testing::setUpEngine(engine, sampleRate, input, sideChain, output);
    }
    void run(const Buffers& input, Buffers& output, int32_t n, int32_t block = 256, const Buffers* side = nullptr)
    {
        runBlocks(engine, input, output, n, block, side);
    }
};

} // namespace hv::testing
