// The inbox of the editor's edits that come by message: it holds the first
// until the host has shown whether it passes such edits on itself, then
// either drops them all (the host's queues bring them) or hands each over once.
#include "EditorEditInbox.h"
#include "ParameterTag.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

using hv::EditorEditInbox;
using Delivered = std::vector<std::pair<int32_t, float>>;

constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 1024; // a quarter second is 11.7 of these

Delivered block(EditorEditInbox& inbox, std::vector<uint32_t> hostPoints = {}, int32_t length = kBlock)
{
    for (uint32_t id : hostPoints)
        inbox.noteHostPoint(id);
    Delivered out;
    inbox.deliver(length, kRate, [&](int32_t id, float v) { out.emplace_back(id, v); });
    return out;
}

TEST(EditorEditInbox, CarriesExactlyTheWritableParametersWithoutAutomation)
{
    const std::vector<int64_t> carried = {hv::AB,       hv::LookaheadSync,  hv::LookaheadTime,  hv::LookaheadNotes,
                                          hv::ScopeSync, hv::ScrollTime,    hv::ScrollNotes,    hv::LFOMenu,
                                          hv::OnsetDelayMenu, hv::ScrollMenu, hv::LookaheadMenu, hv::IncreaseCycles,
                                          hv::DecreaseCycles, hv::NextWaveform, hv::PreviousWaveform, hv::Undo,
                                          hv::Redo,     hv::Paste};
    std::vector<int64_t> found;
    for (int64_t id = -2; id < 2300; ++id)
        if (EditorEditInbox::carries(id))
            found.push_back(id);
    EXPECT_EQ(found, carried);
}

TEST(EditorEditInbox, RefusesWhatAHostsQueueWouldNotCarry)
{
    EditorEditInbox inbox;
    const std::pair<int64_t, double> refused[] = {
        {hv::Depth, 0.5}, {hv::Bypass, 1.0}, {45, 1.0}, {-1, 1.0}, {1000, 0.5}, {int64_t(1) << 40, 0.5},
        {hv::Paste, NAN}, {hv::Paste, -0.01}, {hv::Paste, 1.01}, {hv::LookaheadTime, INFINITY},
    };
    for (const auto& [id, value] : refused)
        EXPECT_FALSE(inbox.post(id, value)) << id << " " << value;
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(block(inbox).empty());
    EXPECT_EQ(inbox.hostKind(), EditorEditInbox::HostKind::Unknown);
}

TEST(EditorEditInbox, AHostThatDropsEditsGetsThemAfterAQuarterSecondThenAtOnce)
{
    EditorEditInbox inbox;
    ASSERT_TRUE(inbox.post(hv::LookaheadTime, 0.25));
    int32_t blocks = 0;
    Delivered got;
    while (got.empty() && blocks < 100) {
        got = block(inbox);
        ++blocks;
    }
    // Seen in the first block, then watched for 12 blocks of 1024 (a quarter second is 12000 samples).
    EXPECT_EQ(blocks, 13);
    EXPECT_EQ(got, (Delivered {{hv::LookaheadTime, 0.25f}}));
    EXPECT_EQ(inbox.hostKind(), EditorEditInbox::HostKind::DropsEdits);
    EXPECT_TRUE(block(inbox).empty()) << "delivered once";

    ASSERT_TRUE(inbox.post(hv::Undo, 1.0));
    EXPECT_EQ(block(inbox), (Delivered {{hv::Undo, 1.0f}})) << "the next edit comes with the next block";
    EXPECT_TRUE(block(inbox).empty());
}

TEST(EditorEditInbox, TheWaitCountsBlocksAsWellAsTime)
{
    EditorEditInbox inbox;
    ASSERT_TRUE(inbox.post(hv::Paste, 1.0));
    // One huge block sees it, a second one counts the time, a third lets it through.
    EXPECT_TRUE(block(inbox, {}, 48000).empty());
    EXPECT_TRUE(block(inbox, {}, 48000).empty());
    EXPECT_EQ(block(inbox, {}, 48000), (Delivered {{hv::Paste, 1.0f}}));
}

TEST(EditorEditInbox, AHostThatPassesEditsOnGetsNoneOfThem)
{
    struct Case {
        const char* name;
        int blocksBeforeTheHostsPoint;
    };
    for (const Case& c : {Case {"in the same block", 0}, Case {"a few blocks later", 5}}) {
        SCOPED_TRACE(c.name);
        EditorEditInbox inbox;
        ASSERT_TRUE(inbox.post(hv::Paste, 1.0));
        ASSERT_TRUE(inbox.post(hv::Paste, 0.0));
        for (int i = 0; i < c.blocksBeforeTheHostsPoint; ++i)
            EXPECT_TRUE(block(inbox).empty());
        EXPECT_TRUE(block(inbox, {hv::Paste}).empty());
        EXPECT_EQ(inbox.hostKind(), EditorEditInbox::HostKind::PassesEditsOn);
        ASSERT_TRUE(inbox.post(hv::LookaheadTime, 0.5));
        for (int i = 0; i < 30; ++i)
            EXPECT_TRUE(block(inbox).empty());
    }
}

TEST(EditorEditInbox, OnlyAPointOfACarriedParameterShowsThatTheHostPassesEditsOn)
{
    EditorEditInbox inbox;
    ASSERT_TRUE(inbox.post(hv::AB, 1.0));
    Delivered got;
    for (int i = 0; i < 20 && got.empty(); ++i)
        got = block(inbox, {hv::Depth, hv::Bypass, hv::SideChainStatus});
    EXPECT_EQ(got, (Delivered {{hv::AB, 1.0f}}));
    EXPECT_EQ(inbox.hostKind(), EditorEditInbox::HostKind::DropsEdits);

    // Should such a host after all bring one in its queues, it is believed from then on.
    ASSERT_TRUE(inbox.post(hv::Redo, 1.0));
    EXPECT_TRUE(block(inbox, {hv::Redo}).empty());
    EXPECT_EQ(inbox.hostKind(), EditorEditInbox::HostKind::PassesEditsOn);
}

TEST(EditorEditInbox, EditsBetweenTwoBlocksComeAsAHostsQueuesBringThem)
{
    EditorEditInbox inbox;
    ASSERT_TRUE(inbox.post(hv::AB, 1.0));
    for (int i = 0; i < 20 && inbox.hostKind() == EditorEditInbox::HostKind::Unknown; ++i)
        block(inbox);
    ASSERT_EQ(inbox.hostKind(), EditorEditInbox::HostKind::DropsEdits);

    // One point per parameter with its last value, in the order of their last edits.
    ASSERT_TRUE(inbox.post(hv::Undo, 1.0));
    ASSERT_TRUE(inbox.post(hv::LookaheadTime, 0.1));
    ASSERT_TRUE(inbox.post(hv::Undo, 0.0));
    ASSERT_TRUE(inbox.post(hv::LookaheadTime, 0.2));
    ASSERT_TRUE(inbox.post(hv::AB, 0.0));
    EXPECT_EQ(block(inbox), (Delivered {{hv::Undo, 0.0f}, {hv::LookaheadTime, 0.2f}, {hv::AB, 0.0f}}));
    EXPECT_TRUE(block(inbox).empty());
}

} // namespace
