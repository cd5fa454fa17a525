#include "DataExchangeHandler.h"

#include "pluginterfaces/vst/ivsthostapplication.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

// Fallback ring, audio thread (producer) and main thread (consumer):
//
// Slot i of the pool carries the blocks with sequence numbers i, i + N, i + 2N...
// sent_ counts the blocks the audio thread has handed over and is stored only by
// it; delivered_ counts the blocks the main thread has copied out and is stored
// only by it. sent_ - delivered_ blocks are in flight; the producer may fill
// slot (sent_ % N) only while fewer than N are.
//
// - The producer writes a block's bytes, then stores sent_ + 1 with release.
//   The consumer loads sent_ with acquire, so those bytes are visible to it
//   before it copies the slot.
// - The consumer copies the slot, then stores delivered_ with release. The
//   producer loads delivered_ with acquire before it reuses a slot, so the copy
//   has finished reading before the next block overwrites it.
// - Each side loads its own counter relaxed: nobody else stores it.
//
// The queue's set-up (pool, sizes, peer) is written by the main thread before
// mode_ is stored with release in onActivate; the audio thread loads mode_ with
// acquire before it touches any of it. The host stops processing before it
// deactivates or disconnects, which is when the set-up is torn down.

namespace Steinberg {
namespace Vst {

namespace {

bool isPowerOfTwo(uint32 v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

IPtr<IMessage> makeMessage(FUnknown* first, FUnknown* second)
{
    for (FUnknown* context : {first, second}) {
        if (!context)
            continue;
        FUnknownPtr<IHostApplication> app(context);
        if (!app)
            continue;
        if (IMessage* msg = allocateMessage(app))
            return owned(msg);
    }
    return nullptr;
}

} // namespace

DataExchangeHandler::DataExchangeHandler(IAudioProcessor* processor, ConfigCallback callback)
: processor_(processor)
, configCallback_(std::move(callback))
, tick_([this] { pumpMessages(); })
, editorTick_([this] { pumpMessages(); })
{
}

DataExchangeHandler::~DataExchangeHandler()
{
    onDeactivate();
    editorTick_.stop();
}

void DataExchangeHandler::onConnect(IConnectionPoint* other, FUnknown* hostContext) noexcept
{
    peer_ = other;
    connectContext_ = hostContext;
    hostHandler_ = nullptr;
    if (hostContext)
        hostHandler_ = FUnknownPtr<IDataExchangeHandler>(hostContext);
}

void DataExchangeHandler::onDisconnect(IConnectionPoint* other) noexcept
{
    if (other && peer_ && other != peer_.get())
        return;
    onDeactivate();
    peer_ = nullptr;
    hostHandler_ = nullptr;
    connectContext_ = nullptr;
}

void DataExchangeHandler::onActivate(const ProcessSetup& setup, bool forceUseMessageHandling) noexcept
{
    onDeactivate();

    Config config {};
    bool accepted = false;
    try {
        accepted = configCallback_ && configCallback_(config, setup);
    } catch (...) {
        accepted = false;
    }
    if (!accepted || config.blockSize == 0 || config.numBlocks == 0)
        return;
    config_ = config;
    current_ = InvalidDataExchangeBlock;
    holding_ = false;

    if (hostHandler_ && !forceUseMessageHandling) {
        DataExchangeQueueID id = InvalidDataExchangeQueueID;
        if (hostHandler_->openQueue(processor_, config.blockSize, config.numBlocks, config.alignment,
                                    config.userContextID, &id)
                == kResultOk
            && id != InvalidDataExchangeQueueID) {
            queueID_ = id;
            mode_.store(Mode::Host, std::memory_order_release);
            return;
        }
        // The host refused this queue; the messages still work.
    }
    if (!openFallback())
        return;
    mode_.store(Mode::Fallback, std::memory_order_release);

    // The tick comes from the module's host context first: it lives as long
    // as the module, while the processor's context may be a per-instance proxy.
    // A host that offers neither a run loop gives one only to an open editor.
    if (!tick_.start(moduleHostContext(), kTickIntervalMs) && !tick_.start(connectContext_, kTickIntervalMs))
        tick_.startOnLentRunLoop(kTickIntervalMs);
}

void DataExchangeHandler::onDeactivate() noexcept
{
    const Mode mode = mode_.exchange(Mode::Closed, std::memory_order_acq_rel);
    if (mode == Mode::Host) {
        if (holding_)
            hostHandler_->freeBlock(queueID_, current_.blockID, false);
        hostHandler_->closeQueue(queueID_);
        queueID_ = InvalidDataExchangeQueueID;
    } else if (mode == Mode::Fallback) {
        closeFallback();
    }
    current_ = InvalidDataExchangeBlock;
    holding_ = false;
}

bool DataExchangeHandler::openFallback() noexcept
{
    if (!peer_)
        return false;
    // Without a host that makes messages nothing could ever reach the peer.
    IPtr<IMessage> opened = newMessage(DataExchangeMessage::kQueueOpened, 0, nullptr, 0);
    if (!opened)
        return false;
    const uint32 alignment = config_.alignment;
    if (alignment != 0 && !isPowerOfTwo(alignment))
        return false;

    const std::size_t step = alignment == 0 ? 1 : alignment;
    const std::size_t stride = (std::size_t(config_.blockSize) + step - 1) / step * step;
    if (stride > std::numeric_limits<std::size_t>::max() / config_.numBlocks)
        return false;
    const std::size_t bytes = stride * config_.numBlocks;
    const std::size_t poolAlignment = std::max<std::size_t>(step, alignof(std::max_align_t));

    // One message carries at most what a binary attribute can hold.
    const uint32 maxBatch =
        std::clamp<uint32>(std::numeric_limits<uint32>::max() / config_.blockSize, 1, config_.numBlocks);

    auto* pool = static_cast<std::byte*>(::operator new(bytes, std::align_val_t(poolAlignment), std::nothrow));
    if (!pool)
        return false;
    try {
        batch_.assign(std::size_t(maxBatch) * config_.blockSize, std::byte {0});
    } catch (...) {
        ::operator delete(pool, std::align_val_t(poolAlignment));
        return false;
    }
    // Blocks the producer fills only in part must not carry stale memory out.
    std::memset(pool, 0, bytes);
    pool_ = pool;
    poolAlignment_ = poolAlignment;
    stride_ = stride;
    maxBatch_ = maxBatch;
    sent_.store(0, std::memory_order_relaxed);
    delivered_.store(0, std::memory_order_relaxed);

    notifyPeer(opened);
    return true;
}

void DataExchangeHandler::closeFallback() noexcept
{
    tick_.stop();
    // Blocks that were never delivered are dropped with the pool.
    releasePool();
    if (IPtr<IMessage> closed = newMessage(DataExchangeMessage::kQueueClosed, 0, nullptr, 0))
        notifyPeer(closed);
}

void DataExchangeHandler::releasePool() noexcept
{
    if (pool_)
        ::operator delete(pool_, std::align_val_t(poolAlignment_));
    pool_ = nullptr;
    stride_ = 0;
    maxBatch_ = 0;
    batch_.clear();
    batch_.shrink_to_fit();
    sent_.store(0, std::memory_order_relaxed);
    delivered_.store(0, std::memory_order_relaxed);
}

DataExchangeBlock DataExchangeHandler::getCurrentOrNewBlock() noexcept
{
    if (holding_)
        return current_;
    switch (mode_.load(std::memory_order_acquire)) {
    case Mode::Host: {
        DataExchangeBlock block = InvalidDataExchangeBlock;
        if (hostHandler_->lockBlock(queueID_, &block) != kResultOk || !block.data)
            return InvalidDataExchangeBlock;
        current_ = block;
        holding_ = true;
        return current_;
    }
    case Mode::Fallback: {
        const uint64 sent = sent_.load(std::memory_order_relaxed);
        if (sent - delivered_.load(std::memory_order_acquire) >= config_.numBlocks)
            return InvalidDataExchangeBlock;
        const auto slot = static_cast<uint32>(sent % config_.numBlocks);
        current_ = {pool_ + std::size_t(slot) * stride_, config_.blockSize, slot};
        holding_ = true;
        return current_;
    }
    case Mode::Closed:
        break;
    }
    return InvalidDataExchangeBlock;
}

bool DataExchangeHandler::sendCurrentBlock() noexcept
{
    if (!holding_)
        return false;
    holding_ = false;
    switch (mode_.load(std::memory_order_acquire)) {
    case Mode::Host:
        return hostHandler_->freeBlock(queueID_, current_.blockID, true) == kResultOk;
    case Mode::Fallback:
        sent_.store(sent_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        return true;
    case Mode::Closed:
        break;
    }
    return false;
}

bool DataExchangeHandler::discardCurrentBlock() noexcept
{
    if (!holding_)
        return false;
    holding_ = false;
    switch (mode_.load(std::memory_order_acquire)) {
    case Mode::Host:
        return hostHandler_->freeBlock(queueID_, current_.blockID, false) == kResultOk;
    case Mode::Fallback:
        // The slot was never published; the next request hands it out again.
        return true;
    case Mode::Closed:
        break;
    }
    return false;
}

void DataExchangeHandler::pumpMessages() noexcept
{
    // The peer may spin the run loop while it handles a message.
    if (pumping_)
        return;
    pumping_ = true;
    try {
        deliverReady();
    } catch (...) {
    }
    pumping_ = false;
}

void DataExchangeHandler::deliverReady()
{
    // Bounded to one ring's worth, so a fast producer cannot keep us here.
    uint64 budget = config_.numBlocks;
    while (budget > 0 && mode_.load(std::memory_order_acquire) == Mode::Fallback) {
        const uint64 delivered = delivered_.load(std::memory_order_relaxed);
        const uint64 ready = sent_.load(std::memory_order_acquire) - delivered;
        if (ready == 0)
            return;
        const auto count = static_cast<uint32>(std::min<uint64>({ready, maxBatch_, budget}));
        const std::size_t blockSize = config_.blockSize;
        for (uint32 i = 0; i < count; ++i) {
            const std::size_t slot = (delivered + i) % config_.numBlocks;
            std::memcpy(batch_.data() + i * blockSize, pool_ + slot * stride_, blockSize);
        }
        // The copies are done: the slots go back to the producer before the
        // message leaves, so it can fill them while the peer is busy.
        delivered_.store(delivered + count, std::memory_order_release);
        budget -= count;
        if (IPtr<IMessage> msg =
                newMessage(DataExchangeMessage::kBlocks, count, batch_.data(), static_cast<uint32>(count * blockSize)))
            notifyPeer(msg);
    }
}

IPtr<IMessage> DataExchangeHandler::newMessage(const char* messageID, uint32 numBlocks, const void* data,
                                               uint32 bytes) const noexcept
{
    IPtr<IMessage> msg = makeMessage(connectContext_, moduleHostContext());
    if (!msg)
        return nullptr;
    msg->setMessageID(messageID);
    if (IAttributeList* attributes = msg->getAttributes()) {
        attributes->setInt(DataExchangeMessage::kUserContextID, config_.userContextID);
        attributes->setInt(DataExchangeMessage::kBlockSize, config_.blockSize);
        if (data) {
            attributes->setInt(DataExchangeMessage::kNumBlocks, numBlocks);
            attributes->setBinary(DataExchangeMessage::kBlockData, data, bytes);
        }
    }
    return msg;
}

void DataExchangeHandler::notifyPeer(IMessage* msg) noexcept
{
    // Keep the peer alive even if it disconnects us while it handles the message.
    IPtr<IConnectionPoint> peer = peer_;
    if (peer)
        peer->notify(msg);
}

void DataExchangeHandler::attachRunLoopOf(FUnknown* frameOrContext) noexcept
{
    editorTick_.start(frameOrContext, kTickIntervalMs);
}

void DataExchangeHandler::detachRunLoop() noexcept
{
    editorTick_.stop();
}

} // namespace Vst
} // namespace Steinberg
