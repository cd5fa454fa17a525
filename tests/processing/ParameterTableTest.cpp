// The parameter table against the expected parameters: what is published and
// in which order, the ranges, the MIDI map, the menus and the stored layout.
#include "EditorOnlyParameters.h"
#include "ParameterTable.h"
#include "ProcessorState.h"
#include "ExpectedParameters.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace hv::testing;
using hv::ParameterRole;
using hv::ParameterRow;
using hv::ValueText;

// Keeps table order, which the next test compares index by index against the expected list.
std::vector<const ParameterRow*> publishedRows()
{
    std::vector<const ParameterRow*> rows;
    for (const ParameterRow& row : hv::kParameterTable)
        if (hv::isPublished(row))
            rows.push_back(&row);
    return rows;
}

// Maps each expected kind to the role and text combination a row must have. Text kinds are those
// whose ValueText lies from Count through ScrollNote, so this check relies on that enum order. Any
// other kind value gives false.
bool matchesKind(const ParameterRow& row, ExpectedKind kind)
{
    switch (kind) {
    case ExpectedKind::Switch: return row.text == ValueText::Plain && hv::isStored(row);
    case ExpectedKind::Text:
        return hv::isStored(row) && row.text >= ValueText::Count && row.text <= ValueText::ScrollNote;
    case ExpectedKind::List:
        return hv::isStored(row) && (row.text == ValueText::WaveformList || row.text == ValueText::CycleModeList);
    case ExpectedKind::Menu: return row.role == ParameterRole::Menu && row.text == ValueText::NoteMenu;
    case ExpectedKind::Command: return row.role == ParameterRole::Command && row.text == ValueText::Plain;
    case ExpectedKind::Display: return row.role == ParameterRole::Meter && row.text == ValueText::Plain;
    }
    return false;
}

TEST(ParameterTable, PublishesTheExpectedParametersInOrder)
{
    const std::vector<const ParameterRow*> rows = publishedRows();
    // An assert, not an expect, because the loop below indexes rows by position and must not run
    // past the end.
    ASSERT_EQ(static_cast<int32_t>(rows.size()), kExpectedFixedCount);
    for (int32_t i = 0; i < kExpectedFixedCount; ++i) {
        const ExpectedParameter& want = kExpectedParameters[i];
        const ParameterRow& row = *rows[i];
        SCOPED_TRACE(want.title);
        EXPECT_EQ(static_cast<uint32_t>(row.id), want.id);
        EXPECT_STREQ(row.title, want.title);
        // Every published row has an empty short title and empty units.
        EXPECT_STREQ(row.shortTitle, "");
        EXPECT_STREQ(row.units, "");
        EXPECT_EQ(row.flags, want.flags);
        EXPECT_EQ(row.stepCount, want.stepCount);
        EXPECT_TRUE(matchesKind(row, want.kind));
        // findParameter must return the address of this very row.
        EXPECT_EQ(hv::findParameter(want.id), &row);
    }
    EXPECT_EQ(hv::kPublishedParameterCount, kExpectedParameterCount);
}

TEST(ParameterTable, ScopeColumnsFollowAsMinimumThenMaximum)
{
    // Exactly two series: minimum columns first, then maximum.
    ASSERT_EQ(std::size(hv::kScopeColumnSeries), 2u);
    EXPECT_EQ(hv::kScopeColumns, kExpectedScopeColumns);
    const struct {
        uint32_t first;
        const char* firstTitle;
        const char* lastTitle;
    } expected[] = {
        {kExpectedScopeMinFirst, "~Min 000 Vu", "~Min 257 Vu"},
        {kExpectedScopeMaxFirst, "~Max 000 Vu", "~Max 257 Vu"},
    };
    for (int s = 0; s < 2; ++s) {
        const hv::ScopeColumnSeries& series = hv::kScopeColumnSeries[s];
        EXPECT_EQ(static_cast<uint32_t>(series.first), expected[s].first);
        char title[32];
        // titleFormat is a printf format taking the column index. The last title is made with
        // kExpectedScopeColumns - 1 and ends in 257, so the series has 258 columns.
        std::snprintf(title, sizeof(title), series.titleFormat, 0);
        EXPECT_STREQ(title, expected[s].firstTitle);
        std::snprintf(title, sizeof(title), series.titleFormat, kExpectedScopeColumns - 1);
        EXPECT_STREQ(title, expected[s].lastTitle);
    }
}

TEST(ParameterTable, OnlyTheProcessorKeepsTheHiddenRows)
{
    // Every row that is not published must be Banked, and together these rows must be exactly the
    // processor-only ids.
    std::set<uint32_t> hidden;
    for (const ParameterRow& row : hv::kParameterTable) {
        if (!hv::isPublished(row)) {
            hidden.insert(row.id);
            EXPECT_EQ(row.role, ParameterRole::Banked) << row.id;
        }
    }
    EXPECT_EQ(hidden, std::set<uint32_t>(std::begin(kExpectedProcessorOnlyIds), std::end(kExpectedProcessorOnlyIds)));
}

TEST(ParameterTable, StoredRowsHoldTheExpectedRanges)
{
    for (const ExpectedRange& want : kExpectedRanges) {
        if (want.row >= kExpectedStoredCount)
            continue; // rows of no parameter
        const ParameterRow* row = hv::findParameter(want.row);
        ASSERT_NE(row, nullptr) << want.row;
        ASSERT_TRUE(hv::isStored(*row)) << want.row;
        EXPECT_EQ(row->range.defaultValue, want.defaultValue) << want.row;
        EXPECT_EQ(row->range.minimum, want.minimum) << want.row;
        EXPECT_EQ(row->range.maximum, want.maximum) << want.row;
        // The curve is compared as an integer, because the expected range stores it as one.
        EXPECT_EQ(static_cast<int32_t>(row->range.curve), want.curve) << want.row;
    }
}

TEST(ParameterTable, MidiControllersAreTheExpectedMap)
{
    // A pair that is inserted twice fails, so each controller-to-id pair appears only once. The
    // same controller on two different ids is still accepted here, and the comparison with the
    // expected map decides that case.
    std::set<std::pair<int16_t, uint32_t>> mapped;
    for (const ParameterRow& row : hv::kParameterTable) {
        if (row.midiController != hv::kNoController) {
            EXPECT_TRUE(mapped.insert({row.midiController, row.id}).second) << row.midiController;
        }
    }
    std::set<std::pair<int16_t, uint32_t>> wanted;
    for (const ExpectedMidi& m : kExpectedMidiMap)
        wanted.insert({m.controller, m.id});
    EXPECT_EQ(mapped, wanted);
}

TEST(ParameterTable, EachMenuSetsItsNoteParameter)
{
    std::vector<std::pair<uint32_t, uint32_t>> inNoteOrder;
    // Tries every id under kFixedIdLimit as a note; menuOfNote gives a negative value where there
    // is no menu. Each menu found must map back to its note through noteOfMenu.
    for (int32_t note = 0; note < hv::kFixedIdLimit; ++note)
        if (const int32_t menu = hv::menuOfNote(note); menu >= 0) {
            inNoteOrder.emplace_back(note, menu);
            EXPECT_TRUE(hv::isNoteMenu(menu));
            EXPECT_EQ(static_cast<int32_t>(hv::noteOfMenu(menu)), note);
        }
    std::vector<std::pair<uint32_t, uint32_t>> wanted;
    for (const ExpectedMenu& m : kExpectedMenus)
        wanted.emplace_back(m.note, m.menu);
    EXPECT_EQ(inNoteOrder, wanted);
    // A note id is not a menu, and ids outside the table, such as -1 and 2000, are not menus
    // either.
    EXPECT_FALSE(hv::isNoteMenu(hv::LFONotes));
    EXPECT_FALSE(hv::isNoteMenu(-1));
    EXPECT_FALSE(hv::isNoteMenu(2000));
}

TEST(ParameterTable, StoredLayoutFollowsFromTheRows)
{
    EXPECT_EQ(hv::kStoredParameterCount, kExpectedStoredCount);
    EXPECT_EQ(hv::kFirstBankedId, kExpectedFirstBankedId);
    EXPECT_EQ(hv::kStateSlots, kExpectedStateSlots);
    // The bank size and B's offset are both the stored count minus the first banked id, so bank B
    // starts right after bank A's last slot.
    EXPECT_EQ(hv::kBankSize, kExpectedStoredCount - kExpectedFirstBankedId);
    EXPECT_EQ(hv::kBankBOffset, kExpectedStoredCount - kExpectedFirstBankedId);
    EXPECT_EQ(hv::kMirrorSize, kExpectedMirrorSize);
}

TEST(ParameterTable, IdsWithoutARowFindNone)
{
    // Uses 64-bit ids so that -1 and an id beyond 32 bits also reach findParameter and find
    // nothing.
    for (int64_t id : {int64_t {-1}, int64_t {30}, int64_t {31}, int64_t {32}, int64_t {37}, int64_t {53},
                       int64_t {1000}, int64_t {2000}, int64_t {1} << 40})
        EXPECT_EQ(hv::findParameter(id), nullptr) << id;
}

// The edits the controller also sends by message are exactly the writable
// parameters a host does not automate; the commands among them act once per edit.
TEST(ParameterTable, EditsCarriedByMessageAreTheWritableOnesWithoutAutomation)
{
    using Steinberg::Vst::CarriedEdit;
    // Tracks one past the highest id that the expected list marks as carried.
    int32_t idLimit = 0;
    // Scans from -2 to 2299, so negative ids and ids past any row must also report None.
    for (int64_t id = -2; id < 2300; ++id) {
        const ExpectedParameter* want = id >= 0 ? expectedParameter(static_cast<uint32_t>(id)) : nullptr;
        CarriedEdit expected = CarriedEdit::None;
        if (want != nullptr && isExpectedCarried(*want))
            expected = want->kind == ExpectedKind::Command ? CarriedEdit::Command : CarriedEdit::Value;
        if (expected != CarriedEdit::None)
            idLimit = static_cast<int32_t>(id) + 1;
        EXPECT_EQ(hv::EditorOnlyParameters::kindOf(id), expected) << id;
    }
    // kIdCount must be exactly one past the highest carried id, so no carried id lies beyond it
    // and no trailing id is counted without reason.
    EXPECT_EQ(hv::EditorOnlyParameters::kIdCount, idLimit);
}

} // namespace
