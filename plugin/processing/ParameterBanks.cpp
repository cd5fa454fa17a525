#include "ParameterBanks.h"

#include "DspArrays.h"
#include "ParameterTable.h"
#include "SafeCast.h"
#include "SharedMemory.h"
#include "WaveformList.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace hv {

namespace {

// A waveform the processor sets itself is stored as type / last type.
constexpr float kLastWaveformType = parameterRow(Waveform).range.maximum;

BankChange one(int32_t id, float plain, float normalized)
{
    BankChange change;
    change.values[0] = {id, plain, normalized};
    change.valueCount = 1;
    return change;
}

BankChange all(bool fade)
{
    BankChange change;
    change.applyAll = true;
    change.fade = fade;
    return change;
}

} // namespace

ParameterBanks::ParameterBanks(const ParamRangeTable& table) : rangeTable(table)
{
    undoRingA.init(kUndoDepth, kBankSize);
    undoRingB.init(kUndoDepth, kBankSize);
    mirror = allocFloats(kMirrorSize);
    state = allocFloats(kStateSlots);
    bankA = state + kFirstBankedId;
    bankB = state + kFirstBankedId + kBankBOffset;
    // Inside 0..1, as a host holds them: what it stores and sends back means the same.
    state[0] = rangeTable.normalizedDefault(0);
    state[1] = rangeTable.normalizedDefault(1);
    for (int32_t id = 2; id < kStoredParameterCount; ++id) {
        state[id] = rangeTable.normalizedDefault(id);
        state[id + kBankBOffset] = state[id];
    }
    undoRingA.attach(bankA);
    undoRingB.attach(bankB);
    selectActiveBank();
}

ParameterBanks::~ParameterBanks()
{
    freeArray(&mirror);
    freeArray(&state);
    undoRingB.destroy();
    undoRingA.destroy();
}

void ParameterBanks::storeSlot(int32_t slot, float value) { storeShared(&state[slot], value); }

void ParameterBanks::selectActiveBank()
{
    const bool bankAActive = selectsBankA(state[0]);
    activeBank = bankAActive ? state : state + kBankBOffset;
    activeUndoRing = bankAActive ? &undoRingA : &undoRingB;
}

void ParameterBanks::storeState(const float* values)
{
    for (int32_t slot = 0; slot < kStateSlots; ++slot)
        storeSlot(slot, values[slot]);
}

void ParameterBanks::recordBoth()
{
    undoRingA.tick(0, true);
    undoRingB.tick(0, true);
}

void ParameterBanks::setInterval(float sampleRate)
{
    undoRingA.setInterval(sampleRate);
    undoRingB.setInterval(sampleRate);
}

BankChange ParameterBanks::change(uint32_t id, float v, int32_t blockLength)
{
    switch (id) {
    case AB: {
        const float* before = activeBank;
        storeSlot(0, v < 0.5f ? 0.0f : 1.0f);
        selectActiveBank();
        // Another bank changes everything at once: it passes through the
        // output fade. The same bank again changes nothing and plays on.
        return all(activeBank != before);
    }
    case Bypass:
        storeSlot(1, storedValue(Bypass, v));
        return one(Bypass, state[1], state[1]);
    case LFOMenu:
    case OnsetDelayMenu:
    case ScrollMenu:
    case LookaheadMenu: {
        const int32_t note = noteOfMenu(id);
        storeShared(&mirror[id], v);
        storeShared(&activeBank[note], storedValue(note, v));
        return one(note, plainValue(note, activeBank), v);
    }
    case IncreaseCycles:
    case DecreaseCycles: {
        const float count = rangeTable.toPlainAt(NumberOfCycles, activeBank);
        const float stepped = id == IncreaseCycles ? std::fmin(count + 1.0f, rangeTable.maximums[NumberOfCycles])
                                                   : std::fmax(count - 1.0f, rangeTable.minimums[NumberOfCycles]);
        storeShared(&activeBank[NumberOfCycles], rangeTable.toNormalized(NumberOfCycles, stepped));
        return one(NumberOfCycles, stepped, v);
    }
    case NextWaveform:
    case PreviousWaveform: {
        const int32_t type = waveformType(activeBank[Waveform]);
        const int32_t stepped = id == NextWaveform ? std::min(type + 1, truncToInt(rangeTable.maximums[Waveform]))
                                                   : std::max(type - 1, truncToInt(rangeTable.minimums[Waveform]));
        storeShared(&activeBank[Waveform], static_cast<float>(stepped) / kLastWaveformType);
        return one(Waveform, static_cast<float>(stepped), v);
    }
    case Undo:
    case Redo: {
        activeUndoRing->tick(blockLength, true);
        float* bank = activeBank + kFirstBankedId;
        float before[kBankSize];
        std::copy(bank, bank + kBankSize, before);
        if (id == Undo)
            activeUndoRing->undo();
        else
            activeUndoRing->redo();
        // A step that restored other values changes the whole bank at once,
        // like a bank switch; one that found nothing to restore plays on.
        return all(std::memcmp(before, bank, sizeof(before)) != 0);
    }
    case Paste: {
        // The bank pasted into holds the values the engine plays already.
        const bool fromA = selectsBankA(state[0]);
        float* from = fromA ? bankA : bankB;
        float* to = fromA ? bankB : bankA;
        for (int32_t i = 0; i < kBankSize; ++i)
            storeShared(&to[i], from[i]);
        storeSlot(0, fromA ? 1.0f : 0.0f);
        selectActiveBank();
        activeUndoRing->tick(blockLength, true);
        return {};
    }
    default:
        break;
    }
    if (id < static_cast<uint32_t>(kFirstBankedId) || id >= static_cast<uint32_t>(kStoredParameterCount))
        return {};

    // The mirror keeps the host's value, so a value stored otherwise (a
    // separator, a value beyond 0..1) is reported back to the host.
    const int32_t stored = static_cast<int32_t>(id);
    storeShared(&activeBank[stored], storedValue(stored, v));
    const float plain = plainValue(stored, activeBank);
    BankChange change;
    // "LoCut" never lies above "HiCut": moving one past the other pulls it
    // along, and the engine hears the partner first. The partner's mirror
    // entry stays, so the controller reports it.
    if (id == LoCut && activeBank[LoCut] > activeBank[HiCut]) {
        storeShared(&activeBank[HiCut], activeBank[LoCut]);
        change.values[change.valueCount++] = {HiCut, plainValue(HiCut, activeBank), activeBank[HiCut]};
    } else if (id == HiCut && activeBank[HiCut] < activeBank[LoCut]) {
        storeShared(&activeBank[LoCut], activeBank[HiCut]);
        change.values[change.valueCount++] = {LoCut, plainValue(LoCut, activeBank), activeBank[LoCut]};
    }
    storeShared(&mirror[id], v == v ? v : 0.0f); // NaN: what the controller made of it
    change.values[change.valueCount++] = {stored, plain, activeBank[stored]};
    return change;
}

// ---- values ----

int32_t ParameterBanks::waveformType(float normalized) { return waveformTypeOfEntry(waveformEntry(normalized)); }

float ParameterBanks::storedValue(int32_t id, float v) const
{
    // What the processor keeps is what it plays, inside 0..1 as a host holds
    // it. NaN means nothing: "AB" keeps the bank it selects, the rest the default.
    if (v != v)
        return id == AB ? 1.0f : rangeTable.normalizedDefault(id);
    if (v < 0.0f)
        v = 0.0f;
    else if (v > 1.0f)
        v = 1.0f; // a value inside, -0 included, stays as it came
    if (id == Waveform && isWaveformSeparator(waveformEntry(v)))
        return static_cast<float>(waveformType(v)) / kLastWaveformType; // as the steps store a type
    return v;
}

void ParameterBanks::limitState(float* values) const
{
    for (int32_t slot = 0; slot < kStateSlots; ++slot)
        values[slot] = storedValue(slot < kStoredParameterCount ? slot : slot - kBankBOffset, values[slot]);
}

float ParameterBanks::plainValue(int32_t id, const float* values) const
{
    // Limited as the processor's hand-over limits it, so a restored state's
    // latency is the one the engine will play.
    return id == Waveform ? static_cast<float>(waveformType(values[id]))
                          : rangeTable.limitPlain(id, rangeTable.toPlayedPlain(id, values[id]));
}

} // namespace hv
