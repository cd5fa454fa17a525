// The receiving end of the data exchange's message path takes only what the
// sender at the other end ever sends, and no message grows its memory.
#include "AllocationCounter.h"
#include "DataExchangeHandler.h"
#include "DataExchangeReceiverHandler.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using hv::testing::AllocationCounter;
using hv::testing::HostMessage;

namespace {

// Counts what arrives without allocating.
class CountingReceiver : public IDataExchangeReceiver {
public:
    // Tallies of what reaches the receiver: `opened` counts queue openings, `batches` counts
    // delivery calls and `blocks` sums the block counts over all batches. The increments allocate
    // nothing, so the allocation counter below sees only the handler's own work.
    int opened = 0, batches = 0, blocks = 0;
    void PLUGIN_API queueOpened(DataExchangeUserContextID, uint32, TBool&) override { ++opened; }
    void PLUGIN_API queueClosed(DataExchangeUserContextID) override {}
    void PLUGIN_API onDataExchangeBlocksReceived(DataExchangeUserContextID, uint32 numBlocks, DataExchangeBlock*,
                                                 TBool) override
    {
        ++batches;
        blocks += static_cast<int>(numBlocks);
    }
    // Reference counting is a no-op that always answers 1 because the receiver lives on the test's
    // stack, and `queryInterface` offers no interfaces.
    tresult PLUGIN_API queryInterface(const TUID, void**) override { return kNoInterface; }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// One forged blocks message: the block size and block count it claims, and whether it should reach
// the receiver under the test's limits.
struct Claim {
    std::int64_t blockSize;
    std::int64_t numBlocks;
    bool taken;
};

// Builds a blocks message for context 0. The binary length is the data's real size, which callers
// make equal to blockSize * numBlocks, so only the limits can cause a refusal.
void fillBlocks(HostMessage& msg, std::int64_t blockSize, std::int64_t numBlocks, const std::vector<std::uint8_t>& data)
{
    msg.attributes().setInt(DataExchangeMessage::kUserContextID, 0);
    msg.attributes().setInt(DataExchangeMessage::kBlockSize, blockSize);
    msg.attributes().setInt(DataExchangeMessage::kNumBlocks, numBlocks);
    msg.attributes().setBinary(DataExchangeMessage::kBlockData, data.data(), static_cast<uint32>(data.size()));
}

TEST(DataExchangeReceiverLimits, BlocksBeyondTheLimitsAreRefusedAndNoMessageAllocates)
{
    // The claims read these as a largest block size of 40 and at most 2 blocks per message: 40 x 2
    // and 1 x 1 pass, while 41 x 1, 40 x 3 and 1 x 3 are refused.
    const DataExchangeReceiverHandler::Limits limits {40, 2};
    const Claim claims[] = {{40, 2, true}, {1, 1, true}, {41, 1, false}, {40, 3, false}, {1, 3, false},
                            {1 << 20, 1, false}, {40, 1, true}};
    CountingReceiver receiver;
    DataExchangeReceiverHandler handler(&receiver, limits);
    int expected = 0;
    for (const Claim& c : claims) {
        HostMessage msg(DataExchangeMessage::kBlocks);
        // The payload is built before the counter exists, so the 1 MiB vector for the 1 << 20
        // claim is not counted against the handler.
        const std::vector<std::uint8_t> data(static_cast<size_t>(c.blockSize * c.numBlocks), 0x3C);
        fillBlocks(msg, c.blockSize, c.numBlocks, data);
        AllocationCounter allocations;
        // A refused message still returns true: it is claimed, only not delivered.
        EXPECT_TRUE(handler.onMessage(&msg));
        EXPECT_EQ(allocations.count(), 0) << c.blockSize << " x " << c.numBlocks;
        // Running total of blocks that should have arrived. A refused claim adds nothing, so
        // `receiver.blocks` must not move for it.
        expected += c.taken ? static_cast<int>(c.numBlocks) : 0;
        EXPECT_EQ(receiver.blocks, expected) << c.blockSize << " x " << c.numBlocks;
    }
}

TEST(DataExchangeReceiverLimits, AQueueOfLargerBlocksThanTheLimitIsNotOpened)
{
    CountingReceiver receiver;
    // With a largest block size of 64, only the 64-byte opening gets through; 65 and 1 << 26 are
    // refused, so `opened` ends at 1.
    DataExchangeReceiverHandler handler(&receiver, {64, 1});
    for (std::int64_t size : {std::int64_t {64}, std::int64_t {65}, std::int64_t {1} << 26}) {
        HostMessage msg(DataExchangeMessage::kQueueOpened);
        msg.attributes().setInt(DataExchangeMessage::kUserContextID, 0);
        msg.attributes().setInt(DataExchangeMessage::kBlockSize, size);
        EXPECT_TRUE(handler.onMessage(&msg));
    }
    EXPECT_EQ(receiver.opened, 1);
}

// Without limits of its own a receiver still refuses a forged 64 MiB block.
TEST(DataExchangeReceiverLimits, TheDefaultLimitsRefuseAForgedHugeBlock)
{
    CountingReceiver receiver;
    DataExchangeReceiverHandler handler(&receiver);
    HostMessage msg(DataExchangeMessage::kBlocks);
    // 64 MiB of zeros, allocated before the counter so that only the handler's handling is
    // measured.
    const std::vector<std::uint8_t> data(std::size_t {1} << 26, 0);
    fillBlocks(msg, std::int64_t {1} << 26, 1, data);
    AllocationCounter allocations;
    EXPECT_TRUE(handler.onMessage(&msg));
    EXPECT_EQ(allocations.count(), 0);
    EXPECT_EQ(receiver.blocks, 0);
}

} // namespace
