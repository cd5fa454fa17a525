/*
 * Turns the fallback path's messages back into IDataExchangeReceiver calls on the controller's
 * side. onMessage matches the ID against the three DataExchangeMessage IDs and reads the user
 * context ID. It then forwards a queue opening or closing, or passes a block message to
 * deliverBlocks. deliverBlocks checks the sizes against Limits and copies each block into aligned
 * storage before calling the receiver. The constructor reserves room for the largest message the
 * limits allow, so a message within them resizes without reallocating.
 */
#include "DataExchangeReceiverHandler.h"

#include "DataExchangeHandler.h"

#include <cstring>
#include <limits>

namespace Steinberg {
namespace Vst {

namespace {

// Accepts the attribute only when it exists and fits in uint32; a missing, negative or too large
// value returns false and leaves out unchanged.
bool readUInt32(IAttributeList& attributes, IAttributeList::AttrID id, uint32& out)
{
    int64 value = 0;
    if (attributes.getInt(id, value) != kResultOk || value < 0
        || value > std::numeric_limits<uint32>::max())
        return false;
    out = static_cast<uint32>(value);
    return true;
}

} // namespace

DataExchangeReceiverHandler::DataExchangeReceiverHandler(IDataExchangeReceiver* receiver)
: DataExchangeReceiverHandler(receiver, Limits {})
{
}

DataExchangeReceiverHandler::DataExchangeReceiverHandler(IDataExchangeReceiver* receiver, Limits limits)
: receiver_(receiver), limits_(limits)
{
    constexpr std::size_t unit = sizeof(std::max_align_t);
    // Each block is rounded up to whole max_align_t units so every block starts aligned; with a
    // 16-byte unit and the default limits that is 256 units per block and 4096 in all.
    const std::size_t unitsPerBlock = (std::size_t(limits_.maxBlockSize) + unit - 1) / unit;
    storage_.reserve(unitsPerBlock * limits_.maxBlocksPerMessage);
    blocks_.reserve(limits_.maxBlocksPerMessage);
}

bool DataExchangeReceiverHandler::onMessage(IMessage* msg) noexcept
{
    if (!msg)
        return false;
    const FIDString id = msg->getMessageID();
    if (!id)
        return false;
    const bool opened = std::strcmp(id, DataExchangeMessage::kQueueOpened) == 0;
    const bool closed = std::strcmp(id, DataExchangeMessage::kQueueClosed) == 0;
    const bool blocks = std::strcmp(id, DataExchangeMessage::kBlocks) == 0;
    if (!opened && !closed && !blocks)
        return false;

    IAttributeList* attributes = msg->getAttributes();
    uint32 userContextID = 0;
    // Once the ID matches, the message counts as handled: a missing receiver, attribute list or
    // context ID drops it but still returns true.
    if (!receiver_ || !attributes || !readUInt32(*attributes, DataExchangeMessage::kUserContextID, userContextID))
        return true;

    if (opened) {
        uint32 blockSize = 0;
        if (!readUInt32(*attributes, DataExchangeMessage::kBlockSize, blockSize) || blockSize == 0
            || blockSize > limits_.maxBlockSize)
            return true;
        // Messages always arrive on the main thread, whatever the receiver asks for.
        TBool dispatchOnBackgroundThread = false;
        receiver_->queueOpened(userContextID, blockSize, dispatchOnBackgroundThread);
    } else if (closed) {
        receiver_->queueClosed(userContextID);
    } else {
        try {
            deliverBlocks(*attributes, userContextID);
        } catch (...) {
            // Out of memory for the copy: the blocks are lost, the controller goes on.
        }
    }
    return true;
}

void DataExchangeReceiverHandler::deliverBlocks(IAttributeList& attributes, DataExchangeUserContextID userContextID)
{
    uint32 blockSize = 0;
    uint32 numBlocks = 0;
    if (!readUInt32(attributes, DataExchangeMessage::kBlockSize, blockSize) || blockSize == 0
        || blockSize > limits_.maxBlockSize || !readUInt32(attributes, DataExchangeMessage::kNumBlocks, numBlocks)
        || numBlocks == 0 || numBlocks > limits_.maxBlocksPerMessage)
        return;
    const void* data = nullptr;
    uint32 bytes = 0;
    // The byte count must equal blockSize times numBlocks exactly, computed in 64 bits so it
    // cannot wrap; 3 blocks of 100 bytes need exactly 300 bytes.
    if (attributes.getBinary(DataExchangeMessage::kBlockData, data, bytes) != kResultOk || !data
        || uint64(blockSize) * numBlocks != bytes)
        return;

    constexpr std::size_t unit = sizeof(std::max_align_t);
    const std::size_t unitsPerBlock = (std::size_t(blockSize) + unit - 1) / unit;
    storage_.resize(unitsPerBlock * numBlocks);
    blocks_.resize(numBlocks);
    const auto* source = static_cast<const std::byte*>(data);
    for (uint32 i = 0; i < numBlocks; ++i) {
        // Block i starts at unit i times unitsPerBlock, so the padding after a short block keeps
        // the next one aligned; its block ID is just its index in this message.
        std::max_align_t* target = storage_.data() + std::size_t(i) * unitsPerBlock;
        std::memcpy(target, source + std::size_t(i) * blockSize, blockSize);
        blocks_[i] = {target, blockSize, i};
    }
    // The blocks point into storage_, which the next block message overwrites.
    receiver_->onDataExchangeBlocksReceived(userContextID, numBlocks, blocks_.data(), false);
}

} // namespace Vst
} // namespace Steinberg
