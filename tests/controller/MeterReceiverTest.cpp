// The controller's side of the meter blocks: meters, displays and scope
// columns, the echo of the processor's own changes to the host, the note
// menus, and blocks that must be ignored. The blocks point into a real
// processor's memory, as the processor's own blocks do.
#include "ControllerFixture.h"

#include "EffProcessor.h"
#include "MeterExchangeBlock.h"
#include "ParameterTable.h"
#include "ProcessDataBuilder.h"
#include "ProcessorState.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

using namespace Steinberg;
using namespace Steinberg::Vst;
using hv::MeterExchangeBlock;
using hv::testing::ControllerFixture;
using hv::testing::RecordingComponentHandler;

namespace {

constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kStep = 0.0038910506f; // the time bar's 1/257
constexpr float kSentinel = 0.123f;

IPtr<EffProcessor> makeProcessor() { return owned(new EffProcessor()); }

MeterExchangeBlock blockOf(EffProcessor& p)
{
    MeterExchangeBlock b {};
    b.elapsedSeconds = &p.engine.meters.elapsedTotal;
    b.parameterMirror = p.mirror;
    b.processorState = p.state;
    b.scopeWriteIndex = &p.engine.meters.columnWriteIndex;
    b.scopeMinimums = p.engine.meters.columnMinimums;
    b.scopeMaximums = p.engine.meters.columnMaximums;
    return b;
}

class MeterReceiverTest : public ControllerFixture {
protected:
    void deliver(std::vector<MeterExchangeBlock> blocks, std::vector<DataExchangeBlockID> ids = {})
    {
        std::vector<DataExchangeBlock> raw;
        for (size_t i = 0; i < blocks.size(); ++i)
            raw.push_back({&blocks[i], static_cast<uint32>(sizeof(MeterExchangeBlock)),
                           ids.empty() ? static_cast<DataExchangeBlockID>(i) : ids[i]});
        controller->onDataExchangeBlocksReceived(0, static_cast<uint32>(raw.size()), raw.data(), false);
    }
    void deliver(const MeterExchangeBlock& b) { deliver(std::vector<MeterExchangeBlock> {b}); }

    // One block that brings the mirror in line, so later blocks echo only what a test changes.
    void settle()
    {
        deliver(block());
        handler.clear();
    }

    MeterExchangeBlock block() { return blockOf(*processor); }
    float& elapsed() { return processor->engine.meters.elapsedTotal; }
    int32& writeIndex() { return processor->engine.meters.columnWriteIndex; }
    float* minimums() { return processor->engine.meters.columnMinimums; }
    float* maximums() { return processor->engine.meters.columnMaximums; }
    void fillColumns(float lo, float hi)
    {
        for (int c = 0; c < 258; ++c) {
            minimums()[c] = lo;
            maximums()[c] = hi;
        }
    }
    void markAllColumns()
    {
        for (ParamID c = 0; c < 258; ++c) {
            controller->setParamNormalized(2000 + c, kSentinel);
            controller->setParamNormalized(1000 + c, kSentinel);
        }
    }
    std::vector<std::pair<ParamID, double>> performed() const
    {
        std::vector<std::pair<ParamID, double>> out;
        for (const auto& e : handler.performed())
            out.emplace_back(e.id, e.value);
        return out;
    }

    // Every edit handed to the host is a whole gesture: beginEdit, one performEdit, endEdit.
    void expectEditGestures() const
    {
        ASSERT_EQ(handler.edits.size() % 3, 0u);
        for (size_t i = 0; i < handler.edits.size(); i += 3) {
            const ParamID id = handler.edits[i].id;
            EXPECT_EQ(handler.edits[i].kind, 'b') << i;
            EXPECT_EQ(handler.edits[i + 1].kind, 'p') << i;
            EXPECT_EQ(handler.edits[i + 2].kind, 'e') << i;
            EXPECT_EQ(handler.edits[i + 1].id, id) << i;
            EXPECT_EQ(handler.edits[i + 2].id, id) << i;
        }
    }

    IPtr<EffProcessor> processor = makeProcessor();
};

// ---- meters and displays ----

TEST_F(MeterReceiverTest, MetersRiseToPeaksAndFallAQuarterPerSecond)
{
    struct Step {
        float elapsedSeconds;
        float peaks[4]; // in L, in R, out L, out R
        float levels[4];
    };
    const Step steps[] = {
        {0.0f, {1.0f, 2.0f, 0.1f, 0.0f}, {1.0f, 1.0f, 2.0f / 3.0f, 0.0f}},
        {1.0f, {0.0f, 0.0f, 0.0f, 0.0f}, {0.75f, 0.75f, 5.0f / 12.0f, 0.0f}},
        {4.0f, {0.01f, 0.0f, 0.0f, 0.0f}, {1.0f / 3.0f, 0.0f, 0.0f, 0.0f}},
        // A peak that is not a number, or negative, lets the meter fall as if none had come.
        {0.5f, {kNaNf, 1.0f, -1.0f, 0.001f}, {1.0f / 3.0f - 0.125f, 1.0f, 0.0f, 0.0f}},
        // An elapsed time that is not a number empties every meter, whatever the peak.
        {kNaNf, {1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},
        {0.0f, {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}},
    };
    const ParamID displays[4] = {hv::InL, hv::InR, hv::OutL, hv::OutR};
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(n++);
        elapsed() = s.elapsedSeconds;
        MeterExchangeBlock b = block();
        b.inputPeakLeft = s.peaks[0];
        b.inputPeakRight = s.peaks[1];
        b.outputPeakLeft = s.peaks[2];
        b.outputPeakRight = s.peaks[3];
        deliver(b);
        EXPECT_EQ(elapsed(), 0.0f); // taken
        for (int m = 0; m < 4; ++m) {
            EXPECT_NEAR(controller->meterLevel(static_cast<MyCompanyName::EffController::Meter>(m)), s.levels[m], 1e-6)
                << m;
            EXPECT_NEAR(value(displays[m]), s.levels[m], 1e-6) << m;
        }
    }
}

TEST_F(MeterReceiverTest, DisplaysTakeTheBlocksValues)
{
    MeterExchangeBlock b = block();
    b.lfoValueLeft = 0.3f;
    b.lfoValueRight = -0.5f;
    b.sideChainStatus = 1.0f;
    deliver(b);
    EXPECT_FLOAT_EQ(static_cast<float>(value(hv::OscillatorLeft)), 0.3f);
    EXPECT_EQ(value(hv::OscillatorRight), 0.0);
    EXPECT_EQ(value(hv::SideChainStatus), 1.0);
    b.lfoValueLeft = kNaNf;
    b.sideChainStatus = 0.0f;
    deliver(b);
    EXPECT_EQ(value(hv::OscillatorLeft), 0.0);
    EXPECT_EQ(value(hv::SideChainStatus), 0.0);
}

TEST_F(MeterReceiverTest, TwoBlocksInOneCallFallOnlyByTheTimeEachTookAndEchoOnce)
{
    MeterExchangeBlock b = block();
    b.inputPeakLeft = 1.0f;
    deliver(b);
    handler.clear();

    // The first block takes the two seconds; the second finds 0 left.
    elapsed() = 2.0f;
    processor->state[hv::OutputGain] = 0.9f;
    b.inputPeakLeft = 0.0f;
    deliver({b, b});
    EXPECT_NEAR(controller->meterLevel(MyCompanyName::EffController::InLeft), 0.5f, 1e-6);
    EXPECT_EQ(performed(), (std::vector<std::pair<ParamID, double>> {{hv::OutputGain, 0.9f}}));
}

TEST_F(MeterReceiverTest, EchoUsesTheLastBlocksProcessor)
{
    IPtr<EffProcessor> other = makeProcessor();
    processor->state[hv::Depth] = 0.1f;
    other->state[hv::OutputGain] = 0.9f;
    deliver({block(), blockOf(*other)});
    for (int id = 0; id < 30; ++id) {
        EXPECT_EQ(processor->mirror[id], 0.0f) << id;
        EXPECT_EQ(other->mirror[id], other->state[id]) << id;
    }
    EXPECT_EQ(performed(), (std::vector<std::pair<ParamID, double>> {{hv::OutputGain, 0.9f}}));
}

TEST_F(MeterReceiverTest, InitializeAgainRestartsMetersAndScopeOnly)
{
    MeterExchangeBlock b = block();
    b.inputPeakLeft = 1.0f;
    writeIndex() = 5;
    deliver(b);
    ASSERT_EQ(controller->scopeReadPosition(), 5);
    EXPECT_EQ(controller->initialize(&host), kResultFalse);
    EXPECT_EQ(controller->meterLevel(MyCompanyName::EffController::InLeft), 1e-15f);
    EXPECT_EQ(controller->scopeReadPosition(), 0);
    EXPECT_EQ(controller->getParameterCount(), 561);
}

// ---- scope ----

TEST_F(MeterReceiverTest, ScopeColumnsUpToTheWriteIndex)
{
    struct Column {
        float lo, hi;
        double shownLo, shownHi;
    };
    const Column columns[] = {
        {1.0f, 2.0f, 1.0, 1.0},
        {0.1f, 0.01f, 2.0 / 3.0, 1.0 / 3.0},
        {0.0f, -1.0f, 0.0, 0.0},
        {0.0005f, 0.001f, 0.0, 0.0},
        {kNaNf, 0.5f, 0.0, std::log10(0.5) / 3.0 + 1.0},
    };
    markAllColumns();
    for (int c = 0; c < 5; ++c) {
        minimums()[c] = columns[c].lo;
        maximums()[c] = columns[c].hi;
    }
    writeIndex() = 5;
    deliver(block());
    for (ParamID c = 0; c < 5; ++c) {
        EXPECT_NEAR(value(2000 + c), columns[c].shownLo, 1e-6) << c;
        EXPECT_NEAR(value(1000 + c), columns[c].shownHi, 1e-6) << c;
    }
    EXPECT_FLOAT_EQ(static_cast<float>(value(2005)), kSentinel);
    EXPECT_FLOAT_EQ(static_cast<float>(value(1005)), kSentinel);
    EXPECT_EQ(controller->scopeReadPosition(), 5);
    EXPECT_FLOAT_EQ(static_cast<float>(value(hv::TimeBar)), 5.0f * kStep);

    // Nothing new: nothing sent.
    markAllColumns();
    deliver(block());
    EXPECT_FLOAT_EQ(static_cast<float>(value(2004)), kSentinel);
}

TEST_F(MeterReceiverTest, ScopeWrapsAroundTheRing)
{
    writeIndex() = 250;
    deliver(block());
    ASSERT_EQ(controller->scopeReadPosition(), 250);

    markAllColumns();
    fillColumns(0.1f, 1.0f);
    writeIndex() = 3;
    deliver(block());
    for (ParamID c = 0; c < 258; ++c) {
        const bool sent = c >= 250 || c < 3;
        EXPECT_NEAR(value(2000 + c), sent ? 2.0 / 3.0 : kSentinel, 1e-6) << c;
        EXPECT_NEAR(value(1000 + c), sent ? 1.0 : kSentinel, 1e-6) << c;
    }
    EXPECT_EQ(controller->scopeReadPosition(), 3);
    EXPECT_FLOAT_EQ(static_cast<float>(value(hv::TimeBar)), 3.0f * kStep);
}

TEST_F(MeterReceiverTest, RescaledHistoryIsSentAgainOldestFirst)
{
    writeIndex() = 100;
    deliver(block());
    markAllColumns();
    fillColumns(0.1f, 0.1f);
    writeIndex() = 10;
    MeterExchangeBlock b = block();
    b.scopeRescaled = 1;
    deliver(b);
    for (ParamID c = 0; c < 258; ++c)
        EXPECT_NEAR(value(2000 + c), c == 10 ? kSentinel : 2.0 / 3.0, 1e-6) << c;
    EXPECT_EQ(controller->scopeReadPosition(), 10);
    EXPECT_FLOAT_EQ(static_cast<float>(value(hv::TimeBar)), 10.0f * kStep);
}

TEST_F(MeterReceiverTest, WriteIndexOutsideTheRingSendsNoColumns)
{
    writeIndex() = 7;
    deliver(block());
    for (int32 bad : {-1, 258, 1000, std::numeric_limits<int32>::max(), std::numeric_limits<int32>::min()}) {
        SCOPED_TRACE(bad);
        markAllColumns();
        controller->setParamNormalized(hv::TimeBar, kSentinel);
        fillColumns(1.0f, 1.0f);
        writeIndex() = bad;
        for (uint8 rescaled : {0, 1}) {
            MeterExchangeBlock b = block();
            b.scopeRescaled = rescaled;
            b.inputPeakLeft = 1.0f;
            deliver(b);
            EXPECT_EQ(controller->scopeReadPosition(), 7);
            EXPECT_FLOAT_EQ(static_cast<float>(value(hv::TimeBar)), kSentinel);
            for (ParamID c = 0; c < 258; ++c)
                ASSERT_FLOAT_EQ(static_cast<float>(value(2000 + c)), kSentinel) << c;
            EXPECT_EQ(value(hv::InL), 1.0); // the rest of the block still counts
        }
    }
}

// ---- blocks to ignore ----

TEST_F(MeterReceiverTest, InvalidOrDamagedBlocksAreSkipped)
{
    struct Case {
        const char* name;
        bool nullData;
        uint32 size;
        DataExchangeBlockID id;
    };
    const Case cases[] = {
        {"invalid block ID", false, sizeof(MeterExchangeBlock), InvalidDataExchangeBlockID},
        {"no data", true, sizeof(MeterExchangeBlock), 0},
        {"too small", false, sizeof(MeterExchangeBlock) - 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        elapsed() = 3.0f;
        processor->state[hv::OutputGain] = 0.9f;
        writeIndex() = 4;
        MeterExchangeBlock b = block();
        b.inputPeakLeft = 1.0f;
        DataExchangeBlock raw {c.nullData ? nullptr : &b, c.size, c.id};
        controller->onDataExchangeBlocksReceived(0, 1, &raw, false);
        EXPECT_EQ(elapsed(), 3.0f);
        EXPECT_EQ(value(hv::InL), 0.0);
        EXPECT_EQ(controller->scopeReadPosition(), 0);
        EXPECT_EQ(processor->mirror[hv::OutputGain], 0.0f);
        EXPECT_TRUE(handler.edits.empty());
    }
    controller->onDataExchangeBlocksReceived(0, 0, nullptr, false);
    controller->onDataExchangeBlocksReceived(0, 3, nullptr, false);
    EXPECT_TRUE(handler.edits.empty());
}

TEST_F(MeterReceiverTest, AnInvalidLastBlockLeavesTheEchoOut)
{
    MeterExchangeBlock valid = block();
    valid.inputPeakLeft = 1.0f;
    deliver({valid, valid}, {0, InvalidDataExchangeBlockID});
    EXPECT_EQ(value(hv::InL), 1.0); // the first block counted
    EXPECT_TRUE(handler.edits.empty());
    EXPECT_EQ(processor->mirror[hv::LinkChannels], 0.0f);
}

TEST_F(MeterReceiverTest, BlocksNotFromALiveProcessorAreIgnored)
{
    // Addresses that belong to no processor: as from another process.
    float foreignElapsed = 2.0f;
    float foreignMirror[37] = {};
    float foreignState[58];
    std::fill(std::begin(foreignState), std::end(foreignState), 0.7f);
    int32 foreignWrite = 5;
    float foreignColumns[258] = {};
    MeterExchangeBlock foreign {};
    foreign.elapsedSeconds = &foreignElapsed;
    foreign.parameterMirror = foreignMirror;
    foreign.processorState = foreignState;
    foreign.scopeWriteIndex = &foreignWrite;
    foreign.scopeMinimums = foreignColumns;
    foreign.scopeMaximums = foreignColumns;
    foreign.inputPeakLeft = 1.0f;

    // One pointer of a live processor swapped for another address is not that processor either.
    MeterExchangeBlock mixed = block();
    mixed.parameterMirror = foreignMirror;
    mixed.inputPeakLeft = 1.0f;

    // A processor destroyed while its block was on the way.
    MeterExchangeBlock stale;
    {
        IPtr<EffProcessor> gone = makeProcessor();
        stale = blockOf(*gone);
        stale.inputPeakLeft = 1.0f;
    }

    for (const MeterExchangeBlock& b : {foreign, mixed, stale}) {
        deliver(b);
        EXPECT_EQ(value(hv::InL), 0.0);
        EXPECT_EQ(controller->scopeReadPosition(), 0);
    }
    EXPECT_EQ(foreignElapsed, 2.0f);
    for (float m : foreignMirror)
        EXPECT_EQ(m, 0.0f);
    EXPECT_TRUE(handler.edits.empty());
}

// ---- parameter echo ----

TEST_F(MeterReceiverTest, FirstBlockTellsTheHostNothingAndFillsTheMirror)
{
    // The processor starts at the defaults the host knows already; the mirror starts at zero.
    deliver(block());
    EXPECT_TRUE(handler.edits.empty()) << performed().size() << " edits, the first of ID "
                                       << (handler.edits.empty() ? 0 : handler.edits[0].id);
    // The processor's mirror takes every value exactly, published or not.
    // The controller's values are the processor's, those it publishes.
    for (int id = 0; id < hv::kStoredParameterCount; ++id) {
        EXPECT_EQ(processor->mirror[id], processor->state[id]) << id;
        if (controller->getParameterObject(static_cast<ParamID>(id)) != nullptr) {
            EXPECT_FLOAT_EQ(static_cast<float>(value(static_cast<ParamID>(id))), processor->state[id]) << id;
        }
    }
    EXPECT_EQ(processor->state[hv::HiCut], 1.0f);
    EXPECT_EQ(processor->state[hv::OnsetDelayTime], 0.0f);
    EXPECT_EQ(value(hv::HiCut), 1.0);
    EXPECT_EQ(value(hv::OnsetDelayTime), 0.0);

    deliver(block());
    EXPECT_TRUE(handler.edits.empty());
}

TEST_F(MeterReceiverTest, EchoSendsOnlyPublishedIdsWithValuesTheHostAccepts)
{
    settle();
    struct Change {
        int slot; // written into ProcessorState (bank A)
        float value;
        std::vector<std::pair<ParamID, double>> edits;
    };
    const Change changes[] = {
        {hv::Reserved, 0.5f, {}},
        {hv::Oversampling, 0.75f, {}},
        {hv::LFOPhase, 0.25f, {}},
        {hv::LFOShape, 0.9f, {}},
        {hv::HiCut, 0.5f, {{hv::HiCut, 0.5}}},
        {hv::HiCut, 1.25f, {{hv::HiCut, 1.0}}},
        {hv::HiCut, 1.000003f, {}}, // the host holds 1 already
        {hv::OnsetDelayTime, 0.5f, {{hv::OnsetDelayTime, 0.5}}},
        {hv::OnsetDelayTime, -0.0014f, {{hv::OnsetDelayTime, 0.0}}},
        {hv::OutputGain, -3.0f, {{hv::OutputGain, 0.0}}},
        {hv::OutputGain, 1e30f, {{hv::OutputGain, 1.0}}},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(std::to_string(c.slot) + " := " + std::to_string(c.value));
        handler.clear();
        processor->state[c.slot] = c.value;
        deliver(block());
        EXPECT_EQ(performed(), c.edits);
        expectEditGestures();
        EXPECT_EQ(processor->mirror[c.slot], c.value) << "the mirror keeps the exact value";
    }
}

TEST_F(MeterReceiverTest, ProcessorSideChangesReachTheHostOnce)
{
    settle();
    struct Change {
        const char* name;
        std::vector<std::pair<int, float>> slots; // written into ProcessorState
        std::vector<std::pair<ParamID, double>> edits;
    };
    const Change changes[] = {
        // The host's own "Bypass" never enters the mirror, so it comes back once.
        {"bypass", {{1, 1.0f}}, {{1, 1.0}}},
        {"bank switch to B", {{0, 1.0f}, {hv::OutputGain + 28, 0.9f}, {hv::Depth + 28, 0.25f}},
         {{0, 1.0}, {8, 0.9f}, {11, 0.25}}},
        {"inactive bank A changes", {{hv::OutputGain, 0.1f}}, {}},
        {"not a number never counts", {{hv::Threshold + 28, kNaNf}}, {}},
        // The mirror kept bank A's threshold through the NaN, so it is no change.
        {"back to A", {{0, 0.0f}}, {{0, 0.0}, {8, 0.1f}, {11, 0.8333333f}}},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        handler.clear();
        for (const auto& [slot, v] : c.slots)
            processor->state[slot] = v;
        deliver(block());
        const auto edits = performed();
        ASSERT_EQ(edits.size(), c.edits.size());
        for (size_t i = 0; i < edits.size(); ++i) {
            EXPECT_EQ(edits[i].first, c.edits[i].first);
            EXPECT_FLOAT_EQ(static_cast<float>(edits[i].second), static_cast<float>(c.edits[i].second));
            EXPECT_FLOAT_EQ(static_cast<float>(value(edits[i].first)), static_cast<float>(c.edits[i].second));
        }
        handler.clear();
        deliver(block());
        EXPECT_TRUE(handler.edits.empty()) << "echoed twice";
    }
}

TEST_F(MeterReceiverTest, EchoWithoutAComponentHandlerStillUpdatesTheController)
{
    settle();
    controller->setComponentHandler(nullptr);
    processor->state[hv::OutputGain] = 0.3f;
    deliver(block());
    EXPECT_EQ(processor->mirror[hv::OutputGain], 0.3f);
    EXPECT_FLOAT_EQ(static_cast<float>(value(hv::OutputGain)), 0.3f);
    EXPECT_TRUE(handler.edits.empty());
}

// ---- note menus ----

TEST_F(MeterReceiverTest, MenusFollowTheirNotesOnceBlocksArrive)
{
    EXPECT_EQ(text(hv::LFOMenu, value(hv::LFOMenu)), "1/1");
    EXPECT_EQ(text(hv::LFONotes, value(hv::LFONotes)), "1/8");
    deliver(block());
    EXPECT_EQ(text(hv::LFOMenu, value(hv::LFOMenu)), "1/8");
    EXPECT_EQ(text(hv::ScrollMenu, value(hv::ScrollMenu)), "1/1");
    EXPECT_EQ(text(hv::OnsetDelayMenu, value(hv::OnsetDelayMenu)), "off");
    EXPECT_EQ(text(hv::LookaheadMenu, value(hv::LookaheadMenu)), "off");
    EXPECT_EQ(processor->mirror[hv::LFOMenu], processor->state[hv::LFONotes]);
    EXPECT_EQ(processor->mirror[hv::ScrollMenu], processor->state[hv::ScrollNotes]);
    for (const auto& [id, v] : performed())
        EXPECT_TRUE(id < 30) << "menu " << id << " went to the host";

    // A bank switch to a bank whose scroll note is index 8.
    processor->state[hv::ScrollNotes + 28] = 8.0f / 12.0f;
    processor->state[0] = 1.0f;
    deliver(block());
    EXPECT_EQ(text(hv::ScrollMenu, value(hv::ScrollMenu)), "2/1");
}

TEST_F(MeterReceiverTest, MenuSyncMovesOnlyOnANewEntry)
{
    struct Sync {
        const char* name;
        float note;         // bank[LFONotes]
        float mirroredMenu; // mirror[LFOMenu] before
        float mirroredAfter;
        double menuAfter;
    };
    const Sync cases[] = {
        {"same entry", 17.0f / 27.0f, 17.0f / 27.0f, 17.0f / 27.0f, kSentinel},
        {"moves within one index", 0.640f, 17.0f / 27.0f, 17.0f / 27.0f, kSentinel},
        {"another entry", 17.0f / 27.0f, 9.0f / 27.0f, 17.0f / 27.0f, 17.0 / 27.0},
        {"exact value of the entry", 0.630f, 9.0f / 27.0f, 0.630f, 17.0 / 27.0},
        {"note not a number", kNaNf, 9.0f / 27.0f, 9.0f / 27.0f, kSentinel},
    };
    for (const Sync& c : cases) {
        SCOPED_TRACE(c.name);
        float bank[30] = {};
        float mirror[37] = {};
        bank[hv::LFONotes] = c.note;
        mirror[hv::LFOMenu] = c.mirroredMenu;
        controller->setParamNormalized(hv::LFOMenu, kSentinel);
        controller->syncMenuParameter(hv::LFONotes, hv::LFOMenu, bank, mirror);
        EXPECT_EQ(mirror[hv::LFOMenu], c.mirroredAfter);
        EXPECT_NEAR(value(hv::LFOMenu), c.menuAfter, 1e-7);
        EXPECT_EQ(mirror[hv::LFONotes], 0.0f); // only the menu slot is written
    }
    EXPECT_TRUE(handler.edits.empty());
}

TEST_F(MeterReceiverTest, MenuPickComesBackAsTheNoteOnly)
{
    settle();
    // The editor picks entry 9 of "LFO Menu"; the processor takes it into the
    // mirror's menu slot and the bank's note, not the note's mirror slot.
    controller->setParamNormalized(hv::LFOMenu, 9.0 / 27.0);
    processor->mirror[hv::LFOMenu] = 9.0f / 27.0f;
    processor->state[hv::LFONotes] = 9.0f / 27.0f;
    deliver(block());
    const auto edits = performed();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].first, static_cast<ParamID>(hv::LFONotes));
    EXPECT_FLOAT_EQ(static_cast<float>(edits[0].second), 9.0f / 27.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(value(hv::LFOMenu)), 9.0f / 27.0f);
    EXPECT_EQ(processor->mirror[hv::LFOMenu], 9.0f / 27.0f);
}

// ---- the processor and the controller connected, as a host connects them ----

class ConnectedPairTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(processor->initialize(&host), kResultOk);
        ASSERT_EQ(controller->initialize(&host), kResultOk);
        controller->setComponentHandler(&handler);
        ProcessSetup setup {kRealtime, kSample32, 1024, 48000.0};
        processor->setupProcessing(setup);
        SpeakerArrangement in[] = {SpeakerArr::kStereo, SpeakerArr::kStereo};
        SpeakerArrangement out[] = {SpeakerArr::kStereo};
        processor->setBusArrangements(in, 2, out, 1);
        processor->connect(static_cast<IConnectionPoint*>(controller.get()));
        controller->connect(static_cast<IConnectionPoint*>(static_cast<ComponentBase*>(processor.get())));
        processor->setActive(true);
        run(); // the first block brings the mirror in line with the processor
        startEdits = handler.edits;
        handler.clear();
    }
    void TearDown() override
    {
        processor->setActive(false);
        controller->disconnect(static_cast<IConnectionPoint*>(static_cast<ComponentBase*>(processor.get())));
        processor->disconnect(static_cast<IConnectionPoint*>(controller.get()));
        controller->terminate();
        processor->terminate();
    }

    // One audio block with the given parameter changes, then the main
    // thread's delivery of what the processor sent.
    void run(std::vector<std::pair<ParamID, double>> changes = {})
    {
        process(std::move(changes));
        processor->dataExchange->pumpMessages();
    }
    // The audio block alone: its meter block waits for the next delivery.
    // A host that tells the controller sets its value as well, as most do.
    void process(std::vector<std::pair<ParamID, double>> changes)
    {
        audio.changes().clear();
        for (const auto& [id, v] : changes) {
            audio.changes().add(id, {v});
            if (hostTellsController)
                controller->setParamNormalized(id, v);
        }
        processor->process(audio.data());
    }
    std::vector<float> processorState()
    {
        auto stream = owned(new MemoryStream());
        EXPECT_EQ(processor->getState(stream), kResultOk);
        std::vector<float> values(hv::kStateSlots);
        stream->seek(0, IBStream::kIBSeekSet, nullptr);
        int32 read = 0;
        stream->read(values.data(), static_cast<int32>(values.size() * sizeof(float)), &read);
        EXPECT_EQ(read, static_cast<int32>(values.size() * sizeof(float)));
        return values;
    }
    std::vector<std::pair<ParamID, float>> performed() const
    {
        std::vector<std::pair<ParamID, float>> out;
        for (const auto& e : handler.performed())
            out.emplace_back(e.id, static_cast<float>(e.value));
        return out;
    }

    hv::testing::TestHost host;
    RecordingComponentHandler handler;
    std::vector<RecordingComponentHandler::Edit> startEdits; // what the first block told the host
    bool hostTellsController = false;
    IPtr<EffProcessor> processor = makeProcessor();
    IPtr<MyCompanyName::EffController> controller = owned(new MyCompanyName::EffController());
    hv::testing::ProcessDataBuilder audio {2, 2, 2, 1024};
};

TEST_F(ConnectedPairTest, BankSwitchUndoAndPasteReachTheHostAsEdits)
{
    using Edits = std::vector<std::pair<ParamID, float>>;
    // The host's own change is in the mirror already: nothing comes back.
    run({{hv::OutputGain, 0.7}});
    EXPECT_TRUE(handler.edits.empty());

    run({{hv::AB, 1.0}});
    EXPECT_EQ(performed(), (Edits {{0, 1.0f}, {8, 0.5f}}));
    EXPECT_EQ(controller->getParamNormalized(hv::OutputGain), 0.5);

    handler.clear();
    run({{hv::AB, 0.0}});
    EXPECT_EQ(performed(), (Edits {{0, 0.0f}, {8, 0.7f}}));

    // No automatic snapshot falls into these few blocks, so undo returns bank A
    // to the defaults it was first recorded with: both changes go.
    run({{hv::Threshold, 0.2}});
    handler.clear();
    run({{hv::Undo, 1.0}});
    EXPECT_EQ(performed(), (Edits {{8, 0.5f}, {10, 2.0f / 3.0f}}));
    EXPECT_FLOAT_EQ(static_cast<float>(controller->getParamNormalized(hv::Threshold)), 2.0f / 3.0f);
    ASSERT_EQ(handler.edits.size(), 6u);
    for (size_t i = 0; i < handler.edits.size(); ++i)
        EXPECT_EQ(handler.edits[i].kind, "bpe"[i % 3]) << i;

    // Paste makes bank B a copy of A and selects it: only "AB" changes.
    handler.clear();
    run({{hv::Paste, 1.0}});
    EXPECT_EQ(performed(), (Edits {{0, 1.0f}}));
}

TEST_F(ConnectedPairTest, TheFirstBlocksTellTheHostNothing)
{
    // The processor starts at the defaults the host shows already.
    EXPECT_TRUE(startEdits.empty()) << startEdits.size() << " edits, the first of ID "
                                    << (startEdits.empty() ? 0 : startEdits[0].id);
    run();
    run();
    EXPECT_TRUE(handler.edits.empty());
}

// A host that hands its own changes to the controller as well never hears
// them back, "AB" included; what the processor changes by itself it hears once.
TEST_F(ConnectedPairTest, AHostThatTellsTheControllerHearsOnlyWhatTheProcessorChanged)
{
    using Edits = std::vector<std::pair<ParamID, float>>;
    hostTellsController = true;
    struct Step {
        const char* name;
        std::vector<std::pair<ParamID, double>> changes;
        Edits edits;
    };
    const Step steps[] = {
        {"the host's own value", {{hv::OutputGain, 0.7}}, {}},
        {"the host's bank switch", {{hv::AB, 1.0}}, {{hv::OutputGain, 0.5f}}},
        {"and back", {{hv::AB, 0.0}}, {{hv::OutputGain, 0.7f}}},
        {"another value of the host's", {{hv::Threshold, 0.2}}, {}},
        // No automatic snapshot falls into these blocks: undo returns to the defaults.
        {"undo", {{hv::Undo, 1.0}}, {{hv::OutputGain, 0.5f}, {hv::Threshold, 2.0f / 3.0f}}},
        {"redo", {{hv::Redo, 1.0}}, {{hv::OutputGain, 0.7f}, {hv::Threshold, 0.2f}}},
        {"a waveform step", {{hv::NextWaveform, 1.0}}, {{hv::Waveform, 1.0f / 20.0f}}},
        {"a cycle step", {{hv::IncreaseCycles, 1.0}}, {{hv::NumberOfCycles, 1.0f / 99.0f}}},
        {"a hi cut above the lo cut", {{hv::HiCut, 0.3}}, {}},
        {"a lo cut that pulls the hi cut along", {{hv::LoCut, 0.6}}, {{hv::HiCut, 0.6f}}},
        {"paste selects the other bank", {{hv::Paste, 1.0}}, {{hv::AB, 1.0f}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        handler.clear();
        run(step.changes);
        run(); // a second delivery repeats nothing
        EXPECT_EQ(performed(), step.edits);
        for (const auto& [id, v] : step.edits)
            EXPECT_FLOAT_EQ(static_cast<float>(controller->getParamNormalized(id)), v) << id;
    }
}

// A host that sends its automation to the processor alone: the controller
// learns the host's value from the mirror, so a change the processor makes
// back to the controller's old value still reaches the host.
TEST_F(ConnectedPairTest, AProcessorChangeReachesAHostThatToldOnlyTheProcessor)
{
    using Edits = std::vector<std::pair<ParamID, float>>;
    struct Case {
        const char* name;
        bool deliverBetween; // the meters of the automated block arrive before the undo
    };
    for (const Case c : {Case {"in two deliveries", true}, Case {"in one delivery", false}}) {
        SCOPED_TRACE(c.name);
        run({{hv::Threshold, 2.0 / 3.0}, {hv::OutputGain, 0.5}}); // the defaults again
        handler.clear();
        process({{hv::OutputGain, 0.7}});
        if (c.deliverBetween) {
            processor->dataExchange->pumpMessages();
            EXPECT_TRUE(handler.edits.empty());
            EXPECT_FLOAT_EQ(static_cast<float>(controller->getParamNormalized(hv::OutputGain)), 0.7f);
        }
        run({{hv::Undo, 1.0}});
        EXPECT_EQ(performed(), (Edits {{hv::OutputGain, 0.5f}}));
        EXPECT_EQ(controller->getParamNormalized(hv::OutputGain), 0.5);
    }
}

// The host hands a state to the processor and the same to the controller:
// the controller's values are what the host knows, so nothing comes back. A
// host that hands it to the processor alone hears what moved.
TEST_F(ConnectedPairTest, AStateRestoreTellsTheHostOnlyWhatItDoesNotKnow)
{
    struct Case {
        const char* name;
        bool earlierState;    // else the state as it stands
        bool controllerToo;   // the controller's setComponentState with the same bytes
    };
    const Case cases[] = {
        {"the same state on both sides", false, true},
        {"an earlier state on both sides", true, true},
        {"the same state to the processor alone", false, false},
        {"an earlier state to the processor alone", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Bank B a copy of bank A with its own depth, a waveform step in bank A.
        run({{hv::AB, 0.0}});
        run({{hv::OutputGain, 0.7}});
        run({{hv::NextWaveform, 1.0}});
        run({{hv::Paste, 1.0}});
        run({{hv::Depth, 0.25}});
        const std::vector<float> saved = processorState();
        if (c.earlierState) {
            run({{hv::AB, 0.0}});
            run({{hv::OutputGain, 0.3}, {hv::Threshold, 0.2}});
            run({{hv::IncreaseCycles, 1.0}});
        }
        const std::vector<float> before = processorState();
        handler.clear();

        auto stream = hv::testing::streamOf(saved.data(), saved.size() * sizeof(float));
        ASSERT_EQ(processor->setState(stream), kResultOk);
        if (c.controllerToo) {
            stream->seek(0, IBStream::kIBSeekSet, nullptr);
            ASSERT_EQ(controller->setComponentState(stream), kResultOk);
        }
        run();
        run();

        // Without the state, the host knows the values of before: it hears each published one that moved.
        std::vector<std::pair<ParamID, float>> expected;
        const auto shown = [](const std::vector<float>& state, int id) {
            const int bank = hv::selectsBankA(state[0]) ? 0 : hv::kBankBOffset;
            return id < hv::kFirstBankedId ? state[id] : state[id + bank];
        };
        for (int id = 0; id < hv::kStoredParameterCount; ++id)
            if (!c.controllerToo && controller->getParameterObject(static_cast<ParamID>(id)) != nullptr
                && shown(saved, id) != shown(before, id))
                expected.emplace_back(static_cast<ParamID>(id), shown(saved, id));
        EXPECT_EQ(performed(), expected);
        EXPECT_EQ(expected.empty(), !(c.earlierState && !c.controllerToo))
            << "only an earlier state handed to the processor alone moves what the host holds";
        for (int id = 0; id < hv::kStoredParameterCount; ++id) {
            if (controller->getParameterObject(static_cast<ParamID>(id)) != nullptr) {
                EXPECT_FLOAT_EQ(static_cast<float>(controller->getParamNormalized(static_cast<ParamID>(id))),
                                shown(saved, id))
                    << id;
            }
        }
    }
}

TEST_F(ConnectedPairTest, LatencyChangeInTheAudioThreadReachesTheHostThroughTheMeterTick)
{
    // The host context offers no run loop, so only the controller's tick on
    // the next meter block lets the processor send its "Look Ahead".
    run({{hv::LookaheadTime, 0.5}});
    ASSERT_FALSE(handler.restarts.empty());
    for (int32 flags : handler.restarts)
        EXPECT_EQ(flags, kLatencyChanged);
    handler.clear();
    run();
    EXPECT_TRUE(handler.restarts.empty()); // reported once
}

} // namespace

namespace {

// A host that sets the waveform list's separator hears what is played instead.
TEST_F(ConnectedPairTest, AWaveformSeparatorFromTheHostComesBackAsTheWaveformPlayed)
{
    using Edits = std::vector<std::pair<ParamID, float>>;
    run({{hv::OutputGain, 0.7}});
    handler.clear();
    controller->setParamNormalized(hv::Waveform, 7.0 / 22.0);
    run({{hv::Waveform, 7.0 / 22.0}});
    EXPECT_EQ(performed(), (Edits {{hv::Waveform, 6.0f / 20.0f}}));
    EXPECT_EQ(EffProcessor::waveformType(static_cast<float>(controller->getParamNormalized(hv::Waveform))), 6);
    handler.clear();
    run({{hv::Waveform, 6.0 / 20.0}});
    EXPECT_TRUE(handler.edits.empty()) << "the value sent back is what is kept";
}

} // namespace
