#include "EffController.h"

#include "EditorEditInbox.h"
#include "EditorOnlyParameters.h"
#include "NoteMenus.h"
#include "ParameterTag.h"
#include "ProcessorState.h"
#include "SafeParameters.h"
#include "SharedMemory.h"
#include "SharedRangeTable.h"
#include "StreamReads.h"
#include "TextMessage.h"
#include "VST3Editor.h"
#include "WaveformNames.h"
#include "WaveformParameter.h"
#include "genParameter.h"

#include "base/source/fstreamer.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

namespace MyCompanyName {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr int32 kNone = 0;
constexpr int32 kAuto = ParameterInfo::kCanAutomate;
constexpr int32 kReadOnly = ParameterInfo::kIsReadOnly;
constexpr int32 kList = ParameterInfo::kIsList;
constexpr int32 kBypassFlag = ParameterInfo::kIsBypass;

constexpr UnitID kUnitId = 1;
constexpr uint32 kRestartTickMs = 16;

// Display scale: log10(level) / 3 + 1, so 0 is -60 dBFS and 1 is 0 dBFS.
constexpr float kThird = 0.33333334f;
constexpr float kMeterFloor = 1e-25f; // keeps log10 of a silent peak finite
constexpr float kMeterFallPerSecond = 0.25f;
constexpr float kScopeFloor = 0.001f;
constexpr float kTimeBarStep = 0.0038910506f; // 1/257
constexpr float kMeterStart = 1e-15f;

float toMeterScale(float level) { return std::log10(level) * kThird + 1.0f; }

// A scope column below -60 dBFS, or not a number, shows at the floor.
float clampScopeLevel(float x)
{
    if (x >= kScopeFloor)
        return x > 1.0f ? 1.0f : x;
    return kScopeFloor;
}

// Fixed MIDI controller map of event bus 0, the same on every channel.
struct MidiAssignment {
    CtrlNumber controller;
    ParamID id;
};
constexpr MidiAssignment kMidiMap[] = {
    {7, hv::OutputGain},      {12, hv::Depth},      {64, hv::LinkChannels}, {66, hv::Oversampling},
    {70, hv::Waveform},       {73, hv::CycleMode},  {75, hv::NumberOfCycles}, {76, hv::LFORate},
    {78, hv::OnsetDelayTime}, {80, hv::Bypass},     {81, hv::AB},           {82, hv::Duck},
    {83, hv::MonitorTrigger}, {93, hv::LFOPhase},   {94, hv::Threshold},
};

// Note parameter and its menu, in the order the menus are brought in line.
struct MenuPair {
    int32 note;
    int32 menu;
};
constexpr MenuPair kMenuPairs[] = {
    {hv::LFONotes, hv::LFOMenu},
    {hv::OnsetDelayNotes, hv::OnsetDelayMenu},
    {hv::LookaheadNotes, hv::LookaheadMenu},
    {hv::ScrollNotes, hv::ScrollMenu},
};

// What our processor ever sends: meter blocks, at most its queue's worth a message.
constexpr DataExchangeReceiverHandler::Limits kMeterMessageLimits {sizeof(hv::MeterExchangeBlock),
                                                                  hv::kMeterQueueBlocks};

void widen(const char* text, String128 out)
{
    int32 i = 0;
    for (; text[i] != 0 && i < 127; ++i)
        out[i] = static_cast<TChar>(static_cast<unsigned char>(text[i]));
    out[i] = 0;
}

} // namespace

EffController::EffController()
: dataExchangeReceiver(static_cast<IDataExchangeReceiver*>(this), kMeterMessageLimits)
, restartTick([this] { flushRestarts(); })
{
}

EffController::~EffController() = default;

FUnknown* EffController::createInstance(void*)
{
    try {
        return static_cast<IEditController*>(new EffController());
    } catch (...) {
        return nullptr;
    }
}

tresult PLUGIN_API EffController::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    QUERY_INTERFACE(iid, obj, IDataExchangeReceiver::iid, IDataExchangeReceiver)
    QUERY_INTERFACE(iid, obj, IEditController::iid, IEditController)
    QUERY_INTERFACE(iid, obj, IEditController2::iid, IEditController2)
    // IEditController is an IPluginBase too; answer the one the base classes answer.
    if (FUnknownPrivate::iidEqual(iid, IPluginBase::iid)) {
        addRef();
        *obj = static_cast<IPluginBase*>(static_cast<ComponentBase*>(this));
        return kResultOk;
    }
    QUERY_INTERFACE(iid, obj, IConnectionPoint::iid, IConnectionPoint)
    QUERY_INTERFACE(iid, obj, IUnitInfo::iid, IUnitInfo)
    QUERY_INTERFACE(iid, obj, IMidiMapping::iid, IMidiMapping)
    return FObject::queryInterface(iid, obj);
}

// ---- life cycle ----

tresult PLUGIN_API EffController::initialize(FUnknown* context)
{
    // Reset even when the base refuses: a second initialize restarts the displays.
    scopeReadIndex = 0;
    for (float& level : meterLevels)
        level = kMeterStart;
    try {
        const tresult result = EditControllerEx1::initialize(context);
        if (result != kResultOk)
            return result;
        mainThread = std::this_thread::get_id();
        // The tick for restart requests that arrive on another thread: the
        // host's run loop, else one that an open editor lends.
        if (!restartTick.start(moduleHostContext(), kRestartTickMs) && !restartTick.start(context, kRestartTickMs))
            restartTick.startOnLentRunLoop(kRestartTickMs);
        try {
            String128 unitName {};
            widen("Unit1", unitName);
            addUnit(new Unit(unitName, kUnitId, kRootUnitId, kNoProgramListId));
            registerParameters();
        } catch (...) {
            // Half a parameter list is worse than none: undo everything.
            restartTick.stop();
            EditControllerEx1::terminate();
            return kOutOfMemory;
        }
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

tresult PLUGIN_API EffController::terminate()
{
    restartTick.stop();
    pendingRestartFlags.store(0, std::memory_order_relaxed);
    try {
        return EditControllerEx1::terminate();
    } catch (...) {
        return kInternalError;
    }
}

void EffController::registerParameters()
{
    // The writable parameters are automatable but for those whose edits also
    // go to the processor by message.
    auto automation = [](ParamID id) -> int32 { return hv::EditorOnlyParameters::contains(id) ? kNone : kAuto; };
    // Plain switches, commands and displays. The stored settings start at
    // their table default; everything else at 0.
    auto plain = [this](const char* title, ParamID id, int32 flags, int32 stepCount) {
        String128 wide {};
        widen(title, wide);
        const ParamValue start =
            id < static_cast<ParamID>(hv::kStoredParameterCount) ? sharedRangeTable.defaults[id] : 0.0;
        parameters.addParameter(new SafeParameter(wide, id, nullptr, start, stepCount, flags));
    };
    auto gen = [this](const char* title, ParamID id, int32 flags, ValueFormatter formatter) {
        parameters.addParameter(new genParameter(flags, id, title, formatter));
    };
    auto list = [this](const char* title, ParamID id, int32 flags, const char* const* names, int32 count) {
        String128 wide {};
        widen(title, wide);
        auto* p = id == hv::Waveform ? new WaveformParameter(wide, id, flags) : new SafeStringListParameter(wide, id, flags);
        parameters.addParameter(p); // owned by the container from here on
        for (int32 i = 0; i < count; ++i) {
            String128 entry {};
            widen(names[i], entry);
            p->appendString(entry);
        }
    };
    static const char* const kCycleModeNames[] = {"at least", "at most", "exactly"};

    plain("AB", hv::AB, automation(hv::AB), 1);
    plain("Bypass", hv::Bypass, automation(hv::Bypass) | kBypassFlag, 1);
    plain("Monitor Trigger", hv::MonitorTrigger, automation(hv::MonitorTrigger), 1);
    plain("Link Channels", hv::LinkChannels, automation(hv::LinkChannels), 1);
    plain("Duck", hv::Duck, automation(hv::Duck), 1);
    list("Waveform", hv::Waveform, automation(hv::Waveform) | kList, WaveformNames, kWaveformEntryCount);
    plain("LFO Sync", hv::LFOSync, automation(hv::LFOSync), 1);
    gen("LFO Rate", hv::LFORate, automation(hv::LFORate), formatHertz);
    gen("LFO Notes", hv::LFONotes, automation(hv::LFONotes), formatLfoNote);
    gen("Threshold", hv::Threshold, automation(hv::Threshold), formatDecibels);
    gen("Depth", hv::Depth, automation(hv::Depth), formatDecibels);
    list("Cycle Mode", hv::CycleMode, automation(hv::CycleMode), kCycleModeNames, 3);
    gen("Number Of Cycles", hv::NumberOfCycles, automation(hv::NumberOfCycles), formatCount);
    plain("Onset Delay Sync", hv::OnsetDelaySync, automation(hv::OnsetDelaySync), 1);
    gen("Onset Delay Time", hv::OnsetDelayTime, automation(hv::OnsetDelayTime), formatMilliseconds);
    gen("Onset Delay Notes", hv::OnsetDelayNotes, automation(hv::OnsetDelayNotes), formatDelayNote);
    gen("Trigger Level", hv::TriggerLevel, automation(hv::TriggerLevel), formatDecibels);
    gen("Lo Cut", hv::LoCut, automation(hv::LoCut), formatLoCut);
    gen("Hi Cut", hv::HiCut, automation(hv::HiCut), formatHiCut);
    plain("Scope Sync", hv::ScopeSync, automation(hv::ScopeSync), 1);
    gen("Scroll Time", hv::ScrollTime, automation(hv::ScrollTime), formatSeconds);
    gen("Scroll Notes", hv::ScrollNotes, automation(hv::ScrollNotes), formatScrollNote);
    plain("Lookahead Sync", hv::LookaheadSync, automation(hv::LookaheadSync), 1);
    gen("Lookahead Time", hv::LookaheadTime, automation(hv::LookaheadTime), formatMilliseconds);
    gen("Lookahead Notes", hv::LookaheadNotes, automation(hv::LookaheadNotes), formatDelayNote);
    gen("Output Gain", hv::OutputGain, automation(hv::OutputGain), formatDecibels);

    parameters.addParameter(createLfoMenuParameter(automation(hv::LFOMenu), hv::LFOMenu, "LFO Menu"));
    parameters.addParameter(
        createDelayMenuParameter(automation(hv::OnsetDelayMenu), hv::OnsetDelayMenu, "Onset Delay Menu"));
    parameters.addParameter(createScrollMenuParameter(automation(hv::ScrollMenu), hv::ScrollMenu, "Scroll Menu"));
    parameters.addParameter(
        createDelayMenuParameter(automation(hv::LookaheadMenu), hv::LookaheadMenu, "Lookahead Menu"));

    plain("Side Chain Status", hv::SideChainStatus, kReadOnly, 1);
    plain("Increase Cycles", hv::IncreaseCycles, automation(hv::IncreaseCycles), 1);
    plain("Decrease Cycles", hv::DecreaseCycles, automation(hv::DecreaseCycles), 1);
    plain("Next Waveform", hv::NextWaveform, automation(hv::NextWaveform), 1);
    plain("Previous Waveform", hv::PreviousWaveform, automation(hv::PreviousWaveform), 1);
    plain("Undo", hv::Undo, automation(hv::Undo), 1);
    plain("Redo", hv::Redo, automation(hv::Redo), 1);
    plain("Paste", hv::Paste, automation(hv::Paste), 1);
    plain("Oscillator Left", hv::OscillatorLeft, kReadOnly, 0);
    plain("Oscillator Right", hv::OscillatorRight, kReadOnly, 0);
    plain("Time Bar", hv::TimeBar, kReadOnly, 0);
    plain("~In L", hv::InL, kReadOnly, 0);
    plain("~In R", hv::InR, kReadOnly, 0);
    plain("~Out L", hv::OutL, kReadOnly, 0);
    plain("~Out R", hv::OutR, kReadOnly, 0);

    // The scope columns alternate: minimum i, then maximum i.
    for (int32 i = 0; i < hv::kScopeColumns; ++i) {
        char title[32];
        std::snprintf(title, sizeof(title), "~Min %03d Vu", static_cast<int>(i));
        plain(title, hv::ScopeMinFirst + static_cast<ParamID>(i), kReadOnly, 0);
        std::snprintf(title, sizeof(title), "~Max %03d Vu", static_cast<int>(i));
        plain(title, hv::ScopeMaxFirst + static_cast<ParamID>(i), kReadOnly, 0);
    }
}

// ---- parameters ----

tresult PLUGIN_API EffController::getParameterInfo(int32 paramIndex, ParameterInfo& info)
{
    if (paramIndex < 0 || paramIndex >= parameters.getParameterCount())
        return kInvalidArgument;
    try {
        return EditControllerEx1::getParameterInfo(paramIndex, info);
    } catch (...) {
        return kInternalError;
    }
}

tresult PLUGIN_API EffController::getUnitInfo(int32 unitIndex, UnitInfo& info)
{
    if (unitIndex < 0 || unitIndex >= getUnitCount())
        return kInvalidArgument;
    try {
        return EditControllerEx1::getUnitInfo(unitIndex, info);
    } catch (...) {
        return kInternalError;
    }
}

tresult PLUGIN_API EffController::getParamStringByValue(ParamID tag, ParamValue valueNormalized, String128 string)
{
    if (string == nullptr)
        return kInvalidArgument;
    try {
        return EditControllerEx1::getParamStringByValue(tag, valueNormalized, string);
    } catch (...) {
        string[0] = 0;
        return kResultFalse;
    }
}

tresult PLUGIN_API EffController::getParamValueByString(ParamID tag, TChar* string, ParamValue& valueNormalized)
{
    if (string == nullptr)
        return kInvalidArgument;
    try {
        ParamValue value = 0.0;
        const tresult result = EditControllerEx1::getParamValueByString(tag, string, value);
        if (result != kResultOk)
            return result;
        if (!std::isfinite(value))
            return kResultFalse; // never hand the host a non-finite value, nor guess an end for it
        // A number typed beyond either end of the range gives that end: the
        // host hears only normalized values.
        valueNormalized = std::clamp(value, 0.0, 1.0);
        return kResultOk;
    } catch (...) {
        return kResultFalse;
    }
}

tresult PLUGIN_API EffController::setParamNormalized(ParamID tag, ParamValue value)
{
    // A value that is not a number means 0 for every parameter class.
    if (value != value)
        value = 0.0;
    try {
        return EditControllerEx1::setParamNormalized(tag, value);
    } catch (...) {
        return kInternalError;
    }
}

tresult EffController::performEdit(ParamID tag, ParamValue valueNormalized)
{
    const tresult result = EditControllerEx1::performEdit(tag, valueNormalized);
    try {
        sendEditToProcessor(tag, valueNormalized);
    } catch (...) {
        // The host has the edit; a host that drops it loses this one.
    }
    return result;
}

void EffController::sendEditToProcessor(ParamID tag, ParamValue value)
{
    const Parameter* parameter = getParameterObject(tag);
    if (parameter == nullptr || value != value)
        return;
    if ((parameter->getInfo().flags & (ParameterInfo::kCanAutomate | ParameterInfo::kIsReadOnly)) != 0)
        return;
    IPtr<IMessage> message = owned(allocateMessage());
    if (!message)
        return;
    message->setMessageID(hv::EditorEditInbox::kMessageId);
    IAttributeList* attributes = message->getAttributes();
    if (attributes == nullptr)
        return;
    attributes->setInt(hv::EditorEditInbox::kParamIdAttribute, static_cast<int64>(tag));
    attributes->setFloat(hv::EditorEditInbox::kValueAttribute, std::clamp(value, 0.0, 1.0));
    sendMessage(message);
}

// ---- state ----

tresult PLUGIN_API EffController::setComponentState(IBStream* state)
{
    if (state == nullptr)
        return kResultFalse;
    try {
        float slots[hv::kStateSlots];
        if (!readFloatsLE(state, slots, hv::kStateSlots))
            return kResultFalse; // a short state sets nothing
        setParamNormalized(hv::AB, slots[0]);
        setParamNormalized(hv::Bypass, slots[1]);
        const float* bank = hv::selectsBankA(slots[0]) ? slots : slots + hv::kBankBOffset;
        for (int32 id = 2; id < hv::kStoredParameterCount; ++id)
            setParamNormalized(static_cast<ParamID>(id), bank[id]);
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

tresult PLUGIN_API EffController::getState(IBStream* state)
{
    if (state == nullptr)
        return kResultFalse;
    try {
        // Only the byte-order marker: the controller keeps no setting of its own.
        IBStreamer streamer(state, kLittleEndian);
        return streamer.writeInt8(static_cast<int8>(kLittleEndian)) ? kResultOk : kResultFalse;
    } catch (...) {
        return kInternalError;
    }
}

tresult PLUGIN_API EffController::setState(IBStream* state)
{
    if (state == nullptr)
        return kResultFalse;
    try {
        IBStreamer streamer(state, kLittleEndian);
        int8 marker = 0;
        return streamer.readInt8(marker) ? kResultOk : kResultFalse;
    } catch (...) {
        return kInternalError;
    }
}

// ---- MIDI ----

tresult PLUGIN_API EffController::getMidiControllerAssignment(int32 busIndex, int16 /*channel*/,
                                                              CtrlNumber midiControllerNumber, ParamID& id)
{
    if (busIndex != 0)
        return kResultFalse;
    for (const MidiAssignment& a : kMidiMap) {
        if (a.controller == midiControllerNumber) {
            id = a.id;
            return kResultOk;
        }
    }
    return kResultFalse;
}

// ---- messages and meter blocks ----

tresult PLUGIN_API EffController::notify(IMessage* message)
{
    if (message == nullptr)
        return kInvalidArgument;
    try {
        const FIDString id = message->getMessageID();
        if (id != nullptr && std::strcmp(id, "Look Ahead") == 0)
            requestRestart(kLatencyChanged);
        if (dataExchangeReceiver.onMessage(message))
            return kResultOk;
        // The base's answer, without its text conversion that throws on any text that is not valid UTF-16.
        return receiveTextMessage(*this, message);
    } catch (...) {
        return kInternalError;
    }
}

// Hosts deliver the processor's messages on the sender's thread, which may be
// the audio thread; the host hears restart requests on its main thread. One
// that comes from another thread waits for the tick, unless there is none:
// then it goes at once, the only way it reaches the host at all.
void EffController::requestRestart(int32 flags)
{
    if (std::this_thread::get_id() != mainThread && restartTick.ticking()) {
        pendingRestartFlags.fetch_or(flags, std::memory_order_acq_rel);
        // The editor that lent the tick may have closed since, after its last tick.
        if (restartTick.ticking())
            return;
        flags = pendingRestartFlags.exchange(0, std::memory_order_acq_rel);
        if (flags == 0)
            return;
    }
    if (componentHandler != nullptr)
        componentHandler->restartComponent(flags);
}

void EffController::flushRestarts()
{
    const int32 flags = pendingRestartFlags.exchange(0, std::memory_order_acq_rel);
    if (flags != 0 && componentHandler != nullptr)
        componentHandler->restartComponent(flags);
}

void PLUGIN_API EffController::queueOpened(DataExchangeUserContextID, uint32, TBool&)
{
    // Blocks stay on the main thread, where the parameters live.
}

void PLUGIN_API EffController::queueClosed(DataExchangeUserContextID) {}

void PLUGIN_API EffController::onDataExchangeBlocksReceived(DataExchangeUserContextID, uint32 numBlocks,
                                                            DataExchangeBlock* blocks, TBool)
{
    if (numBlocks == 0 || blocks == nullptr)
        return;
    try {
        bool haveSender = false;
        hv::MeterExchangeBlock sender {};
        for (uint32 k = 0; k < numBlocks; ++k) {
            const DataExchangeBlock& raw = blocks[k];
            if (raw.blockID == InvalidDataExchangeBlockID || raw.data == nullptr
                || raw.size < sizeof(hv::MeterExchangeBlock))
                continue;
            hv::MeterExchangeBlock block;
            std::memcpy(&block, raw.data, sizeof(block)); // the block's bytes need not be aligned
            // The addresses mean something only for a live processor of this
            // process; anything else is skipped like an invalid block.
            if (!hv::LiveProcessorRegistry::contains(block))
                continue;
            receiveBlock(block);
            if (k + 1 == numBlocks)
                echoParameters(block);
            sender = block;
            haveSender = true;
        }
        // The processor's audio thread may have left work for the main thread
        // (a "Look Ahead"); hosts without a run loop give it no other tick.
        if (haveSender)
            hv::LiveProcessorRegistry::tickSender(sender);
    } catch (...) {
        // Nothing to report to: the next block tries again.
    }
}

void EffController::receiveBlock(const hv::MeterExchangeBlock& block)
{
    const float fall = hv::exchangeShared(block.elapsedSeconds, 0.0f) * kMeterFallPerSecond;
    const float peaks[kMeterCount] = {block.inputPeakLeft, block.inputPeakRight, block.outputPeakLeft,
                                      block.outputPeakRight};
    for (int32 m = 0; m < kMeterCount; ++m) {
        const float peak = toMeterScale(peaks[m] + kMeterFloor);
        float v = meterLevels[m] - fall;
        if (peak > v)
            v = peak;
        if (v > 1.0f)
            v = 1.0f;
        else if (!(v >= 0.0f))
            v = 0.0f;
        meterLevels[m] = v;
    }
    setParamNormalized(hv::InL, meterLevels[InLeft]);
    setParamNormalized(hv::InR, meterLevels[InRight]);
    setParamNormalized(hv::OutL, meterLevels[OutLeft]);
    setParamNormalized(hv::OutR, meterLevels[OutRight]);
    setParamNormalized(hv::OscillatorLeft, block.lfoValueLeft);
    setParamNormalized(hv::OscillatorRight, block.lfoValueRight);
    setParamNormalized(hv::SideChainStatus, block.sideChainStatus);
    sendScopeColumns(block);
}

void EffController::sendScopeColumns(const hv::MeterExchangeBlock& block)
{
    auto validColumn = [](int32 index) { return index >= 0 && index < hv::kScopeColumns; };
    // Acquire: the columns up to the write index are complete once it is seen.
    int32 write = hv::loadShared(block.scopeWriteIndex, std::memory_order_acquire);
    if (!validColumn(write))
        return;
    if (block.scopeRescaled != 0)
        scopeReadIndex = (write + 1) % hv::kScopeColumns;
    // One pass over the ring at most, however the write index moves meanwhile.
    for (int32 sent = 0; sent < hv::kScopeColumns && scopeReadIndex != write; ++sent) {
        const int32 c = scopeReadIndex;
        const float lo = clampScopeLevel(hv::loadShared(&block.scopeMinimums[c]));
        const float hi = clampScopeLevel(hv::loadShared(&block.scopeMaximums[c]));
        setParamNormalized(hv::ScopeMinFirst + static_cast<ParamID>(c), toMeterScale(lo));
        setParamNormalized(hv::ScopeMaxFirst + static_cast<ParamID>(c), toMeterScale(hi));
        scopeReadIndex = c + 1 == hv::kScopeColumns ? 0 : c + 1;
        setParamNormalized(hv::TimeBar, static_cast<float>(scopeReadIndex) * kTimeBarStep);
        write = hv::loadShared(block.scopeWriteIndex, std::memory_order_acquire);
        if (!validColumn(write))
            return;
    }
}

void EffController::echoParameters(const hv::MeterExchangeBlock& block)
{
    const float* state = block.processorState;
    float* mirror = block.parameterMirror;
    const float ab = hv::loadShared(&state[0]);
    const float* bank = hv::selectsBankA(ab) ? state : state + hv::kBankBOffset;
    for (int32 id = 0; id < hv::kStoredParameterCount; ++id) {
        const float v = id == 0 ? ab : hv::loadShared(id == 1 ? &state[1] : &bank[id]);
        const float mirrored = hv::loadShared(&mirror[id]);
        // A value that is not a number is never a change.
        if (!(v < mirrored || v > mirrored))
            continue;
        // The processor's own copy keeps the exact value (some defaults lie just outside 0..1).
        hv::storeShared(&mirror[id], v);
        const auto tag = static_cast<ParamID>(id);
        setParamNormalized(tag, v);
        // The host hears only of parameters it knows, in their range, and only
        // when that range's value moved: a value it would send back limited
        // must not replace the processor's exact one.
        const ParamValue shown = limitNormalized(v);
        if (getParameterObject(tag) == nullptr || shown == limitNormalized(mirrored))
            continue;
        // The processor's own value: the host hears it, the processor is not sent it back.
        beginEdit(tag);
        EditControllerEx1::performEdit(tag, shown);
        endEdit(tag);
    }
    for (const MenuPair& pair : kMenuPairs)
        syncMenuParameter(pair.note, pair.menu, bank, mirror);
}

void EffController::syncMenuParameter(int32 noteId, int32 menuId, const float* bank, float* mirror)
{
    if (bank == nullptr || mirror == nullptr || noteId < 0 || noteId >= hv::ParamRangeTable::kRows || menuId < 0
        || menuId >= hv::kMirrorSize)
        return;
    const float noteValue = hv::loadShared(&bank[noteId]);
    const float shown = sharedRangeTable.toPlain(noteId, hv::loadShared(&mirror[menuId]));
    const float entry = sharedRangeTable.toPlain(noteId, noteValue);
    // Same entry already, or no entry at all for a value that is not a number.
    if (shown == entry || entry != entry)
        return;
    hv::storeShared(&mirror[menuId], noteValue);
    // Only the controller's own menu moves: the host keeps the last menu value it was sent.
    setParamNormalized(static_cast<ParamID>(menuId), sharedRangeTable.toNormalized(noteId, entry));
}

} // namespace MyCompanyName

namespace MyCompanyName {

Steinberg::IPlugView* PLUGIN_API EffController::createView(Steinberg::FIDString name)
{
    // The view type is compared byte for byte: "Editor" is another type.
    if (!name || std::strcmp(name, Steinberg::Vst::ViewType::kEditor) != 0)
        return nullptr;
    try {
        return new (std::nothrow) VSTGUI::VST3Editor(this, "view", "editor.uidesc");
    } catch (...) {
        return nullptr;
    }
}

} // namespace MyCompanyName
