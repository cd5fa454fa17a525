#pragma once
// Every parameter of the plug-in, one row each: what the controller publishes,
// how the processor keeps and converts it, and which MIDI controller reaches it.
// The controller's parameter objects, the range table, the MIDI map and the
// set of edits carried by message all read these rows; adding a parameter is a
// row here plus what the processor does with it.
#include "ParameterTag.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <array>
#include <cstdint>

namespace hv {

enum CurveKind : int32_t {
    Integer = 0,
    Step25 = 1,
    Linear = 2,
    Logarithmic = 3,
    ReverseLog = 4,
    LogOffset1 = 5,
    LogOffset4 = 6,
    LogOffset16 = 7,
    Decibel = 8,
    SquareRoot = 9,
    CubeRoot = 10,
};

// How the processor keeps a parameter and what a host point of it does.
enum class ParameterRole : uint8_t {
    Slot,    // a state slot of its own, outside the banks ("AB", "Bypass")
    Banked,  // a setting kept in each bank
    Menu,    // the menu of a note parameter: stores that parameter in the active bank
    Command, // acts on the banks once per block that holds a point of it
    Meter,   // read-only: the controller sets it from the processor's meter blocks
};

// The controller's parameter object and its value texts. The formatter kinds
// are the genParameters, whose texts and parsing convert through the range table.
enum class ValueText : uint8_t {
    Hidden,       // no controller parameter: only the processor keeps the value
    Plain,        // the SDK's own texts: "On"/"Off" with one step, else the number
    Count,
    Decibels,
    Hertz,
    Seconds,
    Milliseconds,
    LoCut,
    HiCut,
    LfoNote,
    DelayNote,
    ScrollNote,
    WaveformList,
    CycleModeList,
    NoteMenu, // the names of its note parameter's table
};

// Plain default, minimum, maximum and curve; a row left at its zero value
// converts everything to 0.
struct ParameterRange {
    float defaultValue = 0.0f;
    float minimum = 0.0f;
    float maximum = 0.0f;
    CurveKind curve = Integer;
};

constexpr int16_t kNoController = -1;

struct ParameterRow {
    ParameterTag id;
    const char* title;
    Steinberg::int32 flags; // Steinberg::Vst::ParameterInfo flags
    ParameterRole role;
    ValueText text;
    Steinberg::int32 stepCount;
    ParameterRange range = {};             // Slot and Banked rows
    int16_t midiController = kNoController; // on event bus 0, every channel
    ParameterTag noteParameter = AB;       // Menu rows: the note parameter they set
    const char* shortTitle = "";
    const char* units = "";
};

constexpr Steinberg::int32 kFlagNone = 0;
constexpr Steinberg::int32 kFlagAutomate = Steinberg::Vst::ParameterInfo::kCanAutomate;
constexpr Steinberg::int32 kFlagReadOnly = Steinberg::Vst::ParameterInfo::kIsReadOnly;
constexpr Steinberg::int32 kFlagList = Steinberg::Vst::ParameterInfo::kIsList;
constexpr Steinberg::int32 kFlagBypass = Steinberg::Vst::ParameterInfo::kIsBypass;

namespace parameter_rows {
using Role = ParameterRole;
using Text = ValueText;

// In the order the controller registers them; the hidden rows at the end. A
// writable parameter without automation reaches the processor by message too.
inline constexpr ParameterRow kParameterTable[] = {
    // clang-format off
    // ID              title                flags                        role           text                 steps {default, minimum, maximum, curve}  MIDI, note parameter
    {AB,               "AB",                kFlagNone,                   Role::Slot,    Text::Plain,         1,  {0.0f, 0.0f, 1.0f, Linear},              81},
    {Bypass,           "Bypass",            kFlagAutomate | kFlagBypass, Role::Slot,    Text::Plain,         1,  {0.0f, 0.0f, 1.0f, Linear},              80},
    {MonitorTrigger,   "Monitor Trigger",   kFlagAutomate,               Role::Banked,  Text::Plain,         1,  {0.0f, 0.0f, 1.0f, Linear},              83},
    {LinkChannels,     "Link Channels",     kFlagAutomate,               Role::Banked,  Text::Plain,         1,  {1.0f, 0.0f, 1.0f, Linear},              64},
    {Duck,             "Duck",              kFlagAutomate,               Role::Banked,  Text::Plain,         1,  {0.0f, 0.0f, 1.0f, Linear},              82},
    {Waveform,         "Waveform",          kFlagAutomate | kFlagList,   Role::Banked,  Text::WaveformList,  22, {0.0f, 0.0f, 20.0f, Integer},            70},
    {LFOSync,          "LFO Sync",          kFlagAutomate,               Role::Banked,  Text::Plain,         1,  {0.0f, 0.0f, 1.0f, Linear}},
    {LFORate,          "LFO Rate",          kFlagAutomate,               Role::Banked,  Text::Hertz,         0,  {3.0f, 0.25f, 16.0f, LogOffset1},        76},
    {LFONotes,         "LFO Notes",         kFlagAutomate,               Role::Banked,  Text::LfoNote,       0,  {17.0f, 0.0f, 27.0f, Integer}},
    {Threshold,        "Threshold",         kFlagAutomate,               Role::Banked,  Text::Decibels,      0,  {-20.0f, -60.0f, 0.0f, Linear},          94},
    {Depth,            "Depth",             kFlagAutomate,               Role::Banked,  Text::Decibels,      0,  {-15.0f, -90.0f, -1e-07f, Linear},       12},
    {CycleMode,        "Cycle Mode",        kFlagAutomate,               Role::Banked,  Text::CycleModeList, 2,  {0.0f, 0.0f, 2.0f, Integer},             73},
    {NumberOfCycles,   "Number Of Cycles",  kFlagAutomate,               Role::Banked,  Text::Count,         0,  {1.0f, 1.0f, 100.0f, Integer},           75},
    {OnsetDelaySync,   "Onset Delay Sync",  kFlagAutomate,               Role::Banked,  Text::Plain,         1,  {0.0f, 0.0f, 1.0f, Linear}},
    // The default lies below the range: "off" at normalized 0.
    {OnsetDelayTime,   "Onset Delay Time",  kFlagAutomate,               Role::Banked,  Text::Milliseconds,  0,  {0.0f, 0.01f, 1000.0f, LogOffset1},      78},
    {OnsetDelayNotes,  "Onset Delay Notes", kFlagAutomate,               Role::Banked,  Text::DelayNote,     0,  {0.0f, 0.0f, 25.0f, Integer}},
    {TriggerLevel,     "Trigger Level",     kFlagAutomate,               Role::Banked,  Text::Decibels,      0,  {0.0f, -20.0f, 60.0f, Linear}},
    {LoCut,            "Lo Cut",            kFlagAutomate,               Role::Banked,  Text::LoCut,         0,  {9.9f, 9.9f, 20000.1f, Logarithmic}},
    // The default lies above the range, so the hi-cut starts "off".
    {HiCut,            "Hi Cut",            kFlagAutomate,               Role::Banked,  Text::HiCut,         0,  {20000.5f, 9.9f, 20000.1f, Logarithmic}},
    {ScopeSync,        "Scope Sync",        kFlagNone,                   Role::Banked,  Text::Plain,         1,  {0.0f, 0.0f, 1.0f, Linear}},
    {ScrollTime,       "Scroll Time",       kFlagNone,                   Role::Banked,  Text::Seconds,       0,  {4.0f, 0.25f, 20.0f, Logarithmic}},
    {ScrollNotes,      "Scroll Notes",      kFlagNone,                   Role::Banked,  Text::ScrollNote,    0,  {5.0f, 0.0f, 12.0f, Integer}},
    {LookaheadSync,    "Lookahead Sync",    kFlagNone,                   Role::Banked,  Text::Plain,         1,  {0.0f, 0.0f, 1.0f, Linear}},
    {LookaheadTime,    "Lookahead Time",    kFlagNone,                   Role::Banked,  Text::Milliseconds,  0,  {0.0f, 0.0f, 1000.0f, LogOffset1}},
    {LookaheadNotes,   "Lookahead Notes",   kFlagNone,                   Role::Banked,  Text::DelayNote,     0,  {0.0f, 0.0f, 25.0f, Integer}},
    {OutputGain,       "Output Gain",       kFlagAutomate,               Role::Banked,  Text::Decibels,      0,  {0.0f, -40.0f, 40.0f, Linear},           7},
    {LFOMenu,          "LFO Menu",          kFlagNone,                   Role::Menu,    Text::NoteMenu,      27, {},                                      kNoController, LFONotes},
    {OnsetDelayMenu,   "Onset Delay Menu",  kFlagNone,                   Role::Menu,    Text::NoteMenu,      25, {},                                      kNoController, OnsetDelayNotes},
    {ScrollMenu,       "Scroll Menu",       kFlagNone,                   Role::Menu,    Text::NoteMenu,      12, {},                                      kNoController, ScrollNotes},
    {LookaheadMenu,    "Lookahead Menu",    kFlagNone,                   Role::Menu,    Text::NoteMenu,      25, {},                                      kNoController, LookaheadNotes},
    {SideChainStatus,  "Side Chain Status", kFlagReadOnly,               Role::Meter,   Text::Plain,         1},
    {IncreaseCycles,   "Increase Cycles",   kFlagNone,                   Role::Command, Text::Plain,         1},
    {DecreaseCycles,   "Decrease Cycles",   kFlagNone,                   Role::Command, Text::Plain,         1},
    {NextWaveform,     "Next Waveform",     kFlagNone,                   Role::Command, Text::Plain,         1},
    {PreviousWaveform, "Previous Waveform", kFlagNone,                   Role::Command, Text::Plain,         1},
    {Undo,             "Undo",              kFlagNone,                   Role::Command, Text::Plain,         1},
    {Redo,             "Redo",              kFlagNone,                   Role::Command, Text::Plain,         1},
    {Paste,            "Paste",             kFlagNone,                   Role::Command, Text::Plain,         1},
    {OscillatorLeft,   "Oscillator Left",   kFlagReadOnly,               Role::Meter,   Text::Plain,         0},
    {OscillatorRight,  "Oscillator Right",  kFlagReadOnly,               Role::Meter,   Text::Plain,         0},
    {TimeBar,          "Time Bar",          kFlagReadOnly,               Role::Meter,   Text::Plain,         0},
    {InL,              "~In L",             kFlagReadOnly,               Role::Meter,   Text::Plain,         0},
    {InR,              "~In R",             kFlagReadOnly,               Role::Meter,   Text::Plain,         0},
    {OutL,             "~Out L",            kFlagReadOnly,               Role::Meter,   Text::Plain,         0},
    {OutR,             "~Out R",            kFlagReadOnly,               Role::Meter,   Text::Plain,         0},
    // Kept in the banks and reachable by MIDI, but not published.
    {Reserved,         "",                  kFlagNone,                   Role::Banked,  Text::Hidden,        0,  {}},
    {Oversampling,     "",                  kFlagNone,                   Role::Banked,  Text::Hidden,        0,  {0.0f, 0.0f, 4.0f, Integer},             66},
    {LFOPhase,         "",                  kFlagNone,                   Role::Banked,  Text::Hidden,        0,  {0.0f, 0.0f, 6.2831855f, Linear},        93},
    {LFOShape,         "",                  kFlagNone,                   Role::Banked,  Text::Hidden,        0,  {0.2f, 0.0f, 1.0f, Linear}},
    // clang-format on
};

} // namespace parameter_rows
using parameter_rows::kParameterTable;

// The scope's columns follow the rows above: for each column i, the minimum
// and then the maximum, both read-only meters.
struct ScopeColumnSeries {
    ParameterTag first;
    const char* titleFormat; // of the column number
};
inline constexpr ScopeColumnSeries kScopeColumnSeries[] = {
    {ScopeMinFirst, "~Min %03d Vu"},
    {ScopeMaxFirst, "~Max %03d Vu"},
};

// ---- what follows from the rows ----

constexpr bool isPublished(const ParameterRow& row) { return row.text != ValueText::Hidden; }

// A host edits it, but does not automate it: the controller sends its edits by message too.
constexpr bool isCarriedByMessage(const ParameterRow& row)
{
    return isPublished(row) && (row.flags & (kFlagAutomate | kFlagReadOnly)) == 0;
}

constexpr bool isStored(const ParameterRow& row)
{
    return row.role == ParameterRole::Slot || row.role == ParameterRole::Banked;
}

// One past the highest ID of the fixed rows.
constexpr int32_t kFixedIdLimit = [] {
    int32_t limit = 0;
    for (const ParameterRow& row : kParameterTable)
        if (static_cast<int32_t>(row.id) >= limit)
            limit = static_cast<int32_t>(row.id) + 1;
    return limit;
}();

// The row of each fixed ID, -1 for an ID without one.
inline constexpr std::array<int8_t, kFixedIdLimit> kRowOfId = [] {
    std::array<int8_t, kFixedIdLimit> rows {};
    for (int8_t& r : rows)
        r = -1;
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kParameterTable)); ++i)
        rows[kParameterTable[i].id] = static_cast<int8_t>(i);
    return rows;
}();

// The row of an ID, or nullptr.
constexpr const ParameterRow* findParameter(int64_t id)
{
    if (id < 0 || id >= kFixedIdLimit || kRowOfId[static_cast<std::size_t>(id)] < 0)
        return nullptr;
    return &kParameterTable[kRowOfId[static_cast<std::size_t>(id)]];
}

constexpr const ParameterRow& parameterRow(ParameterTag id) { return *findParameter(id); }

// The stored settings: IDs 0 .. kStoredParameterCount - 1, the slots first and
// then the banked IDs from kFirstBankedId.
constexpr int32_t kStoredParameterCount = [] {
    int32_t count = 0;
    for (const ParameterRow& row : kParameterTable)
        if (isStored(row))
            ++count;
    return count;
}();
constexpr int32_t kFirstBankedId = [] {
    int32_t first = kFixedIdLimit;
    for (const ParameterRow& row : kParameterTable)
        if (row.role == ParameterRole::Banked && static_cast<int32_t>(row.id) < first)
            first = static_cast<int32_t>(row.id);
    return first;
}();

constexpr bool isNoteMenu(int64_t id)
{
    const ParameterRow* row = findParameter(id);
    return row != nullptr && row->role == ParameterRole::Menu;
}
// The note parameter a menu sets; call only for a menu's ID.
constexpr ParameterTag noteOfMenu(int64_t id) { return findParameter(id)->noteParameter; }
// The menu that sets a note parameter, -1 for none.
constexpr int32_t menuOfNote(int64_t noteId)
{
    for (const ParameterRow& row : kParameterTable)
        if (row.role == ParameterRole::Menu && row.noteParameter == noteId)
            return static_cast<int32_t>(row.id);
    return -1;
}

// The published parameters: the fixed rows and the scope columns.
constexpr int32_t kPublishedParameterCount = [] {
    int32_t count = 0;
    for (const ParameterRow& row : kParameterTable)
        if (isPublished(row))
            ++count;
    return count + static_cast<int32_t>(std::size(kScopeColumnSeries)) * kScopeColumns;
}();

static_assert([] {
    for (int32_t id = 0; id < kStoredParameterCount; ++id) {
        const ParameterRow* row = findParameter(id);
        if (row == nullptr || !isStored(*row) || (row->role == ParameterRole::Slot) != (id < kFirstBankedId))
            return false;
    }
    return true;
}(), "the stored settings are IDs 0..n-1, their own slots before the banked ones");
static_assert([] {
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kParameterTable)); ++i)
        if (kRowOfId[kParameterTable[i].id] != i)
            return false;
    return true;
}(), "each ID has one row");
static_assert([] {
    for (const ParameterRow& row : kParameterTable)
        if (isStored(row) && row.text == ValueText::Plain
            && (row.range.minimum != 0.0f || row.range.maximum != 1.0f || row.range.curve != Linear))
            return false;
    return true;
}(), "a stored switch spans 0..1 linearly, so its plain default is its normalized one");
static_assert([] {
    for (const ParameterRow& row : kParameterTable)
        if (row.role == ParameterRole::Menu && parameterRow(row.noteParameter).range.curve != Integer)
            return false;
    return true;
}(), "a menu sets an index parameter");

} // namespace hv
