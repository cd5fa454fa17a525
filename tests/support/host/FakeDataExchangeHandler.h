/*
 * Acts as a host's data exchange queue that allows one open queue at a time, with blocks held as
 * byte vectors the handler owns. openQueue sizes the blocks, lockBlock hands out the first free
 * one with ID 100 plus its index, and freeBlock returns it, copying its bytes into
 * sentToController when asked. Each call is logged before any check, so refused calls also appear
 * in opens, closes, frees and lockCalls. Reference counting comes from CountedFake.
 */
#pragma once
#include "CountedFake.h"

#include "ivstdataexchange.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace hv::testing {

// A host's data exchange queue: hands out blocks of its own memory and records
// every call so a test can check what the plug-in asked for.
class FakeDataExchangeHandler : public CountedFake<Steinberg::Vst::IDataExchangeHandler> {
public:
    struct OpenCall {
        Steinberg::Vst::IAudioProcessor* processor;
        Steinberg::uint32 blockSize;
        Steinberg::uint32 numBlocks;
        Steinberg::uint32 alignment;
        Steinberg::Vst::DataExchangeUserContextID userContextID;
    };
    struct FreeCall {
        Steinberg::Vst::DataExchangeQueueID queueID;
        Steinberg::Vst::DataExchangeBlockID blockID;
        bool sendToController;
    };

    // The only ID openQueue hands out; close, lock and free refuse any other.
    static constexpr Steinberg::Vst::DataExchangeQueueID kQueueID = 7;

    bool refuseOpen = false;
    std::vector<OpenCall> opens;
    std::vector<Steinberg::Vst::DataExchangeQueueID> closes;
    std::vector<FreeCall> frees;
    int lockCalls = 0;
    // Contents of the blocks freed with sendToController, in order.
    std::vector<std::vector<std::uint8_t>> sentToController;

    Steinberg::tresult PLUGIN_API openQueue(Steinberg::Vst::IAudioProcessor* processor, Steinberg::uint32 blockSize,
                                            Steinberg::uint32 numBlocks, Steinberg::uint32 alignment,
                                            Steinberg::Vst::DataExchangeUserContextID userContextID,
                                            Steinberg::Vst::DataExchangeQueueID* outID) override
    {
        opens.push_back({processor, blockSize, numBlocks, alignment, userContextID});
        // A second open before a close is refused, but it is still logged above.
        if (refuseOpen || !outID || open_)
            return Steinberg::kResultFalse;
        // Reassigning replaces the buffers, so data pointers from an earlier queue no longer point
        // into them; every block starts unlocked.
        blocks_.assign(numBlocks, std::vector<std::uint8_t>(blockSize));
        locked_.assign(numBlocks, false);
        open_ = true;
        *outID = kQueueID;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API closeQueue(Steinberg::Vst::DataExchangeQueueID queueID) override
    {
        closes.push_back(queueID);
        if (!open_ || queueID != kQueueID)
            return Steinberg::kResultFalse;
        // Blocks and lock flags are left as they are; a later open reassigns them.
        open_ = false;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API lockBlock(Steinberg::Vst::DataExchangeQueueID queueID,
                                            Steinberg::Vst::DataExchangeBlock* block) override
    {
        ++lockCalls;
        if (!open_ || queueID != kQueueID || !block)
            return Steinberg::kResultFalse;
        // First fit: with two blocks both locked, a third lock fails.
        for (std::size_t i = 0; i < blocks_.size(); ++i) {
            if (!locked_[i]) {
                locked_[i] = true;
                *block = {blocks_[i].data(), static_cast<Steinberg::uint32>(blocks_[i].size()),
                          static_cast<Steinberg::Vst::DataExchangeBlockID>(100 + i)};
                return Steinberg::kResultOk;
            }
        }
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API freeBlock(Steinberg::Vst::DataExchangeQueueID queueID,
                                            Steinberg::Vst::DataExchangeBlockID blockID,
                                            Steinberg::TBool sendToController) override
    {
        frees.push_back({queueID, blockID, sendToController != 0});
        // Block ID 102 maps to index 2; IDs under 100 fail the explicit check that follows.
        const std::size_t index = blockID - 100;
        // A second free of the same block fails because its flag is already clear.
        if (!open_ || queueID != kQueueID || blockID < 100 || index >= blocks_.size() || !locked_[index])
            return Steinberg::kResultFalse;
        locked_[index] = false;
        // The whole block is copied, blockSize bytes, including any the plug-in did not write.
        if (sendToController)
            sentToController.push_back(blocks_[index]);
        return Steinberg::kResultOk;
    }

    // Returns to zero once every lock has been matched by a successful free.
    std::size_t lockedCount() const { return static_cast<std::size_t>(std::count(locked_.begin(), locked_.end(), true)); }


private:
    std::vector<std::vector<std::uint8_t>> blocks_;
    std::vector<bool> locked_;
    bool open_ = false;
};

} // namespace hv::testing
