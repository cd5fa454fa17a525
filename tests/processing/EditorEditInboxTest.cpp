// The processor's inbox of the editor's edits that come by message: the
// parameters it carries, and each edit acting on the processor exactly once
// whether the host passes it on at once, late or never.
#include "EditorEditInbox.h"
#include "ParameterTag.h"
#include "ExpectedParameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {

using hv::EditorEditInbox;

TEST(EditorEditInbox, CarriesExactlyTheWritableParametersWithoutAutomation)
{
    std::vector<int64_t> carried;
    for (const hv::testing::ExpectedParameter& p : hv::testing::kExpectedParameters)
        if (hv::testing::isExpectedCarried(p))
            carried.push_back(p.id);
    std::sort(carried.begin(), carried.end());
    std::vector<int64_t> found;
    for (int64_t id = -2; id < 2300; ++id)
        if (EditorEditInbox::carries(id))
            found.push_back(id);
    EXPECT_EQ(found, carried);
}

// A processor that counts what acts on it, fed by a host that passes the
// editor's edits on after `hostDelay` blocks (or never), in 10 ms blocks.
constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 480;
constexpr int kNever = -1;

struct Edit {
    int atBlock;
    float value;
};

// How often each edit acted (by its index), and the value that acted last.
struct Acted {
    std::vector<int> times;
    float last = -1.0f;
};

Acted run(uint32_t id, bool command, const std::vector<Edit>& edits, int hostDelay)
{
    EditorEditInbox inbox;
    Acted acted;
    acted.times.assign(edits.size(), 0);
    // A command acts on any point: its actions count in turn against the clicks.
    int commandsActed = 0;
    auto act = [&](float value) {
        acted.last = value;
        if (command) {
            if (commandsActed < static_cast<int>(edits.size()))
                ++acted.times[commandsActed];
            else
                ++acted.times.back();
            ++commandsActed;
            return;
        }
        for (std::size_t i = 0; i < edits.size(); ++i)
            if (edits[i].value == value) {
                ++acted.times[i];
                return;
            }
        ADD_FAILURE() << "a value never edited acted: " << value;
    };
    const int lastBlock = edits.back().atBlock + 400;
    for (int block = 0; block < lastBlock; ++block) {
        // Between two blocks the editor edits: the host hears it, the
        // processor gets the message.
        for (const Edit& e : edits) {
            if (e.atBlock == block) {
                EXPECT_TRUE(inbox.post(id, e.value));
            }
        }
        // The host's queue: one point per parameter, its last value.
        const Edit* point = nullptr;
        for (const Edit& e : edits)
            if (hostDelay != kNever && e.atBlock + hostDelay == block)
                point = &e;
        if (point != nullptr && inbox.takeHostPoint(id, point->value))
            act(point->value);
        inbox.deliver(kBlock, kRate, [&](int32_t delivered, float value) {
            EXPECT_EQ(delivered, static_cast<int32_t>(id));
            act(value);
        });
    }
    return acted;
}

TEST(EditorEditInbox, EachEditActsOnceWhateverTheHostDoes)
{
    struct Host {
        const char* name;
        int delay; // blocks of 10 ms
    };
    const Host hosts[] = {
        {"passes points on at once", 0},
        {"passes points on a block later", 1},
        {"passes points on a tenth of a second later", 10},
        {"passes points on a second later", 100},
        {"never passes points on", kNever},
    };
    struct Parameter {
        const char* name;
        uint32_t id;
        bool command;
    };
    const Parameter parameters[] = {
        {"Paste", hv::Paste, true},
        {"IncreaseCycles", hv::IncreaseCycles, true},
        {"LookaheadTime", hv::LookaheadTime, false},
        {"AB", hv::AB, false},
    };
    // A first edit, a second while the host's copy of the first may still
    // come, a third long after.
    const std::vector<Edit> edits = {{5, 0.2f}, {35, 0.6f}, {400, 0.9f}};
    for (const Host& host : hosts)
        for (const Parameter& parameter : parameters) {
            SCOPED_TRACE(std::string(parameter.name) + ", a host that " + host.name);
            const Acted acted = run(parameter.id, parameter.command, edits, host.delay);
            EXPECT_EQ(acted.times, (std::vector<int> {1, 1, 1}));
            EXPECT_EQ(acted.last, 0.9f) << "the last edit acts last";
        }
}

TEST(EditorEditInbox, EachParameterLearnsItsOwnHost)
{
    // A host that passes on one parameter's edits says nothing of another's.
    EditorEditInbox inbox;
    ASSERT_TRUE(inbox.post(hv::Paste, 1.0));
    ASSERT_TRUE(inbox.post(hv::LookaheadTime, 0.5));
    // The host's point comes with the first block: it is the edit.
    EXPECT_TRUE(inbox.takeHostPoint(hv::Paste, 1.0));
    std::vector<int32_t> delivered;
    for (int i = 0; i < 40; ++i)
        inbox.deliver(kBlock, kRate, [&](int32_t id, float) { delivered.push_back(id); });
    EXPECT_EQ(delivered, (std::vector<int32_t> {hv::LookaheadTime}));
    EXPECT_EQ(inbox.hostKind(hv::Paste), EditorEditInbox::HostKind::PassesEditsOn);
    EXPECT_EQ(inbox.hostKind(hv::LookaheadTime), EditorEditInbox::HostKind::DropsEdits);
    EXPECT_EQ(inbox.hostKind(hv::AB), EditorEditInbox::HostKind::Unknown);
    EXPECT_TRUE(inbox.takeHostPoint(hv::Depth, 0.5)) << "a parameter it does not carry always acts";
}

} // namespace
