#pragma once
// The other end of a connection: records the ID of every message it is
// notified with (from any thread) and may hand each message on to a
// DataExchangeReceiverHandler, as an edit controller would. RecordingReceiver
// is the IDataExchangeReceiver behind it and keeps a copy of what arrives.
#include "CountedFake.h"
#include "DataExchangeReceiverHandler.h"
#include "ivstdataexchange.h"

#include "pluginterfaces/vst/ivstmessage.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace hv::testing {

class RecordingPeer : public CountedFake<Steinberg::Vst::IConnectionPoint> {
public:
    // Main-thread forwarding target; null stops forwarding.
    void forwardTo(Steinberg::Vst::DataExchangeReceiverHandler* handler) { forward_ = handler; }

    std::vector<std::string> messageIDs() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return ids_;
    }
    std::size_t count(const std::string& id) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<std::size_t>(std::count(ids_.begin(), ids_.end(), id));
    }
    // Set by a harness around each call of the host into the processor: a
    // "Look Ahead" that arrives meanwhile was sent inside a host call.
    std::atomic<int> hostCallDepth{0};
    std::size_t lookAheadInsideHostCalls() const { return insideHostCalls_.load(); }

    // What the forwarding target answered for each forwarded message.
    std::vector<bool> handled() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return handled_;
    }

    Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint*) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API disconnect(Steinberg::Vst::IConnectionPoint*) override
    {
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override
    {
        if (!message)
            return Steinberg::kInvalidArgument;
        const char* id = message->getMessageID();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ids_.emplace_back(id ? id : "");
        }
        if (id != nullptr && std::strcmp(id, "Look Ahead") == 0 && hostCallDepth.load() > 0)
            ++insideHostCalls_;
        if (forward_) {
            const bool answer = forward_->onMessage(message);
            std::lock_guard<std::mutex> lock(mutex_);
            handled_.push_back(answer);
        }
        return Steinberg::kResultOk;
    }


private:
    mutable std::mutex mutex_;
    std::atomic<std::size_t> insideHostCalls_{0};
    std::vector<std::string> ids_;
    std::vector<bool> handled_;
    Steinberg::Vst::DataExchangeReceiverHandler* forward_ = nullptr;
};

class RecordingReceiver : public CountedFake<Steinberg::Vst::IDataExchangeReceiver> {
public:
    struct Opened {
        Steinberg::Vst::DataExchangeUserContextID userContextID;
        Steinberg::uint32 blockSize;
    };
    struct Block {
        Steinberg::Vst::DataExchangeUserContextID userContextID;
        std::vector<std::uint8_t> bytes;
        bool onBackgroundThread;
    };

    std::vector<Opened> opened;
    std::vector<Steinberg::Vst::DataExchangeUserContextID> closed;
    std::vector<Block> blocks;
    // Number of blocks in each onDataExchangeBlocksReceived call.
    std::vector<Steinberg::uint32> batches;

    void PLUGIN_API queueOpened(Steinberg::Vst::DataExchangeUserContextID userContextID, Steinberg::uint32 blockSize,
                                Steinberg::TBool& dispatchOnBackgroundThread) override
    {
        opened.push_back({userContextID, blockSize});
        // Asks for the background thread; the message path must ignore it.
        dispatchOnBackgroundThread = true;
    }
    void PLUGIN_API queueClosed(Steinberg::Vst::DataExchangeUserContextID userContextID) override
    {
        closed.push_back(userContextID);
    }
    void PLUGIN_API onDataExchangeBlocksReceived(Steinberg::Vst::DataExchangeUserContextID userContextID,
                                                 Steinberg::uint32 numBlocks,
                                                 Steinberg::Vst::DataExchangeBlock* received,
                                                 Steinberg::TBool onBackgroundThread) override
    {
        batches.push_back(numBlocks);
        for (Steinberg::uint32 i = 0; i < numBlocks; ++i) {
            const auto* bytes = static_cast<const std::uint8_t*>(received[i].data);
            blocks.push_back({userContextID, std::vector<std::uint8_t>(bytes, bytes + received[i].size),
                              onBackgroundThread != 0});
        }
    }

    bool nothingReceived() const { return opened.empty() && closed.empty() && blocks.empty(); }

};

} // namespace hv::testing
