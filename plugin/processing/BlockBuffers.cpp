/*
 * Points the engine at the host's buffers or, while any channel is missing, at per-pass
 * substitutes. reserve() sizes the room on the main thread, lay() records each block's three
 * buses, and each pass() call picks the arrays that input(), sideChain() and output() then return.
 */
#include "BlockBuffers.h"

#include "DspArrays.h"

#include <algorithm>
#include <cstddef>

namespace hv {

BlockBuffers::~BlockBuffers()
{
    delete[] passInput_;
    delete[] passSideChain_;
    delete[] passOutput_;
    freeArray(&silence_);
    freeArray(&scratch_);
}

void BlockBuffers::reserve(int32_t inputs, int32_t sideChain, int32_t outputs)
{
    // One silence row of kPassLength is enough for any pass, since a pass takes at most that many
    // samples.
    if (silence_ == nullptr)
        silence_ = allocFloats(kPassLength);
    if (inputs > inputRoom_) {
        delete[] passInput_;
        passInput_ = new const float*[static_cast<std::size_t>(inputs)]();
        inputRoom_ = inputs;
    }
    if (sideChain > sideChainRoom_) {
        delete[] passSideChain_;
        passSideChain_ = new const float*[static_cast<std::size_t>(sideChain)]();
        sideChainRoom_ = sideChain;
    }
    if (outputs > outputRoom_) {
        delete[] passOutput_;
        passOutput_ = new float*[static_cast<std::size_t>(outputs)]();
        freeArray(&scratch_);
        // Scratch holds one kPassLength row per output, so output c writes at scratch_ + c *
        // kPassLength; for example, 2 outputs need 2048 floats.
        scratch_ = allocFloats(outputs * kPassLength);
        outputRoom_ = outputs;
    }
}

template <class Sample>
BlockBuffers::Bus<Sample>::Bus(Sample* const* channels, int32_t channelCount, int32_t engineCount)
    : host(channels), hostCount(channels != nullptr ? std::max(channelCount, 0) : 0), count(engineCount)
{
    // A bus is whole only when the host gives at least count channels and none of the first count
    // is null. For example, a host with 2 channels against an engine running 3 is not whole.
    whole = count <= hostCount;
    for (int32_t c = 0; whole && c < count; ++c)
        whole = host[c] != nullptr;
}

void BlockBuffers::lay(const float* const* input, int32_t inputCount, const float* const* sideChain,
                       int32_t sideChainCount, float* const* output, int32_t outputCount, int32_t inputs,
                       int32_t sideChains, int32_t outputs)
{
    in_ = Bus<const float>(input, inputCount, inputs);
    side_ = Bus<const float>(sideChain, sideChainCount, sideChains);
    out_ = Bus<float>(output, outputCount, outputs);
}

int32_t BlockBuffers::pass(int32_t done, int32_t n)
{
    if (in_.whole && side_.whole && out_.whole) {
        // The host's own arrays, the whole block in one pass.
        input_ = in_.host;
        sideChain_ = side_.count > 0 ? side_.host : nullptr;
        output_ = out_.host;
        // Returning all remaining samples makes this pass the last one of the block.
        return n - done;
    }
    // For example, a 3000-sample block with a missing channel takes passes of 1024, 1024 and 952
    // samples, and each pass offsets the present channels by done.
    const int32_t m = std::min(n - done, kPassLength);
    for (int32_t c = 0; c < in_.count; ++c)
        passInput_[c] = in_.present(c) ? in_.host[c] + done : silence_;
    for (int32_t c = 0; c < side_.count; ++c)
        passSideChain_[c] = side_.present(c) ? side_.host[c] + done : silence_;
    for (int32_t c = 0; c < out_.count; ++c)
        passOutput_[c] = out_.present(c) ? out_.host[c] + done : scratch_ + static_cast<std::ptrdiff_t>(c) * kPassLength;
    input_ = passInput_;
    sideChain_ = side_.count > 0 ? passSideChain_ : nullptr;
    output_ = passOutput_;
    return m;
}

} // namespace hv
