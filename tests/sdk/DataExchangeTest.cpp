/*
 * Tests the processor-side `DataExchangeHandler` and the controller-side
 * `DataExchangeReceiverHandler` together. The fixture forwards everything the handler sends to its
 * `RecordingPeer` into a `DataExchangeReceiverHandler`, which passes it on to a
 * `RecordingReceiver`, so one test can watch a block go from the audio thread to the controller.
 * Depending on the host fakes a test sets up, blocks take the host's queue
 * (`FakeDataExchangeHandler`), the message fallback, or no path at all. On Linux, delivery is
 * driven by timers on whichever run loop the handler finds. `TearDown` destroys the handler first
 * and then checks that every reference and message it took has been given back.
 */
#include <gtest/gtest.h>

#include "DataExchangeHandler.h"
#include "DataExchangeReceiverHandler.h"
#include "MainThreadTimer.h"
#include "host/RecordingPeer.h"
#include "host/TestHost.h"
#if SMTG_OS_LINUX
#include "host/CountingRunLoop.h"
#endif

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using hv::testing::FakeDataExchangeHandler;
using hv::testing::HostMessage;
#if SMTG_OS_LINUX
using hv::testing::CountingRunLoop;
#endif
using hv::testing::TestHost;
using hv::testing::RecordingPeer;
using hv::testing::RecordingReceiver;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Deterministic bytes that differ per seed and per offset and wrap modulo 256. For example, seed 1
// gives 32, 39, 46, … and seed 0 gives 1, 8, 15, …
Bytes pattern(std::uint32_t seed, std::uint32_t size)
{
    Bytes b(size);
    for (std::uint32_t i = 0; i < size; ++i)
        b[i] = static_cast<std::uint8_t>(seed * 31u + i * 7u + 1u);
    return b;
}

// A block is usable only when it has both memory and a real ID, so `InvalidDataExchangeBlock`
// fails this check.
bool isValid(const DataExchangeBlock& b)
{
    return b.data != nullptr && b.blockID != InvalidDataExchangeBlockID;
}

class DataExchangeTest : public ::testing::Test {
protected:
    // Messages the handler sends to `peer` are handed to `receiverHandler`, so they end up
    // recorded in `receiver`.
    DataExchangeTest() { peer.forwardTo(&receiverHandler); }

    void TearDown() override
    {
        // The handler goes first so that it has released its references before they are counted,
        // and any module host context a test installed is cleared.
        handler.reset();
        setModuleHostContext(nullptr);
        // Every reference taken on the host's and the peer's objects was given back.
        EXPECT_EQ(host.references(), 1);
        EXPECT_EQ(peer.references(), 1);
        EXPECT_EQ(hostQueue.references(), 1);
#if SMTG_OS_LINUX
        EXPECT_EQ(runLoop.references(), 1);
#endif
        // Every `HostMessage` created during the test has been destroyed.
        EXPECT_EQ(HostMessage::live(), 0);
    }

    // The configuration callback records how often it ran and which sample rate it saw, then hands
    // back `config` and accepts. `config` is captured by value because the callback outlives this
    // call.
    DataExchangeHandler& make(DataExchangeHandler::Config config)
    {
        handler = std::make_unique<DataExchangeHandler>(
            processor, [this, config](DataExchangeHandler::Config& c, const ProcessSetup& s) {
                ++configCalls;
                seenSampleRate = s.sampleRate;
                c = config;
                return true;
            });
        return *handler;
    }

    // Connects before activating, since activation needs the peer and host. `forceMessages` makes
    // the handler skip the host's queue and use messages.
    DataExchangeHandler& connectAndActivate(DataExchangeHandler::Config config, bool forceMessages = false)
    {
        DataExchangeHandler& h = make(config);
        h.onConnect(&peer, &host);
        h.onActivate(setup, forceMessages);
        return h;
    }

    // Fills the next block with pattern(seed) and sends it; false when no block was free.
    bool sendPattern(std::uint32_t seed)
    {
        const DataExchangeBlock block = handler->getCurrentOrNewBlock();
        if (!isValid(block))
            return false;
        // The pattern fills the whole `block.size`, so every byte of the block is checked on
        // arrival.
        const Bytes bytes = pattern(seed, block.size);
        std::memcpy(block.data, bytes.data(), bytes.size());
        return handler->sendCurrentBlock();
    }

    // Copies the payloads in the order the receiver got them.
    std::vector<Bytes> receivedBytes() const
    {
        std::vector<Bytes> out;
        for (const auto& b : receiver.blocks)
            out.push_back(b.bytes);
        return out;
    }

    // Never called through; only its address travels to the host.
    int processorTag = 0;
    // Any distinct non-null pointer will do; tests compare it with the processor the host queue
    // was opened for.
    IAudioProcessor* processor = reinterpret_cast<IAudioProcessor*>(&processorTag);

#if SMTG_OS_LINUX
    CountingRunLoop runLoop;
#endif
    // Records opens, locks, frees and closes. The handler only sees it in tests that call
    // `host.setDataExchangeHandler`.
    FakeDataExchangeHandler hostQueue;
    TestHost host;
    RecordingPeer peer;
    RecordingReceiver receiver;
    DataExchangeReceiverHandler receiverHandler {&receiver};
    // Realtime processing, 32-bit samples, at most 256 samples per block, 48 kHz; the sample rate
    // is checked against what the callback saw.
    ProcessSetup setup {kRealtime, kSample32, 256, 48000.0};
    int configCalls = 0;
    double seenSampleRate = 0.0;
    std::unique_ptr<DataExchangeHandler> handler;
};

// --- the host's queue ---------------------------------------------------------

TEST_F(DataExchangeTest, HostQueueIsOpenedWithTheConfigurationAndServesTheAudioThread)
{
    // The host offers a queue, so activation should open it there rather than use messages.
    host.setDataExchangeHandler(&hostQueue);
    // In order: block size 64, 3 blocks, alignment 16 and user context 5, as the checks on `open`
    // below show.
    DataExchangeHandler& h = connectAndActivate({64, 3, 16, 5});

    EXPECT_EQ(configCalls, 1);
    EXPECT_EQ(seenSampleRate, 48000.0);
    ASSERT_EQ(hostQueue.opens.size(), 1u);
    const auto& open = hostQueue.opens[0];
    EXPECT_EQ(open.processor, processor);
    EXPECT_EQ(open.blockSize, 64u);
    EXPECT_EQ(open.numBlocks, 3u);
    EXPECT_EQ(open.alignment, 16u);
    EXPECT_EQ(open.userContextID, 5u);
    EXPECT_TRUE(h.usesHostQueue());

    // The held block comes back until it is sent; only one lock for it.
    const DataExchangeBlock first = h.getCurrentOrNewBlock();
    ASSERT_TRUE(isValid(first));
    EXPECT_EQ(first.size, 64u);
    // The second request returns the same block without another lock, so `lockCalls` stays at 1.
    EXPECT_EQ(h.getCurrentOrNewBlock(), first);
    EXPECT_EQ(hostQueue.lockCalls, 1);

    const Bytes bytes = pattern(1, 64);
    std::memcpy(first.data, bytes.data(), bytes.size());
    EXPECT_TRUE(h.sendCurrentBlock());
    // Once the block has been sent, none is held, so a second send fails.
    EXPECT_FALSE(h.sendCurrentBlock());
    ASSERT_EQ(hostQueue.frees.size(), 1u);
    EXPECT_EQ(hostQueue.frees[0].queueID, FakeDataExchangeHandler::kQueueID);
    EXPECT_EQ(hostQueue.frees[0].blockID, first.blockID);
    // A send frees the block with `sendToController` set, and the fake records its bytes as
    // delivered.
    EXPECT_TRUE(hostQueue.frees[0].sendToController);
    ASSERT_EQ(hostQueue.sentToController.size(), 1u);
    EXPECT_EQ(hostQueue.sentToController[0], bytes);

    // Discarding gives the block back without sending it.
    const DataExchangeBlock second = h.getCurrentOrNewBlock();
    ASSERT_TRUE(isValid(second));
    EXPECT_TRUE(h.discardCurrentBlock());
    // Like sending, discarding releases the held block, so repeating it fails; this free has
    // `sendToController` cleared and adds nothing to what was sent.
    EXPECT_FALSE(h.discardCurrentBlock());
    ASSERT_EQ(hostQueue.frees.size(), 2u);
    EXPECT_FALSE(hostQueue.frees[1].sendToController);
    EXPECT_EQ(hostQueue.sentToController.size(), 1u);

    // Nothing goes through the messages on this path.
    h.pumpMessages();
    EXPECT_TRUE(peer.messageIDs().empty());
}

TEST_F(DataExchangeTest, HostQueueRunningDryGivesTheInvalidBlock)
{
    host.setDataExchangeHandler(&hostQueue);
    // Two 8-byte blocks with no alignment. The test then locks both directly on the fake, leaving
    // none for the handler.
    DataExchangeHandler& h = connectAndActivate({8, 2, 0, 0});
    // The host still holds both blocks, e.g. because the controller is busy.
    DataExchangeBlock a {};
    DataExchangeBlock b {};
    ASSERT_EQ(hostQueue.lockBlock(FakeDataExchangeHandler::kQueueID, &a), kResultOk);
    ASSERT_EQ(hostQueue.lockBlock(FakeDataExchangeHandler::kQueueID, &b), kResultOk);
    // With the host's queue dry, each call yields the invalid block, and send and discard have
    // nothing to act on.
    EXPECT_EQ(h.getCurrentOrNewBlock(), InvalidDataExchangeBlock);
    EXPECT_FALSE(h.sendCurrentBlock());
    EXPECT_FALSE(h.discardCurrentBlock());

    // Returning `b` makes exactly one block free, so the handler's next lock must get `b`'s
    // memory.
    ASSERT_EQ(hostQueue.freeBlock(FakeDataExchangeHandler::kQueueID, b.blockID, false), kResultOk);
    const DataExchangeBlock again = h.getCurrentOrNewBlock();
    EXPECT_EQ(again.data, b.data);
    EXPECT_TRUE(h.sendCurrentBlock());
}

TEST_F(DataExchangeTest, DeactivateGivesBackTheHeldHostBlockAndClosesTheQueue)
{
    host.setDataExchangeHandler(&hostQueue);
    DataExchangeHandler& h = connectAndActivate({32, 2, 32, 1});
    const DataExchangeBlock held = h.getCurrentOrNewBlock();
    ASSERT_TRUE(isValid(held));

    // Deactivation returns the held block unsent before closing the queue, leaving nothing locked.
    h.onDeactivate();
    ASSERT_EQ(hostQueue.frees.size(), 1u);
    EXPECT_EQ(hostQueue.frees[0].blockID, held.blockID);
    EXPECT_FALSE(hostQueue.frees[0].sendToController);
    ASSERT_EQ(hostQueue.closes.size(), 1u);
    EXPECT_EQ(hostQueue.closes[0], FakeDataExchangeHandler::kQueueID);
    EXPECT_EQ(hostQueue.lockedCount(), 0u);
    EXPECT_FALSE(h.isQueueOpen());
    EXPECT_EQ(h.getCurrentOrNewBlock(), InvalidDataExchangeBlock);

    // A second deactivation and the destructor close nothing more.
    h.onDeactivate();
    // Destroying the handler runs its destructor, which must not close an already closed queue.
    handler.reset();
    EXPECT_EQ(hostQueue.closes.size(), 1u);
}

// `hostRefuses` makes the fake refuse to open a queue; `force` makes activation skip the host
// queue. Either way the message path should be used.
struct MessagePathCase {
    const char* name;
    bool hostRefuses;
    bool force;
};

class DataExchangeMessagePath : public DataExchangeTest, public ::testing::WithParamInterface<MessagePathCase> {};

TEST_P(DataExchangeMessagePath, FallsBackToMessages)
{
    host.setDataExchangeHandler(&hostQueue);
    hostQueue.refuseOpen = GetParam().hostRefuses;
    DataExchangeHandler& h = connectAndActivate({16, 2, 32, 3}, GetParam().force);

    // The queue is open but not the host's, so it is the handler's own ring on the message path.
    EXPECT_TRUE(h.isQueueOpen());
    EXPECT_FALSE(h.usesHostQueue());
    // When messages are forced, the host queue is never tried; when the host refuses, there is
    // exactly one failed attempt.
    EXPECT_EQ(hostQueue.opens.size(), GetParam().force ? 0u : 1u);
    // The opening is announced by message with the configured context 3 and block size 16.
    ASSERT_EQ(receiver.opened.size(), 1u);
    EXPECT_EQ(receiver.opened[0].userContextID, 3u);
    EXPECT_EQ(receiver.opened[0].blockSize, 16u);

    ASSERT_TRUE(sendPattern(9));
    h.pumpMessages();
    EXPECT_EQ(receivedBytes(), std::vector<Bytes> {pattern(9, 16)});
    // No host locks: blocks came from the handler's own ring.
    EXPECT_EQ(hostQueue.lockCalls, 0);
}

// The name lambda turns each case's `name` into the test's name.
INSTANTIATE_TEST_SUITE_P(Cases, DataExchangeMessagePath,
                         ::testing::Values(MessagePathCase {"HostRefusesTheQueue", true, false},
                                           MessagePathCase {"MessagesForced", false, true}),
                         [](const ::testing::TestParamInfo<MessagePathCase>& info) { return info.param.name; });

// --- no queue -----------------------------------------------------------------

struct NoQueueCase {
    const char* name;
    DataExchangeHandler::Config config;
    // `Accept` fills the configuration and returns true, `Refuse` fills it and returns false, and
    // `Throw` throws before filling anything.
    enum { Accept, Refuse, Throw } callback;
    bool connected;
    bool hostCanMakeMessages;
};

class DataExchangeNoQueue : public DataExchangeTest, public ::testing::WithParamInterface<NoQueueCase> {};

TEST_P(DataExchangeNoQueue, AudioThreadGetsNothingAndNoMessageIsSent)
{
    const NoQueueCase& c = GetParam();
    // The host fails to create messages, which rules out the message path.
    host.refuseMessages = !c.hostCanMakeMessages;
    handler = std::make_unique<DataExchangeHandler>(
        processor, [&c](DataExchangeHandler::Config& config, const ProcessSetup&) {
            if (c.callback == NoQueueCase::Throw)
                throw std::runtime_error("no configuration");
            config = c.config;
            return c.callback == NoQueueCase::Accept;
        });
    if (c.connected)
        handler->onConnect(&peer, &host);
    // A throwing configuration callback must not escape activation.
    EXPECT_NO_THROW(handler->onActivate(setup));

    EXPECT_FALSE(handler->isQueueOpen());
    EXPECT_EQ(handler->getCurrentOrNewBlock(), InvalidDataExchangeBlock);
    EXPECT_FALSE(handler->sendCurrentBlock());
    EXPECT_FALSE(handler->discardCurrentBlock());
    handler->pumpMessages();
    handler->onDeactivate();
    EXPECT_TRUE(peer.messageIDs().empty());
    EXPECT_TRUE(receiver.nothingReceived());
}

// Each case breaks exactly one condition and leaves the rest valid: the callback's answer, a zero
// block size or count, an alignment of 24 (not a power of two), no connection, or a host without
// messages.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataExchangeNoQueue,
    ::testing::Values(NoQueueCase {"CallbackRefuses", {16, 2, 32, 0}, NoQueueCase::Refuse, true, true},
                      NoQueueCase {"CallbackThrows", {16, 2, 32, 0}, NoQueueCase::Throw, true, true},
                      NoQueueCase {"ZeroBlockSize", {0, 2, 32, 0}, NoQueueCase::Accept, true, true},
                      NoQueueCase {"ZeroBlocks", {16, 0, 32, 0}, NoQueueCase::Accept, true, true},
                      NoQueueCase {"AlignmentNotAPowerOfTwo", {16, 2, 24, 0}, NoQueueCase::Accept, true, true},
                      NoQueueCase {"NotConnected", {16, 2, 32, 0}, NoQueueCase::Accept, false, true},
                      NoQueueCase {"HostMakesNoMessages", {16, 2, 32, 0}, NoQueueCase::Accept, true, false}),
    [](const ::testing::TestParamInfo<NoQueueCase>& info) { return info.param.name; });

// --- the message path ---------------------------------------------------------

TEST_F(DataExchangeTest, FallbackBlocksArriveIntactInOrderAndAligned)
{
    // 24-byte blocks, 4 in the ring, 64-byte alignment and context 11. Activation sends only the
    // opening message.
    DataExchangeHandler& h = connectAndActivate({24, 4, 64, 11});
    EXPECT_EQ(peer.messageIDs(), std::vector<std::string> {DataExchangeMessage::kQueueOpened});

    // Several rounds so the ring wraps; each pump delivers what is ready in one message.
    std::vector<Bytes> expected;
    std::uint32_t seed = 0;
    // 14 blocks in all pass through a 4-slot ring, so it wraps several times; no round exceeds 4,
    // so the ring never fills.
    for (std::uint32_t round : {3u, 4u, 1u, 4u, 2u}) {
        for (std::uint32_t i = 0; i < round; ++i) {
            const DataExchangeBlock block = h.getCurrentOrNewBlock();
            ASSERT_TRUE(isValid(block));
            // Each block starts on a 64-byte boundary even though 24 is not a multiple of 64, so
            // slots must be spaced out beyond the block size.
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.data) % 64u, 0u);
            EXPECT_EQ(block.size, 24u);
            ASSERT_TRUE(sendPattern(seed));
            expected.push_back(pattern(seed++, 24));
        }
        h.pumpMessages();
        // Each pump sends one message carrying every block ready at that moment.
        EXPECT_EQ(receiver.batches.back(), round);
    }
    EXPECT_EQ(receivedBytes(), expected);
    // One blocks message per pump, five pumps in all.
    EXPECT_EQ(peer.count(DataExchangeMessage::kBlocks), 5u);
    for (const auto& b : receiver.blocks) {
        EXPECT_EQ(b.userContextID, 11u);
        // Message delivery reports the blocks as arriving on the main thread, not a background
        // thread.
        EXPECT_FALSE(b.onBackgroundThread);
    }
    // The receiver handler claimed every message the peer got.
    for (bool handledByReceiver : peer.handled())
        EXPECT_TRUE(handledByReceiver);

    // Pumping with nothing ready sends nothing.
    h.pumpMessages();
    EXPECT_EQ(peer.count(DataExchangeMessage::kBlocks), 5u);
}

TEST_F(DataExchangeTest, UnalignedConfigurationPacksBlocksBackToBack)
{
    // Alignment 0 packs 5-byte blocks one after another, so the second block starts exactly 5
    // bytes after the first.
    DataExchangeHandler& h = connectAndActivate({5, 3, 0, 0});
    const DataExchangeBlock a = h.getCurrentOrNewBlock();
    ASSERT_TRUE(h.sendCurrentBlock());
    const DataExchangeBlock b = h.getCurrentOrNewBlock();
    EXPECT_EQ(static_cast<std::uint8_t*>(b.data) - static_cast<std::uint8_t*>(a.data), 5);
}

TEST_F(DataExchangeTest, BlocksInFlightAreNotHandedOutAgainUntilDelivered)
{
    // A ring of one slot: after a send, that slot is in flight until a pump delivers it, so
    // nothing can be handed out.
    DataExchangeHandler& h = connectAndActivate({8, 1, 32, 0});
    ASSERT_TRUE(sendPattern(1));
    EXPECT_EQ(h.getCurrentOrNewBlock(), InvalidDataExchangeBlock);
    EXPECT_FALSE(h.sendCurrentBlock());

    // Delivery frees the slot, so the next block can be filled.
    h.pumpMessages();
    ASSERT_TRUE(sendPattern(2));
    h.pumpMessages();
    EXPECT_EQ(receivedBytes(), (std::vector<Bytes> {pattern(1, 8), pattern(2, 8)}));
}

TEST_F(DataExchangeTest, DiscardedBlockIsReusedAndNeverDelivered)
{
    DataExchangeHandler& h = connectAndActivate({8, 2, 32, 0});
    const DataExchangeBlock first = h.getCurrentOrNewBlock();
    ASSERT_TRUE(isValid(first));
    // Marker bytes that would show up if a discarded block were ever delivered.
    std::memset(first.data, 0xEE, first.size);
    EXPECT_TRUE(h.discardCurrentBlock());

    const DataExchangeBlock again = h.getCurrentOrNewBlock();
    // The discarded slot is handed out again rather than the next one.
    EXPECT_EQ(again.data, first.data);
    EXPECT_TRUE(h.discardCurrentBlock());
    ASSERT_TRUE(sendPattern(4));
    h.pumpMessages();
    EXPECT_EQ(receivedBytes(), std::vector<Bytes> {pattern(4, 8)});
}

TEST_F(DataExchangeTest, DeactivateDropsPendingBlocksAndAnnouncesTheClose)
{
    // Two blocks are sent and not yet pumped, and a third is held when deactivation comes.
    DataExchangeHandler& h = connectAndActivate({8, 4, 32, 6});
    ASSERT_TRUE(sendPattern(1));
    ASSERT_TRUE(sendPattern(2));
    ASSERT_TRUE(isValid(h.getCurrentOrNewBlock()));

    h.onDeactivate();
    // Deactivation announces only the close; the two pending blocks are dropped, not flushed.
    EXPECT_EQ(peer.messageIDs(),
              (std::vector<std::string> {DataExchangeMessage::kQueueOpened, DataExchangeMessage::kQueueClosed}));
    EXPECT_EQ(receiver.closed, std::vector<DataExchangeUserContextID> {6});
    EXPECT_TRUE(receiver.blocks.empty());
    EXPECT_FALSE(h.isQueueOpen());
    EXPECT_EQ(h.getCurrentOrNewBlock(), InvalidDataExchangeBlock);
    h.pumpMessages();
    EXPECT_TRUE(receiver.blocks.empty());

    // Activating again starts from an empty ring.
    h.onActivate(setup);
    ASSERT_TRUE(sendPattern(3));
    h.pumpMessages();
    EXPECT_EQ(receivedBytes(), std::vector<Bytes> {pattern(3, 8)});
    // Reactivation announced a second opening.
    EXPECT_EQ(receiver.opened.size(), 2u);
}

TEST_F(DataExchangeTest, ActivatingTwiceClosesTheFirstQueue)
{
    // Activating again without deactivating first closes the open queue and opens a new one, as
    // the message order shows.
    DataExchangeHandler& h = connectAndActivate({8, 2, 32, 0});
    h.onActivate(setup);
    EXPECT_EQ(peer.messageIDs(),
              (std::vector<std::string> {DataExchangeMessage::kQueueOpened, DataExchangeMessage::kQueueClosed,
                                         DataExchangeMessage::kQueueOpened}));
    EXPECT_TRUE(h.isQueueOpen());
}

TEST_F(DataExchangeTest, DisconnectClosesTheQueueOnlyForItsPeer)
{
    DataExchangeHandler& h = connectAndActivate({8, 2, 32, 2});
    RecordingPeer stranger;
    // A disconnect from any other peer is ignored.
    h.onDisconnect(&stranger);
    EXPECT_TRUE(h.isQueueOpen());

    h.onDisconnect(&peer);
    EXPECT_FALSE(h.isQueueOpen());
    EXPECT_EQ(receiver.closed, std::vector<DataExchangeUserContextID> {2});
    // Without a peer, activation opens nothing.
    h.onActivate(setup);
    EXPECT_FALSE(h.isQueueOpen());
    // The handler kept no reference on the stranger.
    EXPECT_EQ(stranger.references(), 1);
}

// --- the tick -----------------------------------------------------------------

// Which run loop a Linux host's tick comes from. On Windows the tick is the
// thread's message loop, always there (tests/windows/MainThreadTimerWin32Test).
#if SMTG_OS_LINUX

TEST_F(DataExchangeTest, ConnectContextsRunLoopDeliversWhileActive)
{
    // The connect context's run loop gets one timer at `kTickIntervalMs` while the queue is
    // active.
    host.setRunLoop(&runLoop);
    DataExchangeHandler& h = connectAndActivate({8, 2, 32, 0});
    ASSERT_EQ(runLoop.timerCount(), 1u);
    EXPECT_EQ(runLoop.timers()[0].milliseconds, DataExchangeHandler::kTickIntervalMs);
    EXPECT_TRUE(h.hasTick());

    ASSERT_TRUE(sendPattern(1));
    ASSERT_TRUE(sendPattern(2));
    // Sent blocks wait until the timer fires; `fireAll` runs the pump that delivers them.
    EXPECT_TRUE(receiver.blocks.empty());
    runLoop.fireAll();
    EXPECT_EQ(receivedBytes(), (std::vector<Bytes> {pattern(1, 8), pattern(2, 8)}));

    h.onDeactivate();
    // Deactivation unregisters the timer.
    EXPECT_EQ(runLoop.timerCount(), 0u);
}

TEST_F(DataExchangeTest, ModuleHostContextsRunLoopIsPreferred)
{
    CountingRunLoop moduleLoop;
    TestHost moduleContext;
    moduleContext.setRunLoop(&moduleLoop);
    // A module host context with its own run loop wins over the connect context's loop.
    setModuleHostContext(&moduleContext);
    host.setRunLoop(&runLoop);

    connectAndActivate({8, 2, 32, 0});
    EXPECT_EQ(moduleLoop.timerCount(), 1u);
    EXPECT_EQ(runLoop.timerCount(), 0u);
    ASSERT_TRUE(sendPattern(5));
    // Firing the connect context's loop delivers nothing because no timer was registered there.
    runLoop.fireAll();
    EXPECT_TRUE(receiver.blocks.empty());
    moduleLoop.fireAll();
    EXPECT_EQ(receivedBytes(), std::vector<Bytes> {pattern(5, 8)});

    handler.reset();
    setModuleHostContext(nullptr);
    // After the handler is gone, neither the module's loop nor its context keeps a reference.
    EXPECT_EQ(moduleLoop.references(), 1);
    EXPECT_EQ(moduleContext.references(), 1);
}

TEST_F(DataExchangeTest, ModuleHostContextWithoutRunLoopLeavesTheConnectContextsOne)
{
    TestHost moduleContext;
    // This module context has no run loop, so the handler falls back to the connect context's
    // loop.
    setModuleHostContext(&moduleContext);
    host.setRunLoop(&runLoop);
    connectAndActivate({8, 2, 32, 0});
    EXPECT_EQ(runLoop.timerCount(), 1u);
    handler.reset();
    setModuleHostContext(nullptr);
    EXPECT_EQ(moduleContext.references(), 1);
}

TEST_F(DataExchangeTest, WithoutTickBlocksWaitUntilAnEditorRunLoopAppears)
{
    DataExchangeHandler& h = connectAndActivate({8, 2, 32, 0});
    // No context offers a run loop, so there is no tick and sent blocks just wait.
    EXPECT_FALSE(h.hasTick());
    ASSERT_TRUE(sendPattern(1));
    ASSERT_TRUE(sendPattern(2));
    // The ring is full: new latches are dropped, the old ones wait.
    EXPECT_FALSE(sendPattern(3));
    EXPECT_TRUE(receiver.blocks.empty());

    CountingRunLoop editorFrame;
    // An editor's run loop supplies the tick, and its first firing delivers both waiting blocks.
    h.attachRunLoopOf(&editorFrame);
    ASSERT_EQ(editorFrame.timerCount(), 1u);
    EXPECT_TRUE(h.hasTick());
    editorFrame.fireAll();
    EXPECT_EQ(receivedBytes(), (std::vector<Bytes> {pattern(1, 8), pattern(2, 8)}));
    ASSERT_TRUE(sendPattern(4));
    editorFrame.fireAll();
    EXPECT_EQ(receiver.blocks.size(), 3u);
    EXPECT_EQ(receiver.blocks.back().bytes, pattern(4, 8));

    // Detaching removes the timer and ends the tick; the handler keeps no reference on the frame
    // afterwards.
    h.detachRunLoop();
    EXPECT_EQ(editorFrame.timerCount(), 0u);
    EXPECT_FALSE(h.hasTick());
    handler.reset();
    EXPECT_EQ(editorFrame.references(), 1);
}

TEST_F(DataExchangeTest, WithoutAContextRunLoopAnOpenEditorsFrameTicks)
{
    // As in a host that offers its run loop only through an editor's plug frame.
    DataExchangeHandler& h = connectAndActivate({8, 2, 32, 0});
    ASSERT_TRUE(sendPattern(1));
    // The editor's address is the key under which its run loop is lent and withdrawn.
    const int editor = 0;
    CountingRunLoop editorFrame;
    MainThreadTimer::lendRunLoop(&editor, &editorFrame);
    ASSERT_EQ(editorFrame.timerCount(), 1u);
    EXPECT_EQ(editorFrame.timers()[0].milliseconds, DataExchangeHandler::kTickIntervalMs);
    EXPECT_TRUE(h.hasTick());
    editorFrame.fireAll();
    EXPECT_EQ(receivedBytes(), std::vector<Bytes> {pattern(1, 8)});

    // The editor closes: what is ready goes out with the last tick, later
    // blocks wait for the next editor.
    ASSERT_TRUE(sendPattern(2));
    // Withdrawing the loop delivers block 2 at once, as `receiver.blocks` reaching 2 shows; block
    // 3, sent afterwards, waits.
    MainThreadTimer::withdrawRunLoop(&editor);
    EXPECT_FALSE(h.hasTick());
    EXPECT_EQ(receiver.blocks.size(), 2u);
    ASSERT_TRUE(sendPattern(3));
    EXPECT_EQ(receiver.blocks.size(), 2u);
    // Lending the loop again restores the tick, and the next firing delivers the waiting block 3.
    MainThreadTimer::lendRunLoop(&editor, &editorFrame);
    editorFrame.fireAll();
    ASSERT_EQ(receiver.blocks.size(), 3u);
    EXPECT_EQ(receiver.blocks.back().bytes, pattern(3, 8));

    // Deactivation stops the tick; the editor's run loop keeps nothing of ours.
    h.onDeactivate();
    EXPECT_EQ(editorFrame.timerCount(), 0u);
    MainThreadTimer::withdrawRunLoop(&editor);
    EXPECT_EQ(editorFrame.references(), 1);
}

// Destruction removes the timers from both the connect context's loop and the editor's frame, and
// announces the close exactly once.
TEST_F(DataExchangeTest, DestroyingTheHandlerUnregistersEveryTick)
{
    host.setRunLoop(&runLoop);
    CountingRunLoop editorFrame;
    DataExchangeHandler& h = connectAndActivate({8, 2, 32, 0});
    h.attachRunLoopOf(&editorFrame);
    handler.reset();
    EXPECT_EQ(runLoop.timerCount(), 0u);
    EXPECT_EQ(editorFrame.timerCount(), 0u);
    EXPECT_EQ(receiver.closed.size(), 1u);
}
#endif

// --- the receiving end --------------------------------------------------------

struct Malformed {
    // `name` names the test case; `id` is the message ID the malformed attributes are sent under.
    const char* name;
    const char* id;
    // Builds the attributes; the well-formed message of each kind is the baseline.
    void (*fill)(hv::testing::HostAttributeList&);
};

// A valid context 1 and block size 4, which the blocks cases build on.
void contextAndSize(hv::testing::HostAttributeList& a)
{
    a.setInt(DataExchangeMessage::kUserContextID, 1);
    a.setInt(DataExchangeMessage::kBlockSize, 4);
}

// A blocks message with `numBlocks` and `bytes` bytes of data. It is well formed only when `bytes`
// equals 4 * `numBlocks`.
void blocksWith(hv::testing::HostAttributeList& a, std::int64_t numBlocks, std::uint32_t bytes)
{
    contextAndSize(a);
    a.setInt(DataExchangeMessage::kNumBlocks, numBlocks);
    const Bytes data(bytes, 0x5A);
    a.setBinary(DataExchangeMessage::kBlockData, data.data(), bytes);
}

class DataExchangeReceiverMalformed : public ::testing::TestWithParam<Malformed> {};

TEST_P(DataExchangeReceiverMalformed, IsClaimedButIgnored)
{
    RecordingReceiver receiver;
    DataExchangeReceiverHandler receiverHandler(&receiver);
    auto msg = owned(new HostMessage(GetParam().id));
    GetParam().fill(msg->attributes());
    // Malformed messages of a data-exchange kind are still claimed (true), but nothing reaches the
    // receiver.
    EXPECT_TRUE(receiverHandler.onMessage(msg));
    EXPECT_TRUE(receiver.nothingReceived());
}

// Cases: missing attributes, a zero or float block size, a negative or wider-than-32-bit context,
// missing data or count, a zero count, data one byte short or long for two blocks, a product that
// wraps, and empty data.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataExchangeReceiverMalformed,
    ::testing::Values(
        Malformed {"OpenedWithoutAttributes", DataExchangeMessage::kQueueOpened, [](auto&) {}},
        Malformed {"OpenedWithoutBlockSize", DataExchangeMessage::kQueueOpened,
                   [](auto& a) { a.setInt(DataExchangeMessage::kUserContextID, 1); }},
        Malformed {"OpenedWithZeroBlockSize", DataExchangeMessage::kQueueOpened,
                   [](auto& a) {
                       a.setInt(DataExchangeMessage::kUserContextID, 1);
                       a.setInt(DataExchangeMessage::kBlockSize, 0);
                   }},
        Malformed {"OpenedWithBlockSizeAsFloat", DataExchangeMessage::kQueueOpened,
                   [](auto& a) {
                       a.setInt(DataExchangeMessage::kUserContextID, 1);
                       a.setFloat(DataExchangeMessage::kBlockSize, 4.0);
                   }},
        Malformed {"ClosedWithoutContext", DataExchangeMessage::kQueueClosed, [](auto&) {}},
        Malformed {"ClosedWithNegativeContext", DataExchangeMessage::kQueueClosed,
                   [](auto& a) { a.setInt(DataExchangeMessage::kUserContextID, -1); }},
        Malformed {"ClosedWithContextBeyond32Bits", DataExchangeMessage::kQueueClosed,
                   [](auto& a) { a.setInt(DataExchangeMessage::kUserContextID, std::int64_t {1} << 32); }},
        Malformed {"BlocksWithoutData", DataExchangeMessage::kBlocks,
                   [](auto& a) {
                       contextAndSize(a);
                       a.setInt(DataExchangeMessage::kNumBlocks, 1);
                   }},
        Malformed {"BlocksWithoutCount", DataExchangeMessage::kBlocks,
                   [](auto& a) {
                       contextAndSize(a);
                       const Bytes data(4);
                       a.setBinary(DataExchangeMessage::kBlockData, data.data(), 4);
                   }},
        Malformed {"BlocksWithZeroCount", DataExchangeMessage::kBlocks, [](auto& a) { blocksWith(a, 0, 0); }},
        Malformed {"BlocksDataTooShort", DataExchangeMessage::kBlocks, [](auto& a) { blocksWith(a, 2, 7); }},
        Malformed {"BlocksDataTooLong", DataExchangeMessage::kBlocks, [](auto& a) { blocksWith(a, 2, 9); }},
        // (2^31 + 4) * 2 wraps to 8 in 32 bits.
        Malformed {"BlocksSizeOverflowing32Bits", DataExchangeMessage::kBlocks,
                   [](auto& a) {
                       // The 8 data bytes match the wrapped product, so only a size check wider
                       // than 32 bits can refuse this message.
                       blocksWith(a, 2, 8);
                       a.setInt(DataExchangeMessage::kBlockSize, (std::int64_t {1} << 31) + 4);
                   }},
        Malformed {"BlocksWithEmptyData", DataExchangeMessage::kBlocks, [](auto& a) { blocksWith(a, 1, 0); }}),
    [](const ::testing::TestParamInfo<Malformed>& info) { return info.param.name; });

TEST(DataExchangeReceiver, LeavesOtherMessagesToTheController)
{
    RecordingReceiver receiver;
    DataExchangeReceiverHandler receiverHandler(&receiver);
    // A null message and a message without an ID are not claimed.
    EXPECT_FALSE(receiverHandler.onMessage(nullptr));
    auto withoutID = owned(new HostMessage());
    EXPECT_FALSE(receiverHandler.onMessage(withoutID));
    // IDs that only resemble the data-exchange ones, including the empty string, are left
    // unclaimed for the controller.
    for (const char* id : {"Meters", "DataExchangeQueue", "dataexchange", ""}) {
        auto msg = owned(new HostMessage(id));
        contextAndSize(msg->attributes());
        EXPECT_FALSE(receiverHandler.onMessage(msg)) << id;
    }
    EXPECT_TRUE(receiver.nothingReceived());
}

TEST(DataExchangeReceiver, DeliversWellFormedMessagesOnTheMainThread)
{
    RecordingReceiver receiver;
    DataExchangeReceiverHandler receiverHandler(&receiver);

    auto opened = owned(new HostMessage(DataExchangeMessage::kQueueOpened));
    // The largest 32-bit context ID is accepted as is.
    opened->attributes().setInt(DataExchangeMessage::kUserContextID, 0xFFFFFFFFll);
    opened->attributes().setInt(DataExchangeMessage::kBlockSize, 3);
    EXPECT_TRUE(receiverHandler.onMessage(opened));
    ASSERT_EQ(receiver.opened.size(), 1u);
    EXPECT_EQ(receiver.opened[0].userContextID, 0xFFFFFFFFu);
    EXPECT_EQ(receiver.opened[0].blockSize, 3u);

    auto blocks = owned(new HostMessage(DataExchangeMessage::kBlocks));
    blocks->attributes().setInt(DataExchangeMessage::kUserContextID, 4);
    blocks->attributes().setInt(DataExchangeMessage::kBlockSize, 3);
    blocks->attributes().setInt(DataExchangeMessage::kNumBlocks, 2);
    // Six bytes at block size 3 split into two blocks, delivered in order in a single batch.
    const Bytes data {1, 2, 3, 4, 5, 6};
    blocks->attributes().setBinary(DataExchangeMessage::kBlockData, data.data(), 6);
    EXPECT_TRUE(receiverHandler.onMessage(blocks));
    ASSERT_EQ(receiver.blocks.size(), 2u);
    EXPECT_EQ(receiver.blocks[0].bytes, (Bytes {1, 2, 3}));
    EXPECT_EQ(receiver.blocks[1].bytes, (Bytes {4, 5, 6}));
    EXPECT_EQ(receiver.blocks[1].userContextID, 4u);
    EXPECT_FALSE(receiver.blocks[0].onBackgroundThread);
    EXPECT_EQ(receiver.batches, std::vector<uint32> {2});

    auto closed = owned(new HostMessage(DataExchangeMessage::kQueueClosed));
    closed->attributes().setInt(DataExchangeMessage::kUserContextID, 4);
    EXPECT_TRUE(receiverHandler.onMessage(closed));
    EXPECT_EQ(receiver.closed, std::vector<DataExchangeUserContextID> {4});
}

// --- two threads --------------------------------------------------------------

TEST_F(DataExchangeTest, ProducerThreadAndPumpingMainThreadLoseAndReorderNothing)
{
    // 10000 blocks pass through an 8-slot ring, so the producer often finds it full and has to
    // spin.
    constexpr std::uint32_t kBlocks = 10000;
    constexpr std::uint32_t kBlockSize = 64;
    DataExchangeHandler& h = connectAndActivate({kBlockSize, 8, 32, 0});

    std::atomic<bool> producerDone {false};
    std::thread producer([&] {
        for (std::uint32_t seq = 0; seq < kBlocks; ++seq) {
            DataExchangeBlock block = h.getCurrentOrNewBlock();
            while (!isValid(block)) {
                std::this_thread::yield();
                block = h.getCurrentOrNewBlock();
            }
            // Sequence number first, then a pattern that depends on it.
            std::memcpy(block.data, &seq, sizeof(seq));
            const Bytes bytes = pattern(seq, kBlockSize - sizeof(seq));
            std::memcpy(static_cast<std::uint8_t*>(block.data) + sizeof(seq), bytes.data(), bytes.size());
            // The result is ignored because a valid block is held at this point.
            h.sendCurrentBlock();
        }
        producerDone.store(true, std::memory_order_release);
    });

    // Pump until a pump that began after the producer finished finds nothing more.
    for (;;) {
        // `done` is read before the pump. If it was already true and the pump still delivered
        // nothing new, every block sent before the release store has arrived.
        const bool done = producerDone.load(std::memory_order_acquire);
        const std::size_t before = receiver.blocks.size();
        h.pumpMessages();
        if (done && receiver.blocks.size() == before)
            break;
        std::this_thread::yield();
    }
    producer.join();

    ASSERT_EQ(receiver.blocks.size(), kBlocks);
    std::uint32_t broken = 0;
    for (std::uint32_t i = 0; i < kBlocks; ++i) {
        const Bytes& got = receiver.blocks[i].bytes;
        std::uint32_t seq = 0;
        std::memcpy(&seq, got.data(), sizeof(seq));
        const Bytes tail(got.begin() + sizeof(seq), got.end());
        // Mismatches are counted rather than checked one by one, so a failure gives one report
        // instead of thousands.
        if (seq != i || tail != pattern(i, kBlockSize - sizeof(seq)))
            ++broken;
    }
    EXPECT_EQ(broken, 0u);
}

} // namespace
