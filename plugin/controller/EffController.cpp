#include "EffController.h"

#include "EditorEditInbox.h"
#include "ParameterTable.h"
#include "ProcessorState.h"
#include "PublishedParameters.h"
#include "SafeParameters.h"
#include "SharedMemory.h"
#include "SharedRangeTable.h"
#include "StreamReads.h"
#include "TextMessage.h"
#include "VST3Editor.h"

#include "base/source/fstreamer.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

namespace MyCompanyName {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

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

// The host holds values in 0..1 and the processor in single precision: a
// value that differs from the host's only beyond either is no change to it,
// and sending it would only make the host send back a limited copy.
bool changesForHost(float processorValue, ParamValue hostValue)
{
    return static_cast<float>(limitNormalized(processorValue)) != static_cast<float>(limitNormalized(hostValue));
}

// What our processor ever sends: meter blocks, at most its queue's worth a message.
constexpr DataExchangeReceiverHandler::Limits kMeterMessageLimits {sizeof(hv::MeterExchangeBlock),
                                                                  hv::kMeterQueueBlocks};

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
    mirrorWatch.reset();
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
            widenText("Unit1", unitName, 128);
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
    for (const hv::ParameterRow& row : hv::kParameterTable)
        if (hv::isPublished(row))
            parameters.addParameter(createParameter(row)); // owned by the container from here on
    for (int32 column = 0; column < hv::kScopeColumns; ++column)
        for (const hv::ScopeColumnSeries& series : hv::kScopeColumnSeries)
            parameters.addParameter(createScopeColumnParameter(series, column));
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
        for (int32 id = hv::kFirstBankedId; id < hv::kStoredParameterCount; ++id)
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
    for (const hv::ParameterRow& row : hv::kParameterTable) {
        if (row.midiController != hv::kNoController && row.midiController == midiControllerNumber) {
            id = row.id;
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
    mirrorWatch.follow(mirror);
    const float ab = hv::loadShared(&state[0]);
    const float* bank = hv::selectsBankA(ab) ? state : state + hv::kBankBOffset;
    for (int32 id = 0; id < hv::kStoredParameterCount; ++id) {
        const float v = id == 0 ? ab : hv::loadShared(id == 1 ? &state[1] : &bank[id]);
        const float mirrored = hv::loadShared(&mirror[id]);
        const auto tag = static_cast<ParamID>(id);
        // The host sent this value to the processor alone: it is what the host holds now.
        if (mirrorWatch.moved(id, mirrored))
            setParamNormalized(tag, mirrored);
        // A value that is not a number is never a change.
        if (!(v < mirrored || v > mirrored))
            continue;
        // The processor's own copy keeps the exact value (some defaults lie just outside 0..1).
        hv::storeShared(&mirror[id], v);
        mirrorWatch.wrote(id, v);
        // What the host set, restored or was told; the processor's value may be
        // one it knows already (a default, a restored state).
        const ParamValue known = getParamNormalized(tag);
        setParamNormalized(tag, v);
        if (getParameterObject(tag) == nullptr || !changesForHost(v, known))
            continue;
        // The processor's own value: the host hears it, the processor is not sent it back.
        beginEdit(tag);
        EditControllerEx1::performEdit(tag, limitNormalized(v));
        endEdit(tag);
    }
    // The menus in the order of their note parameters' IDs.
    for (int32 note = hv::kFirstBankedId; note < hv::kStoredParameterCount; ++note)
        if (const int32 menu = hv::menuOfNote(note); menu >= 0)
            syncMenuParameter(note, menu, bank, mirror);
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
