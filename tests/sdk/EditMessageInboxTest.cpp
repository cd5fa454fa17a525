// The inbox of the editor's edits that come by message, on a set of
// parameters of its own: how it waits for a host to show its kind, what it
// hands over and in which order, and which host points it takes for copies.
#include "EditMessageInbox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

using Steinberg::Vst::CarriedEdit;

// IDs 1 and 2 set values, 3 and 4 are commands; 0 and 5 are not carried.
struct Carried {
    static constexpr int32_t kIdCount = 6;
    static constexpr CarriedEdit kindOf(int64_t id)
    {
        return id == 1 || id == 2 ? CarriedEdit::Value : id == 3 || id == 4 ? CarriedEdit::Command : CarriedEdit::None;
    }
};
using Inbox = Steinberg::Vst::EditMessageInbox<Carried>;
using Delivered = std::vector<std::pair<int32_t, float>>;
constexpr int64_t kValue = 1, kOtherValue = 2, kCommand = 3, kOtherCommand = 4;

constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 1024; // a quarter second is 11.7 of these

// One block: the host's points (with whether each acts), then the inbox's.
Delivered block(Inbox& inbox, std::vector<std::pair<int64_t, double>> hostPoints = {}, int32_t length = kBlock)
{
    Delivered out;
    for (const auto& [id, value] : hostPoints)
        if (inbox.takeHostPoint(id, value))
            out.emplace_back(static_cast<int32_t>(-id), static_cast<float>(value)); // the host's, by negative ID
    inbox.deliver(length, kRate, [&](int32_t id, float v) { out.emplace_back(id, v); });
    return out;
}

// Blocks until the inbox hands something over, at most `limit`.
Delivered untilDelivered(Inbox& inbox, int limit = 100)
{
    Delivered got;
    for (int i = 0; i < limit && got.empty(); ++i)
        got = block(inbox);
    return got;
}

TEST(EditMessageInbox, RefusesWhatAHostsQueueWouldNotCarry)
{
    Inbox inbox;
    const std::pair<int64_t, double> refused[] = {
        {0, 0.5},         {5, 1.0},          {6, 1.0},         {-1, 1.0},        {int64_t(1) << 40, 0.5},
        {kCommand, NAN}, {kCommand, -0.01}, {kCommand, 1.01}, {kValue, INFINITY},
    };
    for (const auto& [id, value] : refused)
        EXPECT_FALSE(inbox.post(id, value)) << id << " " << value;
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(block(inbox).empty());
    for (int64_t id = -1; id <= 6; ++id)
        EXPECT_EQ(inbox.hostKind(id), Inbox::HostKind::Unknown) << id;
}

TEST(EditMessageInbox, AHostThatDropsEditsGetsThemAfterAQuarterSecondThenAtOnce)
{
    Inbox inbox;
    ASSERT_TRUE(inbox.post(kValue, 0.25));
    int32_t blocks = 0;
    Delivered got;
    while (got.empty() && blocks < 100) {
        got = block(inbox);
        ++blocks;
    }
    // Seen in the first block, then watched for 12 blocks of 1024 (a quarter second is 12000 samples).
    EXPECT_EQ(blocks, 13);
    EXPECT_EQ(got, (Delivered {{kValue, 0.25f}}));
    EXPECT_EQ(inbox.hostKind(kValue), Inbox::HostKind::DropsEdits);
    EXPECT_TRUE(block(inbox).empty()) << "delivered once";

    ASSERT_TRUE(inbox.post(kValue, 0.5));
    EXPECT_EQ(block(inbox), (Delivered {{kValue, 0.5f}})) << "the next edit comes with the next block";
    EXPECT_TRUE(block(inbox).empty());
}

TEST(EditMessageInbox, TheWaitCountsBlocksAsWellAsTime)
{
    Inbox inbox;
    ASSERT_TRUE(inbox.post(kCommand, 1.0));
    // One huge block sees it, a second one counts the time, a third lets it through.
    EXPECT_TRUE(block(inbox, {}, 48000).empty());
    EXPECT_TRUE(block(inbox, {}, 48000).empty());
    EXPECT_EQ(block(inbox, {}, 48000), (Delivered {{kCommand, 1.0f}}));
}

TEST(EditMessageInbox, AHostThatPassesEditsOnGetsNoneOfThem)
{
    struct Case {
        const char* name;
        int blocksBeforeTheHostsPoint;
    };
    for (const Case& c : {Case {"in the same block", 0}, Case {"a few blocks later", 5}}) {
        SCOPED_TRACE(c.name);
        Inbox inbox;
        ASSERT_TRUE(inbox.post(kCommand, 1.0));
        ASSERT_TRUE(inbox.post(kCommand, 0.0));
        for (int i = 0; i < c.blocksBeforeTheHostsPoint; ++i)
            EXPECT_TRUE(block(inbox).empty());
        EXPECT_EQ(block(inbox, {{kCommand, 0.0}}), (Delivered {{-kCommand, 0.0f}})) << "the host's point acts";
        EXPECT_EQ(inbox.hostKind(kCommand), Inbox::HostKind::PassesEditsOn);
        ASSERT_TRUE(inbox.post(kCommand, 1.0));
        for (int i = 0; i < 30; ++i)
            EXPECT_TRUE(block(inbox).empty());
    }
}

TEST(EditMessageInbox, OnlyAPointOfTheParameterShowsThatTheHostPassesItsEditsOn)
{
    Inbox inbox;
    ASSERT_TRUE(inbox.post(kValue, 1.0));
    Delivered got;
    for (int i = 0; i < 20 && got.size() < 4; ++i)
        got = block(inbox, {{0, 0.5}, {5, 1.0}, {kOtherValue, 0.5}});
    EXPECT_EQ(got, (Delivered {{0, 0.5f}, {-5, 1.0f}, {-kOtherValue, 0.5f}, {kValue, 1.0f}}));
    EXPECT_EQ(inbox.hostKind(kValue), Inbox::HostKind::DropsEdits);
    EXPECT_EQ(inbox.hostKind(kOtherValue), Inbox::HostKind::PassesEditsOn);
}

TEST(EditMessageInbox, ALateHostPointOfAnEditHandedOverIsDroppedOnce)
{
    struct Case {
        const char* name;
        int64_t id;
        std::vector<double> handed;     // edits handed over, one block apart
        std::vector<double> hostPoints; // then the host's late points, one a block
        Delivered acted;                // what of those acts
    };
    const Case cases[] = {
        {"a command: any point is a copy", kCommand, {1.0, 0.0}, {0.0, 1.0, 0.0}, {{-kCommand, 0.0f}}},
        {"a value: the same value is a copy", kValue, {0.25, 0.5}, {0.25, 0.5}, {}},
        {"copies folded into one point", kValue, {0.25, 0.5}, {0.5, 0.25}, {{-kValue, 0.25f}}},
        {"another value is the host's own edit", kValue, {0.25}, {0.75, 0.25}, {{-kValue, 0.75f}, {-kValue, 0.25f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Inbox inbox;
        ASSERT_TRUE(inbox.post(c.id, c.handed[0]));
        ASSERT_EQ(untilDelivered(inbox).size(), 1u);
        for (std::size_t i = 1; i < c.handed.size(); ++i) {
            ASSERT_TRUE(inbox.post(c.id, c.handed[i]));
            ASSERT_EQ(block(inbox).size(), 1u);
        }
        for (int i = 0; i < 50; ++i)
            block(inbox); // half a second
        Delivered acted;
        for (double point : c.hostPoints)
            for (const auto& got : block(inbox, {{c.id, point}}))
                acted.push_back(got);
        EXPECT_EQ(acted, c.acted);
        EXPECT_EQ(inbox.hostKind(c.id), Inbox::HostKind::PassesEditsOn);
    }
}

TEST(EditMessageInbox, AHostPointMoreThanTwoSecondsAfterTheEditIsTheHostsOwn)
{
    Inbox inbox;
    ASSERT_TRUE(inbox.post(kCommand, 1.0));
    ASSERT_EQ(untilDelivered(inbox).size(), 1u);
    for (int i = 0; i < 93; ++i) // 2.0 s less one block
        block(inbox);
    EXPECT_TRUE(block(inbox, {{kCommand, 1.0}}).empty()) << "still a copy";

    ASSERT_TRUE(inbox.post(kOtherCommand, 1.0));
    ASSERT_EQ(untilDelivered(inbox).size(), 1u);
    for (int i = 0; i < 94; ++i)
        block(inbox);
    EXPECT_EQ(block(inbox, {{kOtherCommand, 1.0}}), (Delivered {{-kOtherCommand, 1.0f}}));
}

TEST(EditMessageInbox, EditsBetweenTwoBlocksComeAsAHostsQueuesBringThem)
{
    Inbox inbox;
    for (int64_t id : {kValue, kOtherValue, kCommand}) {
        ASSERT_TRUE(inbox.post(id, 1.0));
        ASSERT_EQ(untilDelivered(inbox).size(), 1u);
    }
    // One point per parameter with its last value, in the order of their last edits.
    ASSERT_TRUE(inbox.post(kCommand, 1.0));
    ASSERT_TRUE(inbox.post(kOtherValue, 0.1));
    ASSERT_TRUE(inbox.post(kCommand, 0.0));
    ASSERT_TRUE(inbox.post(kOtherValue, 0.2));
    ASSERT_TRUE(inbox.post(kValue, 0.0));
    EXPECT_EQ(block(inbox), (Delivered {{kCommand, 0.0f}, {kOtherValue, 0.2f}, {kValue, 0.0f}}));
    EXPECT_TRUE(block(inbox).empty());
}

TEST(EditMessageInbox, AnEditThatWaitsHoldsTheLaterOnes)
{
    Inbox inbox;
    ASSERT_TRUE(inbox.post(kValue, 1.0));
    ASSERT_EQ(untilDelivered(inbox).size(), 1u);
    // The command's host is not yet known; the value's edit made after it waits with it.
    ASSERT_TRUE(inbox.post(kCommand, 1.0));
    ASSERT_TRUE(inbox.post(kValue, 0.5));
    EXPECT_EQ(untilDelivered(inbox), (Delivered {{kCommand, 1.0f}, {kValue, 0.5f}}));
    // One made before it does not.
    ASSERT_TRUE(inbox.post(kValue, 0.75));
    ASSERT_TRUE(inbox.post(kOtherCommand, 1.0));
    EXPECT_EQ(block(inbox), (Delivered {{kValue, 0.75f}}));
    EXPECT_EQ(untilDelivered(inbox), (Delivered {{kOtherCommand, 1.0f}}));
}

} // namespace
