#pragma once
// The parameters as the product is meant to publish and keep them, written out
// by hand: the tests check the product's parameter table against these values
// and take their expectations from here, not from the product's own table.
#include <cstdint>
#include <iterator>

namespace hv::testing {

// ParameterInfo flags, by value.
constexpr int32_t kExpectedAuto = 1;
constexpr int32_t kExpectedReadOnly = 2;
constexpr int32_t kExpectedList = 8;
constexpr int32_t kExpectedBypass = 0x10000;

enum class ExpectedKind { Switch, Text, List, Menu, Command, Display };

struct ExpectedParameter {
    uint32_t id;
    const char* title;
    int32_t flags;
    int32_t stepCount;
    double start; // the normalized start value, also the reported default
    ExpectedKind kind;
};

// The fixed parameters in registration order; the scope columns follow.
inline constexpr ExpectedParameter kExpectedParameters[] = {
    {0, "AB", 0, 1, 0.0, ExpectedKind::Switch},
    {1, "Bypass", kExpectedAuto | kExpectedBypass, 1, 0.0, ExpectedKind::Switch},
    {3, "Monitor Trigger", kExpectedAuto, 1, 0.0, ExpectedKind::Switch},
    {4, "Link Channels", kExpectedAuto, 1, 1.0, ExpectedKind::Switch},
    {5, "Duck", kExpectedAuto, 1, 0.0, ExpectedKind::Switch},
    {7, "Waveform", kExpectedAuto | kExpectedList, 22, 0.0, ExpectedKind::List},
    {12, "LFO Sync", kExpectedAuto, 1, 0.0, ExpectedKind::Switch},
    {13, "LFO Rate", kExpectedAuto, 0, 0.4456397, ExpectedKind::Text},
    {14, "LFO Notes", kExpectedAuto, 0, 17.0 / 27.0, ExpectedKind::Text},
    {10, "Threshold", kExpectedAuto, 0, 0.6666667, ExpectedKind::Text},
    {11, "Depth", kExpectedAuto, 0, 0.8333333, ExpectedKind::Text},
    {21, "Cycle Mode", kExpectedAuto, 2, 0.0, ExpectedKind::List},
    {20, "Number Of Cycles", kExpectedAuto, 0, 0.0, ExpectedKind::Text},
    {17, "Onset Delay Sync", kExpectedAuto, 1, 0.0, ExpectedKind::Switch},
    {18, "Onset Delay Time", kExpectedAuto, 0, 0.0, ExpectedKind::Text},
    {19, "Onset Delay Notes", kExpectedAuto, 0, 0.0, ExpectedKind::Text},
    {9, "Trigger Level", kExpectedAuto, 0, 0.25, ExpectedKind::Text},
    {25, "Lo Cut", kExpectedAuto, 0, 0.0, ExpectedKind::Text},
    {26, "Hi Cut", kExpectedAuto, 0, 1.0, ExpectedKind::Text},
    {27, "Scope Sync", 0, 1, 0.0, ExpectedKind::Switch},
    {28, "Scroll Time", 0, 0, 0.6327184, ExpectedKind::Text},
    {29, "Scroll Notes", 0, 0, 5.0 / 12.0, ExpectedKind::Text},
    {22, "Lookahead Sync", 0, 1, 0.0, ExpectedKind::Switch},
    {23, "Lookahead Time", 0, 0, 0.0, ExpectedKind::Text},
    {24, "Lookahead Notes", 0, 0, 0.0, ExpectedKind::Text},
    {8, "Output Gain", kExpectedAuto, 0, 0.5, ExpectedKind::Text},
    {33, "LFO Menu", 0, 27, 0.0, ExpectedKind::Menu},
    {34, "Onset Delay Menu", 0, 25, 0.0, ExpectedKind::Menu},
    {35, "Scroll Menu", 0, 12, 0.0, ExpectedKind::Menu},
    {36, "Lookahead Menu", 0, 25, 0.0, ExpectedKind::Menu},
    {45, "Side Chain Status", kExpectedReadOnly, 1, 0.0, ExpectedKind::Display},
    {38, "Increase Cycles", 0, 1, 0.0, ExpectedKind::Command},
    {39, "Decrease Cycles", 0, 1, 0.0, ExpectedKind::Command},
    {40, "Next Waveform", 0, 1, 0.0, ExpectedKind::Command},
    {41, "Previous Waveform", 0, 1, 0.0, ExpectedKind::Command},
    {42, "Undo", 0, 1, 0.0, ExpectedKind::Command},
    {43, "Redo", 0, 1, 0.0, ExpectedKind::Command},
    {44, "Paste", 0, 1, 0.0, ExpectedKind::Command},
    {47, "Oscillator Left", kExpectedReadOnly, 0, 0.0, ExpectedKind::Display},
    {48, "Oscillator Right", kExpectedReadOnly, 0, 0.0, ExpectedKind::Display},
    {46, "Time Bar", kExpectedReadOnly, 0, 0.0, ExpectedKind::Display},
    {50, "~In L", kExpectedReadOnly, 0, 0.0, ExpectedKind::Display},
    {49, "~In R", kExpectedReadOnly, 0, 0.0, ExpectedKind::Display},
    {52, "~Out L", kExpectedReadOnly, 0, 0.0, ExpectedKind::Display},
    {51, "~Out R", kExpectedReadOnly, 0, 0.0, ExpectedKind::Display},
};
constexpr int32_t kExpectedFixedCount = static_cast<int32_t>(std::size(kExpectedParameters));
constexpr int32_t kExpectedScopeColumns = 258;
constexpr uint32_t kExpectedScopeMinFirst = 2000; // "~Min 000 Vu", registered before the maximum
constexpr uint32_t kExpectedScopeMaxFirst = 1000; // "~Max 000 Vu"
constexpr int32_t kExpectedParameterCount = 561;

inline const ExpectedParameter* expectedParameter(uint32_t id)
{
    for (const ExpectedParameter& p : kExpectedParameters)
        if (p.id == id)
            return &p;
    return nullptr;
}

// Writable parameters a host does not automate: the controller also sends their edits by message.
constexpr bool isExpectedCarried(const ExpectedParameter& p)
{
    return (p.flags & (kExpectedAuto | kExpectedReadOnly)) == 0;
}

// Kept in the banks, reachable by MIDI, never published.
inline constexpr uint32_t kExpectedProcessorOnlyIds[] = {2, 6, 15, 16};

// The range table: rows 0..29 belong to the parameter of that ID, row 31 is
// the meter scale, rows 2 and 30 stay zero. Curves by number: 0 Integer,
// 2 Linear, 3 Logarithmic, 5 LogOffset1, 8 Decibel.
struct ExpectedRange {
    int32_t row;
    float defaultValue, minimum, maximum;
    int32_t curve;
};
inline constexpr ExpectedRange kExpectedRanges[] = {
    {0, 0.0f, 0.0f, 1.0f, 2},          {1, 0.0f, 0.0f, 1.0f, 2},          {2, 0.0f, 0.0f, 0.0f, 0},
    {3, 0.0f, 0.0f, 1.0f, 2},          {4, 1.0f, 0.0f, 1.0f, 2},          {5, 0.0f, 0.0f, 1.0f, 2},
    {6, 0.0f, 0.0f, 4.0f, 0},          {7, 0.0f, 0.0f, 20.0f, 0},         {8, 0.0f, -40.0f, 40.0f, 2},
    {9, 0.0f, -20.0f, 60.0f, 2},       {10, -20.0f, -60.0f, 0.0f, 2},     {11, -15.0f, -90.0f, -1e-07f, 2},
    {12, 0.0f, 0.0f, 1.0f, 2},         {13, 3.0f, 0.25f, 16.0f, 5},       {14, 17.0f, 0.0f, 27.0f, 0},
    {15, 0.0f, 0.0f, 6.2831855f, 2},   {16, 0.2f, 0.0f, 1.0f, 2},         {17, 0.0f, 0.0f, 1.0f, 2},
    {18, 0.0f, 0.01f, 1000.0f, 5},     {19, 0.0f, 0.0f, 25.0f, 0},        {20, 1.0f, 1.0f, 100.0f, 0},
    {21, 0.0f, 0.0f, 2.0f, 0},         {22, 0.0f, 0.0f, 1.0f, 2},         {23, 0.0f, 0.0f, 1000.0f, 5},
    {24, 0.0f, 0.0f, 25.0f, 0},        {25, 9.9f, 9.9f, 20000.1f, 3},     {26, 20000.5f, 9.9f, 20000.1f, 3},
    {27, 0.0f, 0.0f, 1.0f, 2},         {28, 4.0f, 0.25f, 20.0f, 3},       {29, 5.0f, 0.0f, 12.0f, 0},
    {30, 0.0f, 0.0f, 0.0f, 0},         {31, -60.0f, -60.0f, 0.0f, 8},
};

// The MIDI controller map of event bus 0, every channel.
struct ExpectedMidi {
    int16_t controller;
    uint32_t id;
};
inline constexpr ExpectedMidi kExpectedMidiMap[] = {
    {7, 8},   {12, 11}, {64, 4}, {66, 6}, {70, 7}, {73, 21}, {75, 20}, {76, 13},
    {78, 18}, {80, 1},  {81, 0}, {82, 5}, {83, 3}, {93, 15}, {94, 10},
};

// Each note menu and the note parameter it sets, in the order the controller
// brings them in line with their note parameters.
struct ExpectedMenu {
    uint32_t note;
    uint32_t menu;
};
inline constexpr ExpectedMenu kExpectedMenus[] = {{14, 33}, {19, 34}, {24, 36}, {29, 35}};

// The stored state: "AB" and "Bypass", then bank A and bank B of IDs 2..29.
constexpr int32_t kExpectedStoredCount = 30;
constexpr int32_t kExpectedFirstBankedId = 2;
constexpr int32_t kExpectedStateSlots = 58;
constexpr int32_t kExpectedMirrorSize = 37;

} // namespace hv::testing
