#pragma once
// Sends blocks of data from the real-time process to the edit controller. When
// the host offers IDataExchangeHandler its queue is used; otherwise the blocks
// go through a lock-free ring of our own and reach the controller as IMessages
// sent from the main thread (see DataExchangeReceiverHandler for the other end).
//
// Threads: onConnect/onDisconnect/onActivate/onDeactivate, pumpMessages and the
// run-loop calls belong to the main thread; getCurrentOrNewBlock,
// sendCurrentBlock and discardCurrentBlock to the audio thread, which in the
// fallback path never calls into the host, the peer or a timer.
#include "MainThreadTimer.h"
#include "ivstdataexchange.h"

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <vector>

namespace Steinberg {
namespace Vst {

// Message IDs and attribute keys of the fallback path.
namespace DataExchangeMessage {
inline constexpr const char* kQueueOpened = "DataExchangeQueueOpened";
inline constexpr const char* kQueueClosed = "DataExchangeQueueClosed";
inline constexpr const char* kBlocks = "DataExchange";
inline constexpr const char* kUserContextID = "UserContextID";
inline constexpr const char* kBlockSize = "BlockSize";
inline constexpr const char* kNumBlocks = "NumBlocks";
inline constexpr const char* kBlockData = "BlockData";
} // namespace DataExchangeMessage

inline bool operator==(const DataExchangeBlock& lhs, const DataExchangeBlock& rhs)
{
    return lhs.data == rhs.data && lhs.size == rhs.size && lhs.blockID == rhs.blockID;
}
inline bool operator!=(const DataExchangeBlock& lhs, const DataExchangeBlock& rhs)
{
    return !(lhs == rhs);
}

inline constexpr DataExchangeBlock InvalidDataExchangeBlock {nullptr, 0, InvalidDataExchangeBlockID};

class DataExchangeHandler
{
public:
    struct Config {
        uint32 blockSize {0};
        uint32 numBlocks {0};
        // Power of two, or 0 for no particular alignment.
        uint32 alignment {32};
        DataExchangeUserContextID userContextID {0};
    };
    // Asked on every activation; answering false opens no queue.
    using ConfigCallback = std::function<bool(DataExchangeHandler::Config& config, const ProcessSetup& setup)>;

    // Period of the main-thread tick that delivers fallback blocks.
    static constexpr uint32 kTickIntervalMs = 16;

    DataExchangeHandler(IAudioProcessor* processor, ConfigCallback callback);
    ~DataExchangeHandler();
    DataExchangeHandler(const DataExchangeHandler&) = delete;
    DataExchangeHandler& operator=(const DataExchangeHandler&) = delete;

    // From the processor's connect(): the peer receives the fallback messages;
    // a host context that answers IDataExchangeHandler provides the queue.
    void onConnect(IConnectionPoint* other, FUnknown* hostContext) noexcept;
    // From disconnect(): an open queue is closed while the peer is still there.
    void onDisconnect(IConnectionPoint* other) noexcept;
    // From setActive(true) and setActive(false).
    void onActivate(const ProcessSetup& setup, bool forceUseMessageHandling = false) noexcept;
    void onDeactivate() noexcept;

    // Audio thread. The block being filled, or a new one; the invalid block
    // when no queue is open or every block is in flight.
    DataExchangeBlock getCurrentOrNewBlock() noexcept;
    // Audio thread. Hands the current block to the controller; false when no
    // block is held or the host refused it.
    bool sendCurrentBlock() noexcept;
    // Audio thread. Gives the current block back unsent.
    bool discardCurrentBlock() noexcept;

    // Main thread. Sends every fallback block that is ready. The tick calls
    // this (from the context's run loop, else from one an open editor lends,
    // see MainThreadTimer); a test may call it as well.
    void pumpMessages() noexcept;
    // Main thread. Adds a tick from the run loop of a given plug frame (or
    // any context answering the run loop) until detachRunLoop().
    void attachRunLoopOf(FUnknown* frameOrContext) noexcept;
    void detachRunLoop() noexcept;

    // Main thread observers.
    bool isQueueOpen() const noexcept { return mode_.load(std::memory_order_acquire) != Mode::Closed; }
    bool usesHostQueue() const noexcept { return mode_.load(std::memory_order_acquire) == Mode::Host; }
    bool hasTick() const noexcept { return tick_.running() || editorTick_.running(); }

private:
    enum class Mode { Closed, Host, Fallback };

    bool openFallback() noexcept;
    void closeFallback() noexcept;
    void releasePool() noexcept;
    void deliverReady();
    IPtr<IMessage> newMessage(const char* messageID, uint32 numBlocks, const void* data,
                              uint32 bytes) const noexcept;
    void notifyPeer(IMessage* msg) noexcept;

    IAudioProcessor* processor_;
    ConfigCallback configCallback_;
    IPtr<IConnectionPoint> peer_;
    IPtr<FUnknown> connectContext_;
    IPtr<IDataExchangeHandler> hostHandler_;
    Config config_ {};
    std::atomic<Mode> mode_ {Mode::Closed};
    DataExchangeQueueID queueID_ {InvalidDataExchangeQueueID};

    // Audio-thread state: the block handed out by getCurrentOrNewBlock.
    DataExchangeBlock current_ {InvalidDataExchangeBlock};
    bool holding_ {false};

    // Fallback ring: numBlocks slots of stride bytes in one aligned allocation.
    std::byte* pool_ {nullptr};
    std::size_t poolAlignment_ {0};
    std::size_t stride_ {0};
    uint32 maxBatch_ {0};
    std::vector<std::byte> batch_;
    // Counts of blocks sent by the audio thread and delivered by the main
    // thread; each is written by one side only. On separate cache lines so the
    // two threads do not bounce one line between them.
    alignas(64) std::atomic<uint64> sent_ {0};
    alignas(64) std::atomic<uint64> delivered_ {0};
    bool pumping_ {false};

    MainThreadTimer tick_;
    MainThreadTimer editorTick_;
};

} // namespace Vst
} // namespace Steinberg
