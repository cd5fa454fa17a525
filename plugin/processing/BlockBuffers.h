#pragma once
// The host's channel buffers of one block laid onto the channel counts the
// engine was set up for. A host may hand fewer channels than it negotiated, a
// null channel array or null channel pointers (a deactivated bus, a host that
// passes none): a missing input channel reads as silence, and a missing output
// channel's samples go to scratch that nobody plays. Channels beyond the
// negotiated counts are left to the caller. Room is made on the main thread;
// the audio thread only points into it.
#include <cstdint>

namespace hv {

class BlockBuffers {
public:
    // Samples per pass through the engine while a channel is missing.
    static constexpr int32_t kPassLength = 1024;

    BlockBuffers() = default;
    ~BlockBuffers();
    BlockBuffers(const BlockBuffers&) = delete;
    BlockBuffers& operator=(const BlockBuffers&) = delete;

    // Main thread: room for these counts (it never shrinks).
    void reserve(int32_t inputs, int32_t sideChain, int32_t outputs);

    // Audio thread: the block's buses, each as the host's channel array (may
    // be null) and its channel count, against the counts the engine runs
    // with, which must lie within the reserved room.
    void lay(const float* const* input, int32_t inputCount, const float* const* sideChain, int32_t sideChainCount,
             float* const* output, int32_t outputCount, int32_t inputs, int32_t sideChains, int32_t outputs);
    // The samples the next pass takes, from sample `done` of an n-sample
    // block: all of them while every channel is there, else at most
    // kPassLength. Then the arrays below point at that pass.
    int32_t pass(int32_t done, int32_t n);
    const float* const* input() const { return input_; }
    const float* const* sideChain() const { return sideChain_; }
    float* const* output() const { return output_; }

private:
    template <class Sample> struct Bus {
        Sample* const* host = nullptr;
        int32_t hostCount = 0;
        int32_t count = 0;
        bool whole = true; // every channel the engine runs is the host's own

        Bus() = default;
        Bus(Sample* const* channels, int32_t channelCount, int32_t engineCount);
        bool present(int32_t c) const { return c < hostCount && host[c] != nullptr; }
    };

    Bus<const float> in_, side_;
    Bus<float> out_;
    const float* const* input_ = nullptr;
    const float* const* sideChain_ = nullptr;
    float* const* output_ = nullptr;

    // Room: pointer arrays for a pass, silence, and one scratch row per output.
    const float** passInput_ = nullptr;
    const float** passSideChain_ = nullptr;
    float** passOutput_ = nullptr;
    float* silence_ = nullptr;
    float* scratch_ = nullptr;
    int32_t inputRoom_ = 0, sideChainRoom_ = 0, outputRoom_ = 0;
};

} // namespace hv
