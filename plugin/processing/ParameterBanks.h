#pragma once
// The processor's stored settings: ProcessorState with banks A and B, the
// ParameterMirror and one UndoRing per bank, and what a host's change of a
// stored parameter, a note menu or a command does to them. The banks store;
// what the engine must hear of a change comes back as a BankChange, and the
// processor hands it on.
//
// Threads: `change`, `endBlock` and the rings belong to the thread that runs
// the engine (the audio thread while processing, else the main thread). The
// controller reads `state` and reads and writes `mirror` through the meter
// block's pointers, so every store into either goes through storeShared.
#include "ParamRangeTable.h"
#include "ProcessorState.h"
#include "UndoRing.h"

#include <cstdint>

namespace hv {

// What the engine must hear of one change, in this order: each of `values`
// through the processor's parameter hand-over, then every stored parameter
// again when `applyAll`, then the output fade when `fade`.
struct BankChange {
    struct Value {
        int32_t id;
        float plain;
        float normalized;
    };
    Value values[2] = {};
    int32_t valueCount = 0;
    bool applyAll = false;
    bool fade = false; // another bank's values took over at once
};

struct ParameterBanks {
    static constexpr int32_t kUndoDepth = 64;

    explicit ParameterBanks(const ParamRangeTable& table);
    ~ParameterBanks();
    ParameterBanks(const ParameterBanks&) = delete;
    ParameterBanks& operator=(const ParameterBanks&) = delete;

    const ParamRangeTable& rangeTable;
    UndoRing undoRingA;
    UndoRing undoRingB;
    UndoRing* activeUndoRing = nullptr;
    float* mirror = nullptr;     // kMirrorSize floats, owned
    float* state = nullptr;      // kStateSlots floats, owned
    float* activeBank = nullptr; // `state` or `state` + kBankBOffset, indexed by ID
    float* bankA = nullptr;      // slot 2, where ring A is bound
    float* bankB = nullptr;      // slot 2 + kBankBOffset, where ring B is bound

    // A host's value `v` for parameter `id` (a queue's last point, or an
    // editor edit that came by message). `blockLength` is the block's
    // samples, counted by the active ring when a command forces a snapshot.
    BankChange change(uint32_t id, float v, int32_t blockLength);

    // The active bank and ring from slot 0.
    void selectActiveBank();
    // Slot by slot, as a state restored by the host; the caller then selects
    // the bank and records both rings.
    void storeState(const float* values);
    // Records each bank in its ring when it differs from the ring's current row.
    void recordBoth();
    // At the end of each processed block.
    void endBlock(int32_t blockLength) { activeUndoRing->tick(blockLength, false); }
    void setInterval(float sampleRate);

    // The value array that holds stored parameter `id`: slots 0 and 1 for
    // "AB" and "Bypass", the active bank for the others.
    const float* valuesOf(int32_t id) const { return id < kFirstBankedId ? state : activeBank; }
    // The plain value of a stored parameter as the engine receives it.
    float plainValue(int32_t id, const float* values) const;
    // The value kept for a stored parameter's normalized value: inside 0..1
    // and standing for what it plays.
    float storedValue(int32_t id, float v) const;
    // storedValue for each of a state's slots.
    void limitState(float* values) const;
    // The LFO type that a normalized "Waveform" value stands for.
    static int32_t waveformType(float normalized);

private:
    void storeSlot(int32_t slot, float value);
};

} // namespace hv
