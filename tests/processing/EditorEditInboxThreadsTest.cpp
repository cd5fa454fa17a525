// The inbox across its two threads, as a host runs it: the main thread posts
// the editor's edits while the audio thread takes them block by block. No
// edit may tear (a value that was never posted), none may come twice once
// taken, and the last value of each parameter arrives. ThreadSanitizer runs it.
#include "EditorEditInbox.h"
#include "ParameterTag.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace {

using hv::EditorEditInbox;

TEST(EditorEditInboxThreads, EditsPostedWhileTheAudioThreadTakesThemArriveWholeAndLast)
{
    constexpr int kEdits = 20000;
    constexpr int32_t kBlock = 4800; // a quarter second is reached in three blocks at 48 kHz
    const uint32_t ids[] = {hv::LookaheadTime, hv::ScrollTime, hv::LFOMenu};
    EditorEditInbox inbox;
    std::atomic<bool> posted{false};
    std::map<int32_t, std::vector<float>> received;

    std::thread audio([&] {
        bool last = false;
        while (!last) {
            last = posted.load(std::memory_order_acquire);
            inbox.deliver(kBlock, 48000.0, [&](int32_t id, float v) { received[id].push_back(v); });
            std::this_thread::yield();
        }
        // Two more blocks: whatever came before the last look is taken now.
        for (int i = 0; i < 4; ++i)
            inbox.deliver(kBlock, 48000.0, [&](int32_t id, float v) { received[id].push_back(v); });
    });
    // Values k / kEdits: each parameter's values rise, so a torn or repeated
    // old value shows as a step back.
    for (int k = 1; k <= kEdits; ++k)
        ASSERT_TRUE(inbox.post(ids[k % 3], static_cast<double>(k) / kEdits));
    posted.store(true, std::memory_order_release);
    audio.join();

    for (uint32_t id : ids)
        EXPECT_EQ(inbox.hostKind(id), EditorEditInbox::HostKind::DropsEdits);
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(ids[j]);
        const std::vector<float>& values = received[static_cast<int32_t>(ids[j])];
        ASSERT_FALSE(values.empty());
        int lastPosted = kEdits;
        while (lastPosted % 3 != j)
            --lastPosted;
        EXPECT_EQ(values.back(), static_cast<float>(static_cast<double>(lastPosted) / kEdits));
        for (std::size_t i = 1; i < values.size(); ++i)
            EXPECT_LE(values[i - 1], values[i]) << "at " << i;
    }
}

} // namespace
