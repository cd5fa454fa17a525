#pragma once
// The plug-in's VST 3 parameter IDs, named by the editor description's control tags.
// Each one's row (title, flags, range, ...) is in ParameterTable.h.
#include <cstdint>

namespace hv {

enum ParameterTag : uint32_t {
    AB = 0,
    Bypass = 1,
    Reserved = 2,
    MonitorTrigger = 3,
    LinkChannels = 4,
    Duck = 5,
    Oversampling = 6,
    Waveform = 7,
    OutputGain = 8,
    TriggerLevel = 9,
    Threshold = 10,
    Depth = 11,
    LFOSync = 12,
    LFORate = 13,
    LFONotes = 14,
    LFOPhase = 15,
    LFOShape = 16,
    OnsetDelaySync = 17,
    OnsetDelayTime = 18,
    OnsetDelayNotes = 19,
    NumberOfCycles = 20,
    CycleMode = 21,
    LookaheadSync = 22,
    LookaheadTime = 23,
    LookaheadNotes = 24,
    LoCut = 25,
    HiCut = 26,
    ScopeSync = 27,
    ScrollTime = 28,
    ScrollNotes = 29,
    LFOMenu = 33,
    OnsetDelayMenu = 34,
    ScrollMenu = 35,
    LookaheadMenu = 36,
    IncreaseCycles = 38,
    DecreaseCycles = 39,
    NextWaveform = 40,
    PreviousWaveform = 41,
    Undo = 42,
    Redo = 43,
    Paste = 44,
    SideChainStatus = 45,
    TimeBar = 46,
    OscillatorLeft = 47,
    OscillatorRight = 48,
    InR = 49,   // "~InR"
    InL = 50,   // "~InL"
    OutR = 51,  // "~OutR"
    OutL = 52,  // "~OutL"
    ScopeMaxFirst = 1000, // "~Max000Vu" .. "~Max257Vu"
    ScopeMinFirst = 2000, // "~Min000Vu" .. "~Min257Vu"
};

constexpr int32_t kScopeColumns = 258;

} // namespace hv
